#include "platform/thread_ctl.h"

#include <pthread.h>
#include <sched.h>

#include "platform/alloc.h"

namespace brel {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));

// Windows threads may grow to their executable's reserve, commonly 1 MiB; callers' routines
// were written for that.
constexpr size_t kStackMin = size_t{1} << 20;

pthread_t Native(PThread thread) {
    return static_cast<pthread_t>(thread.native);
}

// Not noexcept: cancellation unwinds through here.
void *ThreadTrampoline(void *block) {
    // Taken over before any cancellation point, so a cancel that comes at once cannot leak it.
    const PThreadRoutine routine = *static_cast<PThreadRoutine *>(block);
    MemFree(block);
    if (routine.plain != nullptr)
        routine.plain(routine.argument);
    else
        routine.startForm(routine.argument);
    return nullptr;
}

bool SetAttributes(pthread_attr_t *attributes, bool detached) {
    size_t stack = 0;
    if (pthread_attr_getstacksize(attributes, &stack) != 0)
        return false;
    if (stack < kStackMin && pthread_attr_setstacksize(attributes, kStackMin) != 0)
        return false;
    return !detached || pthread_attr_setdetachstate(attributes, PTHREAD_CREATE_DETACHED) == 0;
}

void DetachOnCancel(void *thread) {
    pthread_detach(*static_cast<pthread_t *>(thread));
}

}  // namespace

bool PThreadStart(const PThreadRoutine &routine, PThread *joinable) {
    auto *block = static_cast<PThreadRoutine *>(MemAlloc(sizeof(PThreadRoutine)));
    if (block == nullptr)
        return false;
    *block = routine;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        MemFree(block);
        return false;
    }
    pthread_t thread;
    const bool started = SetAttributes(&attributes, joinable == nullptr) &&
                         pthread_create(&thread, &attributes, ThreadTrampoline, block) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        MemFree(block);
        return false;
    }
    if (joinable != nullptr)
        joinable->native = static_cast<uintptr_t>(thread);
    return true;
}

void PThreadJoin(PThread thread) {
    pthread_t native = Native(thread);
    if (pthread_equal(native, pthread_self())) {
        pthread_detach(native);
        return;
    }
    // A join cancelled while it waits leaves the thread joinable: give it up instead.
    pthread_cleanup_push(DetachOnCancel, &native);
    pthread_join(native, nullptr);
    pthread_cleanup_pop(0);
}

void PThreadCancel(PThread thread) {
    pthread_cancel(Native(thread));
    pthread_detach(Native(thread));
}

void PThreadYield() {
    sched_yield();
}

PCancelBlock::PCancelBlock() {
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_);
}

PCancelBlock::~PCancelBlock() {
    pthread_setcancelstate(previous_, nullptr);
}

}  // namespace brel
