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
#include "qxbrel64/typed.h"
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

TEST(ConvertTest, ChecksAcceptOnlyTheirDigits) {
    EXPECT_EQ(XLTIsDecStr("-", 1), StatusSuccess);
    EXPECT_EQ(XLTIsDecStr("+5", 1), StatusSuccess);
    EXPECT_EQ(XLTIsDecStr("+5", 0), StatusInvalidParameter);
    EXPECT_EQ(XLTIsDecStr(" 5", 1), StatusInvalidParameter);
    EXPECT_EQ(XLTIsDecStr("", 1), StatusInvalidParameter);
    EXPECT_EQ(XLTIsDecStr(nullptr, 1), StatusInvalidParameter);
    EXPECT_EQ(XLTIsOctStr("0717"), StatusSuccess);
    EXPECT_EQ(XLTIsOctStr("8"), StatusInvalidParameter);
    EXPECT_EQ(XLTIsHexStr("0x", 8), StatusInvalidParameter);
    EXPECT_EQ(XLTIsHexStr("0XffFF0000", 8), StatusSuccess);
    EXPECT_EQ(XLTIsHexStr("123456789", 8), StatusInvalidParameter);
    EXPECT_EQ(XLTIsHexStr("\xc3\xa9", 8), StatusInvalidParameter);
}

