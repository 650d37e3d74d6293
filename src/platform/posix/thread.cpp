#include "platform/thread.h"

#include <unistd.h>

#include <ctime>

#include "platform/fork.h"

namespace brel {

constinit thread_local uint32_t detail::tThreadID = 0;

uint32_t detail::ThreadGetIDFirst() {
    // The fork handler resets the cached ID in a child.
    ForkHandlerEnsure();
    tThreadID = static_cast<uint32_t>(gettid());
    return tThreadID;
}

void ThreadSleep(uint32_t ms) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace brel
