#include "os/sync.h"

#include "os/objects.h"
#include "os/security.h"
#include "platform/sync.h"
#include "qxbrel64/os.h"

namespace brel {

struct OSEvent {
    OSObjHandle head;
    PlatEvent *event;
};

struct OSSemaphore {
    OSObjHandle head;
    PlatSemaphore *semaphore;
};

struct OSSharedMem {
    OSObjHandle head;
    void *address;
    ObjFile *mapping;
};

namespace {

// The handle block with its derived name; the kind's fields are the caller's to fill.
template <class Handle>
Handle *NewHandle(const char *name, uint32_t kind) {
    char16_t wideName[kObjWideNameBytes / sizeof(char16_t)];
    return reinterpret_cast<Handle *>(
        OSObjHandleNew(name, wideName, sizeof wideName, sizeof(Handle), kind));
}

// A null handle first, then one of another kind; every handle begins with its kind.
template <class Handle>
StatusCode CheckHandle(const Handle *handle, uint32_t kind) {
    if (!handle)
        return StatusInvalidParameter;
    return handle->head.kind == kind ? StatusSuccess : StatusInvalidData;
}

template <class Handle>
bool IsKind(const Handle *handle, uint32_t kind) {
    return CheckHandle(handle, kind) == StatusSuccess;
}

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

// Creates the platform object of a fresh handle, named or not, under the file mode the word
// grants (word 0 for an unnamed object); frees the handle when that fails.
template <class Handle, class Make>
Handle *Create(Handle *handle, uint32_t word, Make make) {
    if (!handle)
        return nullptr;
    const char *name = handle->head.name;
    OSSecAttr *attrs = OSSecAttrCreate(OSSIDTableGet(), name ? word : 0);
    bool made = make(handle, OSSecAttrFileMode(attrs));
    OSSecAttrFree(OSSIDTableGet(), attrs);
    if (made)
        return handle;
    OSObjHandleFree(&handle->head);
    return nullptr;
}

// Opens the existing named object of a fresh handle; frees the handle when that fails.
template <class Handle, class Open>
Handle *OpenExisting(const char *name, uint32_t kind, Open open) {
    if (!name)
        return nullptr;
    Handle *handle = NewHandle<Handle>(name, kind);
    if (!handle)
        return nullptr;
    if (open(handle))
        return handle;
    OSObjHandleFree(&handle->head);
    return nullptr;
}

}  // namespace

// ---- events ----

OSEvent *EventCreate(const char *name, int16_t manualReset, int16_t initialState, uint32_t word) {
    return Create(NewHandle<OSEvent>(name, kKindEvent), word, [&](OSEvent *e, uint32_t mode) {
        e->event = PlatEventCreate(e->head.name, manualReset != 0, initialState != 0, mode);
        return e->event != nullptr;
    });
}

OSEvent *EventOpen(const char *name) {
    return OpenExisting<OSEvent>(name, kKindEvent, [](OSEvent *e) {
        e->event = PlatEventOpen(e->head.name);
        return e->event != nullptr;
    });
}

namespace {

// Set, reset and pulse cannot fail once the handle is good.
template <void (*Change)(PlatEvent *)>
StatusCode EventChange(OSEvent *event) {
    StatusCode status = CheckHandle(event, kKindEvent);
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
    StatusCode status = CheckHandle(event, kKindEvent);
    if (status != StatusSuccess)
        return status;
    return WaitStatus(PlatEventWait(event->event, timeoutMs));
}

void EventDestroy(OSEvent *event) {
    if (!IsKind(event, kKindEvent))
        return;
    PlatEventClose(event->event);
    OSObjHandleFree(&event->head);
}

// ---- semaphores ----

OSSemaphore *SemaphoreCreate(const char *name, int32_t initialCount, uint32_t word) {
    // A negative count is refused here, before it could become a huge unsigned one.
    if (initialCount > kSemaphoreMaxCount || initialCount < 0)
        return nullptr;
    return Create(NewHandle<OSSemaphore>(name, kKindSemaphore), word,
                  [&](OSSemaphore *sem, uint32_t mode) {
                      sem->semaphore = PlatSemaphoreCreate(sem->head.name, uint32_t(initialCount),
                                                           kSemaphoreMaxCount, mode);
                      return sem->semaphore != nullptr;
                  });
}

OSSemaphore *SemaphoreOpen(const char *name) {
    return OpenExisting<OSSemaphore>(name, kKindSemaphore, [](OSSemaphore *sem) {
        sem->semaphore = PlatSemaphoreOpen(sem->head.name, kSemaphoreMaxCount);
        return sem->semaphore != nullptr;
    });
}

StatusCode SemaphoreAcquireWait(OSSemaphore *semaphore, uint32_t timeoutMs) {
    StatusCode status = CheckHandle(semaphore, kKindSemaphore);
    if (status != StatusSuccess)
        return status;
    return WaitStatus(PlatSemaphoreAcquire(semaphore->semaphore, timeoutMs));
}

StatusCode SemaphoreRelease(OSSemaphore *semaphore, int32_t count, int32_t *previousCount) {
    if (!semaphore || count > kSemaphoreMaxCount)
        return StatusInvalidParameter;
    if (semaphore->head.kind != kKindSemaphore)
        return StatusInvalidData;
    uint32_t previous = 0;
    if (count < 1 || !PlatSemaphoreRelease(semaphore->semaphore, uint32_t(count), &previous)) {
        return StatusFailure;
    }
    if (previousCount)
        *previousCount = int32_t(previous);
    return StatusSuccess;
}

void SemaphoreDestroy(OSSemaphore *semaphore) {
    if (!IsKind(semaphore, kKindSemaphore))
        return;
    PlatSemaphoreClose(semaphore->semaphore);
    OSObjHandleFree(&semaphore->head);
}

// ---- shared memory ----

namespace {

// The view's address is kept in the handle, where the address export reads it.
bool MapView(OSSharedMem *mem, ObjFile *mapping) {
    mem->mapping = mapping;
    mem->address = mapping ? ObjFileState(mapping) : nullptr;
    return mapping != nullptr;
}

}  // namespace

OSSharedMem *SharedMemCreate(const char *name, uint32_t size, uint32_t word) {
    if (!name)
        return nullptr;
    return Create(NewHandle<OSSharedMem>(name, kKindSharedMem), word,
                  [&](OSSharedMem *mem, uint32_t mode) {
                      return MapView(mem, PlatSharedMemCreate(mem->head.name, size, mode));
                  });
}

OSSharedMem *SharedMemOpen(const char *name) {
    return OpenExisting<OSSharedMem>(name, kKindSharedMem, [](OSSharedMem *mem) {
        return MapView(mem, PlatSharedMemOpen(mem->head.name));
    });
}

void SharedMemFree(OSSharedMem *mem) {
    if (!IsKind(mem, kKindSharedMem))
        return;
    ObjFileClose(mem->mapping);
    OSObjHandleFree(&mem->head);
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
    return brel::IsKind(mem, brel::kKindSharedMem) ? mem->address : nullptr;
}
void KQSharedMemFree(OSSharedMem *mem) {
    brel::SharedMemFree(mem);
}

}  // extern "C"
