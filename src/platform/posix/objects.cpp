#include "platform/objects.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Initial-exec: the lock's fast path must not call into the dynamic loader.
constinit thread_local __attribute__((tls_model("initial-exec"))) uint32_t tTid = 0;
constinit std::atomic<bool> gAtforkRegistered{false};
// Cleared when the kernel lacks the monotonic priority-inheritance wait (before 5.14).
constinit std::atomic<bool> gHaveLockPI2{true};

void ForgetTidInChild() { tTid = 0; }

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
    if (!shared) op |= FUTEX_PRIVATE_FLAG;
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

PWait Acquired(PMutex *mutex, bool abandoned) {
    mutex->depth = 1;
    TsanAcquire(mutex);
    return abandoned ? PWait::Abandoned : PWait::Signalled;
}

// The owner recorded in the word no longer exists and nobody waits: take the mutex over.
bool TakeOverFromDeadOwner(PMutex *mutex, uint32_t tid) {
    uint32_t seen = mutex->word.load(std::memory_order_relaxed);
    if ((seen & kPMutexTidMask) == 0) return false;
    return mutex->word.compare_exchange_strong(seen, tid | (seen & kPMutexWaiters),
                                               std::memory_order_acquire,
                                               std::memory_order_relaxed);
}

PWait LockSlow(PMutex *mutex, bool shared, uint32_t timeoutMs, uint32_t tid) {
    const bool bounded = timeoutMs != kInfinite;
    timespec monotonic = bounded ? DeadlineAfter(CLOCK_MONOTONIC, timeoutMs) : timespec{};
    timespec realtime = bounded ? DeadlineAfter(CLOCK_REALTIME, timeoutMs) : timespec{};
    for (;;) {
        const bool pi2 = gHaveLockPI2.load(std::memory_order_relaxed);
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
            const uint32_t word = mutex->word.load(std::memory_order_relaxed);
            const bool died = (word & kPMutexOwnerDied) != 0;
            if (died) mutex->word.fetch_and(~kPMutexOwnerDied, std::memory_order_relaxed);
            return Acquired(mutex, died);
        }
        switch (errno) {
            case EINTR:
                continue;
            case ETIMEDOUT:
            case EAGAIN:  // a try that found the mutex held
                return PWait::Timeout;
            case ESRCH:
                if (TakeOverFromDeadOwner(mutex, tid)) return Acquired(mutex, true);
                continue;
            case ENOSYS:
                if (timeoutMs == 0 || !pi2) return PWait::Failed;
                gHaveLockPI2.store(false, std::memory_order_relaxed);
                continue;
            default:
                return PWait::Failed;
        }
    }
}

}  // namespace

uint32_t CallerTid() {
    const uint32_t tid = tTid;
    if (tid != 0) [[likely]]
        return tid;
    if (!gAtforkRegistered.exchange(true)) pthread_atfork(nullptr, nullptr, ForgetTidInChild);
    tTid = static_cast<uint32_t>(gettid());
    return tTid;
}

void ObjSleep(uint32_t ms) {
    const timespec until = DeadlineAfter(CLOCK_MONOTONIC, ms);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

PWait PMutexLock(PMutex *mutex, bool shared, uint32_t timeoutMs) {
    const uint32_t tid = CallerTid();
    if ((mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) == tid) {
        if (mutex->depth == UINT32_MAX) return PWait::Failed;
        ++mutex->depth;
        return PWait::Signalled;
    }
    uint32_t expected = 0;
    if (mutex->word.compare_exchange_strong(expected, tid, std::memory_order_acquire,
                                            std::memory_order_relaxed)) [[likely]]
        return Acquired(mutex, false);
    return LockSlow(mutex, shared, timeoutMs, tid);
}

bool PMutexUnlock(PMutex *mutex, bool shared) {
    const uint32_t tid = CallerTid();
    if ((mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) != tid) return false;
    if (mutex->depth > 1) {
        --mutex->depth;
        return true;
    }
    mutex->depth = 0;
    TsanRelease(mutex);
    uint32_t expected = tid;
    if (mutex->word.compare_exchange_strong(expected, 0, std::memory_order_release,
                                            std::memory_order_relaxed)) [[likely]]
        return true;
    // Waiters are queued in the kernel, which hands the mutex to the first of them.
    return Futex(mutex, FUTEX_UNLOCK_PI, shared, nullptr) == 0;
}

}  // namespace brel
