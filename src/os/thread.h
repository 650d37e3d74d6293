// Threads started for callers: a handle to wait for the routine (stop) or to cancel it (kill),
// and threads that nobody waits for. The new thread shares no memory with its handle, so a stop
// or kill can free the handle whatever the thread is doing.
#pragma once

#include <cstdint>

#include "qxbrel64/os.h"

namespace brel {

// Null for a null routine or when the thread could not be started.
OSThread *ThreadStart(KQRoutine routine, void *argument);
// Frees the handle, then waits until the routine has returned and the thread has ended.
StatusCode ThreadStop(OSThread *thread);
// Cancels the thread at its next cancellation point and frees the handle at once.
StatusCode ThreadKill(OSThread *thread);
StatusCode ThreadStartAndRelease(KQThreadStartRoutine routine, void *argument);
// The calling thread's ID is ThreadGetID of platform/thread.h.
void ThreadYield();

}  // namespace brel
