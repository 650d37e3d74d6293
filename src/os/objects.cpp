#include "os/objects.h"

#include <atomic>
#include <cstring>

#include "os/security.h"
#include "platform/alloc.h"
#include "platform/objects.h"
#include "strings/md5.h"

namespace brel {

namespace {

constexpr size_t kKindPrefixLength = 8;

// Written by the load and unload steps only, before and after every other call.
constinit std::atomic<uint16_t> gGlobalNamespace{0};
constinit std::atomic<OSSIDTable *> gSIDTable{nullptr};

const char *KindPrefix(uint32_t kind) {
    switch (kind) {
    case kKindMutex:
        return "qxbremtx";
    case kKindSemaphore:
        return "qxbresmp";
    case kKindSharedMem:
        return "qxbreshm";
    case kKindEvent:
        return "qxbreevt";
    case kKindRWLock:
        return "qxbrerwl";
    default:
        return nullptr;
    }
}

// "Global\" when the namespace is shared, the kind's prefix and the digest, with its zero.
void ComposeName(char *out, const char *prefix, const char (&digest)[MD5HexDigestSize]) {
    if (OSGlobalNamespace() == 1) {
        std::memcpy(out, kObjGlobalPrefix, sizeof kObjGlobalPrefix - 1);
        out += sizeof kObjGlobalPrefix - 1;
    }
    std::memcpy(out, prefix, kKindPrefixLength);
    std::memcpy(out + kKindPrefixLength, digest, sizeof digest);
}

}  // namespace

OSObjHandle *OSObjHandleNew(const char *name, uint32_t blockSize, uint32_t kind) {
    if (blockSize < sizeof(OSObjHandle))
        return nullptr;
    if (name != nullptr && name[0] == '\0')
        return nullptr;
    char digest[MD5HexDigestSize] = {};
    const char *prefix = nullptr;
    if (name != nullptr) {
        uint32_t digestSize = sizeof digest;
        if (MD5HexDigestOfString(name, digest, &digestSize) != StatusSuccess || digest[0] == '\0')
            return nullptr;
        prefix = KindPrefix(kind);
        if (prefix == nullptr)
            return nullptr;
    }
    const size_t size = size_t{blockSize} + (name != nullptr ? kObjNameRoom : 0);
    auto *block = static_cast<OSObjHandle *>(MemAlloc(size));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    block->kind = kind;
    if (name != nullptr) {
        block->name = reinterpret_cast<char *>(block) + blockSize;
        ComposeName(block->name, prefix, digest);
    }
    return block;
}

void OSObjHandleFree(OSObjHandle *handle) {
    MemFree(handle);
}

uint32_t OSObjCreateMode(uint32_t word) {
    OSSIDTable *table = OSSIDTableGet();
    OSSecAttr *attributes = OSSecAttrCreate(table, word);
    const uint32_t mode = OSSecAttrFileMode(attributes);
    OSSecAttrFree(table, attributes);
    return mode;
}

uint16_t OSGlobalNamespace() {
    return gGlobalNamespace.load(std::memory_order_relaxed);
}

// Linux has no session namespaces: the platform answers "absent" unless a test forces it.
bool OSIsTerminalServicesEnabled() {
    return SessionTerminalServices();
}

OSSIDTable *OSSIDTableGet() {
    return gSIDTable.load(std::memory_order_acquire);
}

uint32_t OSAttach() {
    gGlobalNamespace.store(OSIsTerminalServicesEnabled() ? 1 : 0, std::memory_order_relaxed);
    OSSIDTable *table = OSSIDTableCreate();
    gSIDTable.store(table, std::memory_order_release);
    return table != nullptr ? 1 : 0;
}

void OSDetach() {
    OSSIDTableFree(gSIDTable.exchange(nullptr, std::memory_order_acq_rel));
    // An unload must not leave the object directory open in the host.
    ObjStoreClose();
}

}  // namespace brel
