// Threads of the platform.
#pragma once

#include <cstdint>

namespace brel {

namespace detail {
// Initial-exec: the mutex's fast path must not call into the dynamic loader.
extern constinit thread_local __attribute__((tls_model("initial-exec"))) uint32_t tThreadID;
uint32_t ThreadGetIDFirst();
}  // namespace detail

// The kernel's ID of the calling thread (unique across the system while the thread lives),
// cached per thread and reset in a forked child.
inline uint32_t ThreadGetID() {
    const uint32_t id = detail::tThreadID;
    return id != 0 ? id : detail::ThreadGetIDFirst();
}

// Sleeps the calling thread for `ms` milliseconds, ignoring signals.
void ThreadSleep(uint32_t ms);

}  // namespace brel
