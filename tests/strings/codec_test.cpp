#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "qxbrel64/strings.h"
#include "strings/codec.h"

namespace {

using brel::UCS2StrToUTF8Str;
using brel::UTF8StrToUCS2Str;

constexpr uint32_t kUntouched = 0xA5A5A5A5u;  // *size on entry when a failure must keep it

// One string conversion: input, capacity in bytes (nullopt: a size query), and what must come
// out. `written` is what the buffer holds afterwards (terminator included on success).
template <class In, class Out>
struct ConversionCase {
    const char *name;
    std::basic_string<In> input;
    std::optional<uint32_t> capacity;
    StatusCode status;
    std::basic_string<Out> written;
    uint32_t size;  // *size after the call
};

template <class In, class Out, class Fn>
void RunConversion(const ConversionCase<In, Out> &c, Fn convert) {
    SCOPED_TRACE(c.name);
    constexpr Out kFill = Out(0x5A);
    std::vector<Out> buffer(64, kFill);
    uint32_t size = c.capacity ? *c.capacity : kUntouched;
    Out *out = c.capacity ? buffer.data() : nullptr;
    EXPECT_EQ(convert(out, &size, c.input.c_str()), c.status);
    EXPECT_EQ(size, c.status == StatusSuccess ? c.size : (c.capacity ? *c.capacity : kUntouched));
    if (!c.capacity)
        return;
    EXPECT_EQ(std::basic_string<Out>(buffer.data(), c.written.size()), c.written);
    // Nothing is written past the terminator of a success, nor past the part converted
    // before a failure.
    for (size_t k = c.written.size(); k < buffer.size(); ++k)
        ASSERT_EQ(buffer[k], kFill) << k;
}

using ToUCS2Case = ConversionCase<char, char16_t>;
using ToUTF8Case = ConversionCase<char16_t, char>;
using namespace std::string_literals;

TEST(CodecTest, UTF8ToUCS2) {
    const ToUCS2Case cases[] = {
        {"A and euro", "A\xE2\x82\xAC", 6, StatusSuccess, u"A\u20AC\0"s, 6},
        {"A and euro query", "A\xE2\x82\xAC", std::nullopt, StatusSuccess, u"", 6},
        {"emoji becomes a pair", "\xF0\x9F\x98\x80", 6, StatusSuccess, u"\xD83D\xDE00\0"s, 6},
        {"pair after other text", "ab\xF0\x9F\x98\x80", 10, StatusSuccess, u"ab\xD83D\xDE00\0"s,
         10},
        {"empty needs two bytes", "", 2, StatusSuccess, u"\0"s, 2},
        {"empty in one byte", "", 1, StatusBufferTooSmall, u"", 0},
        {"empty query", "", std::nullopt, StatusSuccess, u"", 2},
        {"exact size minus one", "A\xE2\x82\xAC", 5, StatusBufferTooSmall, u"A\u20AC", 0},
        {"pair without room", "a\xF0\x9F\x98\x80", 5, StatusBufferTooSmall, u"a", 0},
        {"odd room rounds down", "ab", 3, StatusBufferTooSmall, u"a", 0},
        {"lead cut by terminator", "ab\xC3", 64, StatusInvalidData, u"ab", 0},
        {"lead cut, query", "\xC3", std::nullopt, StatusInvalidData, u"", 0},
        {"continuation as lead", "a\x80z", 64, StatusInvalidData, u"a", 0},
        {"lead FE", "\xFE\x80", 64, StatusInvalidData, u"", 0},
        {"lead FF", "\xFF", 64, StatusInvalidData, u"", 0},
        {"five bytes cannot be UCS-2", "\xF8\x88\x80\x80\x80", 64, StatusInvalidData, u"", 0},
        {"six bytes cannot be UCS-2", "\xFD\xBF\xBF\xBF\xBF\xBF", 64, StatusInvalidData, u"", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 64, StatusInvalidData, u"", 0},
        {"highest code point", "\xF4\x8F\xBF\xBF", 6, StatusSuccess, u"\xDBFF\xDFFF\0"s, 6},
        {"overlong zero goes on",
         "\xC0\x80"
         "B",
         6, StatusSuccess, u"\0B\0"s, 6},
        {"overlong slash", "\xC0\xAF", 4, StatusSuccess, u"/\0"s, 4},
        {"surrogate value", "\xED\xA0\x80", 4, StatusSuccess, u"\xD800\0"s, 4},
        {"following byte not checked", "\xC3\x41", 4, StatusSuccess, u"\u00C1\0"s, 4},
        {"too small wins over later bad data", "ab\xFF", 2, StatusBufferTooSmall, u"a", 0},
    };
    for (const auto &c : cases)
        RunConversion(
            c, [](char16_t *o, uint32_t *s, const char *t) { return KQUTF8StrToUCS2Str(o, s, t); });
}

TEST(CodecTest, UCS2ToUTF8) {
    const ToUTF8Case cases[] = {
        {"pair to four bytes", u"\xD83D\xDE00", 5, StatusSuccess, "\xF0\x9F\x98\x80\0"s, 5},
        {"pair first", u"\xD83D\xDE00x", 6, StatusSuccess, "\xF0\x9F\x98\x80x\0"s, 6},
        {"pair after text", u"x\xD83D\xDE00", 6, StatusSuccess, "x\xF0\x9F\x98\x80\0"s, 6},
        {"query", u"A\u20AC", std::nullopt, StatusSuccess, "", 5},
        {"latin", u"\u00E9", 3, StatusSuccess, "\xC3\xA9\0"s, 3},
        {"empty", u"", 1, StatusSuccess, "\0"s, 1},
        {"empty without room", u"", 0, StatusBufferTooSmall, "", 0},
        {"empty query", u"", std::nullopt, StatusSuccess, "", 1},
        {"exact size minus one", u"A\u20AC", 4, StatusBufferTooSmall, "A\xE2\x82\xAC", 0},
        {"sequence without room", u"A\u20AC", 3, StatusBufferTooSmall, "A", 0},
        {"lone low surrogate", u"a\xDC00", 64, StatusInvalidData, "a", 0},
        {"high surrogate at end", u"a\xD800", 64, StatusInvalidData, "a", 0},
        {"high surrogate then text",
         u"\xD800"
         "A",
         64, StatusInvalidData, "", 0},
        {"two high surrogates", u"\xD800\xD800", std::nullopt, StatusInvalidData, "", 0},
    };
    for (const auto &c : cases)
        RunConversion(
            c, [](char *o, uint32_t *s, const char16_t *t) { return KQUCS2StrToUTF8Str(o, s, t); });
}

TEST(CodecTest, NullArguments) {
    uint32_t size = 8;
    char16_t wide[4];
    char narrow[4];
    EXPECT_EQ(KQUTF8StrToUCS2Str(wide, &size, nullptr), StatusInvalidParameter);
    EXPECT_EQ(KQUTF8StrToUCS2Str(wide, nullptr, "a"), StatusInvalidParameter);
    EXPECT_EQ(KQUCS2StrToUTF8Str(narrow, &size, nullptr), StatusInvalidParameter);
    EXPECT_EQ(KQUCS2StrToUTF8Str(narrow, nullptr, u"a"), StatusInvalidParameter);
    EXPECT_EQ(size, 8u);
}

TEST(CodecTest, CountedConversionsEndAtTheCount) {
    uint32_t size = 64;
    char16_t wide[32];
    EXPECT_EQ(brel::UTF8StrNToUCS2Str(wide, &size, "\xC3\xA9", 1), StatusInvalidData);
    EXPECT_EQ(brel::UTF8StrNToUCS2Str(wide, &size, "\xC3\xA9z", 2), StatusSuccess);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::u16string(wide), u"\u00E9");
    size = 64;
    EXPECT_EQ(brel::UTF8StrNToUCS2Str(wide, &size, "ab\0cd", 5), StatusSuccess);
    EXPECT_EQ(size, 6u);  // an earlier zero still ends the text

