/*
 * Passes allocations to malloc and realloc unless a test has set a countdown, which makes them
 * return null once it is spent.
 */
#include "platform/alloc.h"

#include <atomic>
#include <cstdlib>

namespace brel {
namespace {

// -1: the seam is off. Otherwise the number of allocations still allowed to succeed.
constinit std::atomic<int64_t> gAllocBudget{-1};

// With a budget of 2 the first two calls pass (2 to 1, 1 to 0) and later ones are refused; a
// negative budget is never counted down.
bool AllocAllowed() {
    int64_t budget = gAllocBudget.load(std::memory_order_relaxed);
    while (budget >= 0) {
        if (budget == 0)
            return false;
        if (gAllocBudget.compare_exchange_weak(budget, budget - 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}

}  // namespace

void *MemAlloc(size_t size) {
    return AllocAllowed() ? std::malloc(size) : nullptr;
}

void *MemRealloc(void *block, size_t size) {
    return AllocAllowed() ? std::realloc(block, size) : nullptr;
}

void MemFree(void *block) {
    std::free(block);
}

void MemFailAfterForTest(int64_t count) {
    gAllocBudget.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

}  // namespace brel
