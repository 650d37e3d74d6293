// The handle block of every kernel object the library hands out, the kernel names derived from
// callers' names, the one lifecycle every kind goes through, and the operating-system layer's
// load and unload steps.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "qxbrel64/types.h"

#include "platform/objects.h"

namespace brel {

// The start of every kind's block; the derived name lives in the same block, after the kind's
// fields.
struct OSObjHandle {
    uint32_t kind;
    char *name;  // derived kernel name, or null for an unnamed object
};

// Room reserved for a derived name: "Global\", an eight-letter prefix, 32 digits and a zero.
inline constexpr uint32_t kObjNameRoom = 48;

// One zero-filled block of `blockSize` bytes (the kind's struct, which begins with an
// OSObjHandle) plus room for the name. name: UTF-8 or null (unnamed); an empty name gives null.
OSObjHandle *OSObjHandleNew(const char *name, uint32_t blockSize, uint32_t kind);
// Frees a block from OSObjHandleNew of any kind; null is ignored.
void OSObjHandleFree(OSObjHandle *handle);

// The file mode that permission word `word` grants a freshly created named object.
uint32_t OSObjCreateMode(uint32_t word);

// ---- The lifecycle of a handle ----
//
// A kind's handle is a struct whose first member is `OSObjHandle head` and which names its kind
// in `static constexpr uint32_t kKind`. Its life: new (the block with its derived name, the
// kind's fields value-initialised), attach (the kind's callback makes or opens what the handle
// holds), check (first in every operation), destroy (the kind's callback closes what attach
// made, then the block goes).
//
// attach: `StatusCode (Handle *handle, uint32_t mode)`. mode: the file mode the permission word
// grants, for a create of a named object; 0 for an unnamed object and for an open. Anything but
// StatusSuccess frees the block, and the attach must have left nothing to close then.
// reason (may be null): StatusSuccess with a handle, else StatusInvalidParameter (empty name, or
// no name for an open), StatusOutOfMemory (the block), or what the attach returned.

namespace detail {

template <class Handle, class Attach>
Handle *OSObjNew(const char *name, bool create, uint32_t word, Attach &attach, StatusCode *reason) {
    static_assert(std::is_standard_layout_v<Handle> && std::is_trivially_destructible_v<Handle>);
    StatusCode status = StatusInvalidParameter;
    Handle *handle = nullptr;
    OSObjHandle *block = nullptr;
    if (name == nullptr || name[0] != '\0') {
        status = StatusOutOfMemory;
        block = OSObjHandleNew(name, sizeof(Handle), Handle::kKind);
    }
    if (block != nullptr) {
        const OSObjHandle head = *block;
        handle = new (block) Handle{};
        handle->head = head;
        status = attach(handle, create && head.name != nullptr ? OSObjCreateMode(word) : 0);
        if (status != StatusSuccess) {
            OSObjHandleFree(block);
            handle = nullptr;
        }
    }
    if (reason != nullptr)
        *reason = status;
    return handle;
}

}  // namespace detail

// A new handle: named (UTF-8) or unnamed (null). word: the permission word of a named object.
template <class Handle, class Attach>
Handle *OSObjCreate(const char *name, uint32_t word, Attach attach, StatusCode *reason = nullptr) {
    return detail::OSObjNew<Handle>(name, true, word, attach, reason);
}

// A handle on an existing named object; a null name gives null.
template <class Handle, class Attach>
Handle *OSObjOpenExisting(const char *name, Attach attach, StatusCode *reason = nullptr) {
    if (name == nullptr) {
        if (reason != nullptr)
            *reason = StatusInvalidParameter;
        return nullptr;
    }
    return detail::OSObjNew<Handle>(name, false, 0, attach, reason);
}

// A null handle first, then one of another kind; every handle begins with its kind.
template <class Handle>
StatusCode OSObjCheck(const Handle *handle) {
    if (handle == nullptr)
        return StatusInvalidParameter;
    return handle->head.kind == Handle::kKind ? StatusSuccess : StatusInvalidData;
}

template <class Handle>
bool OSObjIsKind(const Handle *handle) {
    return OSObjCheck(handle) == StatusSuccess;
}

// close: `void (Handle *handle)`. A null handle or one of another kind is ignored.
template <class Handle, class Close>
void OSObjDestroy(Handle *handle, Close close) {
    if (!OSObjIsKind(handle))
        return;
    close(handle);
    OSObjHandleFree(&handle->head);
}

// Load step 1 (its tear-down runs last): the namespace choice and the table of groups.
uint32_t OSAttach();
void OSDetach();

// 1 when kernel names take the "Global\" prefix.
uint16_t OSGlobalNamespace();
bool OSIsTerminalServicesEnabled();

struct OSSIDTable;
// The process's table of groups, built by OSAttach; null before it and after OSDetach.
OSSIDTable *OSSIDTableGet();

}  // namespace brel
