#include "platform/posix/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace brel {

Deadline::Deadline(uint32_t timeoutMs)
    : timeoutNs_(timeoutMs * kNsPerMs),
      infinite_(timeoutMs == kWaitInfinite),
      start_(timeoutMs == 0 || infinite_ ? 0 : uint64_t(ClockMonotonicNs())) {}

uint64_t Deadline::NextSleepNs(uint64_t sliceNs) const {
    if (infinite_)
        return sliceNs;
    if (timeoutNs_ == 0)
        return 0;
    const uint64_t elapsed = uint64_t(ClockMonotonicNs()) - start_;
    if (elapsed >= timeoutNs_)
        return 0;
    return timeoutNs_ - elapsed < sliceNs ? timeoutNs_ - elapsed : sliceNs;
}

bool FutexWait(void *word, uint32_t expected, uint64_t ns, bool shared) {
    const timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
    const int op = shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE;
    if (syscall(SYS_futex, word, op, expected, &ts, nullptr, 0) == 0)
        return true;
    return errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT;
}

void FutexWake(void *word, int count, bool shared) {
    syscall(SYS_futex, word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace brel
