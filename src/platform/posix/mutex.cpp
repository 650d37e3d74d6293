#include "platform/mutex.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/fork.h"
#include "platform/posix/futex.h"
#include "platform/thread_ctl.h"

namespace brel {

constinit thread_local uint32_t detail::tHeldMutexes = 0;

namespace {

// A requester that finds the word held looks again this many times, this long apart, before it
// sleeps (measured: shorter or fewer looks let the requesters fall asleep and wake in turn).
constexpr int kBackOffRounds = 4;
constexpr int64_t kBackOffNs = 3000;
// A sleeper looks whether the holder still lives after each sleep; the sleeps grow from the
// first to the last slice, so that a long wait costs few wake-ups and a holder that dies while
// others sleep is noticed within the last slice.
constexpr uint64_t kFirstSliceNs = 1 * kNsPerMs;
constexpr uint64_t kLastSliceNs = 64 * kNsPerMs;

PWait Acquired(PMutex *mutex, bool abandoned) {
    detail::PMutexAcquired(mutex);
    return abandoned ? PWait::Abandoned : PWait::Signalled;
}

// Whether /proc shows the thread ending or ended but not yet gone: exiting (a thread already
// joined may still be; it never runs user code again), or a zombie (a killed process that its
// parent has not waited for). Unreadable (no /proc, hidden, or the thread gone) says nothing.
bool ShownEnding(pid_t thread) {
    constexpr unsigned kExiting = 0x4;  // PF_EXITING in the task's flags
    // A thread stopped between the open and the close would leave the descriptor behind.
    PCancelBlock noCancel;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(thread));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char stat[512];
    const ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0)
        return false;
    stat[got] = '\0';
    // "tid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything, so
    // the fields are read after the last ')'.
    const char *end = std::strrchr(stat, ')');
    char state = 0;
    unsigned flags = 0;
    if (end == nullptr || std::sscanf(end + 1, " %c %*d %*d %*d %*d %*d %u", &state, &flags) != 2)
        return false;
    return state == 'Z' || state == 'X' || (flags & kExiting) != 0;
}

// Whether the thread the word names has ended: no such thread, or (`full`) one that /proc shows
// ending. Any other answer (a refusal included) counts as alive: a wrong "ended" would give the
// mutex two owners. /proc is read first: a thread that is gone by the second look is found
// gone there.
bool HolderEnded(uint32_t word, bool full) {
    const auto holder = static_cast<pid_t>(word & kPMutexTidMask);
    if (holder == 0)
        return false;
    if (full && ShownEnding(holder))
        return true;
    return sched_getscheduler(holder) < 0 && errno == ESRCH;
}

// The holder in `seen` has ended: take the mutex over, unless the word has changed since
// (another requester may have taken it over already). Sleepers stay marked.
bool TakeOverFromEndedHolder(PMutex *mutex, uint32_t seen, uint32_t tid) {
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

// Stays away from the word for a while, then takes it if it is free. A holder in a short
// critical section is usually gone by then, and sleeping costs a system call on both sides.
bool BackOffAndTry(PMutex *mutex, uint32_t tid) {
    for (int round = 0; round < kBackOffRounds; ++round) {
        const int64_t until = ClockMonotonicNs() + kBackOffNs;
        while (ClockMonotonicNs() < until)
            CpuRelax();
        uint32_t word = mutex->word.load(std::memory_order_relaxed);
        if ((word & kPMutexTidMask) == 0 &&
            mutex->word.compare_exchange_strong(word, tid | (word & kPMutexWaiters),
                                                std::memory_order_acquire,
                                                std::memory_order_relaxed))
            return true;
    }
    return false;
}

[[gnu::noinline]] PWait LockSlow(PMutex *mutex, bool shared, uint32_t timeoutMs, uint32_t tid) {
    if (timeoutMs != 0 && BackOffAndTry(mutex, tid))
        return Acquired(mutex, false);
    const Deadline deadline(timeoutMs);
    uint64_t slice = kFirstSliceNs;
    // Before the first sleep only the cheap look (is there such a thread at all); after a sleep
    // that saw no change, the full one.
    bool firstLook = true, lookAgain = false, slept = false;
    for (;;) {
        uint32_t word = mutex->word.load(std::memory_order_relaxed);
        if ((word & kPMutexTidMask) == 0) {
            // Others may sleep still: whoever had slept takes the word marked, so that its
            // unlock wakes the next of them.
            if (mutex->word.compare_exchange_weak(word, tid | kPMutexWaiters,
                                                  std::memory_order_acquire,
                                                  std::memory_order_relaxed))
                return Acquired(mutex, false);
            continue;
        }
        const uint64_t sleepNs = deadline.NextSleepNs(slice);
        if (firstLook || lookAgain || sleepNs == 0) {
            if (HolderEnded(word, !firstLook || sleepNs == 0)) {
                if (TakeOverFromEndedHolder(mutex, word, tid))
                    return Acquired(mutex, true);
                continue;
            }
            if (sleepNs == 0) {
                // The unlock that cleared the mark may have woken this sleeper just too late, and
                // another taken the word unmarked since: the mark makes that holder's unlock wake
                // the next sleeper rather than leave it to its slice.
                if (slept && (word & kPMutexWaiters) == 0 &&
                    !mutex->word.compare_exchange_weak(word, word | kPMutexWaiters,
                                                       std::memory_order_relaxed))
                    continue;
                return PWait::Timeout;
            }
            firstLook = false;
        }
        if ((word & kPMutexWaiters) == 0) {
            if (!mutex->word.compare_exchange_weak(word, word | kPMutexWaiters,
                                                   std::memory_order_relaxed))
                continue;
            word |= kPMutexWaiters;
        }
        if (!FutexWait(&mutex->word, word, sleepNs, shared))
            return PWait::Failed;
        slept = true;
        // An unchanged word after the sleep: its holder may have ended meanwhile.
        lookAgain = mutex->word.load(std::memory_order_relaxed) == word;
        if (lookAgain && slice < kLastSliceNs)
            slice *= 2;
    }
}

}  // namespace

PWait detail::PMutexLockHeld(PMutex *mutex, bool shared, uint32_t timeoutMs, uint32_t tid) {
    if ((mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) == tid) {
        // An ended thread with the caller's ID held it: the caller takes it over as it is.
        if (tHeldMutexes == 0)
            return Acquired(mutex, true);
        const uint32_t depth = mutex->depth.load(std::memory_order_relaxed);
        if (depth == UINT32_MAX)
            return PWait::Failed;
        mutex->depth.store(depth + 1, std::memory_order_relaxed);
        return PWait::Signalled;
    }
    return LockSlow(mutex, shared, timeoutMs, tid);
}

void detail::PMutexWake(PMutex *mutex, bool shared) {
    FutexWake(&mutex->word, 1, shared);
}

}  // namespace brel
