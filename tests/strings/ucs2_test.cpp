#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt.h"
#include "qxbrel64/strings.h"
#include "strings/ucs2.h"
#include "support/alloc_fail.h"
#include "support/env_guard.h"

namespace {

using namespace std::string_literals;

std::wstring Wide(const std::u16string &text) {
    return std::wstring(text.begin(), text.end());
}

// ---- copies, appends and fills ----

enum class Op { Cpy, Cat, NCpy, NCat, NSet, Set };

constexpr char16_t kFill = u'*';

// The runtime clone's error number, and the export's result for the same arguments.
int RunShim(Op op, char16_t *d, uint32_t size, const char16_t *s, uint32_t count) {
    switch (op) {
    case Op::Cpy:
        return brel::StrCpyS(d, size, s);
    case Op::Cat:
        return brel::StrCatS(d, size, s);
    case Op::NCpy:
        return brel::StrNCpyS(d, size, s, count);
    case Op::NCat:
        return brel::StrNCatS(d, size, s, count);
    case Op::NSet:
        return brel::StrNSetS(d, size, kFill, count);
    case Op::Set:
        return brel::StrSetS(d, size, kFill);
    }
    return -1;
}

char16_t *RunExport(Op op, char16_t *d, uint32_t size, const char16_t *s, uint32_t count) {
    switch (op) {
    case Op::Cpy:
        return KQUCS2Strcpy_s(d, size, s);
    case Op::Cat:
        return KQUCS2Strcat_s(d, size, s);
    case Op::NCpy:
        return KQUCS2Strncpy_s(d, size, s, count);
    case Op::NCat:
        return KQUCS2Strncat_s(d, size, s, count);
    case Op::NSet:
        return KQUCS2Strnset_s(d, size, kFill, count);
    case Op::Set:
        return KQUCS2Strset_s(d, size, kFill);
    }
    return nullptr;
}

TEST(UCS2Test, SizedFormsGiveTheRuntimeResults) {
    struct Case {
        const char *name;
        Op op;
        const char16_t *initial;  // NULL: no destination
        uint32_t size;
        const char16_t *source;
        uint32_t count;
        int error;
        const char16_t *after;
    } const cases[] = {
        {"cpy fits", Op::Cpy, u"zz", 4, u"abc", 0, 0, u"abc"},
        {"cpy no room for the terminator", Op::Cpy, u"zz", 4, u"abcd", 0, 34, u""},
        {"cpy of five units into four", Op::Cpy, u"zz", 4, u"abcde", 0, 34, u""},
        {"cpy NULL source", Op::Cpy, u"zz", 4, nullptr, 0, 22, u""},
        {"cpy size 0 writes nothing", Op::Cpy, u"zz", 0, u"a", 0, 22, u"zz"},
        {"cpy NULL destination", Op::Cpy, nullptr, 4, u"a", 0, 22, nullptr},
        {"cat fits", Op::Cat, u"ab", 5, u"cd", 0, 0, u"abcd"},
        {"cat onto empty", Op::Cat, u"", 3, u"cd", 0, 0, u"cd"},
        {"cat no room", Op::Cat, u"ab", 4, u"cd", 0, 34, u""},
        {"cat unterminated", Op::Cat, u"abcd", 4, u"", 0, 22, u""},
        {"cat NULL source", Op::Cat, u"ab", 5, nullptr, 0, 22, u""},
        {"cat size 0", Op::Cat, u"ab", 0, u"c", 0, 22, u"ab"},
        {"ncpy a prefix", Op::NCpy, u"zz", 4, u"abcdef", 3, 0, u"abc"},
        {"ncpy count past the text", Op::NCpy, u"zz", 4, u"ab", 100, 0, u"ab"},
        {"ncpy count fills the size", Op::NCpy, u"zz", 4, u"abcdef", 4, 34, u""},
        {"ncpy count 0 needs no source", Op::NCpy, u"zz", 4, nullptr, 0, 0, u""},
        {"ncpy NULL source", Op::NCpy, u"zz", 4, nullptr, 1, 22, u""},
        {"ncpy nothing at all", Op::NCpy, nullptr, 0, nullptr, 0, 0, nullptr},
        {"ncpy NULL destination", Op::NCpy, nullptr, 4, u"a", 1, 22, nullptr},
        {"ncat a prefix", Op::NCat, u"ab", 5, u"cdef", 2, 0, u"abcd"},
        {"ncat count past the room", Op::NCat, u"ab", 5, u"cdef", 3, 34, u""},
        {"ncat short source", Op::NCat, u"ab", 5, u"c", 9, 0, u"abc"},
        {"ncat count 0 keeps the text", Op::NCat, u"ab", 5, nullptr, 0, 0, u"ab"},
        {"ncat count 0 unterminated", Op::NCat, u"abcd", 4, nullptr, 0, 22, u""},
        {"ncat NULL source", Op::NCat, u"ab", 5, nullptr, 1, 22, u""},
        {"ncat nothing at all", Op::NCat, nullptr, 0, nullptr, 0, 0, nullptr},
        {"nset a prefix", Op::NSet, u"abc", 4, nullptr, 2, 0, u"**c"},
        {"nset stops at the terminator", Op::NSet, u"abc", 4, nullptr, 10, 0, u"***"},
        {"nset unterminated", Op::NSet, u"abcd", 4, nullptr, 1, 22, u""},
        {"nset size 0", Op::NSet, u"abc", 0, nullptr, 1, 22, u"abc"},
        {"nset nothing at all", Op::NSet, nullptr, 0, nullptr, 0, 0, nullptr},
        {"nset NULL text", Op::NSet, nullptr, 4, nullptr, 1, 22, nullptr},
        {"set all", Op::Set, u"abc", 4, nullptr, 0, 0, u"***"},
        {"set empty", Op::Set, u"", 1, nullptr, 0, 0, u""},
        {"set unterminated", Op::Set, u"abc", 3, nullptr, 0, 22, u""},
        {"set NULL text", Op::Set, nullptr, 0, nullptr, 0, 22, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char16_t, 16> shim, exported;
        shim.fill(u'#');
        if (c.initial != nullptr)
            std::char_traits<char16_t>::copy(shim.data(), c.initial,
                                             std::char_traits<char16_t>::length(c.initial) + 1);
        exported = shim;
        const auto before = shim;
        char16_t *d1 = c.initial != nullptr ? shim.data() : nullptr;
        char16_t *d2 = c.initial != nullptr ? exported.data() : nullptr;
        EXPECT_EQ(RunShim(c.op, d1, c.size, c.source, c.count), c.error);
        EXPECT_EQ(RunExport(c.op, d2, c.size, c.source, c.count), d2);
        EXPECT_EQ(shim, exported);
        if (c.initial == nullptr)
            continue;
        EXPECT_EQ(std::u16string(shim.data()), c.after);
        for (size_t i = c.size; i < shim.size(); ++i)
            EXPECT_EQ(shim[i], before[i]) << "written past the size at " << i;
    }
}

TEST(UCS2Test, FixedFormsTakeTheDestinationAs1024Units) {
    std::vector<char16_t> dest(2048, u'#');
    const std::u16string fits(1023, u'a'), tooLong(1024, u'a');
    EXPECT_EQ(KQUCS2Strcpy(dest.data(), fits.c_str()), 0);
    EXPECT_EQ(std::u16string(dest.data()), fits);
    EXPECT_EQ(KQUCS2Strcpy(dest.data(), tooLong.c_str()), 34);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(dest[1024], u'#');

    const std::u16string thousand(1000, u'b'), thirty(30, u'c');
    EXPECT_EQ(KQUCS2Strcpy(dest.data(), thousand.c_str()), 0);
    EXPECT_EQ(KQUCS2Strcat(dest.data(), thirty.c_str()), 34);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(KQUCS2Strcpy(dest.data(), thousand.c_str()), 0);
    EXPECT_EQ(KQUCS2Strncat(dest.data(), thirty.c_str(), 23), 0);
    EXPECT_EQ(brel::UCS2Strlen(dest.data()), 1023u);
    EXPECT_EQ(KQUCS2Strncat(dest.data(), u"d", 1), 34);
    EXPECT_EQ(KQUCS2Strncpy(dest.data(), tooLong.c_str(), 1023), 0);
    EXPECT_EQ(KQUCS2Strlen(dest.data()), 1023u);
    EXPECT_EQ(KQUCS2Strncpy(dest.data(), tooLong.c_str(), 1024), 34);
    EXPECT_EQ(dest[0], 0);

    EXPECT_EQ(KQUCS2Strcpy(nullptr, u"a"), 22);
    EXPECT_EQ(KQUCS2Strcat(dest.data(), nullptr), 22);
    EXPECT_EQ(KQUCS2Strncpy(dest.data(), nullptr, 1), 22);
    EXPECT_EQ(KQUCS2Strncat(nullptr, u"a", 1), 22);
}

TEST(UCS2Test, PlainFills) {
    struct Case {
        const char *name;
        std::u16string text;
        uint32_t count;  // 0: Strset
        std::u16string after;
    } const cases[] = {
        {"nset a prefix", u"abc", 2, u"**c"},
        {"nset count past the text", u"abc", 10, u"***"},
        {"set all", u"abc", 0, u"***"},
        {"set empty", u"", 0, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string buffer = c.text + u'\0' + u"#";
        char16_t *text = buffer.data();
        EXPECT_EQ(c.count != 0 ? KQUCS2Strnset(text, kFill, c.count) : KQUCS2Strset(text, kFill),
                  text);
        EXPECT_EQ(std::u16string(text), c.after);
        EXPECT_EQ(buffer.back(), u'#');
    }
    EXPECT_EQ(KQUCS2Strnset(nullptr, kFill, 1), nullptr);
}

// ---- search, compare, reverse: against the C library's wide functions ----

TEST(UCS2Test, SearchAndCompareAgreeWithTheWideFunctions) {
    // Units above 0x7FFF show that they compare as unsigned.
    const std::u16string texts[] = {
        u"", u"a", u"abc", u"abcabc", u"ab\u8000", u"\uFFFFz", u"cab", u"b,a;c", u"aaa",
    };
    for (const auto &a : texts) {
        for (const auto &b : texts) {
            SCOPED_TRACE(Wide(a + u" / " + b));
            const std::wstring wa = Wide(a), wb = Wide(b);
            int wide = std::wcscmp(wa.c_str(), wb.c_str());
            EXPECT_EQ(KQUCS2Strcmp(a.c_str(), b.c_str()), (wide > 0) - (wide < 0));
            EXPECT_EQ(KQUCS2Strspn(a.c_str(), b.c_str()), std::wcsspn(wa.c_str(), wb.c_str()));
            EXPECT_EQ(KQUCS2Strcspn(a.c_str(), b.c_str()), std::wcscspn(wa.c_str(), wb.c_str()));
            const wchar_t *found = std::wcsstr(wa.c_str(), wb.c_str());
            const char16_t *at = KQUCS2Strstr(a.c_str(), b.c_str());
            ASSERT_EQ(at != nullptr, found != nullptr);
            if (at != nullptr) {
                EXPECT_EQ(at - a.c_str(), found - wa.c_str());
            }
        }
        for (char16_t unit : u"ab\u8000z\0"s) {
            const std::wstring wa = Wide(a);
            const wchar_t *found = std::wcschr(wa.c_str(), unit);
            const char16_t *at = KQUCS2Strchr(a.c_str(), unit);
            ASSERT_EQ(at != nullptr, found != nullptr) << int(unit);
            if (at != nullptr) {
                EXPECT_EQ(at - a.c_str(), found - wa.c_str());
            }
        }
    }
}

TEST(UCS2Test, ReverseSwapsSurrogatePairs) {
    std::u16string text =
        u"a\xD83D\xDE00"
        u"b";
    EXPECT_EQ(KQUCS2Strrev(text.data()), text.data());
    EXPECT_EQ(text,
              u"b\xDE00\xD83D"
              u"a");
    EXPECT_EQ(KQUCS2Strlen(text.c_str()), 4u);
}

// ---- the tokenizers ----

std::vector<std::u16string> Tokens(char16_t *text, const char16_t *delimiters) {
    std::vector<std::u16string> tokens;
    for (char16_t *t = KQUCS2Strtok(text, delimiters); t != nullptr;
         t = KQUCS2Strtok(nullptr, delimiters))
        tokens.push_back(t);
    return tokens;
}

std::vector<std::u16string> WideTokens(std::u16string text, const std::u16string &delimiters) {
    std::wstring wide = Wide(text), wideDelimiters = Wide(delimiters);
    std::vector<std::u16string> tokens;
    wchar_t *context = nullptr;
    for (wchar_t *t = std::wcstok(wide.data(), wideDelimiters.c_str(), &context); t != nullptr;
         t = std::wcstok(nullptr, wideDelimiters.c_str(), &context))
        tokens.emplace_back(t, t + std::wcslen(t));
    return tokens;
}

TEST(UCS2TokenizerTest, AcrossCallsAsTheWideTokenizer) {
    struct Case {
        const char *name;
        std::u16string text;
        std::u16string delimiters;
    } const cases[] = {
        {"runs of delimiters", u"a,,b", u","},
        {"leading and trailing", u",,a,b,,", u","},
        {"several delimiters", u"a;b, c;;d", u"; ,"},
        {"only delimiters", u",,,", u","},
        {"empty text", u"", u","},
        {"no delimiters", u"abc", u""},
        {"wide units", u"\u8000x\u8000\uFFFF", u"\u8000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text = c.text;
        EXPECT_EQ(Tokens(text.data(), c.delimiters.c_str()), WideTokens(c.text, c.delimiters));
        // The context stays at the end: further continuations find nothing.
        EXPECT_EQ(KQUCS2Strtok(nullptr, c.delimiters.c_str()), nullptr);
    }

    std::u16string text = u"a,,b";
    char16_t *first = KQUCS2Strtok(text.data(), u",");
    ASSERT_EQ(first, text.data());
    EXPECT_EQ(std::u16string(first), u"a");
    EXPECT_EQ(std::u16string(KQUCS2Strtok(nullptr, u",")), u"b");
    EXPECT_EQ(KQUCS2Strtok(nullptr, u","), nullptr);
    EXPECT_EQ(text, u"a\0,b"s);
}

TEST(UCS2TokenizerTest, CallerContextAndRefusals) {
    std::u16string one = u"a b c", two = u"x;y";
    char16_t *c1 = nullptr, *c2 = nullptr;
    // Interleaved tokenizations keep apart with their own contexts.
    EXPECT_EQ(std::u16string(KQUCS2Strtok_s(one.data(), u" ", &c1)), u"a");
    EXPECT_EQ(std::u16string(KQUCS2Strtok_s(two.data(), u";", &c2)), u"x");
    EXPECT_EQ(std::u16string(KQUCS2Strtok_s(nullptr, u" ", &c1)), u"b");
    EXPECT_EQ(std::u16string(KQUCS2Strtok_s(nullptr, u";", &c2)), u"y");
    EXPECT_EQ(std::u16string(KQUCS2Strtok_s(nullptr, u" ", &c1)), u"c");
    EXPECT_EQ(KQUCS2Strtok_s(nullptr, u" ", &c1), nullptr);

    char16_t *none = nullptr;
    EXPECT_EQ(KQUCS2Strtok_s(nullptr, u" ", &none), nullptr);
    EXPECT_EQ(KQUCS2Strtok_s(one.data(), u" ", nullptr), nullptr);
    EXPECT_EQ(KQUCS2Strtok_s(one.data(), nullptr, &none), nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST(UCS2TokenizerTest, ContextIsPerThread) {
    std::u16string mine = u"a,b";
    ASSERT_EQ(std::u16string(KQUCS2Strtok(mine.data(), u",")), u"a");
    std::u16string theirs = u"x,y,z";
    std::vector<std::u16string> seen;
    bool freshContinuation = false;
    std::thread other([&] {
        // A new thread has no tokenization to continue, whatever this one is doing.
        freshContinuation = KQUCS2Strtok(nullptr, u",") == nullptr;
        seen = Tokens(theirs.data(), u",");
    });
    other.join();
    EXPECT_TRUE(freshContinuation);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"x", u"y", u"z"}));
    EXPECT_EQ(std::u16string(KQUCS2Strtok(nullptr, u",")), u"b");
    EXPECT_EQ(KQUCS2Strtok(nullptr, u","), nullptr);
}

// ---- the escaped form ----

// Reads the escaped form back; false for anything the escape does not write.
bool Unescape(const std::string &escaped, std::u16string *units) {
    units->clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        unsigned char c = escaped[i];
        if (c < 0x20 || c > 0x7F)
            return false;
        if (c != '\\') {
            units->push_back(c);
            continue;
        }
        if (++i == escaped.size())
            return false;
        switch (escaped[i]) {
        case 't':
            units->push_back(u'\t');
            break;
        case 'n':
            units->push_back(u'\n');
            break;
        case 'r':
            units->push_back(u'\r');
            break;
        case '\\':
            units->push_back(u'\\');
            break;
        case 'u': {
            if (i + 4 >= escaped.size())
                return false;
            std::string hex = escaped.substr(i + 1, 4);
            if (hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                return false;
            units->push_back(char16_t(std::stoul(hex, nullptr, 16)));
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string Escape(const std::u16string &text) {
    uint32_t size = 0;
    EXPECT_EQ(KQUCS2ToEscape(nullptr, &size, text.c_str()), StatusSuccess);
    std::string out(size, '#');
    EXPECT_EQ(KQUCS2ToEscape(out.data(), &size, text.c_str()), StatusSuccess);
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(out.back(), 0);
    out.pop_back();
    return out;
}

TEST(UCS2EscapeTest, Pieces) {
    struct Case {
        const char *name;
        std::u16string text;
        std::string escaped;
    } const cases[] = {
        {"the mixed example", u"a\tb\\\"\x7F\u00E9\u20AC", "a\\tb\\\\\"\x7F\\u00e9\\u20ac"},
        {"empty", u"", ""},
        {"line ends", u"\r\n", "\\r\\n"},
        {"controls", u"\x01\x1F", "\\u0001\\u001f"},
        {"a surrogate pair is two units", u"\xD83D\xDE00", "\\ud83d\\ude00"},
        {"space and tilde", u" ~", " ~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Escape(c.text), c.escaped);
    }
    EXPECT_EQ(Escape(cases[0].text).size() + 1, 21u);
}

TEST(UCS2EscapeTest, EveryUnitRoundTrips) {
    std::u16string all;
    for (uint32_t unit = 1; unit <= 0xFFFF; ++unit)
        all.push_back(char16_t(unit));
    std::u16string back;
    ASSERT_TRUE(Unescape(Escape(all), &back));
    EXPECT_EQ(back, all);
}

TEST(UCS2EscapeTest, SizesAndFailures) {
    const char16_t *text = u"a\u00E9";  // 8 bytes with the terminator
    char out[16] = "untouched";
    struct Case {
        const char *name;
        bool buffer;
        uint32_t sizeIn;
        StatusCode result;
        uint32_t sizeOut;
        const char *after;
    } const cases[] = {
        {"exact", true, 8, StatusSuccess, 8, "a\\u00e9"},
        {"large", true, 100, StatusSuccess, 8, "a\\u00e9"},
        {"one byte short", true, 7, StatusBufferTooSmall, 8, "untouched"},
        {"query with size 0", false, 0, StatusSuccess, 8, "untouched"},
        {"query with a large size", false, 100, StatusSuccess, 8, "untouched"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(out, "untouched");
        uint32_t size = c.sizeIn;
        EXPECT_EQ(KQUCS2ToEscape(c.buffer ? out : nullptr, &size, text), c.result);
        EXPECT_EQ(size, c.sizeOut);
        EXPECT_STREQ(out, c.after);
    }
    uint32_t size = 0;
    EXPECT_EQ(KQUCS2ToEscape(out, &size, u""), StatusBufferTooSmall);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(KQUCS2ToEscape(out, nullptr, text), StatusSuccess);
    EXPECT_STREQ(out, "a\\u00e9");
    EXPECT_EQ(KQUCS2ToEscape(out, &size, nullptr), StatusBadArgument);

    // No working buffer, or no room to grow it: a failure, never a shortened escape.
    const std::u16string grows(2000, u'\u00E9');  // 12000 bytes, past the first block
    for (int successes : {0, 1}) {
        SCOPED_TRACE(successes);
        brel::test::AllocFailGuard guard(successes);
        size = 77;
        EXPECT_EQ(KQUCS2ToEscape(nullptr, &size, grows.c_str()), StatusFailure);
        EXPECT_EQ(size, 77u);
    }
    EXPECT_EQ(Escape(grows).size(), 12000u);
}

// ---- the time and number texts ----

class UCS2TextTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TZ", "UTC0", 1); }
    brel::test::EnvGuard zone_{"TZ"};
};

TEST_F(UCS2TextTest, NumbersAndTimes) {
    const int64_t epoch = 0, before = -1, leapDay = 951782400;
    struct Case {
        const char *name;
        const int64_t *time;  // NULL: the number
        uint32_t value, radix;
        const char16_t *text;  // NULL: -1
    } const cases[] = {
        {"ten digits", nullptr, 4294967295u, 10, u"4294967295"},
        {"lower-case hex", nullptr, 4294967295u, 16, u"ffffffff"},
        {"zero in binary", nullptr, 0, 2, u"0"},
        {"radix 36", nullptr, 35, 36, u"z"},
        {"radix 1", nullptr, 1, 1, nullptr},
        {"radix 37", nullptr, 1, 37, nullptr},
        {"the epoch, a two-digit day", &epoch, 0, 0, u"Thu Jan 01 00:00:00 1970"},
        {"a leap day", &leapDay, 0, 0, u"Tue Feb 29 00:00:00 2000"},
        {"before the epoch", &before, 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char16_t, 128> out{};
        uint32_t size = sizeof out;
        int32_t result = c.time != nullptr
                             ? brel::UCS2FormatTime(c.time, out.data(), &size)
                             : brel::UCS2FormatU32(c.value, c.radix, out.data(), &size);
        if (c.text == nullptr) {
            EXPECT_EQ(result, -1);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(std::u16string(out.data()), c.text);
        EXPECT_EQ(size, (std::char_traits<char16_t>::length(c.text) + 1) * 2);
    }
    // A buffer one unit short fails and keeps the size; a NULL buffer asks for it.
    char16_t digits[10];
    uint32_t size = sizeof digits;
    EXPECT_EQ(brel::UCS2FormatU32(4294967295u, 10, digits, &size), -1);
    EXPECT_EQ(size, sizeof digits);
    EXPECT_EQ(brel::UCS2FormatTime(&epoch, nullptr, &size), 0);
    EXPECT_EQ(size, 50u);
}

}  // namespace
