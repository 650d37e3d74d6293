// The platform mutex: recursive, owned by a thread, and abandoned when its holder ends.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/thread.h"
#include "platform/wait.h"

namespace brel {

namespace detail {
// The platform mutexes the calling thread holds (a recursive hold counts once).
extern constinit thread_local __attribute__((tls_model("initial-exec"))) uint32_t tHeldMutexes;
}  // namespace detail

// A recursive mutex owned by a thread, in the kernel's priority-inheritance futex format:
// `word` holds the owner's thread ID plus the flags below. Plain integers only, so it may sit in
// a file mapped by processes that do not trust each other: a hostile value can at worst deny
// service. All-zero bytes are an unlocked mutex.
struct PMutex {
    std::atomic<uint32_t> word;
    // Recursion count, written only by the owner (atomic so a dead owner's last write is no
    // race for the thread that takes over).
    std::atomic<uint32_t> depth;
};

inline constexpr uint32_t kPMutexWaiters = 0x80000000u;
inline constexpr uint32_t kPMutexOwnerDied = 0x40000000u;
inline constexpr uint32_t kPMutexTidMask = 0x3FFFFFFFu;

// shared: the mutex lives in memory mapped by several processes. timeoutMs: kWaitInfinite
// waits without limit; the deadline is taken on the monotonic clock.
PWait PMutexLock(PMutex *mutex, bool shared, uint32_t timeoutMs);
// False when the caller does not hold the mutex.
bool PMutexUnlock(PMutex *mutex, bool shared);
// Whether the calling thread holds the mutex. A thread that holds none cannot be the owner the
// word names: that was an ended thread whose ID the caller got again.
inline bool PMutexHeld(const PMutex *mutex) {
    return (mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) == ThreadGetID() &&
           detail::tHeldMutexes != 0;
}

// Sleeps the calling thread for `ms` milliseconds, ignoring signals.
void ObjSleep(uint32_t ms);

}  // namespace brel
