#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace brel {
namespace {

constinit std::atomic<ClockSource> gTestSource{nullptr};

}  // namespace

int64_t ClockMonotonicMs() {
    if (ClockSource source = gTestSource.load(std::memory_order_acquire); source != nullptr)
        return source();
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return -1;
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void ClockSetTestSource(ClockSource now) {
    gTestSource.store(now, std::memory_order_release);
}

}  // namespace brel
