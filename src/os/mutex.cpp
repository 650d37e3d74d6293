#include "os/mutex.h"

#include <atomic>

#include "os/objects.h"
#include "os/security.h"
#include "platform/mutex.h"
#include "platform/objects.h"
#include "qxbrel64/os.h"

namespace brel {

namespace {

// The recursion semaphore's maximum count.
constexpr int32_t kRecursionMax = 32767;
constexpr int32_t kNoRecursion = -1;

}  // namespace

// The platform mutex is recursive; the recursion count kept here (the count a recursion
// semaphore would hold) is what makes the library's mutex refuse a nested request.
struct OSMutex {
    static constexpr uint32_t kKind = kKindMutex;
    OSObjHandle head;
    PMutex *platform;         // `local`, or the state in the mapped object file
    ObjFile *file;            // named mutexes only
    uint32_t forkGeneration;  // of the process that opened it
    // Written only by the holder; read by any thread that unlocks.
    std::atomic<uint32_t> owner;
    std::atomic<int32_t> recursion;  // kNoRecursion, or unlocks by the owner since its last lock
    PMutex local;
};

struct FileLock : OSMutex {};

namespace {

StatusCode StatusOfStore(ObjStatus status) {
    return status == ObjStatus::NoMemory ? StatusOutOfMemory : StatusFileOpenError;
}

// Named: create (or open) the object under the derived name, with the file mode `mode`.
StatusCode AttachObject(OSMutex *mutex, bool create, uint32_t mode) {
    mutex->platform = &mutex->local;
    mutex->forkGeneration = ForkGeneration();
    if (mutex->head.name != nullptr) {
        const ObjRequest request{mutex->head.name, kKindMutex, sizeof(PMutex), create, mode,
                                 nullptr,          nullptr};
        ObjStatus status = ObjStatus::Ok;
        mutex->file = ObjFileOpen(request, &status);
        if (mutex->file == nullptr)
            return StatusOfStore(status);
        mutex->platform = static_cast<PMutex *>(ObjFileState(mutex->file));
    }
    mutex->owner.store(ThreadGetID(), std::memory_order_relaxed);
    mutex->recursion.store(kNoRecursion, std::memory_order_relaxed);
    return StatusSuccess;
}

template <typename Block>
Block *MutexNew(const char *name, uint32_t word, StatusCode *reason) {
    return OSObjCreate<Block>(
        name, word, [](OSMutex *m, uint32_t mode) { return AttachObject(m, true, mode); }, reason);
}

// A named handle copied into a forked child belongs to the parent.
bool Usable(const OSMutex *mutex) {
    return mutex->file == nullptr || mutex->forkGeneration == ForkGeneration();
}

// A nested request: only the caller's own unlock could grant it, and the caller waits here.
// Out of line, so that the lock's common path stays short.
[[gnu::noinline]] StatusCode RefuseNested(OSMutex *mutex, uint32_t timeoutMs) {
    if (timeoutMs != kWaitInfinite)
        ThreadSleep(timeoutMs);
    PMutexUnlock(mutex->platform, mutex->file != nullptr);
    return StatusTimeout;
}

void TakeOwnership(OSMutex *mutex, uint32_t tid) {
    mutex->owner.store(tid, std::memory_order_relaxed);
    mutex->recursion.store(0, std::memory_order_relaxed);
}

}  // namespace

OSMutex *MutexCreate(const char *name, uint32_t word) {
    return MutexNew<OSMutex>(name, word, nullptr);
}

OSMutex *MutexOpen(const char *name) {
    return OSObjOpenExisting<OSMutex>(
        name, [](OSMutex *m, uint32_t) { return AttachObject(m, false, 0); });
}

StatusCode MutexLock(OSMutex *mutex, uint32_t timeoutMs) {
    if (StatusCode status = OSObjCheck(mutex); status != StatusSuccess)
        return status;
    if (!Usable(mutex))
        return StatusFailure;
    const PWait wait = PMutexLock(mutex->platform, mutex->file != nullptr, timeoutMs);
    if (wait == PWait::Timeout)
        return StatusTimeout;
    if (wait == PWait::Failed)
        return StatusFailure;
    const uint32_t tid = ThreadGetID();
    // After an abandoned wait the caller cannot hold the mutex already, so it is a first hold.
    if (wait == PWait::Abandoned || mutex->owner.load(std::memory_order_relaxed) != tid ||
        mutex->recursion.load(std::memory_order_relaxed) != 0) {
        TakeOwnership(mutex, tid);
        return StatusSuccess;
    }
    return RefuseNested(mutex, timeoutMs);
}

StatusCode MutexUnLock(OSMutex *mutex) {
    if (StatusCode status = OSObjCheck(mutex); status != StatusSuccess)
        return status;
    if (!Usable(mutex))
        return StatusFailure;
    // Only the holder may count: a stray unlock must not change the next holder's state.
    if (PMutexHeld(mutex->platform) &&
        mutex->owner.load(std::memory_order_relaxed) == ThreadGetID()) {
        const int32_t count = mutex->recursion.load(std::memory_order_relaxed);
        if (count != kNoRecursion && count < kRecursionMax)
            mutex->recursion.store(count + 1, std::memory_order_relaxed);
    }
    return PMutexUnlock(mutex->platform, mutex->file != nullptr) ? StatusSuccess : StatusFailure;
}

// A hold is not released: like the thread's hold elsewhere, it ends with the thread.
void MutexDestroy(OSMutex *mutex) {
    OSObjDestroy(mutex, [](OSMutex *m) { ObjFileClose(m->file); });
}

bool MutexHasSleeperForTest(const OSMutex *mutex) {
    return (mutex->platform->word.load(std::memory_order_relaxed) & kPMutexWaiters) != 0;
}

FileLock *FileLockCreate(const char *path) {
    StatusCode reason;
    return FileLockCreate(path, &reason);
}

FileLock *FileLockCreate(const char *path, StatusCode *reason) {
    if (path == nullptr) {
        *reason = StatusInvalidParameter;
        return nullptr;
    }
    return MutexNew<FileLock>(path, 0, reason);
}

StatusCode FileLockAcquire(FileLock *lock, [[maybe_unused]] uint32_t accessMode, uint16_t wait) {
    if (lock == nullptr)
        return StatusInvalidParameter;
    return MutexLock(lock, wait == 1 ? kWaitInfinite : 0);
}

void FileLockRelease(FileLock *lock) {
    if (lock != nullptr)
        MutexUnLock(lock);
}

void FileLockDestroy(FileLock *lock) {
    MutexDestroy(lock);
}

}  // namespace brel

extern "C" {

OSMutex *KQMutexCreate(const char *name) {
    return brel::MutexCreate(name, brel::OSSecDefaultWord(name));
}
OSMutex *KQMutexCreate_s(const char *name, uint32_t word) {
    return brel::MutexCreate(name, word);
}
OSMutex *KQMutexOpen(const char *name) {
    return brel::MutexOpen(name);
}
StatusCode KQMutexLock(OSMutex *mutex, uint32_t timeoutMs) {
    return brel::MutexLock(mutex, timeoutMs);
}
StatusCode KQMutexUnLock(OSMutex *mutex) {
    return brel::MutexUnLock(mutex);
}
void KQMutexDestroy(OSMutex *mutex) {
    brel::MutexDestroy(mutex);
}

}  // extern "C"
