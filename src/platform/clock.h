// Clocks of the platform.
#pragma once

#include <cstdint>

namespace brel {

// Milliseconds of CLOCK_MONOTONIC: never set back, counting while the process sleeps, and not
// the process's CPU time that clock() gives on Linux. -1 when the clock cannot be read.
int64_t ClockMonotonicMs();

// Test seam: serve ClockMonotonicMs from `now` instead of the system; null returns to it.
using ClockSource = int64_t (*)();
void ClockSetTestSource(ClockSource now);

}  // namespace brel
