#include "typed/convert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/locale.h"
#include "qxbrel64/frame.h"
#include "strings/sized.h"
#include "support/alloc_fail.h"
#include "support/env_guard.h"

namespace brel {
namespace {

using Bytes = std::vector<uint8_t>;

// Exactly as large as the text and its terminator, so ASan sees any read past it.
std::unique_ptr<char[]> Exact(const std::string &text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// glibc's 64-bit strtoll fitted into 32 bits: what a 32-bit strtol gives.
int32_t ModelStrtol(const char *text, int base, const char **end) {
    char *e = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &e, base);
    *end = e;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

TEST(ConvertTest, StrtolClampsAt32BitsAsTheModelDoes) {
    const struct {
        const char *name;
        const char *text;
        int base;
    } cases[] = {
        {"decimal", "12345", 10},
        {"space and sign", " \t-42xyz", 10},
        {"plus", "+7", 10},
        {"max", "2147483647", 10},
        {"past max", "2147483648", 10},
        {"min", "-2147483648", 10},
        {"past min", "-2147483649", 10},
        {"past 64 bits", "99999999999999999999999", 10},
        {"negative past 64 bits", "-99999999999999999999999", 10},
        {"hex all ones", "FFFFFFFF", 16},
        {"hex prefix", "0x1f", 16},
        {"prefix without digit", "0xg", 16},
        {"base 0 hex", "0X10", 0},
        {"base 0 octal", "017", 0},
        {"base 0 decimal", "17", 0},
        {"octal stops at 8", "1238", 8},
        {"base 36", "zZ", 36},
        {"no digits", "  -", 10},
        {"empty", "", 10},
        {"high byte",
         "\xe9"
         "5",
         10},
    };
    for (const auto &c : cases) {
        auto text = Exact(c.text);
        const char *modelEnd = nullptr, *end = nullptr;
        const int32_t expected = ModelStrtol(text.get(), c.base, &modelEnd);
        EXPECT_EQ(XLTStrtol(text.get(), &end, c.base), expected) << c.name;
        EXPECT_EQ(end - text.get(), modelEnd - text.get()) << c.name;
    }
    EXPECT_EQ(XLTStrtol(nullptr, nullptr, 10), 0);
    EXPECT_EQ(XLTStrtol("12", nullptr, 1), 0);
    EXPECT_EQ(XLTStrtol("12", nullptr, 37), 0);
}

TEST(ConvertTest, StrtoulNegatesModulo32BitsAndSaturatesPastThem) {
    const struct {
        const char *name;
        const char *text;
        int base;
        uint32_t value;
        size_t end;
    } cases[] = {
        {"max", "4294967295", 10, 0xFFFFFFFF, 10},
        {"past max", "4294967296", 10, 0xFFFFFFFF, 10},
        {"minus one", "-1", 10, 0xFFFFFFFF, 2},
        {"minus max", "-4294967295", 10, 1, 11},
        {"minus past max", "-4294967296", 10, 0xFFFFFFFF, 11},
        {"hex", "0xDEADbeef", 16, 0xDEADBEEF, 10},
        {"junk after digits", "12ab", 10, 12, 2},
        {"nothing", "x", 10, 0, 0},
    };
    for (const auto &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(XLTStrtoul(c.text, &end, c.base), c.value) << c.name;
        EXPECT_EQ(size_t(end - c.text), c.end) << c.name;
    }
}

class TimeTextTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TZ", "UTC0", 1); }

private:
    test::EnvGuard zone_{"TZ"};
};

TEST_F(TimeTextTest, TimeTextHasATwoDigitDayAndRefusesTimesOutOfRange) {
    const struct {
        const char *name;
        int64_t time;
        const char *text;  // NULL: refused
    } cases[] = {
        {"epoch", 0, "Thu Jan 01 00:00:00 1970"},
        {"one-digit day", 315626635, "Wed Jan 02 02:03:55 1980"},
        {"two-digit day", 1700000000, "Tue Nov 14 22:13:20 2023"},
        {"leap day", 951782400, "Tue Feb 29 00:00:00 2000"},
        {"last time", kXLTTimeMax, "Wed Dec 31 23:59:59 3000"},
        {"past the last", kXLTTimeMax + 1, nullptr},
        {"negative", -1, nullptr},
    };
    for (const auto &c : cases) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        const StatusCode status = XLTTimeToStr(&c.time, text, sizeof text);
        if (c.text == nullptr) {
            EXPECT_EQ(status, StatusFailure) << c.name;
            continue;
        }
        EXPECT_EQ(status, StatusSuccess) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
    }
}

TEST_F(TimeTextTest, TimeTextFollowsTheZone) {
    setenv("TZ", "EST5", 1);
    const int64_t time = 0;
    char text[32];
    ASSERT_EQ(XLTTimeToStr(&time, text, sizeof text), StatusSuccess);
    EXPECT_STREQ(text, "Wed Dec 31 19:00:00 1969");
}

TEST_F(TimeTextTest, TimeTextNeverPassesTheCallersSize) {
    const int64_t time = 0;
    char text[kXLTTimeTextSize + 1];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(XLTTimeToStr(&time, text, kXLTTimeTextSize - 1), StatusFailure);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(XLTTimeToStr(&time, text, kXLTTimeTextSize), StatusSuccess);
    EXPECT_EQ(text[kXLTTimeTextSize], 'x');
    EXPECT_EQ(XLTTimeToStr(nullptr, text, sizeof text), StatusFailure);
    EXPECT_EQ(XLTTimeToStr(&time, nullptr, sizeof text), StatusFailure);
}

TEST_F(TimeTextTest, UCS2TextsConvertOrPassTheSizeRuleOn) {
    const int64_t time = 0;
    char16_t units[32];
    uint32_t size = sizeof units;
    ASSERT_EQ(XLTTimeToUCS2Str(&time, units, &size), StatusSuccess);
    EXPECT_EQ(std::u16string(units), u"Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(size, 50u);
    size = 10;
    EXPECT_EQ(XLTTimeToUCS2Str(&time, units, &size), StatusBufferTooSmall);
    EXPECT_EQ(size, 10u);
    const int64_t negative = -5;
    size = sizeof units;
    EXPECT_EQ(XLTTimeToUCS2Str(&negative, units, &size), StatusFailure);

    size = sizeof units;
    ASSERT_EQ(XLTU32ToUCS2Str(4294967295u, 10, units, &size), StatusSuccess);
    EXPECT_EQ(std::u16string(units), u"4294967295");
    EXPECT_EQ(size, 22u);
    size = sizeof units;
    ASSERT_EQ(XLTU32ToUCS2Str(4294967295u, 16, units, &size), StatusSuccess);
    EXPECT_EQ(std::u16string(units), u"ffffffff");
    EXPECT_EQ(size, 18u);
    EXPECT_EQ(XLTU32ToUCS2Str(5, 1, units, &size), StatusInvalidParameter);
}

}  // namespace
}  // namespace brel
