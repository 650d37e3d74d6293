#include "os/sync.h"

#include "os/objects.h"
#include "os/security.h"
#include "platform/sync.h"
#include "qxbrel64/os.h"

namespace brel {

struct OSEvent {
    static constexpr uint32_t kKind = kKindEvent;
    OSObjHandle head;
    PlatEvent *event;
};

struct OSSemaphore {
    static constexpr uint32_t kKind = kKindSemaphore;
    OSObjHandle head;
    PlatSemaphore *semaphore;
};

struct OSSharedMem {
    static constexpr uint32_t kKind = kKindSharedMem;
    OSObjHandle head;
    void *address;
    ObjFile *mapping;
};

namespace {

StatusCode WaitStatus(PWait result) {
    switch (result) {
    case PWait::Signalled:
    case PWait::Abandoned:
        return StatusSuccess;
    case PWait::Timeout:
        return StatusTimeout;
    case PWait::Failed:
        break;
    }
    return StatusFailure;
}

StatusCode Made(const void *object) {
    return object != nullptr ? StatusSuccess : StatusFailure;
}

}  // namespace

// ---- events ----

OSEvent *EventCreate(const char *name, int16_t manualReset, int16_t initialState, uint32_t word) {
    return OSObjCreate<OSEvent>(name, word, [&](OSEvent *e, uint32_t mode) {
        e->event = PlatEventCreate(e->head.name, manualReset != 0, initialState != 0, mode);
        return Made(e->event);
    });
}

OSEvent *EventOpen(const char *name) {
    return OSObjOpenExisting<OSEvent>(name, [](OSEvent *e, uint32_t) {
        e->event = PlatEventOpen(e->head.name);
        return Made(e->event);
    });
}

namespace {

// Set, reset and pulse cannot fail once the handle is good.
template <void (*Change)(PlatEvent *)>
StatusCode EventChange(OSEvent *event) {
    StatusCode status = OSObjCheck(event);
    if (status == StatusSuccess)
        Change(event->event);
    return status;
}

}  // namespace

StatusCode EventSet(OSEvent *event) {
    return EventChange<PlatEventSet>(event);
}
StatusCode EventReset(OSEvent *event) {
    return EventChange<PlatEventReset>(event);
}
StatusCode EventPulse(OSEvent *event) {
    return EventChange<PlatEventPulse>(event);
}

StatusCode EventWait(OSEvent *event, uint32_t timeoutMs) {
    StatusCode status = OSObjCheck(event);
    if (status != StatusSuccess)
        return status;
    return WaitStatus(PlatEventWait(event->event, timeoutMs));
}

void EventDestroy(OSEvent *event) {
    OSObjDestroy(event, [](OSEvent *e) { PlatEventClose(e->event); });
}

uint32_t EventWaitersForTest(const OSEvent *event) {
    return PlatEventWaitersForTest(event->event);
}

// ---- semaphores ----

OSSemaphore *SemaphoreCreate(const char *name, int32_t initialCount, uint32_t word) {
    // A negative count is refused here, before it could become a huge unsigned one.
    if (initialCount > kSemaphoreMaxCount || initialCount < 0)
        return nullptr;
    return OSObjCreate<OSSemaphore>(name, word, [&](OSSemaphore *sem, uint32_t mode) {
        sem->semaphore =
            PlatSemaphoreCreate(sem->head.name, uint32_t(initialCount), kSemaphoreMaxCount, mode);
        return Made(sem->semaphore);
    });
}

OSSemaphore *SemaphoreOpen(const char *name) {
    return OSObjOpenExisting<OSSemaphore>(name, [](OSSemaphore *sem, uint32_t) {
        sem->semaphore = PlatSemaphoreOpen(sem->head.name, kSemaphoreMaxCount);
        return Made(sem->semaphore);
    });
}

StatusCode SemaphoreAcquireWait(OSSemaphore *semaphore, uint32_t timeoutMs) {
    StatusCode status = OSObjCheck(semaphore);
    if (status != StatusSuccess)
        return status;
    return WaitStatus(PlatSemaphoreAcquire(semaphore->semaphore, timeoutMs));
}

StatusCode SemaphoreRelease(OSSemaphore *semaphore, int32_t count, int32_t *previousCount) {
    // A count above the maximum is refused like a null handle, before the kind is looked at.
    StatusCode status = OSObjCheck(semaphore);
    if (semaphore != nullptr && count > kSemaphoreMaxCount)
        status = StatusInvalidParameter;
    if (status != StatusSuccess)
        return status;
    uint32_t previous = 0;
    if (count < 1 || !PlatSemaphoreRelease(semaphore->semaphore, uint32_t(count), &previous))
        return StatusFailure;
    if (previousCount)
        *previousCount = int32_t(previous);
    return StatusSuccess;
}

void SemaphoreDestroy(OSSemaphore *semaphore) {
    OSObjDestroy(semaphore, [](OSSemaphore *sem) { PlatSemaphoreClose(sem->semaphore); });
}

uint32_t SemaphoreWaitersForTest(const OSSemaphore *semaphore) {
    return PlatSemaphoreWaitersForTest(semaphore->semaphore);
}

// ---- shared memory ----

namespace {

// The view's address is kept in the handle, where the address export reads it.
StatusCode MapView(OSSharedMem *mem, ObjFile *mapping) {
    mem->mapping = mapping;
    mem->address = mapping ? ObjFileState(mapping) : nullptr;
    return Made(mapping);
}

}  // namespace

OSSharedMem *SharedMemCreate(const char *name, uint32_t size, uint32_t word) {
    if (!name)
        return nullptr;
    return OSObjCreate<OSSharedMem>(name, word, [&](OSSharedMem *mem, uint32_t mode) {
        return MapView(mem, PlatSharedMemCreate(mem->head.name, size, mode));
    });
}

OSSharedMem *SharedMemOpen(const char *name) {
    return OSObjOpenExisting<OSSharedMem>(name, [](OSSharedMem *mem, uint32_t) {
        return MapView(mem, PlatSharedMemOpen(mem->head.name));
    });
}

void SharedMemFree(OSSharedMem *mem) {
    OSObjDestroy(mem, [](OSSharedMem *m) { ObjFileClose(m->mapping); });
}

}  // namespace brel

