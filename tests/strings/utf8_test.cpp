#include <gtest/gtest.h>

#include <string>

#include "qxbrel64/frame.h"
#include "qxbrel64/strings.h"
#include "strings/utf8.h"
#include "support/alloc_fail.h"

namespace {

using namespace std::string_literals;

TEST(UTF8Test, StrdupCopiesUpTo1024Bytes) {
    struct Case {
        const char *name;
        std::string text;
        uint32_t size;  // 0: refused
    } const cases[] = {
        {"empty", "", 1},
        {"short", "abc", 4},
        {"1024 bytes", std::string(1024, 'x'), 1025},
        {"1025 bytes refused", std::string(1025, 'x'), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t size = 77;
        char *copy = brel::UTF8StrdupSize(c.text.c_str(), &size);
        EXPECT_EQ(size, c.size);
        ASSERT_EQ(copy != nullptr, c.size != 0);
        if (copy == nullptr)
            continue;
        EXPECT_EQ(copy, c.text);
        EXPECT_NE(copy, c.text.c_str());
        KQFreeMem(copy);
    }
    char *copy = KQUTF8Strdup("name");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "name");
    KQFreeMem(copy);
}

TEST(UTF8Test, StrdupFailures) {
    uint32_t size = 77;
    EXPECT_EQ(brel::UTF8StrdupSize(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(KQUTF8Strdup(nullptr), nullptr);
    brel::test::AllocFailGuard guard(0);
    size = 77;
    EXPECT_EQ(brel::UTF8StrdupSize("abc", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(UTF8Test, Strnicmp) {
    struct Case {
        const char *a;
        const char *b;
        uint32_t n;
        int32_t result;
    } const cases[] = {
        {"ABC", "abd", 2, 0},
        {"ABC", "abd", 3, -1},
        {"a", "ab", 5, -98},
        {"abc", "ABC", 100, 0},
        {"x", "y", 0, 0},
        {"\xC4", "\xE4", 1, 0xC4 - 0xE4},  // no case above 0x7F
        {"\xE4", "a", 1, 0xE4 - 'a'},      // bytes compare as unsigned
        {"[", "{", 1, '[' - '{'},          // only letters fold
        {"Z", "z", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(KQUTF8Strnicmp(c.a, c.b, c.n), c.result);
    }
    EXPECT_EQ(KQUTF8Strnicmp(nullptr, nullptr, 0), 0);  // nothing read
}

TEST(UTF8Test, Strstri) {
    // Matches are sought at the positions 0 to 256 - needle length only.
    const std::string lastPosition = std::string(250, '.') + "needle";
    const std::string pastWindow = std::string(251, '.') + "needle";
    struct Case {
        const char *name;
        const char *haystack;
        const char *needle;
        long offset;  // -1: no match
    } const cases[] = {
        {"case-insensitive", "Hello World", "WORLD", 6},
        {"empty needle", "abc", "", 0},
        {"needle longer", "ab", "abc", -1},
        {"at start", "abc", "A", 0},
        {"at the last position", "abcd", "cD", 2},
        {"absent", "abcd", "x", -1},
        {"last position of the window", lastPosition.c_str(), "NEEDLE", 250},
        {"past the window", pastWindow.c_str(), "needle", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char *found = KQUTF8Strstri(c.haystack, c.needle);
        EXPECT_EQ(found == nullptr ? -1 : found - c.haystack, c.offset);
    }
    EXPECT_EQ(KQUTF8Strstri(nullptr, "a"), nullptr);
    EXPECT_EQ(KQUTF8Strstri("a", nullptr), nullptr);
    // A needle longer than 256 bytes is matched on its first 256.
    const std::string haystack(256, 'a');
    const std::string needle = std::string(256, 'a') + "b";
    EXPECT_EQ(KQUTF8Strstri(haystack.c_str(), needle.c_str()), haystack.c_str());
}

TEST(UTF8Test, Trims) {
    struct Case {
        const char *name;
        std::string text;
        char *(*trim)(char *);
        size_t offset;      // of the result
        std::string after;  // the whole buffer afterwards
    } const cases[] = {
        {"ltrim", " \t\r\nab ", KQUTF8ltrim, 4, "\0\0\0\0ab "s},
        {"rtrim", " \t\r\nab ", KQUTF8rtrim, 0, " \t\r\nab\0"s},
        {"trim", " \t\r\nab ", KQUTF8trim, 4, "\0\0\0\0ab\0"s},
        {"all spaces", "   ", KQUTF8trim, 3, "\0\0\0"s},
        {"rtrim all", "\n\n", KQUTF8rtrim, 0, "\0\0"s},
        {"vertical tab and form feed stay", "\v\fa\v\f", KQUTF8trim, 0, "\v\fa\v\f"},
        {"inner space stays", "a b", KQUTF8trim, 0, "a b"},
        {"empty", "", KQUTF8trim, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.text;
        char *result = c.trim(buffer.data());
        EXPECT_EQ(size_t(result - buffer.data()), c.offset);
        EXPECT_EQ(buffer, c.after);
    }
    EXPECT_EQ(KQUTF8ltrim(nullptr), nullptr);
    EXPECT_EQ(KQUTF8rtrim(nullptr), nullptr);
    EXPECT_EQ(KQUTF8trim(nullptr), nullptr);
}

TEST(UTF8Test, CaseAndReversalInPlace) {
    std::string text = "Ab\xC4\xE4z-\xC3\xA9";
    EXPECT_EQ(KQUTF8StrUpperCase(text.data()), text.data());
    EXPECT_EQ(text, "AB\xC4\xE4Z-\xC3\xA9");
    EXPECT_EQ(KQUTF8StrLowerCase(text.data()), text.data());
    EXPECT_EQ(text, "ab\xC4\xE4z-\xC3\xA9");
    EXPECT_EQ(KQUTF8Strrev(text.data()), text.data());
    EXPECT_EQ(text,
              "\xA9\xC3-z\xE4\xC4"
              "ba");  // sequences come out reversed too
}

}  // namespace
