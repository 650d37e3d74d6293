// What a forked child must not take over from its parent: the per-thread state that names the
// parent's threads, and the handles that share the parent's open files. One handler clears it.
#pragma once

#include <atomic>
#include <cstdint>

namespace brel {

namespace detail {
extern constinit std::atomic<uint32_t> gForkGeneration;
extern constinit std::atomic<bool> gForkHandlerReady;
void ForkHandlerInstall();
}  // namespace detail

// Counts the forks this process came out of.
inline uint32_t ForkGeneration() {
    return detail::gForkGeneration.load(std::memory_order_relaxed);
}

// Puts the child's handler in place once. Every caller returns only when it is there: state
// cached before that would live on in a child forked meanwhile.
inline void ForkHandlerEnsure() {
    if (!detail::gForkHandlerReady.load(std::memory_order_acquire)) [[unlikely]]
        detail::ForkHandlerInstall();
}

}  // namespace brel
