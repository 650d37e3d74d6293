// Kernel objects of the platform: the thread-owned mutex, and the store that gives named
// objects a file in the object directory, shared by every process and account.
#pragma once

#include <atomic>
#include <cstdint>

namespace brel {

// The calling thread's kernel ID, cached per thread (and reset in a forked child).
uint32_t CallerTid();

// Sleeps the calling thread for `ms` milliseconds, ignoring signals.
void ObjSleep(uint32_t ms);

// A recursive mutex owned by a thread, in the kernel's priority-inheritance futex format:
// `word` holds the owner's thread ID plus the flags below. Plain integers only, so it may sit in
// a file mapped by processes that do not trust each other: a hostile value can at worst deny
// service. All-zero bytes are an unlocked mutex.
struct PMutex {
    std::atomic<uint32_t> word;
    uint32_t depth;  // recursion count, touched only by the owner
};

inline constexpr uint32_t kPMutexWaiters = 0x80000000u;
inline constexpr uint32_t kPMutexOwnerDied = 0x40000000u;
inline constexpr uint32_t kPMutexTidMask = 0x3FFFFFFFu;

enum class PWait : uint8_t {
    Signalled,  // the caller holds the mutex (again, if it held it already)
    Abandoned,  // the caller holds it; the previous holder ended without releasing it
    Timeout,
    Failed,
};

// shared: the mutex lives in memory mapped by several processes. timeoutMs: 0xFFFFFFFF
// waits without limit; the deadline is taken on the monotonic clock.
PWait PMutexLock(PMutex *mutex, bool shared, uint32_t timeoutMs);
// False when the caller does not hold the mutex.
bool PMutexUnlock(PMutex *mutex, bool shared);

}  // namespace brel
