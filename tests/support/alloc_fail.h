// Makes internal allocations fail for the length of a scope.
#pragma once

#include <cstdint>

#include "platform/alloc.h"

namespace brel::test {

class AllocFailGuard {
public:
    // Lets `successes` more internal allocations succeed, then fails the rest.
    explicit AllocFailGuard(int64_t successes) { MemFailAfterForTest(successes); }
    ~AllocFailGuard() { MemFailAfterForTest(-1); }
    AllocFailGuard(const AllocFailGuard &) = delete;
    AllocFailGuard &operator=(const AllocFailGuard &) = delete;
};

}  // namespace brel::test
