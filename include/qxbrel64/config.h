/* INI files, file helpers, property files, string-ID and PCI device-name files. */
#ifndef QXBREL64_CONFIG_H
#define QXBREL64_CONFIG_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- file helpers ---- */

/* Paths may use `\` or `/`; both separate directories. */

/* 0 when the directory was made or anything of that name exists, else 0xFFFFFFFF. Only the
 * last level is made. */
QXBREL_API uint32_t KQMkDir(const char *path);
/* 0; 257 (not empty); 256 (missing); 0xFFFFFFFF otherwise. */
QXBREL_API uint32_t KQRmDir(const char *path);
/* Files only: 0, or -1. */
QXBREL_API int32_t KQDeleteFile(const char *path);
/* 0 with the size; 0xFFFFFFFF with *size 0 for a file that cannot be opened, a directory or a
 * file of 2 GiB or more; 0xFFFFFFFF for a NULL size. */
QXBREL_API uint32_t KQGetSizeOfFile(const char *path, uint32_t *size);
/* A fresh, unpredictable name (without the directory) for a new file in `directory`. No file
 * is created: open the name exclusively (O_CREAT | O_EXCL), as another process may take it.
 * *size is the capacity in (a null name counts as none) and the size needed out. 0; 16 (too
 * small); 256 (the directory cannot be entered); 258 (no free name); 271 (null directory or
 * size). The working directory is left alone. */
QXBREL_API StatusCode KQGetTmpFile(const char *directory, char *name, uint32_t *size);

/* ---- end file helpers ---- */

QXBREL_END_DECLS

#endif
