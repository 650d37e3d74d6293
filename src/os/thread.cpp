#include "os/thread.h"

#include "platform/alloc.h"
#include "platform/thread.h"
#include "platform/thread_ctl.h"

namespace brel {

// No ID is kept: nothing reads it, and the starter would have to wait for the thread to learn it.
struct OSThread {
    PThread thread;
};

OSThread *ThreadStart(KQRoutine routine, void *argument) {
    if (routine == nullptr)
        return nullptr;
    auto *handle = static_cast<OSThread *>(MemAlloc(sizeof(OSThread)));
    if (handle == nullptr)
        return nullptr;
    if (!PThreadStart({routine, nullptr, argument}, &handle->thread)) {
        MemFree(handle);
        return nullptr;
    }
    return handle;
}

namespace {

// Frees the handle, then ends the thread's tie to it (a join or a cancel): a stop cancelled
// while it waits leaves no handle behind.
StatusCode ThreadRelease(OSThread *thread, void (*end)(PThread)) {
    if (thread == nullptr)
        return StatusInvalidParameter;
    const PThread native = thread->thread;
    MemFree(thread);
    end(native);
    return StatusSuccess;
}

}  // namespace

StatusCode ThreadStop(OSThread *thread) {
    return ThreadRelease(thread, PThreadJoin);
}

StatusCode ThreadKill(OSThread *thread) {
    return ThreadRelease(thread, PThreadCancel);
}

StatusCode ThreadStartAndRelease(KQThreadStartRoutine routine, void *argument) {
    if (routine == nullptr)
        return StatusInvalidParameter;
    return PThreadStart({nullptr, routine, argument}, nullptr) ? StatusSuccess : StatusFailure;
}

void ThreadYield() {
    PThreadYield();
}

}  // namespace brel

extern "C" {

OSThread *KQThreadStart(KQRoutine routine, void *argument) {
    return brel::ThreadStart(routine, argument);
}
StatusCode KQThreadStop(OSThread *thread) {
    return brel::ThreadStop(thread);
}
StatusCode KQThreadKill(OSThread *thread) {
    return brel::ThreadKill(thread);
}
StatusCode KQThreadStartAndRelease(KQThreadStartRoutine routine, void *argument) {
    return brel::ThreadStartAndRelease(routine, argument);
}
uint32_t KQThreadGetID(void) {
    return brel::ThreadGetID();
}
void KQThreadYield(void) {
    brel::ThreadYield();
}

}  // extern "C"
