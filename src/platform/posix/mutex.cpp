#include "platform/mutex.h"

#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/clock.h"
#include "platform/fork.h"

#if defined(__SANITIZE_THREAD__)
#define BREL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BREL_TSAN 1
#endif
#endif

#ifdef BREL_TSAN
// A lock handed over inside the kernel is invisible to the race detector; tell it.
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace brel {

constinit thread_local uint32_t detail::tHeldMutexes = 0;

namespace {

// How long a requester watches a held word before it sleeps in the kernel: about ten times what
// a sleep costs, so that requesters rarely fall into the kernel's queue. Once one has, every
// release hands the mutex to a sleeper that must wake up first, and the others wait for that.
constexpr int64_t kSpinNs = 50000;
// The longest pause between two looks at the word (a microsecond or two).
constexpr int kSpinMaxPauses = 64;

// Cleared when the kernel lacks the monotonic priority-inheritance wait (before 5.14).
constinit std::atomic<bool> gHaveLockPI2{true};

void TsanAcquire([[maybe_unused]] PMutex *mutex) {
#ifdef BREL_TSAN
    __tsan_acquire(mutex);
#endif
}

void TsanRelease([[maybe_unused]] PMutex *mutex) {
#ifdef BREL_TSAN
    __tsan_release(mutex);
#endif
}

long Futex(PMutex *mutex, int op, bool shared, const timespec *deadline) {
    if (!shared)
        op |= FUTEX_PRIVATE_FLAG;
    return syscall(SYS_futex, &mutex->word, op, 0, deadline, nullptr, 0);
}

timespec DeadlineAfter(clockid_t clock, uint32_t ms) {
    timespec t{};
    clock_gettime(clock, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Inlined: it is on the uncontended path of every lock.
[[gnu::always_inline]] inline PWait Acquired(PMutex *mutex, bool abandoned) {
    TsanAcquire(mutex);
    // A child must start with no holds; the handler that clears them is registered on first use.
    if (detail::tHeldMutexes++ == 0)
        ForkHandlerEnsure();
    mutex->depth.store(1, std::memory_order_relaxed);
    return abandoned ? PWait::Abandoned : PWait::Signalled;
}

// True when the word carried the owner-died mark.
bool ClearOwnerDied(PMutex *mutex) {
    if ((mutex->word.load(std::memory_order_relaxed) & kPMutexOwnerDied) == 0)
        return false;
    mutex->word.fetch_and(~kPMutexOwnerDied, std::memory_order_relaxed);
    return true;
}

// The kernel found the owner in `seen` gone: take the mutex over, unless the word has changed
// since (another requester may have taken it over already).
bool TakeOverFromDeadOwner(PMutex *mutex, uint32_t seen, uint32_t tid) {
    if ((seen & kPMutexTidMask) == 0)
        return false;
    return mutex->word.compare_exchange_strong(
        seen, tid | (seen & kPMutexWaiters), std::memory_order_acquire, std::memory_order_relaxed);
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits in user space for a holder in a short critical section. Only a free word is taken; it is
// free only once the kernel's queue is empty, so no sleeper is passed over. A holder that died
// leaves a word that never frees: the spin ends at its bound and the kernel tells the death.
// The looks back off so as not to take the word's cache line from the holder.
bool SpinAcquire(PMutex *mutex, uint32_t tid) {
    int64_t start = 0;
    for (int pauses = 1;; pauses = pauses < kSpinMaxPauses ? pauses * 2 : pauses) {
        uint32_t word = mutex->word.load(std::memory_order_relaxed);
        if (word == 0) {
            if (mutex->word.compare_exchange_weak(word, tid, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
                return true;
        } else if ((word & kPMutexOwnerDied) != 0) {
            return false;
        }
        if (pauses == kSpinMaxPauses) {
            const int64_t now = ClockMonotonicNs();
            if (start == 0)
                start = now;
            if (now - start > kSpinNs)
                return false;
        }
        for (int i = 0; i < pauses; ++i)
            CpuRelax();
    }
}

[[gnu::noinline]] PWait LockSlow(PMutex *mutex, bool shared, uint32_t timeoutMs, uint32_t tid) {
    const bool bounded = timeoutMs != kWaitInfinite;
    timespec monotonic = bounded ? DeadlineAfter(CLOCK_MONOTONIC, timeoutMs) : timespec{};
    timespec realtime = bounded ? DeadlineAfter(CLOCK_REALTIME, timeoutMs) : timespec{};
    if (timeoutMs != 0 && SpinAcquire(mutex, tid))
        return Acquired(mutex, false);
    for (;;) {
        const bool pi2 = gHaveLockPI2.load(std::memory_order_relaxed);
        const uint32_t seen = mutex->word.load(std::memory_order_relaxed);
        long rc;
        if (timeoutMs == 0) {
            rc = Futex(mutex, FUTEX_TRYLOCK_PI, shared, nullptr);
        } else if (pi2) {
            rc = Futex(mutex, FUTEX_LOCK_PI2, shared, bounded ? &monotonic : nullptr);
        } else {
            rc = Futex(mutex, FUTEX_LOCK_PI, shared, bounded ? &realtime : nullptr);
        }
        if (rc == 0) {
            // The kernel marks a lock it hands over from a holder that died.
            return Acquired(mutex, ClearOwnerDied(mutex));
        }
        switch (errno) {
        case EINTR:
            continue;
        case ETIMEDOUT:
            return PWait::Timeout;
        case EAGAIN:  // a try that found the mutex held, or an owner still exiting
            if (timeoutMs == 0)
                return PWait::Timeout;
            continue;
        case ESRCH:
            if (TakeOverFromDeadOwner(mutex, seen, tid))
                return Acquired(mutex, true);
            continue;
        case ENOSYS:
            if (timeoutMs == 0 || !pi2)
                return PWait::Failed;
            gHaveLockPI2.store(false, std::memory_order_relaxed);
            continue;
        default:
            return PWait::Failed;
        }
    }
}

}  // namespace

void ObjSleep(uint32_t ms) {
    const timespec until = DeadlineAfter(CLOCK_MONOTONIC, ms);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

PWait PMutexLock(PMutex *mutex, bool shared, uint32_t timeoutMs) {
    const uint32_t tid = ThreadGetID();
    if ((mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) == tid) {
        // An ended thread with the caller's ID held it; the kernel takes the caller for the
        // owner already.
        if (detail::tHeldMutexes == 0) {
            ClearOwnerDied(mutex);
            return Acquired(mutex, true);
        }
        const uint32_t depth = mutex->depth.load(std::memory_order_relaxed);
        if (depth == UINT32_MAX)
            return PWait::Failed;
        mutex->depth.store(depth + 1, std::memory_order_relaxed);
        return PWait::Signalled;
    }
    // While the process has one thread, a private mutex needs no atomic operation.
    if (!shared && __libc_single_threaded && mutex->word.load(std::memory_order_relaxed) == 0) {
        mutex->word.store(tid, std::memory_order_relaxed);
        return Acquired(mutex, false);
    }
    uint32_t expected = 0;
    if (mutex->word.compare_exchange_strong(expected, tid, std::memory_order_acquire,
                                            std::memory_order_relaxed)) [[likely]]
        return Acquired(mutex, false);
    return LockSlow(mutex, shared, timeoutMs, tid);
}

bool PMutexUnlock(PMutex *mutex, bool shared) {
    if (!PMutexHeld(mutex))
        return false;
    const uint32_t tid = ThreadGetID();
    const uint32_t depth = mutex->depth.load(std::memory_order_relaxed);
    if (depth > 1) {
        mutex->depth.store(depth - 1, std::memory_order_relaxed);
        return true;
    }
    mutex->depth.store(0, std::memory_order_relaxed);
    --detail::tHeldMutexes;
    TsanRelease(mutex);
    if (!shared && __libc_single_threaded && mutex->word.load(std::memory_order_relaxed) == tid) {
        mutex->word.store(0, std::memory_order_relaxed);
        return true;
    }
    uint32_t expected = tid;
    if (mutex->word.compare_exchange_strong(expected, 0, std::memory_order_release,
                                            std::memory_order_relaxed)) [[likely]]
        return true;
    // Waiters are queued in the kernel, which hands the mutex to the first of them.
    return Futex(mutex, FUTEX_UNLOCK_PI, shared, nullptr) == 0;
}

}  // namespace brel
