// The library's mutex: a named or unnamed kernel mutex whose handle also records the last
// owner and a recursion semaphore, so a second request by the holder times out instead of
// being granted. Process-wide tables and shared files are guarded with it.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

struct OSMutex;

// name: UTF-8, or null for a mutex private to the process. word: the permission word.
OSMutex *MutexCreate(const char *name, uint32_t word);
OSMutex *MutexOpen(const char *name);
StatusCode MutexLock(OSMutex *mutex, uint32_t timeoutMs);
StatusCode MutexUnLock(OSMutex *mutex);
void MutexDestroy(OSMutex *mutex);
// For tests: whether a thread of any process sleeps in the mutex's queue.
bool MutexHasSleeperForTest(const OSMutex *mutex);

struct FileLock;

FileLock *FileLockCreate(const char *path);
// The same, saying why it gave null: StatusInvalidParameter (null or empty path),
// StatusOutOfMemory, or StatusFileOpenError (the lock's object refused the caller, by its
// access control or as not a lock, or the platform failed).
FileLock *FileLockCreate(const char *path, StatusCode *reason);
StatusCode FileLockAcquire(FileLock *lock, uint32_t accessMode, uint16_t wait);
void FileLockRelease(FileLock *lock);
void FileLockDestroy(FileLock *lock);

}  // namespace brel
