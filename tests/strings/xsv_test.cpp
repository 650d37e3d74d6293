#include <gtest/gtest.h>

#include <string>

#include "qxbrel64/frame.h"
#include "qxbrel64/strings.h"
#include "support/alloc_fail.h"

namespace {

using namespace std::string_literals;

TEST(XSVTest, SplitsAndJoins) {
    const std::string longItem(257, 'i');
    struct Case {
        const char *name;
        std::string text;  // a MultiString for a join, with its final zero byte
        char x, y;
        std::string result;  // the bytes counted by the size, then for a join the final zero
        uint32_t count;
    } const cases[] = {
        {"split with y", "a, b,,c", ',', ';', "a;b;c;\0"s, 3},
        {"split into a MultiString", "a, b,,c", ',', 0, "a\0b\0c\0\0"s, 3},
        {"the empty text", "", ',', ';', "\0"s, 0},
        {"only separators", ",,,", ',', ';', "\0"s, 0},
        {"a blank item is dropped", "  a  ,   , b", ',', 0, "a\0b\0\0"s, 2},
        {"the trailing y stays", "a|b", '|', ',', "a,b,\0"s, 2},
        {"every trim character", "\t a \r\n|\nb\t", '|', 0, "a\0b\0\0"s, 2},
        {"inner spaces stay", " a b |c", '|', ';', "a b;c;\0"s, 2},
        {"1024 bytes fill the block", std::string(1024, 'z'), ',', ';',
         std::string(1024, 'z') + ";\0"s, 1},
        {"join", "a\0b\0c\0\0"s, 0, ';', "a;b;c\0\0"s, 2},
        {"join of one item", "abc\0\0"s, 0, ';', "abc\0\0"s, 0},
        {"join of a long item", longItem + "\0\0"s, 0, ';', longItem + "\0\0"s, 0},
        {"join with y 0 copies", "ab\0c\0\0"s, 0, 0, "ab\0c\0\0"s, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t count = 77, size = 77;
        char *result = KQUTF8ConvertXSVToYSV(c.text.c_str(), c.x, c.y, &count, &size);
        ASSERT_NE(result, nullptr);
        const size_t joinTail = c.x == 0 ? 1 : 0;
        EXPECT_EQ(size + joinTail, c.result.size());
        EXPECT_EQ(std::string(result, c.result.size()), c.result);
        EXPECT_EQ(count, c.count);
        KQFreeMem(result);
    }
    char *result = KQUTF8ConvertXSVToYSV("a|b", '|', 0, nullptr, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result, 5), "a\0b\0\0"s);
    KQFreeMem(result);
}

TEST(XSVTest, Refusals) {
    const std::string tooLong(1025, 'a');
    struct Case {
        const char *name;
        const char *text;
        char x;
        int successes;  // internal allocations that succeed; -1 all
    } const cases[] = {
        {"NULL text to split", nullptr, ',', -1},
        {"NULL list to join", nullptr, 0, -1},
        {"empty list to join", "", 0, -1},
        {"a split past 1024 bytes", tooLong.c_str(), ',', -1},
        {"no working copy", "a,b", ',', 0},
        {"no result block", "a,b", ',', 1},
        {"no joined block", "a\0b\0", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        brel::test::AllocFailGuard guard(c.successes);
        uint32_t count = 77, size = 77;
        EXPECT_EQ(KQUTF8ConvertXSVToYSV(c.text, c.x, ';', &count, &size), nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(size, 0u);
    }
}

}  // namespace
