/*
 * Reads the monotonic and wall clocks and splits wall seconds into local calendar fields.
 * Millisecond and wall readings share one helper, which a test source can override; the nanosecond
 * reading asks the system in every case.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace brel {
namespace {

constinit std::atomic<ClockSource> gTestMonotonic{nullptr};
constinit std::atomic<ClockSource> gTestWall{nullptr};

// The clock's reading in `unit` nanoseconds, or `source`'s answer when a test set one.
int64_t Read(const std::atomic<ClockSource> &source, clockid_t clock, int64_t unit) {
    if (ClockSource test = source.load(std::memory_order_acquire); test != nullptr)
        return test();
    struct timespec now;
    if (clock_gettime(clock, &now) != 0)
        return -1;
    // Seconds and nanoseconds are scaled apart: with a unit of 1'000'000, 2 s and 5'000'000 ns
    // give 2 * 1000 + 5 = 2005.
    return int64_t(now.tv_sec) * (1'000'000'000 / unit) + now.tv_nsec / unit;
}

}  // namespace

int64_t ClockMonotonicMs() {
    return Read(gTestMonotonic, CLOCK_MONOTONIC, 1'000'000);
}

int64_t ClockMonotonicNs() {
    // Zeroed first, so a failed read yields 0 here, not the -1 of the other readings.
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t ClockWallSeconds() {
    return Read(gTestWall, CLOCK_REALTIME, 1'000'000'000);
}

bool ClockToLocal(int64_t seconds, ClockLocalTime *local) {
    // localtime_r alone may keep a zone read earlier.
    tzset();
    time_t time = seconds;
    struct tm calendar;
    if (localtime_r(&time, &calendar) == nullptr)
        return false;
    // struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    local->year = int64_t(calendar.tm_year) + 1900;
    local->month = uint8_t(calendar.tm_mon + 1);
    local->day = uint8_t(calendar.tm_mday);
    local->hour = uint8_t(calendar.tm_hour);
    local->minute = uint8_t(calendar.tm_min);
    local->second = uint8_t(calendar.tm_sec);
    local->weekday = uint8_t(calendar.tm_wday);
    return true;
}

void ClockSetSourceForTest(ClockKind kind, ClockSource source) {
    (kind == ClockKind::Monotonic ? gTestMonotonic : gTestWall)
        .store(source, std::memory_order_release);
}

}  // namespace brel
