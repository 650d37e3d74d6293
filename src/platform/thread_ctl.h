// Starting, joining and cancelling threads, and the calling thread's cancellation state.
//
// A new thread owns its start record from the first instruction on, so the starter keeps no
// memory the thread reads. Cancellation is deferred only: a cancelled thread stops at its next
// cancellation point (a sleep, a wait, a read, ...), never in the middle of other code.
#pragma once

#include <cstdint>

namespace brel {

// A started thread that has been neither joined nor given up.
struct PThread {
    uintptr_t native;
};

// What a new thread runs: exactly one of the two routines is set.
struct PThreadRoutine {
    void (*plain)(void *argument);
    uint32_t (*startForm)(void *argument);  // the result is dropped
    void *argument;
};

// Starts the routine on a new thread with the platform's default stack (at least 1 MiB).
// `joinable` null: the thread is detached and runs on by itself. False when it could not start.
bool PThreadStart(const PThreadRoutine &routine, PThread *joinable);
// Waits until the thread has ended and frees it. A thread joining itself gives itself up instead,
// and so does a caller cancelled while it waits.
void PThreadJoin(PThread thread);
// Asks the thread to stop at its next cancellation point and gives it up at once.
void PThreadCancel(PThread thread);
// Gives up the rest of the calling thread's time slice.
void PThreadYield();

// Holds off cancellation of the calling thread for its lifetime; nests. The library's calls
// that hold a lock, a file or the dynamic loader across a cancellation point keep one, so a
// cancelled thread never leaves them half done.
class PCancelBlock {
public:
    PCancelBlock();
    ~PCancelBlock();
    PCancelBlock(const PCancelBlock &) = delete;
    PCancelBlock &operator=(const PCancelBlock &) = delete;

private:
    int previous_;
};

}  // namespace brel
