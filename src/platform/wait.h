// What every wait of the platform takes and gives: a timeout in milliseconds and its outcome.
#pragma once

#include <cstdint>

namespace brel {

// A wait's timeout in milliseconds that sets no limit.
inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

enum class PWait : uint8_t {
    Signalled,  // the caller got what it waited for (a mutex: holds it, again if it held it)
    Abandoned,  // the caller holds the mutex; the previous holder ended without releasing it
    Timeout,
    Failed,
};

}  // namespace brel