    char narrow[32];
    size = 32;
    EXPECT_EQ(brel::UCS2StrNToUTF8Str(narrow, &size, u"a\xD83D\xDE00", 2), StatusInvalidData);
    EXPECT_EQ(brel::UCS2StrNToUTF8Str(narrow, &size, u"a\xD83D\xDE00", 3), StatusSuccess);
    EXPECT_EQ(size, 6u);
    size = 32;
    EXPECT_EQ(brel::UCS2StrNToUTF8Str(nullptr, &size, u"abc", 0), StatusSuccess);
    EXPECT_EQ(size, 1u);
}

TEST(CodecTest, UTF8DecodeCodePoint) {
    struct Case {
        const char *bytes;
        StatusCode status;
        uint32_t codePoint;
        uint32_t consumed;  // 99: unchanged
    } const cases[] = {
        {"", StatusSuccess, 0, 1},
        {"A", StatusSuccess, 'A', 1},
        {"\xC3\xA9", StatusSuccess, 0xE9, 2},
        {"\xE2\x82\xAC", StatusSuccess, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", StatusSuccess, 0x1F600, 4},
        {"\xF8\x88\x80\x80\x80", StatusSuccess, 0x200000, 5},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", StatusSuccess, 0x7FFFFFFF, 6},
        {"\xC0\x80", StatusSuccess, 0, 2},
        {"\xE0\x80\x80", StatusSuccess, 0, 3},
        {"\x80", StatusInvalidData, 0, 99},
        {"\xBF\x80\x80", StatusInvalidData, 0, 99},
        {"\xFE\x80\x80\x80\x80\x80", StatusInvalidData, 0, 99},
        {"\xFF", StatusInvalidData, 0, 99},
        {"\xFC\x80\x80\x80\x80", StatusInvalidData, 0, 99},
        {"\xE2\x82", StatusInvalidData, 0, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        uint32_t codePoint = 12345, consumed = 99;
        EXPECT_EQ(brel::UTF8DecodeCodePoint(&codePoint, reinterpret_cast<const uint8_t *>(c.bytes),
                                            &consumed),
                  c.status);
        EXPECT_EQ(codePoint, c.codePoint);
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST(CodecTest, UTF8EncodeCodePoint) {
    struct Case {
        uint32_t codePoint;
        std::string bytes;
    } const cases[] = {
        {0, "\0"s},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codePoint);
        uint8_t out[8] = {};
        uint32_t count = 0;
        EXPECT_EQ(brel::UTF8EncodeCodePoint(nullptr, &count, c.codePoint), StatusSuccess);
        EXPECT_EQ(count, c.bytes.size());
        count = uint32_t(c.bytes.size() - 1);
        EXPECT_EQ(brel::UTF8EncodeCodePoint(out, &count, c.codePoint), StatusBufferTooSmall);
        EXPECT_EQ(count, c.bytes.size() - 1);
        EXPECT_EQ(out[0], 0);
        count = 8;
        EXPECT_EQ(brel::UTF8EncodeCodePoint(out, &count, c.codePoint), StatusSuccess);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), count), c.bytes);
    }
    uint32_t count = 8;
    EXPECT_EQ(brel::UTF8EncodeCodePoint(nullptr, &count, 0x80000000u), StatusInvalidData);
    EXPECT_EQ(count, 8u);
}

