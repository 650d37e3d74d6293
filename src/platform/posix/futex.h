// Futex waits and wakes, and the monotonic deadlines of the platform's waits. Private to the
// Linux side: the mutex, events and semaphores all sleep through here.
#pragma once

#include <cstdint>

#include "platform/wait.h"

namespace brel {

inline constexpr uint64_t kNsPerMs = 1000000u;

// The end of a wait on the monotonic clock.
class Deadline {
public:
    explicit Deadline(uint32_t timeoutMs);

    // The next sleep: 0 once the deadline has passed, never more than `sliceNs`.
    uint64_t NextSleepNs(uint64_t sliceNs) const;

private:
    uint64_t timeoutNs_;
    bool infinite_;
    uint64_t start_;
};

// Sleeps while the 32-bit `word` holds `expected`, for at most `ns`. shared: the word lives in
// memory that other processes map. False only for an error other than a wake, a changed word,
// a signal or the end of the sleep.
bool FutexWait(void *word, uint32_t expected, uint64_t ns, bool shared);
void FutexWake(void *word, int count, bool shared);

}  // namespace brel
