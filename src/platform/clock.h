// Clocks of the platform, and the local calendar time.
#pragma once

#include <cstdint>

namespace brel {

// Milliseconds of CLOCK_MONOTONIC: never set back, counting while the process sleeps, and not
// the process's CPU time that clock() gives on Linux. -1 when the clock cannot be read.
int64_t ClockMonotonicMs();
// Nanoseconds of CLOCK_MONOTONIC, for the deadlines of waits. Never served by the test seam:
// the kernel times the waits on the real clock.
int64_t ClockMonotonicNs();
// Seconds since 1970-01-01 00:00 UTC of the system's wall clock; -1 when it cannot be read.
int64_t ClockWallSeconds();

struct ClockLocalTime {
    int64_t year;
    uint8_t month;  // 1 to 12
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t weekday;  // 0 for Sunday
};

// `seconds` since 1970 on the calendar of the process's time zone. The zone is the TZ variable
// (the time-zone seam: tests set it), read again on every call so that a change is seen.
// False when the year does not fit.
bool ClockToLocal(int64_t seconds, ClockLocalTime *local);

// Test seam: serve a clock from `source` instead of the system; null returns to the system.
enum class ClockKind : uint8_t { Monotonic, Wall };
using ClockSource = int64_t (*)();
void ClockSetSourceForTest(ClockKind kind, ClockSource source);

}  // namespace brel
