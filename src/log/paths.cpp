#include "log/paths.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "containers/rbtree.h"
#include "os/guarded_tree.h"
#include "os/mutex.h"
#include "paths/install.h"
#include "platform/alloc.h"
#include "platform/fs.h"
#include "qxbrel64/log.h"

namespace brel {

namespace {

constexpr int32_t kLogProductID = 35;
// 256 less "/log/" and the longer file name with its terminator: every default log path
// then fits 256 bytes.
constexpr uint32_t kInstallPathRoom = 239;
constexpr uint32_t kLogPathSize = 256;
constexpr uint32_t kOwnerWrite = 0200;
// In this order: with both bits, the XML log's path is the answer.
constexpr struct {
    uint8_t kind;
    const char *name;
} kLogFiles[] = {{kLogKindText, "qxsys64.log"}, {kLogKindXML, "qxsys64.xml"}};

constexpr const char *kCategoryNames[] = {
    "Morvane",        "Carrow Service",     "Drusk Service",
    "Ferlin Service", "Gossamel Framework", "Jorrick Manager",
};

struct LogMaxSizeRecord {
    char path[kLogPathSize];
    uint32_t maxSize;
};

constinit GuardedTree gSizeTable{nullptr, nullptr};

int32_t LogCompareName(void *key, void *record) {
    return std::strcmp(static_cast<const char *>(key),
                       static_cast<LogMaxSizeRecord *>(record)->path);
}

int32_t LogFreeMaxSizeRecord(void *, void *record) {
    MemFree(record);
    return 0;
}

// Whether the log at `path` and an entry of `entrySize` bytes reach `maxSize`. A missing log,
// or anything but a regular file, is never backed up; sizes are 64-bit, so a large log is
// never taken for a small one.
bool LogSizeReached(const char *path, uint32_t maxSize, uint32_t entrySize) {
    FsStatus status;
    return FsGetStatus(path, &status) == FsResult::Ok && status.kind == FsKind::File &&
           status.size + entrySize >= maxSize;
}

}  // namespace

uint32_t LogInit() {
    return GuardedTreeAttach(gSizeTable);
}

void LogTerm() {
    GuardedTreeDetach(gSizeTable, LogFreeMaxSizeRecord);
}

const char *LogGetCategoryName(uint16_t category) {
    constexpr size_t count = sizeof kCategoryNames / sizeof kCategoryNames[0];
    return category >= 1 && category <= count ? kCategoryNames[category - 1] : nullptr;
}

StatusCode GetLogPathFileName(uint8_t kind, char *out, uint32_t *size) {
    if (kind == 0)
        return StatusBadArgument;
    if ((kind & kLogKindEventLog) != 0)
        return StatusNotSupported;
    if (out == nullptr || size == nullptr)
        return StatusInvalidParameter;
    if (*size < kLogPathSize) {
        *size = kLogPathSize;
        return StatusBufferTooSmall;
    }
    char installPath[kInstallPathRoom];
    uint32_t room = sizeof installPath;
    StatusCode status =
        GetPathByProductIDandType(kLogProductID, kInstallPathLogs, installPath, &room);
    // An install path too long for a log path: no buffer of the caller's could help.
    if (status == StatusBufferTooSmall)
        return StatusFailure;
    if (status != StatusSuccess)
        return status;
    for (const auto &file : kLogFiles) {
        if ((kind & file.kind) == 0)
            continue;
        int printed =
            std::snprintf(out, *size, "%s%clog%c%s", installPath, kPathSep, kPathSep, file.name);
        if (printed < 0 || uint32_t(printed) >= *size)
            return StatusFailure;
        *size = uint32_t(printed) + 1;
    }
    return StatusSuccess;
}

StatusCode GetBackupLogPathFileName(uint8_t kind, char *out, uint32_t *size) {
    // Emptied first: a kind that names no file leaves the path untouched, and an empty path
    // has no backup name.
    char path[kLogPathSize] = "";
    uint32_t pathSize = sizeof path;
    if (StatusCode status = GetLogPathFileName(kind, path, &pathSize); status != StatusSuccess)
        return status;
    return GetBackupXMLLogPathFileName(path, out, size);
}

StatusCode GetBackupXMLLogPathFileName(const char *path, char *out, uint32_t *size) {
    size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length < 2 || size == nullptr || length >= UINT32_MAX)
        return StatusInvalidParameter;
    uint32_t needed = uint32_t(length + 1);
    if (out == nullptr || *size < needed) {
        *size = needed;
        return StatusBufferTooSmall;
    }
    std::memcpy(out, path, needed);
    out[length - 1] = '_';
    *size = needed;
    return StatusSuccess;
}

StatusCode GetLogMaxSize(const char *path, uint32_t *maxSize) {
    if (path == nullptr || path[0] == '\0' || maxSize == nullptr)
        return StatusInvalidParameter;
    *maxSize = kLogDefaultMaxSize;
    OSMutex *lock = gSizeTable.lock.load(std::memory_order_acquire);
    if (lock == nullptr || MutexLock(lock, KQ_INFINITE) != StatusSuccess)
        return StatusSuccess;
    if (auto *record = RBTreeFindData<LogMaxSizeRecord>(gSizeTable.root, const_cast<char *>(path),
                                                        LogCompareName))
        *maxSize = record->maxSize;
    else
        SetLogMaxSize(path, kLogDefaultMaxSize, 0);
    MutexUnLock(lock);
    return StatusSuccess;
}

