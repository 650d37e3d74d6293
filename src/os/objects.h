// The handle block of every kernel object the library hands out, the kernel names derived from
// callers' names, and the operating-system layer's load and unload steps.
#pragma once

#include <cstdint>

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
// The UCS-2 name buffer every create and open passes: 256 units.
inline constexpr uint32_t kObjWideNameBytes = 512;

// One zero-filled block of `blockSize` bytes (the kind's struct, which begins with an
// OSObjHandle) plus room for the name. name: UTF-8 or null (unnamed); an empty name gives null.
// The derived name is also written as UCS-2 into `wideName` when it is not null.
OSObjHandle *OSObjHandleNew(const char *name, char16_t *wideName, uint32_t wideBytes,
                            uint32_t blockSize, uint32_t kind);
// Frees a block from OSObjHandleNew of any kind; null is ignored.
void OSObjHandleFree(OSObjHandle *handle);

OSObjHandle *OSObjRWLHandleNew(const char *name, uint32_t blockSize);
// Null or a block of another kind is ignored.
void OSObjRWLHandleFree(OSObjHandle *handle);

// 1 when kernel names take the "Global\" prefix.
uint16_t OSGlobalNamespace();
bool OSIsTerminalServicesEnabled();

struct OSSIDTable;
// The process's table of groups, built by OSAttach; null before it and after OSDetach.
OSSIDTable *OSSIDTableGet();

// The library's export context: 0 from load on; its address is handed around, nothing reads it.
extern uint32_t gExportContext;

}  // namespace brel
