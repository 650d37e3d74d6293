#include "os/rwlock.h"

#include <algorithm>
#include <cstring>

#include "frame/library.h"
#include "platform/objects.h"
#include "platform/thread.h"
#include "platform/thread_ctl.h"
#include "qxbrel64/os.h"

namespace brel {

namespace {

// The writers' semaphore of a named lock is named after the lock's kernel name plus this, the
// same in every process.
constexpr char kWritersSuffix[] = "#w";

// One side of the lock: the count it waits in, the semaphore it polls, what keeps it out, and
// what holding the lock means for it.
struct Side {
    int32_t RWLock::*waiting;
    OSSemaphore *RWLock::*semaphore;
    bool (*blocked)(const RWLock &);
    void (*grant)(RWLock &);
    void (*leave)(RWLock &);
};

constexpr Side kReaders{
    &RWLock::waitingReaders, &RWLock::readers,
    [](const RWLock &lock) { return lock.writerActive == 1 || lock.waitingWriters > 0; },
    [](RWLock &lock) { ++lock.activeReaders; }, [](RWLock &lock) { --lock.activeReaders; }};

constexpr Side kWriters{
    &RWLock::waitingWriters, &RWLock::writers,
    [](const RWLock &lock) { return lock.activeReaders > 0 || lock.writerActive == 1; },
    [](RWLock &lock) { lock.writerActive = 1; }, [](RWLock &lock) { lock.writerActive = 0; }};

// Counts the calling thread in from the moment, under the guard, that it means to touch the
// parts after letting the guard go, until the call returns. The common path, which only holds
// the guard, pays nothing for it.
class Inside {
public:
    explicit Inside(RWLock *lock) : lock_(lock) {}
    ~Inside() {
        if (counted_)
            lock_->inside.fetch_sub(1, std::memory_order_release);
    }
    Inside(const Inside &) = delete;
    Inside &operator=(const Inside &) = delete;
    // Under the guard.
    void CountIn() {
        if (!counted_)
            lock_->inside.fetch_add(1, std::memory_order_relaxed);
        counted_ = true;
    }

private:
    RWLock *lock_;
    bool counted_ = false;
};

bool Closing(const RWLock *lock) {
    return lock->guard.load() == nullptr;
}

// The guard, taken; null when it cannot be, or once destruction has begun. A call that comes
// while a destroy runs is the caller's use after free, as with any handle.
OSMutex *TakeGuard(RWLock *lock) {
    OSMutex *guard = lock->guard.load(std::memory_order_acquire);
    if (guard == nullptr || MutexLock(guard, KQ_INFINITE) != StatusSuccess)
        return nullptr;
    if (Closing(lock)) {
        MutexUnLock(guard);
        return nullptr;
    }
    return guard;
}

StatusCode Get(RWLock *lock, uint32_t periodMs, const Side &side) {
    StatusCode status = OSObjCheck(lock);
    if (status != StatusSuccess)
        return status;
    OSMutex *guard = TakeGuard(lock);
    if (guard == nullptr)
        return StatusFailure;
    int32_t &waiting = lock->*side.waiting;
    if (waiting == INT32_MAX) {
        MutexUnLock(guard);
        return StatusWriteError;
    }
    ++waiting;
    Inside inside(lock);
    while (side.blocked(*lock)) {
        inside.CountIn();
        MutexUnLock(guard);
        // A wait that fails or times out only means looking again.
        SemaphoreAcquireWait(lock->*side.semaphore, periodMs);
        // Counted in, this call keeps the guard alive until it returns.
        if (MutexLock(guard, KQ_INFINITE) != StatusSuccess)
            return StatusFailure;
        if (Closing(lock) || LibIsUnloading() != 0) {
            --waiting;
            MutexUnLock(guard);
            return StatusFailure;
        }
    }
    --waiting;
    side.grant(*lock);
    MutexUnLock(guard);
    return StatusSuccess;
}

void Release(RWLock *lock, const Side &side) {
    if (!OSObjIsKind(lock))
        return;
    OSMutex *guard = TakeGuard(lock);
    if (guard == nullptr)
        return;
    side.leave(*lock);
    OSSemaphore *wake = nullptr;
    int32_t count = 0;
    if (lock->waitingWriters > 0) {
        wake = lock->writers;
        count = 1;
    } else if (lock->waitingReaders > 0) {
        // Two spare counts, as every handle of a named lock gives them, but never more than one
        // release may add.
        wake = lock->readers;
        count = int32_t(std::min<int64_t>(int64_t{lock->waitingReaders} + 2, kSemaphoreMaxCount));
    }
    Inside inside(lock);
    if (wake != nullptr)
        inside.CountIn();
    MutexUnLock(guard);
    if (wake != nullptr)
        SemaphoreRelease(wake, count, nullptr);
}

// The guard is the library mutex, and the readers' semaphore the library semaphore, named
// after the lock's kernel name; all three parts with word 0.
StatusCode MakeParts(RWLock *lock) {
    const char *name = lock->head.name;
    char writersName[kObjNameRoom + sizeof kWritersSuffix] = {};
    if (name != nullptr) {
        std::strcpy(writersName, name);
        std::strcat(writersName, kWritersSuffix);
    }
    OSMutex *guard = MutexCreate(name, 0);
    lock->readers = SemaphoreCreate(name, 0, 0);
    lock->writers = SemaphoreCreate(name != nullptr ? writersName : nullptr, 0, 0);
    if (guard != nullptr && lock->readers != nullptr && lock->writers != nullptr) {
        lock->guard.store(guard);
        return StatusSuccess;
    }
    SemaphoreDestroy(lock->writers);
    SemaphoreDestroy(lock->readers);
    MutexDestroy(guard);
    return StatusFailure;
}

void DestroyParts(RWLock *lock) {
    PCancelBlock noCancel;  // a kill in the wake loop's sleep would leak the parts
    OSMutex *guard = lock->guard.exchange(nullptr);
    // Held once, so that every call that will touch the parts without it has counted itself in.
    if (MutexLock(guard, KQ_INFINITE) == StatusSuccess)
        MutexUnLock(guard);
    // Wake every waiter until all calls have left. A waiter on another handle of a named lock
    // may take a count meant for one of ours, so the wake repeats.
    for (int32_t inside; (inside = lock->inside.load(std::memory_order_acquire)) != 0;
         ThreadSleep(1)) {
        const int32_t count = std::min(inside, kSemaphoreMaxCount);
        SemaphoreRelease(lock->readers, count, nullptr);
        SemaphoreRelease(lock->writers, count, nullptr);
    }
    SemaphoreDestroy(lock->readers);
    SemaphoreDestroy(lock->writers);
    MutexDestroy(guard);
}

}  // namespace

RWLock *RWLCreate(const char *name) {
    return OSObjCreate<RWLock>(name, 0, [](RWLock *lock, uint32_t) { return MakeParts(lock); });
}

StatusCode RWLReadLockGet(RWLock *lock, uint32_t periodMs) {
    return Get(lock, periodMs, kReaders);
}

StatusCode RWLWriteLockGet(RWLock *lock, uint32_t periodMs) {
    return Get(lock, periodMs, kWriters);
}

void RWLReadLockRelease(RWLock *lock) {
    Release(lock, kReaders);
}

void RWLWriteLockRelease(RWLock *lock) {
    Release(lock, kWriters);
}

void RWLDestroy(RWLock *lock) {
    OSObjDestroy(lock, DestroyParts);
}

}  // namespace brel

extern "C" {

RWLock *KQRWLCreate(const char *name) {
    return brel::RWLCreate(name);
}
StatusCode KQRWLReadLockGet(RWLock *lock, uint32_t periodMs) {
    return brel::RWLReadLockGet(lock, periodMs);
}
void KQRWLReadLockRelease(RWLock *lock) {
    brel::RWLReadLockRelease(lock);
}
StatusCode KQRWLWriteLockGet(RWLock *lock, uint32_t periodMs) {
    return brel::RWLWriteLockGet(lock, periodMs);
}
void KQRWLWriteLockRelease(RWLock *lock) {
    brel::RWLWriteLockRelease(lock);
}
void KQRWLDestroy(RWLock *lock) {
    brel::RWLDestroy(lock);
}

}  // extern "C"