StatusCode SetLogMaxSize(const char *path, uint32_t maxSize, uint16_t lockFlag) {
    if (maxSize < kLogDefaultMaxSize || maxSize > kLogLargestMaxSize || path == nullptr ||
        path[0] == '\0' || strnlen(path, kLogPathSize) == kLogPathSize)
        return StatusInvalidParameter;
    OSMutex *lock = nullptr;
    if (lockFlag == 1) {
        lock = gSizeTable.lock.load(std::memory_order_acquire);
        if (lock == nullptr)
            return StatusFailure;
        if (StatusCode status = MutexLock(lock, KQ_INFINITE); status != StatusSuccess)
            return status;
    }
    StatusCode result = StatusSuccess;
    if (auto *record = RBTreeFindData<LogMaxSizeRecord>(gSizeTable.root, const_cast<char *>(path),
                                                        LogCompareName)) {
        record->maxSize = maxSize;
    } else if (auto *fresh = static_cast<LogMaxSizeRecord *>(MemAlloc(sizeof(LogMaxSizeRecord)))) {
        std::memcpy(fresh->path, path, std::strlen(path) + 1);
        fresh->maxSize = maxSize;
        if (RedBlackTreeDataInsert(&gSizeTable.root, fresh, fresh->path, LogCompareName) !=
            StatusSuccess) {
            MemFree(fresh);
            result = StatusFailure;
        }
    } else {
        result = StatusOutOfMemory;
    }
    if (lock != nullptr)
        MutexUnLock(lock);
    return result;
}

StatusCode LogCreateDirectory(const char *path) {
    if (path == nullptr)
        return StatusInvalidParameter;
    ptrdiff_t at = LastPathSep(path);
    // No separator, or only one at the first byte: the file lies in a directory that exists.
    if (at <= 0)
        return StatusSuccess;
    size_t last = size_t(at);
    auto *directory = static_cast<char *>(MemAlloc(last + 1));
    if (directory == nullptr)
        return StatusOutOfMemory;
    std::memcpy(directory, path, last);
    directory[last] = '\0';
    FsResult made = FsMakeDir(directory);
    bool ok = made == FsResult::Ok || made == FsResult::Exists || FsExists(directory);
    MemFree(directory);
    return ok ? StatusSuccess : StatusFailure;
}

void LogCheckSizeAndBackup(const char *path, uint32_t maxSize, uint32_t entrySize,
                           uint16_t *backupMade) {
    *backupMade = 0;
    if (LogSizeReached(path, maxSize, entrySize) &&
        LogBackupFile(path, maxSize, entrySize) == StatusSuccess)
        *backupMade = 1;
}

StatusCode LogBackupFile(const char *path, uint32_t maxSize, uint32_t entrySize) {
    uint32_t size = path != nullptr ? uint32_t(std::strlen(path) + 1) : 0;
    auto *backup = static_cast<char *>(MemAlloc(size > 0 ? size : 1));
    if (backup == nullptr)
        return StatusOutOfMemory;
    StatusCode status = GetBackupXMLLogPathFileName(path, backup, &size);
    // A path that already ends in "_" is its own backup name: moving it would lose it.
    if (status == StatusSuccess && std::strcmp(backup, path) == 0)
        status = StatusFailure;
    FileLock *lock = nullptr;
    if (status == StatusSuccess)
        lock = FileLockCreate(path, &status);
    if (lock != nullptr && (status = FileLockAcquire(lock, 0, 1)) == StatusSuccess) {
        // Another writer may have moved the log since the caller looked.
        status = StatusFailure;
        if (LogSizeReached(path, maxSize, entrySize)) {
            FsRemoveFile(backup);
            if (FsRename(path, backup) == FsResult::Ok) {
                FsCommitDirOf(path);
                status = StatusSuccess;
            }
        }
        FileLockRelease(lock);
    }
    FileLockDestroy(lock);
    MemFree(backup);
    return status;
}

bool LogBackupCarryingMode(const char *path, uint32_t maxSize, uint32_t entrySize, uint32_t *mode,
                           const uint32_t **carriedMode) {
    FsStatus predecessor;
    bool hadLog =
        FsGetStatus(path, &predecessor) == FsResult::Ok && predecessor.kind == FsKind::File;
    uint16_t backupMade = 0;
    LogCheckSizeAndBackup(path, maxSize, entrySize, &backupMade);
    if (backupMade != 1)
        return false;
    if (hadLog) {
        *mode = predecessor.mode;
        *carriedMode = mode;
    }
    return true;
}

bool LogIsReadOnly(const FsStatus &status) {
    return status.kind == FsKind::File && (status.mode & kOwnerWrite) == 0;
}

}  // namespace brel

extern "C" {

StatusCode KQGetLogPathFileName(LogKind kind, char *out, uint32_t *size) {
    return brel::GetLogPathFileName(kind, out, size);
}

StatusCode KQGetBackupLogPathFileName(LogKind kind, char *out, uint32_t *size) {
    return brel::GetBackupLogPathFileName(kind, out, size);
}

StatusCode KQGetBackupXMLLogPathFileName(const char *path, char *out, uint32_t *size) {
    return brel::GetBackupXMLLogPathFileName(path, out, size);
}

StatusCode KQGetLogMaxSize(const char *path, uint32_t *maxSize) {
    return brel::GetLogMaxSize(path, maxSize);
}

StatusCode KQSetLogMaxSize(const char *path, uint32_t maxSize) {
    return brel::SetLogMaxSize(path, maxSize, 1);
}

}  // extern "C"
