#include <gtest/gtest.h>

#include <string>

#include "qxbrel64/strings.h"
#include "strings/sized.h"
#include "support/alloc_fail.h"

namespace {

using namespace std::string_literals;

std::string Text(const SSUTF8Str &s) {
    return std::string(s.text, s.length);
}
std::u16string Text(const SSUCS2Str &s) {
    return std::u16string(s.text, s.length);
}

// A record with `length` bytes or units of filler in a block of `capacity` bytes.
struct UTF8Record {
    SSUTF8Str s{};
    UTF8Record(uint32_t capacity, uint32_t length = 0) {
        EXPECT_NE(KQSSUTF8StrAlloc(&s, capacity), nullptr);
        EXPECT_NE(KQSSUTF8StrNCatUTF8Str(&s, std::string(length, 'x').c_str(), length), nullptr);
        EXPECT_EQ(s.capacity, capacity);
    }
    ~UTF8Record() { KQSSUTF8StrFree(&s); }
};

struct UCS2Record {
    SSUCS2Str s{};
    UCS2Record(uint32_t capacity, uint32_t length = 0) {
        EXPECT_NE(KQSSUCS2StrAlloc(&s, capacity), nullptr);
        EXPECT_NE(KQSSUCS2StrNCatUCS2Str(&s, std::u16string(length, u'x').c_str(), length),
                  nullptr);
        EXPECT_EQ(s.capacity, capacity);
    }
    ~UCS2Record() { KQSSUCS2StrFree(&s); }
};

TEST(SizedTest, GrowthRule) {
    struct Case {
        uint32_t capacity;
        uint64_t needed;
        uint32_t grown;
    } const cases[] = {
        {64, 71, 128},
        {64, 211, 211},
        {1048575, 1048576, 2097150},
        {1048576, 1048577, 1310720},
        {10, 12, 20},
        {0xF0000000u, 0xF0000001u, 0xFFFFFFFFu},  // a quarter more no longer fits a u32
        {0x7FFFFFFFu, 0x80000000u, 0x9FFFFFFEu},
        {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
        EXPECT_EQ(brel::SSGrowCapacity(c.capacity, c.needed), c.grown)
            << c.capacity << " " << c.needed;
}

TEST(SizedTest, AppendsGrowByTheRule) {
    struct Case {
        const char *name;
        uint32_t capacity;
        uint32_t length;
        uint32_t appended;
        uint32_t grown;
    } const cases[] = {
        {"fits exactly", 64, 60, 3, 64},
        {"doubles", 64, 60, 10, 128},
        {"to the need", 64, 60, 150, 211},
        {"a quarter from 1 MiB", 1048576, 1048575, 1, 1310720},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UTF8Record r(c.capacity, c.length);
        const std::string more(c.appended, 'y');
        char *text = KQSSUTF8StrNCatUTF8Str(&r.s, more.c_str(), c.appended);
        EXPECT_EQ(text, r.s.text);
        EXPECT_EQ(r.s.capacity, c.grown);
        EXPECT_EQ(r.s.length, c.length + c.appended);
        EXPECT_EQ(Text(r.s), std::string(c.length, 'x') + more);
        EXPECT_EQ(r.s.text[r.s.length], '\0');
    }
    UCS2Record r(10, 3);
    KQSSUCS2StrNCatUCS2Str(&r.s, u"ab", 2);
    EXPECT_EQ(r.s.capacity, 20u);
    EXPECT_EQ(Text(r.s), u"xxxab");
}

TEST(SizedTest, AllocAndFree) {
    SSUTF8Str s{reinterpret_cast<char *>(1), 5, 6};
    EXPECT_EQ(KQSSUTF8StrAlloc(&s, 0), nullptr);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.capacity, 5u);  // left as they were
    EXPECT_EQ(s.length, 6u);
    StatusCode status = 0;
    EXPECT_EQ(brel::SSUTF8StrNCatUTF8Str(&s, "abc", 0, &status), nullptr);
    EXPECT_EQ(status, StatusInvalidParameter);
    KQSSUTF8StrFree(&s);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.length, 0u);

    SSUCS2Str w{};
    ASSERT_NE(KQSSUCS2StrAlloc(&w, 1), nullptr);  // rounded up to hold the zero unit
    EXPECT_EQ(w.capacity, 2u);
    EXPECT_EQ(w.text[0], u'\0');
    KQSSUCS2StrFree(&w);

    brel::test::AllocFailGuard guard(0);
    EXPECT_EQ(KQSSUCS2StrAlloc(&w, 16), nullptr);
    EXPECT_EQ(w.text, nullptr);
}

TEST(SizedTest, CatBoundsAndCounts) {
    const std::string source(300, 's');
    UTF8Record cat(8), ncat(8), zeros(8);
    KQSSUTF8StrCatUTF8Str(&cat.s, source.c_str());
    EXPECT_EQ(cat.s.length, 256u);
    KQSSUTF8StrNCatUTF8Str(&ncat.s, source.c_str(), 300);
    EXPECT_EQ(ncat.s.length, 300u);
    KQSSUTF8StrNCatUTF8Str(&zeros.s, "a\0b", 3);  // zero bytes within the count are copied
    EXPECT_EQ(Text(zeros.s), "a\0b"s);

    UCS2Record whole(4);
    const std::u16string units(300, u'u');
    KQSSUCS2StrCatUCS2Str(&whole.s, units.c_str());  // no bound on UCS-2 sources
    EXPECT_EQ(Text(whole.s), units);
}

TEST(SizedTest, ConvertingAppends) {
    UCS2Record wide(4);
    KQSSUCS2StrCatUTF8Str(&wide.s, "A\xE2\x82\xAC");
    EXPECT_EQ(Text(wide.s), u"A\u20AC");
    EXPECT_EQ(wide.s.text[2], u'\0');
    KQSSUCS2StrNCatUTF8Str(&wide.s, "\xF0\x9F\x98\x80zz", 5);
    EXPECT_EQ(Text(wide.s), u"A\u20AC\U0001F600z");

    UTF8Record narrow(2);
    KQSSUTF8StrCatUCS2Str(&narrow.s, u"\u00E9");
    EXPECT_EQ(Text(narrow.s), "\xC3\xA9");
    KQSSUTF8StrNCatUCS2Str(&narrow.s, u"\xD83D\xDE00!", 2);
    EXPECT_EQ(Text(narrow.s), "\xC3\xA9\xF0\x9F\x98\x80");

    SSUTF8Str source{};
    ASSERT_NE(KQSSUTF8StrAlloc(&source, 8), nullptr);
    KQSSUTF8StrCatUTF8Str(&source, "h\xC3\xA9");
    EXPECT_EQ(brel::SSUCS2StrCatSSUTF8Str(&wide.s, &source), wide.s.text);
    EXPECT_EQ(Text(wide.s), u"A\u20AC\U0001F600zh\u00E9");
    KQSSUTF8StrFree(&source);

    // A sized source is appended as a whole UCS-2 text: up to the zero unit of C0 80.
    ASSERT_NE(KQSSUTF8StrAlloc(&source, 8), nullptr);
    KQSSUTF8StrCatUTF8Str(&source, "q\xC0\x80r");
    UCS2Record cut(4);
    StatusCode status = 1;
    brel::SSUCS2StrCatSSUTF8Str(&cut.s, &source, &status);
    EXPECT_EQ(status, StatusSuccess);
    EXPECT_EQ(Text(cut.s), u"q");
    KQSSUTF8StrFree(&source);
}

// Every failed append leaves the record as it was, and says why to internal callers.
TEST(SizedTest, FailedAppendsChangeNothing) {
    UTF8Record narrow(8, 2);
    UCS2Record wide(8, 2);
    const SSUTF8Str narrowBefore = narrow.s;
    const SSUCS2Str wideBefore = wide.s;
    struct Case {
        const char *name;
        StatusCode expected;
        StatusCode (*append)(UTF8Record &, UCS2Record &);
    } const cases[] = {
        {"UTF-8 sequence cut by the count", StatusInvalidData,
         [](UTF8Record &, UCS2Record &w) {
             StatusCode st;
             brel::SSUCS2StrNCatUTF8Str(&w.s, "\xC3\xA9", 1, &st);
             return st;
         }},
        {"surrogate pair cut by the count", StatusInvalidData,
         [](UTF8Record &n, UCS2Record &) {
             StatusCode st;
             brel::SSUTF8StrNCatUCS2Str(&n.s, u"\xD83D\xDE00", 1, &st);
             return st;
         }},
        {"lone surrogate", StatusInvalidData,
         [](UTF8Record &n, UCS2Record &) {
             StatusCode st;
             brel::SSUTF8StrNCatUCS2Str(&n.s, u"a\xDC00", 0, &st);
             return st;
         }},
        {"NULL source", StatusInvalidParameter,
         [](UTF8Record &n, UCS2Record &) {
             StatusCode st;
             brel::SSUTF8StrNCatUTF8Str(&n.s, nullptr, 3, &st);
             return st;
         }},
        {"NULL sized source", StatusInvalidParameter,
         [](UTF8Record &, UCS2Record &w) {
             StatusCode st;
             brel::SSUCS2StrCatSSUTF8Str(&w.s, nullptr, &st);
             return st;
         }},
        // Counts whose size does not fit a u32 are refused before anything is read.
        {"UTF-8 count past 4 GiB", StatusOutOfMemory,
         [](UTF8Record &n, UCS2Record &) {
             StatusCode st;
             brel::SSUTF8StrNCatUTF8Str(&n.s, "abc", 0xFFFFFFFFu, &st);
             return st;
         }},
        {"UCS-2 count past 4 GiB", StatusOutOfMemory,
         [](UTF8Record &, UCS2Record &w) {
             StatusCode st;
             brel::SSUCS2StrNCatUCS2Str(&w.s, u"abc", 0x80000000u, &st);
             return st;
         }},
        {"no memory to grow", StatusOutOfMemory,
         [](UTF8Record &n, UCS2Record &) {
             brel::test::AllocFailGuard guard(0);
             StatusCode st;
             brel::SSUTF8StrNCatUTF8Str(&n.s, "0123456789", 0, &st);
             return st;
         }},
        {"no memory to grow for a conversion", StatusOutOfMemory,
         [](UTF8Record &, UCS2Record &w) {
             brel::test::AllocFailGuard guard(0);
             StatusCode st;
             brel::SSUCS2StrNCatUTF8Str(&w.s, "0123456789", 0, &st);
             return st;
         }},
        {"no memory to convert a sized source", StatusOutOfMemory,
         [](UTF8Record &n, UCS2Record &w) {
             brel::test::AllocFailGuard guard(0);
             StatusCode st;
             brel::SSUCS2StrCatSSUTF8Str(&w.s, &n.s, &st);
             return st;
         }},
        {"no memory to grow for a converted sized source", StatusOutOfMemory,
         [](UTF8Record &n, UCS2Record &w) {
             brel::test::AllocFailGuard guard(1);  // the conversion's own block only
             StatusCode st;
             brel::SSUCS2StrCatSSUTF8Str(&w.s, &n.s, &st);
             return st;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.append(narrow, wide), c.expected);
        EXPECT_EQ(narrow.s.text, narrowBefore.text);
        EXPECT_EQ(narrow.s.capacity, narrowBefore.capacity);
        EXPECT_EQ(Text(narrow.s), "xx");
        EXPECT_EQ(narrow.s.text[2], '\0');
        EXPECT_EQ(wide.s.text, wideBefore.text);
        EXPECT_EQ(wide.s.capacity, wideBefore.capacity);
        EXPECT_EQ(Text(wide.s), u"xx");
        EXPECT_EQ(wide.s.text[2], u'\0');
    }
}

TEST(SizedTest, AppendOfItsOwnText) {
    UTF8Record grows(8), stays(64);
    KQSSUTF8StrCatUTF8Str(&grows.s, "abcdef");
    const char *old = grows.s.text;
    StatusCode status = 1;
    EXPECT_NE(brel::SSUTF8StrNCatUTF8Str(&grows.s, grows.s.text + 1, 0, &status), old);
    EXPECT_EQ(status, StatusSuccess);
    EXPECT_EQ(Text(grows.s), "abcdefbcdef");

    KQSSUTF8StrCatUTF8Str(&stays.s, "abc");
    KQSSUTF8StrCatUTF8Str(&stays.s, stays.s.text);
    EXPECT_EQ(Text(stays.s), "abcabc");

    UCS2Record wide(6);
    KQSSUCS2StrCatUCS2Str(&wide.s, u"xy");
    KQSSUCS2StrCatUCS2Str(&wide.s, wide.s.text);
    EXPECT_EQ(Text(wide.s), u"xyxy");
}

}  // namespace