TEST(CodecTest, UCS2CodePoints) {
    struct DecodeCase {
        std::u16string units;
        StatusCode status;
        uint32_t codePoint;
    } const decodes[] = {
        {u"\0"s, StatusSuccess, 0},
        {u"A", StatusSuccess, 'A'},
        {u"\xFFFF", StatusSuccess, 0xFFFF},
        {u"\xD83D\xDE00", StatusSuccess, 0x1F600},
        {u"\xDBFF\xDFFF", StatusSuccess, 0x10FFFF},
        {u"\xDC00", StatusInvalidData, 0xDC00},
        {u"\xD800", StatusInvalidData, 0xD800},
        {u"\xD800"
         "A",
         StatusInvalidData, 0xD800},
    };
    for (const auto &c : decodes) {
        uint32_t codePoint = 7;
        EXPECT_EQ(brel::UCS2DecodeCodePoint(&codePoint, c.units.c_str()), c.status);
        EXPECT_EQ(codePoint, c.codePoint);
    }

    char16_t out[2] = {};
    uint32_t count = 1;
    EXPECT_EQ(brel::UCS2EncodeCodePoint(out, &count, 0x1F600), StatusBufferTooSmall);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 0);
    count = 2;
    EXPECT_EQ(brel::UCS2EncodeCodePoint(out, &count, 0x1F600), StatusSuccess);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
    EXPECT_EQ(brel::UCS2EncodeCodePoint(out, &count, 0xDFFF), StatusSuccess);  // as any unit
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 0xDFFF);
    EXPECT_EQ(brel::UCS2EncodeCodePoint(nullptr, &count, 0x10000), StatusSuccess);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(brel::UCS2EncodeCodePoint(nullptr, &count, 0x110000), StatusInvalidData);
    EXPECT_EQ(count, 2u);
}

// Converts with an exact buffer after a size query, as callers do.
std::u16string ToUCS2(const std::string &text) {
    uint32_t size = 0;
    EXPECT_EQ(UTF8StrToUCS2Str(nullptr, &size, text.c_str()), StatusSuccess);
    std::u16string out(size / 2, u'\0');
    EXPECT_EQ(UTF8StrToUCS2Str(out.data(), &size, text.c_str()), StatusSuccess);
    out.pop_back();
    return out;
}