extern "C" {

OSEvent *KQEventCreate(const char *name, int16_t manualReset, int16_t initialState) {
    return brel::EventCreate(name, manualReset, initialState, brel::OSSecDefaultWord(name));
}
OSEvent *KQEventCreate_s(const char *name, int16_t manualReset, int16_t initialState,
                         uint32_t word) {
    return brel::EventCreate(name, manualReset, initialState, word);
}
OSEvent *KQEventOpen(const char *name) {
    return brel::EventOpen(name);
}
StatusCode KQEventSet(OSEvent *event) {
    return brel::EventSet(event);
}
StatusCode KQEventReset(OSEvent *event) {
    return brel::EventReset(event);
}
StatusCode KQEventPulse(OSEvent *event) {
    return brel::EventPulse(event);
}
StatusCode KQEventWait(OSEvent *event, uint32_t timeoutMs) {
    return brel::EventWait(event, timeoutMs);
}
void KQEventDestroy(OSEvent *event) {
    brel::EventDestroy(event);
}

OSSemaphore *KQSemaphoreCreate(const char *name, int32_t initialCount) {
    return brel::SemaphoreCreate(name, initialCount, brel::OSSecDefaultWord(name));
}
OSSemaphore *KQSemaphoreCreate_s(const char *name, int32_t initialCount, uint32_t word) {
    return brel::SemaphoreCreate(name, initialCount, word);
}
OSSemaphore *KQSemaphoreOpen(const char *name) {
    return brel::SemaphoreOpen(name);
}
StatusCode KQSemaphoreAcquireWait(OSSemaphore *semaphore, uint32_t timeoutMs) {
    return brel::SemaphoreAcquireWait(semaphore, timeoutMs);
}
StatusCode KQSemaphoreRelease(OSSemaphore *semaphore, int32_t count, int32_t *previousCount) {
    return brel::SemaphoreRelease(semaphore, count, previousCount);
}
void KQSemaphoreDestroy(OSSemaphore *semaphore) {
    brel::SemaphoreDestroy(semaphore);
}

OSSharedMem *KQSharedMemCreate(const char *name, uint32_t size) {
    return brel::SharedMemCreate(name, size, brel::OSSecDefaultWord(name));
}
OSSharedMem *KQSharedMemCreate_s(const char *name, uint32_t size, uint32_t word) {
    return brel::SharedMemCreate(name, size, word);
}
OSSharedMem *KQSharedMemOpen(const char *name) {
    return brel::SharedMemOpen(name);
}
void *KQSharedMemGetAddressPtr(OSSharedMem *mem) {
    return brel::OSObjIsKind(mem) ? mem->address : nullptr;
}
void KQSharedMemFree(OSSharedMem *mem) {
    brel::SharedMemFree(mem);
}

}  // extern "C"
