/*
 * Checks how seconds since 1970 become local calendar fields under a TZ value that the test sets,
 * and how a test source replaces the wall clock. The fixture saves TZ and puts it back, because
 * the variable belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/clock.h"

namespace {

using brel::ClockLocalTime;

class LocalTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *zone = std::getenv("TZ");
        // Copied, because a later setenv may invalidate the pointer from getenv. hadZone_ keeps an
        // unset TZ apart from an empty one.
        savedZone_ = zone != nullptr ? zone : "";
        hadZone_ = zone != nullptr;
    }
    void TearDown() override {
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::string savedZone_;
    bool hadZone_ = false;
};

TEST_F(LocalTimeTest, CalendarOfTheZoneInTz) {
    // Weekdays count from Sunday as 0, so 1 January 1970, a Thursday, gives 4. In the CET rows
    // 22:13:20 UTC becomes 23:13:20 in November, and 04:26:40 UTC becomes 06:26:40 in July.
    struct Case {
        const char *zone;
        int64_t seconds;
        ClockLocalTime expected;
    } cases[] = {
        {"UTC", 0, {1970, 1, 1, 0, 0, 0, 4}},
        {"UTC", -1, {1969, 12, 31, 23, 59, 59, 3}},
        {"UTC", 1'700'000'000, {2023, 11, 14, 22, 13, 20, 2}},
        // A change of the variable is seen at once, summer time included.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1'700'000'000, {2023, 11, 14, 23, 13, 20, 2}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1'690'000'000, {2023, 7, 22, 6, 26, 40, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.seconds);
        setenv("TZ", c.zone, 1);
        ClockLocalTime local{};
        ASSERT_TRUE(brel::ClockToLocal(c.seconds, &local));
        const ClockLocalTime &e = c.expected;
        EXPECT_EQ(local.year, e.year);
        EXPECT_EQ(local.month, e.month);
        EXPECT_EQ(local.day, e.day);
        EXPECT_EQ(local.hour, e.hour);
        EXPECT_EQ(local.minute, e.minute);
        EXPECT_EQ(local.second, e.second);
        EXPECT_EQ(local.weekday, e.weekday);
    }
    // The year would be in the hundreds of billions, so the conversion must report failure.
    ClockLocalTime local{};
    EXPECT_FALSE(brel::ClockToLocal(INT64_MAX, &local));
}

TEST(WallClockTest, ReadsTheSystemOrTheTestSource) {
    EXPECT_GT(brel::ClockWallSeconds(), 1'700'000'000);  // later than the code
    brel::ClockSetSourceForTest(brel::ClockKind::Wall, [] { return int64_t(42); });
    EXPECT_EQ(brel::ClockWallSeconds(), 42);
    EXPECT_NE(brel::ClockMonotonicMs(), 42);  // each clock has its own source
    // A null source brings the real clock back; otherwise 42 would leak into later tests.
    brel::ClockSetSourceForTest(brel::ClockKind::Wall, nullptr);
    EXPECT_NE(brel::ClockWallSeconds(), 42);
}

}  // namespace
