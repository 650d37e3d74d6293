// Reader/writer locks: any number of readers or one writer, writers going before readers that
// arrive after them. Built from a library mutex guarding the counters and two library
// semaphores on which readers and writers poll.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/mutex.h"
#include "os/objects.h"
#include "os/sync.h"
#include "qxbrel64/types.h"

namespace brel {

struct RWLock {
    static constexpr uint32_t kKind = kKindRWLock;
    OSObjHandle head;
    // Null once destruction has begun; the mutex itself lives until the last call counted in
    // `inside` has left.
    std::atomic<OSMutex *> guard;
    OSSemaphore *readers;
    OSSemaphore *writers;
    // Under the guard. Each handle counts its own users, even for a named lock.
    int32_t activeReaders;
    int32_t waitingWriters;
    int32_t waitingReaders;
    uint16_t writerActive;
    // Calls that touch the parts after letting go of the guard: requests that wait, and
    // releases that wake a side. Counted in under the guard, so destruction, having held the
    // guard once, sees every one of them; it frees nothing before the count is 0.
    std::atomic<int32_t> inside;
};

// name: UTF-8, or null for a lock private to the process. The guard and the semaphores of a
// named lock are kernel objects shared by every handle of that name, but the counters are the
// handle's: readers and writers exclude each other only among the users of one handle.
RWLock *RWLCreate(const char *name);
// periodMs bounds each single wait, never the request: StatusSuccess once granted,
// StatusWriteError when that side's waiting count is full, StatusFailure when the guard
// fails, the lock is destroyed or the library unloads while waiting.
StatusCode RWLReadLockGet(RWLock *lock, uint32_t periodMs);
StatusCode RWLWriteLockGet(RWLock *lock, uint32_t periodMs);
// Neither release checks that the caller holds the lock.
void RWLReadLockRelease(RWLock *lock);
void RWLWriteLockRelease(RWLock *lock);
// Wakes every waiter (each returns StatusFailure) and frees the lock once they have all left.
void RWLDestroy(RWLock *lock);

}  // namespace brel
