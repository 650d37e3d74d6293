/*
 * Checks string helpers that copy within a size, change case and reverse, for narrow and 16-bit
 * characters. The copy check is one template, so both widths must give the same codes and the same
 * state of the destination.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crt.h"

namespace {

template <class Char>
void CheckStrCpyS() {
    using String = std::basic_string<Char>;
    const Char source[] = {'a', 'b', 'c', 0};
    Char dest[4] = {'x', 'x', 'x', 'x'};
    // Three characters and the terminator fill the size of 4 exactly.
    EXPECT_EQ(brel::StrCpyS(dest, 4, source), 0);
    EXPECT_EQ(String(dest), String(source));
    // 34 reports lack of room and empties the destination; 22 below reports a null pointer or a
    // zero size.
    EXPECT_EQ(brel::StrCpyS(dest, 3, source), 34);  // no room for the terminator
    EXPECT_EQ(dest[0], 0);
    const Char unterminated[3] = {'a', 'b', 'c'};  // read no further than the size
    dest[0] = 'x';
    EXPECT_EQ(brel::StrCpyS(dest, 3, unterminated), 34);
    EXPECT_EQ(dest[0], 0);
    dest[0] = 'x';
    EXPECT_EQ(brel::StrCpyS(dest, 4, static_cast<const Char *>(nullptr)), 22);
    EXPECT_EQ(dest[0], 0);
    dest[0] = 'x';
    EXPECT_EQ(brel::StrCpyS(dest, 0, source), 22);
    EXPECT_EQ(dest[0], 'x');  // no room to empty
    EXPECT_EQ(brel::StrCpyS(static_cast<Char *>(nullptr), 4, source), 22);
}

TEST(CrtTest, StrCpyS) {
    CheckStrCpyS<char>();
    CheckStrCpyS<char16_t>();
}

TEST(CrtTest, CaseAndReversal) {
    char narrow[] = "aZ\xC4\xE4-q";
    // Compares pointers: the change is made in place and the argument comes back. Letters outside
    // ASCII stay as they are.
    EXPECT_EQ(brel::StrUpr(narrow), narrow);
    EXPECT_STREQ(narrow, "AZ\xC4\xE4-Q");
    EXPECT_STREQ(brel::StrLwr(narrow), "az\xC4\xE4-q");
    // Works on what the two calls before left in the buffer.
    EXPECT_STREQ(brel::StrRev(narrow), "q-\xE4\xC4za");

    char16_t wide[] = u"aZ\u00C4\u00E4q";
    EXPECT_EQ(std::u16string(brel::StrUpr(wide)), u"AZ\u00C4\u00E4Q");
    EXPECT_EQ(std::u16string(brel::StrLwr(wide)), u"az\u00C4\u00E4q");
    EXPECT_EQ(std::u16string(brel::StrRev(wide)), u"q\u00E4\u00C4za");
    EXPECT_EQ(brel::StrLen(wide), 5u);

    EXPECT_EQ(brel::StrLwr(static_cast<char *>(nullptr)), nullptr);
    EXPECT_EQ(brel::StrUpr(static_cast<char16_t *>(nullptr)), nullptr);
    EXPECT_EQ(brel::StrRev(static_cast<char *>(nullptr)), nullptr);
}

}  // namespace
