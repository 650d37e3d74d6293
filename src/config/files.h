// File and directory helpers over the platform's file layer, for the product's modules and for
// the INI, property-file and log writers.
#pragma once

#include <cstdint>

#include "platform/fs.h"
#include "qxbrel64/types.h"

namespace brel {

// 0 when the directory was made or anything of that name exists; 0xFFFFFFFF otherwise. Only
// the last level is made.
uint32_t MkDir(const char *path);
// 0; 257 for a directory that is not empty; 256 for a missing one; 0xFFFFFFFF otherwise.
uint32_t RmDir(const char *path);
// Files only: 0, or -1 (a directory is never removed).
int32_t DeleteFile(const char *path);
// 0 with the file's size; 0xFFFFFFFF with *size 0 for a file that cannot be opened, a
// directory, or a file of 2 GiB or more.
uint32_t GetSizeOfFile(const char *path, uint32_t *size);
// A fresh name for a new file in `directory`, without the directory, drawn from the kernel's
// random source; the working directory is left alone. Nothing is created: open the name with
// FsOpen::CreateNew. 0; 16 with the size needed; 256 when the directory cannot be entered;
// 258 when no free name was found; 271 for a null directory or size.
StatusCode GetTmpFile(const char *directory, char *name, uint32_t *size);
// The stream's size, its position kept; -1 when it cannot be told or reaches 2 GiB.
int32_t FileGetStreamSize(FsFile *stream);
// The mode a rewritten copy carries over, all of st_mode & 07777; `defaultMode` when the file
// has no status.
uint32_t FileGetMode(const char *path, uint32_t defaultMode);

}  // namespace brel
