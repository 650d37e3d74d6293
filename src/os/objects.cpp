#include "os/objects.h"

#include <cstring>

#include "platform/alloc.h"

namespace brel {

OSObjHandle *OSObjHandleNew(const char *name, char16_t *wideName, uint32_t wideBytes,
                            uint32_t blockSize, uint32_t kind) {
    if (name != nullptr) return nullptr;
    auto *block = static_cast<OSObjHandle *>(MemAlloc(blockSize));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, blockSize);
    block->kind = kind;
    block->name = nullptr;
    if (wideName != nullptr && wideBytes >= sizeof(char16_t)) wideName[0] = 0;
    return block;
}

void OSObjHandleFree(OSObjHandle *handle) { MemFree(handle); }

}  // namespace brel