std::string ToUTF8(const std::u16string &text) {
    uint32_t size = 0;
    EXPECT_EQ(UCS2StrToUTF8Str(nullptr, &size, text.c_str()), StatusSuccess);
    std::string out(size, '\0');
    EXPECT_EQ(UCS2StrToUTF8Str(out.data(), &size, text.c_str()), StatusSuccess);
    out.pop_back();
    return out;
}

TEST(CodecTest, RoundTripsEveryRange) {
    // The compiler's own encodings of the same text are the reference.
    const char8_t utf8[] =
        u8"A~\u0080\u00E9\u07FF\u0800\u20AC\uD7FF\uE000\uFFFD\uFFFF"
        u8"\U00010000\U0001F600\U000FFFFF\U00100000\U0010FFFF";
    const char16_t ucs2[] =
        u"A~\u0080\u00E9\u07FF\u0800\u20AC\uD7FF\uE000\uFFFD\uFFFF"
        u"\U00010000\U0001F600\U000FFFFF\U00100000\U0010FFFF";
    const std::string text(reinterpret_cast<const char *>(utf8));
    EXPECT_EQ(ToUCS2(text), ucs2);
    EXPECT_EQ(ToUTF8(ucs2), text);
}

// A query gives the need; every capacity below it gives 16 with the size kept and nothing
// written past the capacity; the need itself converts whole.
template <class In, class Out, class Fn>
void CheckEveryCapacity(const std::basic_string<In> &input, const std::basic_string<Out> &expected,
                        Fn convert) {
    constexpr Out kFill = Out(0x5A);
    const uint32_t need = uint32_t((expected.size() + 1) * sizeof(Out));
    uint32_t size = 0;
    ASSERT_EQ(convert(nullptr, &size, input.c_str()), StatusSuccess);
    ASSERT_EQ(size, need);
    for (uint32_t capacity = 0; capacity <= need; ++capacity) {
        SCOPED_TRACE(capacity);
        std::vector<Out> buffer(need / sizeof(Out) + 4, kFill);
        size = capacity;
        StatusCode status = convert(buffer.data(), &size, input.c_str());
        if (capacity < need) {
            ASSERT_EQ(status, StatusBufferTooSmall);
            ASSERT_EQ(size, capacity);
        } else {
            ASSERT_EQ(status, StatusSuccess);
            ASSERT_EQ(size, need);
            ASSERT_EQ(std::basic_string<Out>(buffer.data(), expected.size() + 1),
                      expected + Out(0));
        }
        for (size_t k = capacity / sizeof(Out); k < buffer.size(); ++k)
            ASSERT_EQ(buffer[k], kFill) << k;
    }
}

TEST(CodecTest, EveryCapacityBelowTheNeedIsTooSmall) {
    // ASCII runs and three-byte runs longer than a block, every sequence length, pairs, and
    // changes between them.
    const char8_t utf8[] =
        u8"0123456789abcdefghijklmnopqrstuvwxyz\u00E9\u20AC\U0001F600"
        u8"\u65E5\u672C 2027 \u00FC\u00DF\u07FF\u0800\uFFFF\U0010FFFF"
        u8"ABCDEFGHIJKLMNOPQRSTUVWXYZ\U00010000x\u0080"
        u8"\u0800\u3042\uD7FF\uE000\u4E00\u9FFF\uFF21\uFFFF\u30A2\u30A4";
    const char16_t ucs2[] =
        u"0123456789abcdefghijklmnopqrstuvwxyz\u00E9\u20AC\U0001F600"
        u"\u65E5\u672C 2027 \u00FC\u00DF\u07FF\u0800\uFFFF\U0010FFFF"
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZ\U00010000x\u0080"
        u"\u0800\u3042\uD7FF\uE000\u4E00\u9FFF\uFF21\uFFFF\u30A2\u30A4";
    const std::string text(reinterpret_cast<const char *>(utf8));
    CheckEveryCapacity<char, char16_t>(text, ucs2, UTF8StrToUCS2Str);
    CheckEveryCapacity<char16_t, char>(ucs2, text, UCS2StrToUTF8Str);
}

// glibc's converter, for valid text, must agree with the codec both ways.
template <class To, class From>
std::basic_string<To> Iconv(const char *to, const char *from, const std::basic_string<From> &in) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, (iconv_t)-1);
    std::basic_string<To> out(in.size() * 4 + 4, To(0));
    char *src = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
    char *dst = reinterpret_cast<char *>(out.data());
    size_t srcLeft = in.size() * sizeof(From), dstLeft = out.size() * sizeof(To);
    EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), (size_t)-1);
    iconv_close(cd);
    out.resize((out.size() * sizeof(To) - dstLeft) / sizeof(To));
    return out;
}