TEST(ConvertTest, ThirtyTwoBitParsersByFormat) {
    const struct {
        const char *name;
        const char *text;
        uint32_t format;
        StatusCode status;
        int32_t s32;
        uint32_t u32;
    } cases[] = {
        {"decimal", "-42", kXLTFormatDefault, StatusSuccess, -42, uint32_t(-42)},
        {"decimal format", "42", kXLTFormatDecimal, StatusSuccess, 42, 42},
        {"type bits ignored", "42", kXLTFormatDecimal | 0x07, StatusSuccess, 42, 42},
        {"lone sign", "-", kXLTFormatDefault, StatusSuccess, 0, 0},
        {"decimal past max", "3000000000", kXLTFormatDefault, StatusSuccess, INT32_MAX,
         3000000000u},
        {"decimal past min", "-3000000000", kXLTFormatDefault, StatusSuccess, INT32_MIN,
         uint32_t(-3000000000LL)},
        {"unsigned past max", "5000000000", kXLTFormatDefault, StatusSuccess, INT32_MAX,
         0xFFFFFFFF},
        {"octal", "777", kXLTFormatOctal, StatusSuccess, 511, 511},
        {"octal with 8", "78", kXLTFormatOctal, StatusInvalidParameter, 0, 0},
        {"hex", "0x1F", kXLTFormatHex, StatusSuccess, 31, 31},
        {"hex all ones", "FFFFFFFF", kXLTFormatHex, StatusSuccess, INT32_MAX, 0xFFFFFFFF},
        {"hex nine digits", "100000000", kXLTFormatHex, StatusInvalidParameter, 0, 0},
        {"junk after digits", "12x", kXLTFormatDefault, StatusInvalidParameter, 0, 0},
        {"leading space", " 12", kXLTFormatDefault, StatusInvalidParameter, 0, 0},
        {"binary format", "101", kXLTFormatBinary, StatusInvalidParameter, 0, 0},
        {"unknown format", "1", 0x500, StatusInvalidParameter, 0, 0},
        {"NULL", nullptr, kXLTFormatDefault, StatusInvalidParameter, 0, 0},
    };
    for (const auto &c : cases) {
        StatusCode status = 99;
        EXPECT_EQ(XLTParseS32(c.text, c.format, &status), c.s32) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        status = 99;
        EXPECT_EQ(XLTParseU32(c.text, c.format, &status), c.u32) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST(ConvertTest, SixtyFourBitParsersByFormat) {
    const struct {
        const char *name;
        const char *text;
        uint32_t format;
        StatusCode s64Status;
        int64_t s64;
        StatusCode u64Status;
        uint64_t u64;
    } cases[] = {
        {"decimal", "123", kXLTFormatDefault, StatusSuccess, 123, StatusSuccess, 123},
        {"negative", "-5", kXLTFormatDecimal, StatusSuccess, -5, StatusSuccess, 0},
        {"s64 limits", "-9223372036854775808", kXLTFormatDefault, StatusSuccess, INT64_MIN,
         StatusSuccess, 0},
        {"past s64", "9223372036854775808", kXLTFormatDefault, StatusSuccess, INT64_MAX,
         StatusSuccess, 9223372036854775808u},
        {"past u64", "18446744073709551616", kXLTFormatDefault, StatusSuccess, INT64_MAX,
         StatusSuccess, UINT64_MAX},
        {"hex", "FFFFFFFFFFFFFFFF", kXLTFormatHex, StatusNotSupported, 0, StatusSuccess,
         UINT64_MAX},
        {"hex nine digits", "123456789", kXLTFormatHex, StatusNotSupported, 0, StatusSuccess,
         0x123456789},
        {"hex prefix", "0x1F", kXLTFormatHex, StatusNotSupported, 0, StatusSuccess, 31},
        {"hex seventeen digits", "10000000000000000", kXLTFormatHex, StatusNotSupported, 0,
         StatusInvalidParameter, 0},
        {"octal", "7", kXLTFormatOctal, StatusNotSupported, 0, StatusNotSupported, 0},
        {"junk", "5a", kXLTFormatDefault, StatusInvalidParameter, 0, StatusInvalidParameter, 0},
        {"unknown format", "5", 0x500, StatusInvalidParameter, 0, StatusInvalidParameter, 0},
    };
    for (const auto &c : cases) {
        StatusCode status = 99;
        EXPECT_EQ(XLTParseS64(c.text, c.format, &status), c.s64) << c.name;
        EXPECT_EQ(status, c.s64Status) << c.name;
        status = 99;
        EXPECT_EQ(XLTParseU64(c.text, c.format, &status), c.u64) << c.name;
        EXPECT_EQ(status, c.u64Status) << c.name;
    }
}

TEST(ConvertTest, DecimalReadersSkipSpaceAndStopAtJunk) {
    const struct {
        const char *name;
        const char *text;
        int64_t s64;
        uint64_t u64;
    } cases[] = {
        {"space, sign and junk", " -42x", -42, 0},
        {"plus", "\t+42", 42, 42},
        {"no digit", "x", 0, 0},
        {"sign alone", "-", 0, 0},
        {"u64 max", "18446744073709551615", INT64_MAX, UINT64_MAX},
        {"below s64", "-9223372036854775809", INT64_MIN, 0},
        {"far past", "99999999999999999999999999", INT64_MAX, UINT64_MAX},
    };
    for (const auto &c : cases) {
        auto text = Exact(c.text);
        EXPECT_EQ(XLTDecStrToS64(text.get()), c.s64) << c.name;
        EXPECT_EQ(XLTDecStrToU64(text.get()), c.u64) << c.name;
    }
    EXPECT_EQ(XLTDecStrToS64(nullptr), 0);
    EXPECT_EQ(XLTDecStrToU64(nullptr), 0u);
}

TEST(ConvertTest, DoubleParserNeverWrapsAndReadsTheCLocale) {
    const struct {
        const char *name;
        const char *text;
        uint32_t format;
        double value;
    } cases[] = {
        {"integer", "-42", kXLTFormatDefault, -42.0},
        {"s64 max", "9223372036854775807", kXLTFormatDefault, 9223372036854775807.0},
        {"past s64", "18446744073709551616", kXLTFormatDefault, 18446744073709551616.0},
        {"fraction", "2.5", kXLTFormatDefault, 2.5},
        {"exponent and junk", " 1e3xyz", kXLTFormatDefault, 1000.0},
        {"hex float in hex format", "0x1F", kXLTFormatHex, 31.0},
        {"nothing", "abc", kXLTFormatDefault, 0.0},
    };
    for (const auto &c : cases) {
        StatusCode status = 99;
        EXPECT_EQ(XLTParseDouble(c.text, c.format, &status), c.value) << c.name;
        EXPECT_EQ(status, StatusSuccess) << c.name;
    }
    StatusCode status = 99;
    EXPECT_EQ(XLTParseDouble(nullptr, kXLTFormatDefault, &status), 0.0);
    EXPECT_EQ(status, StatusInvalidParameter);
}

TEST(ConvertTest, BooleanIgnoresCaseOnly) {
    const struct {
        const char *text;
        uint16_t value;
        StatusCode status;
    } cases[] = {
        {"true", 1, StatusSuccess},           {"TRUE", 1, StatusSuccess},
        {"False", 0, StatusSuccess},          {"yes", 0, StatusInvalidParameter},
        {" true", 0, StatusInvalidParameter}, {nullptr, 0, StatusInvalidParameter},
    };
    for (const auto &c : cases) {
        StatusCode status = 99;
        EXPECT_EQ(XLTParseBool(c.text, &status), c.value) << (c.text ? c.text : "NULL");
        EXPECT_EQ(status, c.status) << (c.text ? c.text : "NULL");
    }
}

// The bytes a byte-text parser gives, with a count of `count` or, when 0, the text's length + 1;
// nullopt for NULL. The text lies in an exact buffer and the result's count is checked against
// the block the parser may fill.
struct Parsed {
    bool ok;
    Bytes bytes;
    uint32_t count;
};
Parsed ParseBytes(uint8_t *(*parse)(const char *, uint32_t *), const std::string &text,
                  uint32_t count = 0) {
    auto exact = Exact(text);
    uint32_t n = count != 0 ? count : uint32_t(text.size() + 1);
    uint8_t *bytes = parse(exact.get(), &n);
    Parsed result{bytes != nullptr, {}, n};
    if (bytes != nullptr)
        result.bytes.assign(bytes, bytes + n);
    KQFreeMem(bytes);
    return result;
}

TEST(ConvertTest, HexPairs) {
    const struct {
        const char *name;
        std::string text;
        uint32_t count;  // 0: the text's length + 1
        bool ok;
        Bytes bytes;
        uint32_t resultCount;
    } cases[] = {
        {"pairs", "0A0B", 0, true, {0x0A, 0x0B}, 2},
        {"odd length", "ABC", 0, true, {0xAB, 0x0C}, 2},
        {"no number ends the parse", "0AZZ", 0, true, {0x0A}, 1},
        {"space in a pair", " A0B", 0, true, {0x0A, 0x0B}, 2},
        {"minus zero", "-0", 0, true, {0x00}, 1},
        {"negative", "-1", 0, false, {}, 0},
        {"prefix without digit is a zero", "0x", 0, true, {0x00}, 1},
        {"empty", "", 0, true, {}, 0},
        {"count past the text", "ABC", 64, true, {0xAB, 0x0C}, 2},
        {"count short of the text", "AABBCCDD", 4, true, {0xAA, 0x0B}, 2},
        {"count of 1", "AABB", 1, true, {}, 0},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseBytes(XLTParseHexPairs, c.text, c.count);
        EXPECT_EQ(p.ok, c.ok) << c.name;
        EXPECT_EQ(p.bytes, c.bytes) << c.name;
        EXPECT_EQ(p.count, c.resultCount) << c.name;
    }
    uint32_t count = 3;
    EXPECT_EQ(XLTParseHexPairs(nullptr, &count), nullptr);
    EXPECT_EQ(XLTParseHexPairs("AB", nullptr), nullptr);
}

TEST(ConvertTest, HexByteList) {
    const struct {
        const char *name;
        std::string text;
        uint32_t count;
        bool ok;
        Bytes bytes;
        uint32_t resultCount;
    } cases[] = {
        {"two items", "0x01,0x02", 0, true, {0x01, 0x02}, 2},
        {"upper-case prefix and digits", "0XFF,0x1f", 0, true, {0xFF, 0x1F}, 2},
        {"count not a multiple of 5", "0x1,0x2", 0, false, {}, 8},
        {"above 255", "0x01,0x100", 15, false, {}, 0},
        {"wide item does not wrap", "0x100000001,0x", 0, false, {}, 0},
        {"more items than slots", "1,2,3,4,5", 0, false, {}, 0},
        {"short items within slots", "  0x1,  2", 0, true, {1, 2}, 2},
        {"no number ends the parse", "0x01,zzzz", 0, true, {0x01}, 1},
        {"empty items skipped", "0x01,,0x2", 0, true, {0x01, 0x02}, 2},
        {"nothing", "zzzz", 0, true, {}, 0},
        {"count past the text", "0x01", 25, true, {0x01}, 1},
        {"count short of the text", "0x01,0x02,0x03", 10, true, {0x01, 0x02}, 2},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseBytes(XLTParseHexByteList, c.text, c.count);
        EXPECT_EQ(p.ok, c.ok) << c.name;
        EXPECT_EQ(p.bytes, c.bytes) << c.name;
        EXPECT_EQ(p.count, c.resultCount) << c.name;
    }
    const std::string text = "0x01,0x02";
    EXPECT_EQ(ParseBytes(XLTParseHexByteList, text).bytes, (Bytes{1, 2}));
    EXPECT_EQ(text, "0x01,0x02");
}

TEST(ConvertTest, NumberTexts) {
    const struct {
        int64_t value;
        const char *text;
    } signedCases[] = {{0, "0"},
                       {-1, "-1"},
                       {INT64_MAX, "9223372036854775807"},
                       {INT64_MIN, "-9223372036854775808"}};
    for (const auto &c : signedCases) {
        char out[21];
        EXPECT_EQ(XLTS64ToDecStr(out, c.value), std::strlen(c.text));
        EXPECT_STREQ(out, c.text);
    }
    char out[21];
    EXPECT_EQ(XLTU64ToDecStr(out, UINT64_MAX), 20u);
    EXPECT_STREQ(out, "18446744073709551615");

    const struct {
        uint32_t value;
        uint32_t radix;
        uint32_t size;
        StatusCode status;
        const char *text;
    } radixCases[] = {
        {0, 10, 2, StatusSuccess, "0"},
        {4294967295u, 2, 33, StatusSuccess, "11111111111111111111111111111111"},
        {4294967295u, 2, 32, StatusBufferTooSmall, ""},
        {35, 36, 2, StatusSuccess, "z"},
        {255, 16, 3, StatusSuccess, "ff"},
        {1, 1, 8, StatusInvalidParameter, ""},
        {1, 37, 8, StatusInvalidParameter, ""},
    };
    for (const auto &c : radixCases) {
        char text[40] = "junk";
        EXPECT_EQ(XLTU32ToRadixStr(text, c.size, c.value, c.radix), c.status) << c.text;
        EXPECT_STREQ(text, c.text);
    }

    char d[8];
    EXPECT_EQ(XLTDoubleToStr(d, sizeof d, 2.5), 5u);
    EXPECT_STREQ(d, "2.500");
    EXPECT_EQ(XLTDoubleToStr(d, sizeof d, -12345.6789), 7u);
    EXPECT_STREQ(d, "-12345.");
}

std::string HeapText(char *text) {
    std::string s = text != nullptr ? text : "<NULL>";
    KQFreeMem(text);
    return s;
}

TEST(ConvertTest, ByteTexts) {
    const Bytes bytes = {0x0A, 0xFF, 0x00};
    uint32_t count = 3;
    EXPECT_EQ(HeapText(XLTBinToHexStr(bytes.data(), &count)), "0AFF00");
    EXPECT_EQ(count, 7u);
    count = 3;
    EXPECT_EQ(HeapText(XLTBinToCArrayStr(bytes.data(), &count)), "0x0A,0xFF,0x00");
    EXPECT_EQ(count, 15u);
    count = 1;
    EXPECT_EQ(HeapText(XLTBinToCArrayStr(bytes.data(), &count)), "0x0A");
    EXPECT_EQ(count, 5u);

    for (auto make : {XLTBinToHexStr, XLTBinToCArrayStr}) {
        count = 0;
        EXPECT_EQ(make(bytes.data(), &count), nullptr);
        EXPECT_EQ(make(nullptr, &count), nullptr);
        EXPECT_EQ(make(bytes.data(), nullptr), nullptr);
        // A text past 4 GiB is refused before anything is read or allocated.
        count = 0x80000000u;
        EXPECT_EQ(make(bytes.data(), &count), nullptr);
        test::AllocFailGuard fail(0);
        count = 3;
        EXPECT_EQ(make(bytes.data(), &count), nullptr);
    }
}

TEST(ConvertTest, ByteTextsRoundTripThroughTheirParsers) {
    Bytes all(256);
    for (int i = 0; i < 256; i++)
        all[size_t(i)] = uint8_t(i);
    uint32_t count = 256;
    char *hex = XLTBinToHexStr(all.data(), &count);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(ParseBytes(XLTParseHexPairs, hex).bytes, all);
    KQFreeMem(hex);
    count = 256;
    char *list = XLTBinToCArrayStr(all.data(), &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ParseBytes(XLTParseHexByteList, list).bytes, all);
    KQFreeMem(list);
}

TEST(ConvertTest, HexDumpLines) {
    Bytes bytes;
    for (int i = 0; i < 17; i++)
        bytes.push_back(uint8_t(0x70 + i));
    const std::string line1 =
        "0x00000100: 70 71 72 73:74 75 76 77:78 79 7A 7B:7C 7D 7E 7F   "
        "pqrstuvwxyz..... \r\n";
    const std::string line2 =
        "0x00000110: 80" + std::string(45, ' ') + "   ." + std::string(15, ' ') + " \r\n";
    ASSERT_EQ(line1.size(), kXLTHexDumpLineLength);
    ASSERT_EQ(line2.size(), kXLTHexDumpLineLength);
    const struct {
        const char *name;
        uint32_t size;
        std::string dump;
    } cases[] = {
        {"one full line", 16, line1},
        {"a second partial line", 17, line1 + line2},
        {"a partial line keeps the length", 5,
         "0x00000100: 70 71 72 73:74" + std::string(33, ' ') + "   pqrst" + std::string(11, ' ') +
             " \r\n"},
        {"nothing", 0, ""},
    };
    for (const auto &c : cases) {
        uint32_t count = c.size;
        EXPECT_EQ(HeapText(XLTBinToHexDump(bytes.data(), &count, 0x100)), c.dump) << c.name;
        EXPECT_EQ(count, c.dump.size() + 1) << c.name;
    }
    const Bytes controls = {0x00, 0x1F, 0x20, 0x7A, 0x7B, 0xFF};
    uint32_t count = uint32_t(controls.size());
    const std::string dump = HeapText(XLTBinToHexDump(controls.data(), &count, 0xFFFFFFF0));
    EXPECT_EQ(dump.substr(0, 12), "0xFFFFFFF0: ");
    EXPECT_EQ(dump.substr(62, 6), ".. z..");
}

TEST(ConvertTest, HexDumpAppendReportsWhatItCouldNotAppend) {
    const Bytes bytes(40, 0x41);
    SSUTF8Str s{};
    ASSERT_NE(SSUTF8StrAlloc(&s, 16), nullptr);
    ASSERT_EQ(XLTHexDumpAppend(&s, bytes.data(), 16, 0), StatusSuccess);
    EXPECT_EQ(s.length, kXLTHexDumpLineLength);
    {
        // The block must grow for the next line, and cannot.
        test::AllocFailGuard fail(0);
        EXPECT_EQ(XLTHexDumpAppend(&s, bytes.data(), 40, 0), StatusOutOfMemory);
    }
    EXPECT_EQ(XLTHexDumpAppend(&s, nullptr, 16, 0), StatusSuccess);
    EXPECT_EQ(XLTHexDumpAppend(&s, bytes.data(), 0, 0), StatusSuccess);
    SSUTF8StrFree(&s);
    EXPECT_EQ(XLTHexDumpAppend(&s, bytes.data(), 16, 0), StatusFailure);
    // A dump whose text would pass 4 GiB is refused before a line is made.
    ASSERT_NE(SSUTF8StrAlloc(&s, 16), nullptr);
    EXPECT_EQ(XLTHexDumpAppend(&s, bytes.data(), 0xFFFFFFFF, 0), StatusOutOfMemory);
    EXPECT_EQ(s.length, 0u);
    SSUTF8StrFree(&s);

    uint32_t count = 16;
    test::AllocFailGuard fail(0);
    EXPECT_EQ(XLTBinToHexDump(bytes.data(), &count, 0), nullptr);
}

TEST(ConvertTest, HexDumpAsUCS2) {
    const Bytes bytes = {'h', 'i'};
    SSUCS2Str s{};
    ASSERT_NE(SSUCS2StrAlloc(&s, 8), nullptr);
    ASSERT_NE(SSUCS2StrNCatUTF8Str(&s, "> ", 0), nullptr);
    ASSERT_EQ(XLTBinToHexDumpUCS2(&s, bytes.data(), 2, 0), StatusSuccess);
    EXPECT_EQ(std::u16string(s.text), u"> 0x00000000: 68 69" + std::u16string(42, u' ') + u"   hi" +
                                          std::u16string(14, u' ') + u" \r\n");
    const uint32_t length = s.length;
    EXPECT_EQ(XLTBinToHexDumpUCS2(&s, nullptr, 0, 0), StatusSuccess);
    EXPECT_EQ(s.length, length);
    {
        test::AllocFailGuard fail(0);
        EXPECT_EQ(XLTBinToHexDumpUCS2(&s, bytes.data(), 2, 0), StatusOutOfMemory);
    }
    SSUCS2StrFree(&s);
    EXPECT_EQ(XLTBinToHexDumpUCS2(&s, bytes.data(), 2, 0), StatusFailure);
    EXPECT_EQ(XLTBinToHexDumpUCS2(nullptr, bytes.data(), 2, 0), StatusFailure);
}

TEST(ConvertTest, LanguageTableBothWays) {
    const struct {
        const char *code;
        uint32_t id;
    } table[] = {{"es", 1034}, {"de", 1031}, {"en_US", 1033}, {"en_GB", 2057}, {"fr", 1036},
                 {"ja", 1041}, {"ko", 2066}, {"pt_BR", 1046}, {"zh", 2052},    {"zh_TW", 1028}};
    for (const auto &row : table) {
        StatusCode status = 99;
        EXPECT_EQ(XLTLangCodeToLangID(row.code, &status), row.id) << row.code;
        EXPECT_EQ(status, StatusSuccess) << row.code;
        EXPECT_STREQ(XLTLangIDToLangCode(row.id), row.code);
    }
    for (const char *unknown : {"EN_US", "en", "xx", ""}) {
        StatusCode status = 99;
        EXPECT_EQ(XLTLangCodeToLangID(unknown, &status), 1033u) << unknown;
        EXPECT_EQ(status, StatusFailure) << unknown;
    }
    StatusCode status = 99;
    EXPECT_EQ(XLTLangCodeToLangID(nullptr, &status), 1033u);
    EXPECT_EQ(status, StatusFailure);
    EXPECT_STREQ(XLTLangIDToLangCode(1042), "en_US");
    EXPECT_STREQ(XLTLangIDToLangCode(0), "en_US");
}

class SystemLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(name);
    }
    void TearDown() override { LocaleSetLanguageIDForTest(0); }

private:
    test::EnvGuard locale_{"LC_ALL", "LC_MESSAGES", "LANG"};
};

