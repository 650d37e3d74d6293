// The library's internal heap. Blocks are plain malloc blocks, so whatever the library hands
// out from here may be released by callers with KQFreeMem.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brel {

void *MemAlloc(size_t size);
// Growth that keeps the old block valid on failure, as realloc does.
void *MemRealloc(void *block, size_t size);
void MemFree(void *block);

// Test seam: let `count` more internal allocations succeed, then fail every one until
// MemFailAfterForTest(-1) turns the seam off again.
void MemFailAfterForTest(int64_t count);

}  // namespace brel
