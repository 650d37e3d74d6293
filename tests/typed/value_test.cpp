#include "typed/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "net/host.h"
#include "support/alloc_fail.h"
#include "typed/convert.h"

namespace brel {
namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes Mem(T value) {
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

Bytes Mem(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

Bytes Mem(const std::u16string &text) {
    Bytes b((text.size() + 1) * 2);
    std::memcpy(b.data(), text.c_str(), b.size());
    return b;
}

constexpr uint32_t kBin = XLTFormatBinary, kOct = XLTFormatOctal, kDec = XLTFormatDecimal,
                   kHex = XLTFormatHex;
constexpr uint32_t kUntouched = 0xDEAD;
const std::string k32Ones(32, '1');

// The "%.3f" text of a double, as long as it is.
std::string DoubleText(double v) {
    char text[400];
    XLTDoubleToStr(text, sizeof text, v);
    return text;
}

std::string HexDump(const Bytes &bytes) {
    uint32_t count = uint32_t(bytes.size());
    char *dump = XLTBinToHexDump(bytes.data(), &count, 0);
    std::string text = dump;
    MemFree(dump);
    return text;
}

struct ToTextCase {
    const char *name;
    XLTType type;
    Bytes value;
    uint32_t capacity;  // 0: a NULL text buffer
    StatusCode status;
    uint32_t size;  // kUntouched: the size is left as it was
    std::string text;
};

TEST(ValueTest, ValueToTextByTypeAndFormat) {
    const Bytes ab = {0x0A, 0xFF};
    Bytes hundred(100);
    for (size_t i = 0; i < hundred.size(); i++)
        hundred[i] = uint8_t(i);
    std::string digits63;
    for (int i = 0; i < 63; i++)
        digits63 += std::string(1, "0123456789ABCDEF"[i >> 4]) + "0123456789ABCDEF"[i & 15];
    const std::string big = DoubleText(1e300);
    const ToTextCase cases[] = {
        {"bool true", XLTTypeBool, Mem<uint16_t>(1), 64, 0, 5, "true"},
        {"bool 2 is false", XLTTypeBool, Mem<uint16_t>(2), 64, 0, 6, "false"},
        {"bool query", XLTTypeBool, Mem<uint16_t>(1), 0, 16, 5, ""},
        {"bool short", XLTTypeBool, Mem<uint16_t>(0), 5, 16, 6, ""},
        {"s8 -1 default", XLTTypeS8, Mem<int8_t>(-1), 64, 0, 3, "-1"},
        {"s8 -1 decimal", XLTTypeS8 | kDec, Mem<int8_t>(-1), 64, 0, 3, "-1"},
        {"s8 -1 hex", XLTTypeS8 | kHex, Mem<int8_t>(-1), 64, 0, 11, "0xffffffff"},
        {"s8 -1 octal", XLTTypeS8 | kOct, Mem<int8_t>(-1), 64, 0, 12, "37777777777"},
        {"s8 -1 binary", XLTTypeS8 | kBin, Mem<int8_t>(-1), 64, 0, 33, k32Ones},
        {"s8 0 hex has no prefix", XLTTypeS8 | kHex, Mem<int8_t>(0), 64, 0, 2, "0"},
        {"s16 min", XLTTypeS16, Mem<int16_t>(-32768), 64, 0, 7, "-32768"},
        {"s32 min", XLTTypeS32, Mem<int32_t>(INT32_MIN), 17, 0, 12, "-2147483648"},
        {"s32 unknown format", XLTTypeS32 | 0x700, Mem<int32_t>(-5), 17, 0, 3, "-5"},
        {"s32 high bits ignored", XLTTypeS32 | 0xAB0000, Mem<int32_t>(7), 17, 0, 2, "7"},
        {"s32 capacity 16", XLTTypeS32, Mem<int32_t>(1), 16, 16, 17, ""},
        {"s32 query", XLTTypeS32, Mem<int32_t>(1), 0, 16, 17, ""},
        {"s32 binary capacity 16", XLTTypeS32 | kBin, Mem<int32_t>(1), 16, 16, 17, ""},
        {"s32 binary capacity 17", XLTTypeS32 | kBin, Mem<int32_t>(1), 17, 16, 33, ""},
        {"s32 binary 5", XLTTypeS32 | kBin, Mem<int32_t>(5), 33, 0, 4, "101"},
        {"s64 min, format ignored", XLTTypeS64 | kHex, Mem<int64_t>(INT64_MIN), 33, 0, 21,
         "-9223372036854775808"},
        {"s64 capacity 32", XLTTypeS64, Mem<int64_t>(1), 32, 16, 33, ""},
        {"u8 255", XLTTypeU8, Mem<uint8_t>(255), 16, 0, 4, "255"},
        {"u8 hex", XLTTypeU8 | kHex, Mem<uint8_t>(255), 16, 0, 5, "0xff"},
        {"u8 binary", XLTTypeU8 | kBin, Mem<uint8_t>(255), 33, 0, 9, "11111111"},
        {"u16 octal", XLTTypeU16 | kOct, Mem<uint16_t>(65535), 16, 0, 7, "177777"},
        {"u32 max", XLTTypeU32, Mem<uint32_t>(UINT32_MAX), 16, 0, 11, "4294967295"},
        {"u32 capacity 15", XLTTypeU32, Mem<uint32_t>(1), 15, 16, 16, ""},
        {"u32 binary capacity 32", XLTTypeU32 | kBin, Mem<uint32_t>(1), 32, 16, 33, ""},
        {"u64 max", XLTTypeU64, Mem<uint64_t>(UINT64_MAX), 32, 0, 21, "18446744073709551615"},
        {"u64 capacity 31", XLTTypeU64, Mem<uint64_t>(1), 31, 16, 32, ""},
        {"double", XLTTypeDouble, Mem(2.5), 32, 0, 6, "2.500"},
        {"double query", XLTTypeDouble, Mem(2.5), 0, 16, 32, ""},
        {"double capacity 31", XLTTypeDouble, Mem(2.5), 31, 16, 32, ""},
        {"long double whole", XLTTypeDouble, Mem(1e300), 400, 0, uint32_t(big.size() + 1), big},
        {"long double not cut", XLTTypeDouble, Mem(1e300), 32, 16, uint32_t(big.size() + 1), ""},
        {"long double query", XLTTypeDouble, Mem(1e300), 0, 16, uint32_t(big.size() + 1), ""},
        {"language", XLTTypeLangID, Mem<uint32_t>(2066), 16, 0, 3, "ko"},
        {"system Korean", XLTTypeLangID, Mem<uint32_t>(1042), 16, 0, 6, "en_US"},
        {"language capacity 15", XLTTypeLangID, Mem<uint32_t>(1033), 15, 16, 16, ""},
        {"time", XLTTypeTime, Mem<int64_t>(86400 + 3723), 64, 0, 25, "Fri Jan 02 01:02:03 1970"},
        {"time capacity 63", XLTTypeTime, Mem<int64_t>(0), 63, 16, 64, ""},
        {"negative time", XLTTypeTime, Mem<int64_t>(-1), 64, StatusFailure, kUntouched, ""},
        {"bytes", XLTTypeBytes, ab, 64, 0, 5, "0AFF"},
        {"bytes list", XLTTypeBytes | kHex, ab, 64, 0, 10, "0x0A,0xFF"},
        {"bytes dump", XLTTypeBytes | kBin, ab, 200, 0, 82, HexDump(ab)},
        {"bytes exact", XLTTypeBytes, ab, 5, 0, 5, "0AFF"},
        {"bytes short", XLTTypeBytes, ab, 4, 16, 5, ""},
        {"bytes query", XLTTypeBytes | kHex, ab, 0, 16, 10, ""},
        {"bytes octal", XLTTypeBytes | kOct, ab, 64, StatusBadArgument, kUntouched, ""},
        {"no bytes", XLTTypeBytes, {}, 64, StatusFailure, kUntouched, ""},
        {"no bytes list", XLTTypeBytes | kHex, {}, 64, StatusFailure, kUntouched, ""},
        {"no bytes dump", XLTTypeBytes | kBin, {}, 64, 0, 1, ""},
        {"hex bytes first 63", XLTTypeHexBytes, hundred, 200, 0, 127, digits63},
        {"hex bytes short", XLTTypeHexBytes, hundred, 10, 16, 127, ""},
        {"no hex bytes", XLTTypeHexBytes, {}, 1, 0, 1, ""},
        {"utf8 terminated", XLTTypeUTF8, Mem(std::string("abc", 4)), 4, 0, 4, "abc"},
        {"utf8 unterminated", XLTTypeUTF8, Mem(std::string("abc")), 4, 0, 4, "abc"},
        {"utf8 unterminated short", XLTTypeUTF8, Mem(std::string("abc")), 3, 16, 4, ""},
        {"utf8 query", XLTTypeUTF8, Mem(std::string("abc", 4)), 0, 16, 4, ""},
        {"utf8 empty value", XLTTypeUTF8, {}, 1, 0, 1, ""},
        {"utf8 inner zero", XLTTypeUTF8, Mem(std::string("a\0b", 3)), 4, 0, 2, "a"},
        {"ucs2", XLTTypeUCS2, Mem(std::u16string(u"h\u00e9llo")), 7, 0, 7, "h\u00e9llo"},
        {"ucs2 query", XLTTypeUCS2, Mem(std::u16string(u"h\u00e9llo")), 0, 16, 7, ""},
        {"ucs2 short keeps size", XLTTypeUCS2, Mem(std::u16string(u"h\u00e9llo")), 6, 16,
         kUntouched, ""},
        {"ipv4", XLTTypeIPv4, Bytes{127, 0, 0, 1}, 10, 0, 10, "127.0.0.1"},
        {"ipv4 short", XLTTypeIPv4, Bytes{127, 0, 0, 1}, 9, 16, 10, ""},
        {"ipv4 query", XLTTypeIPv4, Bytes{127, 0, 0, 1}, 0, StatusBadArgument, kUntouched, ""},
        {"type 17", 17, Mem<uint32_t>(1), 64, StatusBadArgument, kUntouched, ""},
    };
    for (const ToTextCase &c : cases) {
        std::vector<char> text(c.capacity + 1, '#');
        uint32_t size = c.capacity;
        const void *value = c.value.empty() ? static_cast<const void *>("") : c.value.data();
        const StatusCode status =
            XLTTypeValueToUTF8(value, uint32_t(c.value.size()),
                               c.capacity != 0 ? text.data() : nullptr, &size, c.type);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(size, c.size == kUntouched ? c.capacity : c.size) << c.name;
        if (status == StatusSuccess) {
            EXPECT_EQ(std::string(text.data()), c.text) << c.name;
        }
        EXPECT_EQ(text.back(), '#') << c.name << ": written past the capacity";
    }
}

struct ToValueCase {
    const char *name;
    const char *text;
    XLTType type;
    uint32_t capacity;
    StatusCode status;
    uint32_t size;  // kUntouched: the size is left as it was
    Bytes value;    // what is stored on success
};

TEST(ValueTest, TextToValueByTypeAndFormat) {
    const std::string pairs512(512, 'A'), pairs514(514, 'A'), pairs256(256, 'B');
    const std::string text4096(4096, 'x'), text4097(4097, 'x');
    const ToValueCase cases[] = {
        {"bool any case", "TRUE", XLTTypeBool, 2, 0, 2, Mem<uint16_t>(1)},
        {"bool false", "false", XLTTypeBool, 8, 0, 2, Mem<uint16_t>(0)},
        {"bool yes", "yes", XLTTypeBool, 2, StatusInvalidParameter, 2, {}},
        {"s8 max", "127", XLTTypeS8, 1, 0, 1, Mem<int8_t>(127)},
        {"s8 below", "-129", XLTTypeS8, 1, StatusBelowRange, 1, {}},
        {"s16 above", "32768", XLTTypeS16, 2, StatusAboveRange, 2, {}},
        {"s16 min", "-32768", XLTTypeS16 | kDec, 2, 0, 2, Mem<int16_t>(-32768)},
        {"s32 hex clamps", "FFFFFFFF", XLTTypeS32 | kHex, 4, 0, 4, Mem<int32_t>(INT32_MAX)},
        {"s32 decimal clamps", "-99999999999", XLTTypeS32, 4, 0, 4, Mem<int32_t>(INT32_MIN)},
        {"s32 octal", "777", XLTTypeS32 | kOct, 4, 0, 4, Mem<int32_t>(511)},
        {"s32 octal digit 8", "78", XLTTypeS32 | kOct, 4, StatusInvalidParameter, 4, {}},
        {"s32 nine hex digits", "123456789", XLTTypeS32 | kHex, 4, StatusInvalidParameter, 4, {}},
        {"s32 binary format", "101", XLTTypeS32 | kBin, 4, StatusInvalidParameter, 4, {}},
        {"s32 blank", " 5", XLTTypeS32, 4, StatusInvalidParameter, 4, {}},
        {"s32 capacity 3", "5", XLTTypeS32, 3, StatusBufferTooSmall, 4, {}},
        {"s32 query", "5", XLTTypeS32, 0, StatusBufferTooSmall, 4, {}},
        {"s64 min", "-9223372036854775808", XLTTypeS64, 8, 0, 8, Mem<int64_t>(INT64_MIN)},
        {"s64 hex", "0x1F", XLTTypeS64 | kHex, 8, StatusNotSupported, 8, {}},
        {"u8 above", "300", XLTTypeU8, 1, StatusAboveRange, 1, {}},
        {"u8 minus", "-1", XLTTypeU8, 1, StatusAboveRange, 1, {}},
        {"u8 past 32 bits", "4294967296", XLTTypeU8, 1, StatusAboveRange, 1, {}},
        {"u16 max", "65535", XLTTypeU16, 2, 0, 2, Mem<uint16_t>(65535)},
        {"u32 hex", "0x1F", XLTTypeU32 | kHex, 4, 0, 4, Mem<uint32_t>(31)},
        {"u32 past 32 bits", "4294967296", XLTTypeU32, 4, 0, 4, Mem<uint32_t>(UINT32_MAX)},
        {"u32 minus one", "-1", XLTTypeU32, 4, 0, 4, Mem<uint32_t>(UINT32_MAX)},
        {"u64 hex", "FFFFFFFFFFFFFFFF", XLTTypeU64 | kHex, 8, 0, 8, Mem<uint64_t>(UINT64_MAX)},
        {"u64 nine hex digits", "123456789", XLTTypeU64 | kHex, 8, 0, 8,
         Mem<uint64_t>(0x123456789)},
        {"u64 octal", "7", XLTTypeU64 | kOct, 8, StatusNotSupported, 8, {}},
        {"double", "2.5", XLTTypeDouble, 8, 0, 8, Mem(2.5)},
        {"double past 64 bits", "100000000000000000000", XLTTypeDouble, 8, 0, 8, Mem(1e20)},
        {"double never fails", "abc", XLTTypeDouble, 8, 0, 8, Mem(0.0)},
        {"language", "ko", XLTTypeLangID, 4, 0, 4, Mem<uint32_t>(2066)},
        {"unknown language", "xx", XLTTypeLangID, 4, StatusFailure, 4, {}},
        {"time has no parser", "0", XLTTypeTime, 8, StatusBadArgument, 0, {}},
        {"type 17", "0", 17, 8, StatusBadArgument, 0, {}},
        {"bytes", "0AFF", XLTTypeBytes, 2, 0, 2, {0x0A, 0xFF}},
        {"bytes odd", "ABC", XLTTypeBytes, 8, 0, 2, {0xAB, 0x0C}},
        {"bytes stop", "0AZZ", XLTTypeBytes, 8, 0, 1, {0x0A}},
        {"bytes list", "0x0A,0xFF", XLTTypeBytes | kHex, 2, 0, 2, {0x0A, 0xFF}},
        {"bytes list short items", "0x1,0x2", XLTTypeBytes | kHex, 8, StatusFailure, 8, {}},
        {"bytes list more items than slots",
         "1,2,3,4,5",
         XLTTypeBytes | kHex,
         8,
         StatusFailure,
         0,
         {}},
        {"bytes octal", "0A", XLTTypeBytes | kOct, 8, StatusBadArgument, 3, {}},
        {"bytes short", "0AFF", XLTTypeBytes, 1, StatusBufferTooSmall, 2, {}},
        {"bytes query", "0AFF", XLTTypeBytes, 0, StatusBufferTooSmall, 2, {}},
        {"bytes at the bound", pairs512.c_str(), XLTTypeBytes, 256, 0, 256, Bytes(256, 0xAA)},
        {"bytes past the bound", pairs514.c_str(), XLTTypeBytes, 512, StatusFailure, 0, {}},
        {"hex bytes at the bound", pairs256.c_str(), XLTTypeHexBytes | kHex, 128, 0, 128,
         Bytes(128, 0xBB)},
        {"hex bytes past the bound", pairs512.c_str(), XLTTypeHexBytes, 512, StatusFailure, 0, {}},
        {"utf8", "h\u00e9llo", XLTTypeUTF8, 7, 0, 7, Mem(std::string("h\u00e9llo", 7))},
        {"utf8 short", "h\u00e9llo", XLTTypeUTF8, 6, StatusBufferTooSmall, 7, {}},
        {"utf8 query", "h\u00e9llo", XLTTypeUTF8, 0, StatusBufferTooSmall, 7, {}},
        {"utf8 at the bound", text4096.c_str(), XLTTypeUTF8, 4097, 0, 4097,
         Mem(std::string(text4096.c_str(), 4097))},
        {"utf8 past the bound", text4097.c_str(), XLTTypeUTF8, 8192, StatusFailure, 0, {}},
        {"ucs2", "h\u00e9llo", XLTTypeUCS2, 12, 0, 12, Mem(std::u16string(u"h\u00e9llo"))},
        {"ucs2 query", "h\u00e9llo", XLTTypeUCS2, 0, StatusBufferTooSmall, 12, {}},
        {"ucs2 short keeps size",
         "h\u00e9llo",
         XLTTypeUCS2,
         4,
         StatusBufferTooSmall,
         kUntouched,
         {}},
        {"ipv4 decimal parts", "010.001.000.255", XLTTypeIPv4, 4, 0, 4, Bytes{10, 1, 0, 255}},
        {"ipv4 hex letters", "0xa.0.0.1", XLTTypeIPv4, 4, StatusFailure, 4, {}},
        {"ipv4 short", "1.2.3.4", XLTTypeIPv4, 2, StatusBufferTooSmall, 4, {}},
    };
    for (const ToValueCase &c : cases) {
        std::vector<uint8_t> value(c.capacity + 1, 0xEE);
        uint32_t size = c.capacity;
        const StatusCode status =
            XLTUTF8ToTypeValue(c.text, c.capacity != 0 ? value.data() : nullptr, &size, c.type);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(size, c.size == kUntouched ? c.capacity : c.size) << c.name;
        const Bytes stored(value.begin(), value.begin() + (status == 0 ? c.value.size() : 0));
        EXPECT_EQ(stored, c.value) << c.name;
        if (status != StatusSuccess) {
            EXPECT_EQ(value, Bytes(c.capacity + 1, 0xEE)) << c.name << ": stored on failure";
        }
        EXPECT_EQ(value.back(), 0xEE) << c.name << ": written past the capacity";
    }
}

TEST(ValueTest, TextValueTextRoundTrips) {
    const struct {
        XLTType type;
        const char *text;
    } cases[] = {
        {XLTTypeBool, "true"},
        {XLTTypeS8 | kDec, "-128"},
        {XLTTypeS8 | kHex, "0x7f"},
        {XLTTypeS16 | kOct, "77777"},
        {XLTTypeS32, "-2147483648"},
        {XLTTypeS32 | kHex, "0x7fffffff"},
        {XLTTypeS64, "-9223372036854775808"},
        {XLTTypeU8 | kHex, "0xff"},
        {XLTTypeU16 | kOct, "177777"},
        {XLTTypeU32, "4294967295"},
        {XLTTypeU64, "18446744073709551615"},
        {XLTTypeDouble, "-2.500"},
        {XLTTypeDouble, "100000000000000000000.000"},
        {XLTTypeLangID, "zh_TW"},
        {XLTTypeBytes, "000AFF"},
        {XLTTypeBytes | kHex, "0x00,0x0A,0xFF"},
        {XLTTypeUTF8, "h\u00e9llo"},
        {XLTTypeUCS2, "h\u00e9llo \xe2\x82\xac"},
        {XLTTypeIPv4, "192.0.2.255"},
        {XLTTypeHexBytes, "0102FE"},
    };
    for (const auto &c : cases) {
        uint8_t value[64];
        uint32_t valueSize = sizeof value;
        ASSERT_EQ(XLTUTF8ToTypeValue(c.text, value, &valueSize, c.type), StatusSuccess) << c.text;
        char text[64];
        uint32_t size = sizeof text;
        ASSERT_EQ(XLTTypeValueToUTF8(value, valueSize, text, &size, c.type), StatusSuccess)
            << c.text;
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(size, std::strlen(c.text) + 1) << c.text;
    }
}

TEST(ValueTest, NullArguments) {
    uint32_t v = 0, size = 4;
    char text[8];
    EXPECT_EQ(XLTTypeValueToUTF8(nullptr, 4, text, &size, XLTTypeU32), StatusInvalidParameter);
    EXPECT_EQ(XLTTypeValueToUTF8(&v, 4, text, nullptr, XLTTypeU32), StatusInvalidParameter);
    EXPECT_EQ(XLTUTF8ToTypeValue(nullptr, &v, &size, XLTTypeU32), StatusInvalidParameter);
    EXPECT_EQ(XLTUTF8ToTypeValue("1", &v, nullptr, XLTTypeU32), StatusInvalidParameter);
    // A NULL value is a size query only with capacity 0.
    EXPECT_EQ(XLTUTF8ToTypeValue("1", nullptr, &size, XLTTypeU32), StatusInvalidParameter);
    EXPECT_EQ(size, 4u);
}

TEST(ValueTest, WorkTextsThatCannotBeHad) {
    const uint8_t bytes[] = {1, 2, 3};
    char text[64];
    for (const auto &[type, status] :
         {std::pair{XLTTypeHexBytes, StatusOutOfMemory}, std::pair{XLTTypeBytes, StatusFailure}}) {
        test::AllocFailGuard failing(0);
        uint32_t size = sizeof text;
        EXPECT_EQ(XLTTypeValueToUTF8(bytes, sizeof bytes, text, &size, type), status) << type;
        EXPECT_EQ(size, sizeof text) << type;
    }
}

TEST(ValueTest, IPv4NeedsTheNetwork) {
    NetTerm();
    uint32_t address = 0x0100007F, size = 16;
    char text[16];
    EXPECT_EQ(XLTTypeValueToUTF8(&address, 4, text, &size, XLTTypeIPv4), StatusNotInitialized);
    EXPECT_EQ(size, 16u);
    size = 4;
    EXPECT_EQ(XLTUTF8ToTypeValue("1.2.3.4", &address, &size, XLTTypeIPv4), StatusNotInitialized);
    EXPECT_EQ(address, 0x0100007Fu);
    NetInit();
}

}  // namespace
}  // namespace brel
