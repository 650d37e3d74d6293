// The platform mutex: recursive, owned by a thread, and abandoned when its holder ends.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/fork.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace brel {

namespace detail {
// The platform mutexes the calling thread holds (a recursive hold counts once).
extern constinit thread_local __attribute__((tls_model("initial-exec"))) uint32_t tHeldMutexes;
}  // namespace detail

// A recursive mutex owned by a thread: `word` holds the owner's thread ID and a mark that
// someone may sleep on it (the futex word). A holder that ends without unlocking is found gone
// by the next requester, which takes the mutex over as abandoned. Plain integers only, so it may
// sit in a file mapped by processes that do not trust each other: a hostile value can at worst
// deny service. All-zero bytes are an unlocked mutex.
struct PMutex {
    std::atomic<uint32_t> word;
    // Recursion count, written only by the owner (atomic so a dead owner's last write is no
    // race for the thread that takes over).
    std::atomic<uint32_t> depth;
};

inline constexpr uint32_t kPMutexWaiters = 0x80000000u;
inline constexpr uint32_t kPMutexTidMask = 0x3FFFFFFFu;  // bit 30 is left clear

namespace detail {
// The caller has just taken the mutex.
inline void PMutexAcquired(PMutex *mutex) {
    // A child must start with no holds; the handler that clears them is registered on first use.
    if (tHeldMutexes++ == 0)
        ForkHandlerEnsure();
    mutex->depth.store(1, std::memory_order_relaxed);
}
// The word was not free: a nesting, or a wait.
PWait PMutexLockHeld(PMutex *mutex, bool shared, uint32_t timeoutMs, uint32_t tid);
void PMutexWake(PMutex *mutex, bool shared);
}  // namespace detail

// Whether the calling thread holds the mutex. A thread that holds none cannot be the owner the
// word names: that was an ended thread whose ID the caller got again.
inline bool PMutexHeld(const PMutex *mutex) {
    return (mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) == ThreadGetID() &&
           detail::tHeldMutexes != 0;
}

// shared: the mutex lives in memory mapped by several processes. timeoutMs: kWaitInfinite
// waits without limit; the deadline is taken on the monotonic clock. Inline up to the first
// atomic operation: it is on the path of every lock the library takes.
inline PWait PMutexLock(PMutex *mutex, bool shared, uint32_t timeoutMs) {
    const uint32_t tid = ThreadGetID();
    uint32_t expected = 0;
    if (mutex->word.compare_exchange_strong(expected, tid, std::memory_order_acquire,
                                            std::memory_order_relaxed)) [[likely]] {
        detail::PMutexAcquired(mutex);
        return PWait::Signalled;
    }
    return detail::PMutexLockHeld(mutex, shared, timeoutMs, tid);
}

// False when the caller does not hold the mutex.
inline bool PMutexUnlock(PMutex *mutex, bool shared) {
    if (!PMutexHeld(mutex))
        return false;
    const uint32_t depth = mutex->depth.load(std::memory_order_relaxed);
    if (depth > 1) {
        mutex->depth.store(depth - 1, std::memory_order_relaxed);
        return true;
    }
    mutex->depth.store(0, std::memory_order_relaxed);
    --detail::tHeldMutexes;
    if ((mutex->word.exchange(0, std::memory_order_release) & kPMutexWaiters) != 0)
        detail::PMutexWake(mutex, shared);
    return true;
}

}  // namespace brel
