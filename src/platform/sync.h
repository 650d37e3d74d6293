// Events, counting semaphores and shared memory of the platform.
//
// Events and semaphores are a few atomic 32-bit words with futex waits: in a named object file
// of the object store when they have a name, on the heap (process-private futexes) when not.
// Every change of state is one atomic operation on one word and no lock is held across a wait,
// so a process killed at any point leaves a usable object. Waits sleep in slices of at most a
// second, so a waker killed between its change and its wake delays the waiters by at most that.
#pragma once

#include <cstdint>

#include "platform/objects.h"
#include "platform/wait.h"

namespace brel {

// ---- events ----

struct PlatEvent;

// name: the object's kernel name, or null for an event private to the process. An existing
// event of that name is opened with its own settings. mode: the file mode of a fresh named
// object. Waits take milliseconds, kWaitInfinite without limit, and never report Abandoned.
PlatEvent *PlatEventCreate(const char *name, bool manualReset, bool initialState, uint32_t mode);
PlatEvent *PlatEventOpen(const char *name);
// Setting a signalled event changes nothing, except that an automatic event set again before
// the waiter it released has run releases one more waiter (a third set in that time may be lost).
void PlatEventSet(PlatEvent *event);
void PlatEventReset(PlatEvent *event);
// Releases the threads waiting at the time of the call (all of them for a manual-reset event,
// one for an automatic one) and leaves the event reset. An approximation: two pulses that meet
// may release one waiter of an automatic event, and a waiter that is just arriving may miss it.
void PlatEventPulse(PlatEvent *event);
PWait PlatEventWait(PlatEvent *event, uint32_t timeoutMs);
void PlatEventClose(PlatEvent *event);
// For tests: the threads inside a wait on the event, once they have looked at its state (a
// pulse from then on reaches them).
uint32_t PlatEventWaitersForTest(const PlatEvent *event);

// ---- semaphores ----

struct PlatSemaphore;

// The largest maximum count a semaphore may have.
inline constexpr uint32_t kPlatSemaphoreLimit = 0x7FFFFFFFu;

// Fails for an initial count above the maximum, or a maximum of 0 or above the limit. An
// existing semaphore of that name is opened with its own count; it must have the same maximum.
// Every count read from a named semaphore's state is checked against the handle's maximum, since
// any process that may open the object can write it: a count out of range fails the call.
PlatSemaphore *PlatSemaphoreCreate(const char *name, uint32_t initialCount, uint32_t maximumCount,
                                   uint32_t mode);
PlatSemaphore *PlatSemaphoreOpen(const char *name, uint32_t maximumCount);
PWait PlatSemaphoreAcquire(PlatSemaphore *semaphore, uint32_t timeoutMs);
// Adds `count` unless that is 0 or would pass the maximum, in which case nothing changes and
// the result is false. `previous` (may be null) gets the count before the addition.
bool PlatSemaphoreRelease(PlatSemaphore *semaphore, uint32_t count, uint32_t *previous);
void PlatSemaphoreClose(PlatSemaphore *semaphore);
// For tests: the threads inside an acquire that found no count, as for events.
uint32_t PlatSemaphoreWaitersForTest(const PlatSemaphore *semaphore);

// ---- shared memory ----
//
// Shared memory is a raw object of the store: ObjFileState gives the address of the view,
// ObjFileClose unmaps it. Views are readable and writable, never executable.

// A fresh object is `size` bytes of zeros, reserved at once. An existing one is opened when it
// holds at least `size` bytes (and `size` bytes of it are mapped), and refused when it is
// smaller. Size 0 fails.
ObjFile *PlatSharedMemCreate(const char *name, uint32_t size, uint32_t mode);
// Maps the whole of an existing object (of less than 2 GiB).
ObjFile *PlatSharedMemOpen(const char *name);

}  // namespace brel
