// What the log writers share: the entries' category names, where the default logs lie and
// what their backups are called, the per-path size limits, and the backup that moves a full
// log aside.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

struct FsStatus;

// Load step 6: the size table and its lock.
uint32_t LogInit();
void LogTerm();

// LogKind bits.
inline constexpr uint8_t kLogKindEventLog = 2;
inline constexpr uint8_t kLogKindText = 4;
inline constexpr uint8_t kLogKindXML = 8;

// Size limits: the default is also the smallest that may be set.
inline constexpr uint32_t kLogDefaultMaxSize = 0x100000;
inline constexpr uint32_t kLogLargestMaxSize = 0x400000;

// The entry a writer puts first in the fresh log after a backup.
inline constexpr uint16_t kLogBackupCategory = 1;
inline constexpr uint32_t kLogBackupEventID = 1;
inline constexpr char kLogBackupDescription[] = "Log backup created";

// The display name of a component's category code, or null.
const char *LogGetCategoryName(uint16_t category);

StatusCode GetLogPathFileName(uint8_t kind, char *out, uint32_t *size);
StatusCode GetBackupLogPathFileName(uint8_t kind, char *out, uint32_t *size);
// The path with its last byte replaced by "_"; paths of any length.
StatusCode GetBackupXMLLogPathFileName(const char *path, char *out, uint32_t *size);
StatusCode GetLogMaxSize(const char *path, uint32_t *maxSize);
// `lockFlag` 1 takes the table's lock; 0 is for a caller that holds it.
StatusCode SetLogMaxSize(const char *path, uint32_t maxSize, uint16_t lockFlag);

// Creates the one directory level that holds the log file at `path`.
StatusCode LogCreateDirectory(const char *path);
// Moves the log to its backup name when its size and the next entry reach `maxSize`. The test
// is made again under the file's lock, so of writers that saw the log full at once only the
// first moves it, and none removes the backup that another has just made.
void LogCheckSizeAndBackup(const char *path, uint32_t maxSize, uint32_t entrySize,
                           uint16_t *backupMade);
StatusCode LogBackupFile(const char *path, uint32_t maxSize, uint32_t entrySize);
// LogCheckSizeAndBackup for a writer whose fresh log takes the moved log's mode: when the moved
// log was a regular file, its mode goes to `*mode` and `*carriedMode` points at it. Whether a
// backup was made.
bool LogBackupCarryingMode(const char *path, uint32_t maxSize, uint32_t entrySize, uint32_t *mode,
                           const uint32_t **carriedMode);

// Whether `status` is of a regular file marked read-only. The write bit of the file's owner
// stands for the Windows read-only attribute, which root must meet too.
bool LogIsReadOnly(const FsStatus &status);

}  // namespace brel