TEST(CodecTest, AgreesWithIconvOnRandomValidText) {
    std::mt19937 random(20270101);
    // Ranges weighted so that every sequence length and surrogate pairs come up often.
    const std::pair<uint32_t, uint32_t> ranges[] = {
        {1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
    for (int round = 0; round < 200; ++round) {
        std::u16string units;
        for (int n = std::uniform_int_distribution<int>(0, 64)(random); n > 0; --n) {
            auto [low, high] = ranges[random() % 5];
            uint32_t codePoint = std::uniform_int_distribution<uint32_t>(low, high)(random);
            char16_t pair[2];
            uint32_t count = 2;
            ASSERT_EQ(brel::UCS2EncodeCodePoint(pair, &count, codePoint), StatusSuccess);
            units.append(pair, count);
        }
        const std::string utf8 = Iconv<char>("UTF-8", "UTF-16LE", units);
        EXPECT_EQ(ToUTF8(units), utf8);
        EXPECT_EQ(ToUCS2(utf8), units);
    }
}

// Text of every length up to a few blocks, of each kind the fast paths take, converted into
// a buffer with room to spare: what follows the terminator of a success, and what follows
// the converted part when a bad unit or byte comes next, is the caller's and stays.
TEST(CodecTest, NothingWrittenAfterTheTextOrTheConvertedPart) {
    struct Kind {
        const char *name;
        std::u16string piece;  // repeated up to the length
    };
    const Kind kinds[] = {
        {"ascii", u"abcdefgh"},
        {"two bytes", u"\u00E9\u00FC\u07FF"},
        {"three bytes", u"\u65E5\u672C\u8A9E\uFFFF"},
        {"pairs", u"\U0001F600"},
        {"mixed", u"Gr\u00FC\u00DFe \u20AC 42 \u65E5\u672C \U0001F600 caf\u00E9 "},
    };
    constexpr char kGuard = 0x5A;
    for (const Kind &kind : kinds) {
        for (size_t length = 0; length <= 40; ++length) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(length));
            std::u16string units;
            while (units.size() < length)
                units += kind.piece;
            units.resize(length);
            if (length > 0 && units.back() >= 0xD800 && units.back() <= 0xDBFF)
                units.pop_back();  // no pair cut in half
            const std::string utf8 = ToUTF8(units);
            const std::u16string bad[] = {units + u'\xDC00' + kind.piece,
                                          units + u'\xD800' + u'x' + kind.piece};
            for (const std::u16string &text : {units, bad[0], bad[1]}) {
                const bool ok = text.size() == units.size();
                std::string buffer(utf8.size() + 1 + 32, kGuard);
                uint32_t size = uint32_t(buffer.size());
                ASSERT_EQ(UCS2StrToUTF8Str(buffer.data(), &size, text.c_str()),
                          ok ? StatusSuccess : StatusInvalidData);
                const std::string want = ok ? utf8 + '\0' : utf8;
                ASSERT_EQ(buffer.substr(0, want.size()), want);
                ASSERT_EQ(buffer.substr(want.size()),
                          std::string(buffer.size() - want.size(), kGuard));
            }
            const std::string badUtf8[] = {utf8 + "\xFF" + ToUTF8(kind.piece), utf8 + "\xC3"};
            for (const std::string &text : {utf8, badUtf8[0], badUtf8[1]}) {
                const bool ok = text.size() == utf8.size();
                std::u16string buffer(units.size() + 1 + 32, char16_t(kGuard));
                uint32_t size = uint32_t(buffer.size() * 2);
                ASSERT_EQ(UTF8StrToUCS2Str(buffer.data(), &size, text.c_str()),
                          ok ? StatusSuccess : StatusInvalidData);
                const std::u16string want = ok ? units + u'\0' : units;
                ASSERT_EQ(buffer.substr(0, want.size()), want);
                ASSERT_EQ(buffer.substr(want.size()),
                          std::u16string(buffer.size() - want.size(), char16_t(kGuard)));
            }
        }
    }
}

TEST(CodecTest, EveryCodePointRoundTrips) {
    std::u16string units;
    for (uint32_t codePoint = 1; codePoint <= 0x10FFFF; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            continue;
        if (codePoint < 0x10000) {
            units += char16_t(codePoint);
        } else {
            units += char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
    }
    const std::string utf8 = Iconv<char>("UTF-8", "UTF-16LE", units);
    ASSERT_EQ(utf8.size(), 0x7F + 0x780 * 2 + (0xF800 - 0x800) * 3 + 0x100000 * 4);
    EXPECT_EQ(ToUTF8(units), utf8);
    EXPECT_EQ(ToUCS2(utf8), units);
}

}  // namespace