TEST_F(SystemLanguageTest, LocaleNamesMapToLanguageIDs) {
    const struct {
        const char *name;
        uint16_t id;
    } cases[] = {
        {"de_DE.UTF-8", 1031},
        {"de_AT", 1031},
        {"en_US.UTF-8", 1033},
        {"en_GB", 2057},
        {"en_GB.UTF-8@euro", 2057},
        {"en_AU", 1033},
        {"es_ES", 1034},
        {"fr_FR@euro", 1036},
        {"ja_JP.eucJP", 1041},
        {"ko_KR.UTF-8", 1042},
        {"pt_BR", 1046},
        {"pt_PT", 1033},
        {"zh_CN.GB18030", 2052},
        {"zh_TW.Big5", 1028},
        {"zh", 2052},
        {"C", 1033},
        {"POSIX", 1033},
        {"C.UTF-8", 1033},
        {"", 1033},
        {"nl_NL", 1033},
        {"dex", 1033},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocaleLanguageIDFromName(c.name), c.id) << c.name;
    EXPECT_EQ(LocaleLanguageIDFromName(nullptr), 1033);
}

TEST_F(SystemLanguageTest, VariablesInOrderThenTheSeam) {
    EXPECT_EQ(KQGetLocalLanguageID(), 1033u);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(KQGetLocalLanguageID(), 1036u);
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    EXPECT_EQ(KQGetLocalLanguageID(), 1041u);
    setenv("LC_ALL", "", 1);  // empty counts as unset
    EXPECT_EQ(KQGetLocalLanguageID(), 1041u);
    setenv("LC_ALL", "C", 1);  // set, so the others are not read
    EXPECT_EQ(KQGetLocalLanguageID(), 1033u);
    LocaleSetLanguageIDForTest(2057);
    EXPECT_EQ(KQGetLocalLanguageID(), 2057u);
}

TEST_F(SystemLanguageTest, SystemLanguageCode) {
    const struct {
        uint16_t id;
        const char *code;
    } cases[] = {{1031, "de"}, {1042, "en_US"}, {1028, "zh_TW"}};
    for (const auto &c : cases) {
        LocaleSetLanguageIDForTest(c.id);
        EXPECT_EQ(HeapText(XLTGetSystemLangCode()), c.code);
    }
    test::AllocFailGuard fail(0);
    EXPECT_EQ(XLTGetSystemLangCode(), nullptr);
}

}  // namespace
}  // namespace brel
