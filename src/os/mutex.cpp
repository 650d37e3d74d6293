#include "os/mutex.h"

#include <atomic>
#include <new>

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

// Named: create (or open) the object under the derived name, with access from `word`.
StatusCode AttachObject(OSMutex *mutex, bool create, uint32_t word) {
    OSSIDTable *table = OSSIDTableGet();
    OSSecAttr *attributes = create ? OSSecAttrCreate(table, word) : nullptr;
    const ObjRequest request{
        mutex->head.name, kKindMutex, sizeof(PMutex), create, OSSecAttrFileMode(attributes),
        nullptr,          nullptr};
    ObjStatus status = ObjStatus::Ok;
    mutex->file = ObjFileOpen(request, &status);
    OSSecAttrFree(table, attributes);
    if (mutex->file == nullptr)
        return StatusOfStore(status);
    mutex->platform = static_cast<PMutex *>(ObjFileState(mutex->file));
    return StatusSuccess;
}

template <typename Block>
Block *MutexNew(const char *name, bool create, uint32_t word, StatusCode *reason) {
    *reason = StatusInvalidParameter;
    if (name != nullptr && name[0] == '\0')
        return nullptr;
    *reason = StatusOutOfMemory;
    char16_t wideName[kObjWideNameBytes / sizeof(char16_t)];
    OSObjHandle *handle =
        OSObjHandleNew(name, wideName, sizeof wideName, sizeof(Block), kKindMutex);
    if (handle == nullptr)
        return nullptr;
    const OSObjHandle head = *handle;
    auto *mutex = new (handle) Block{};
    mutex->head = head;
    mutex->platform = &mutex->local;
    mutex->forkGeneration = ForkGeneration();
    if (head.name != nullptr) {
        *reason = AttachObject(mutex, create, word);
        if (*reason != StatusSuccess) {
            OSObjHandleFree(handle);
            return nullptr;
        }
    }
    mutex->owner.store(ThreadGetID(), std::memory_order_relaxed);
    mutex->recursion.store(kNoRecursion, std::memory_order_relaxed);
    *reason = StatusSuccess;
    return mutex;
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
    StatusCode reason;
    return MutexNew<OSMutex>(name, true, word, &reason);
}

OSMutex *MutexOpen(const char *name) {
    StatusCode reason;
    return name != nullptr ? MutexNew<OSMutex>(name, false, 0, &reason) : nullptr;
}

StatusCode MutexLock(OSMutex *mutex, uint32_t timeoutMs) {
    if (mutex == nullptr)
        return StatusInvalidParameter;
    if (mutex->head.kind != kKindMutex)
        return StatusInvalidData;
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
    if (mutex == nullptr)
        return StatusInvalidParameter;
    if (mutex->head.kind != kKindMutex)
        return StatusInvalidData;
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

void MutexDestroy(OSMutex *mutex) {
    if (mutex == nullptr || mutex->head.kind != kKindMutex)
        return;
    // A hold is not released: like the thread's hold elsewhere, it ends with the thread.
    ObjFileClose(mutex->file);
    mutex->~OSMutex();
    OSObjHandleFree(&mutex->head);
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
    return MutexNew<FileLock>(path, true, 0, reason);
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
