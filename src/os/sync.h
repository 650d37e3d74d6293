// Events, counting semaphores and shared memory as kernel-object handles: named objects are
// shared by every process that uses the same caller name, unnamed ones are private.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

struct OSEvent;
struct OSSemaphore;
struct OSSharedMem;

// Every semaphore counts up to this.
inline constexpr int32_t kSemaphoreMaxCount = 32767;

// name: UTF-8, or null for an object private to the process. word: the permission word.
OSEvent *EventCreate(const char *name, int16_t manualReset, int16_t initialState, uint32_t word);
OSEvent *EventOpen(const char *name);
StatusCode EventSet(OSEvent *event);
StatusCode EventReset(OSEvent *event);
StatusCode EventPulse(OSEvent *event);
StatusCode EventWait(OSEvent *event, uint32_t timeoutMs);
void EventDestroy(OSEvent *event);

OSSemaphore *SemaphoreCreate(const char *name, int32_t initialCount, uint32_t word);
OSSemaphore *SemaphoreOpen(const char *name);
StatusCode SemaphoreAcquireWait(OSSemaphore *semaphore, uint32_t timeoutMs);
StatusCode SemaphoreRelease(OSSemaphore *semaphore, int32_t count, int32_t *previousCount);
void SemaphoreDestroy(OSSemaphore *semaphore);

// Shared memory is always named.
OSSharedMem *SharedMemCreate(const char *name, uint32_t size, uint32_t word);
OSSharedMem *SharedMemOpen(const char *name);
void SharedMemFree(OSSharedMem *mem);

// For tests: the threads of any process inside a wait on the object that may sleep.
uint32_t EventWaitersForTest(const OSEvent *event);
uint32_t SemaphoreWaitersForTest(const OSSemaphore *semaphore);

}  // namespace brel
