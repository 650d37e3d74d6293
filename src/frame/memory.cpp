// The memory exports are the standard heap itself: callers free what the library hands out
// with KQFreeMem, and the library's own internal blocks come from the same heap.
#include <cstdlib>

#include "qxbrel64/frame.h"

extern "C" {

void *KQAllocMem(uint32_t size) {
    return std::malloc(size);
}

void *KQReAllocMem(void *block, uint32_t size) {
    // Spelled out because realloc(p, 0) is left open by newer C standards.
    if (block != nullptr && size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

void KQFreeMem(void *block) {
    std::free(block);
}

void KQFreeGeneric(void *block) {
    std::free(block);
}
}
