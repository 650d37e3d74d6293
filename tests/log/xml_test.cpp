/*
 * Checks the XML buffer, the escaping function and the cleaning of character data. The buffer
 * tests append tags, attributes and values to an XGBuf and compare its text byte for byte; an
 * attribute list is itself such a buffer, handed to the call that writes the tag. A failed
 * allocation stays in the buffer's status, and the growth test follows it into later calls and
 * into the tag that takes the list. Results that form a document also go through XmlWellFormed.
 */
#include "log/xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "log/xmllint.h"
#include "platform/alloc.h"
#include "qxbrel64/frame.h"
#include "qxbrel64/strings.h"
#include "support/alloc_fail.h"
#include "support/env_guard.h"

namespace {

using brel::test::AllocFailGuard;
using brel::test::XmlWellFormed;

// The 38 bytes a buffer starts with when a declaration is asked for.
constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// An empty buffer without a declaration, freed at the end of the scope.
struct Buf {
    XGBuf *buf = KQXGBufAlloc(0, 0);
    ~Buf() { KQXGBufFree(buf); }
    // Goes by the stored length, so a stray zero byte counted into the text would show in a
    // comparison.
    std::string Text() const { return std::string(buf->text, buf->length); }
};

// The struct takes the flags first; most cases only care about the passes, so they come first
// here.
XGValueFormat Passes(uint8_t passes, uint16_t flags = 0) {
    return XGValueFormat{flags, passes};
}

TEST(XGBufTest, AllocAndRealloc) {
    XGBuf *buf = KQXGBufAlloc(10, 1);
    ASSERT_NE(buf, nullptr);
    // The 10 bytes asked for are raised to the minimum of 64.
    EXPECT_EQ(buf->capacity, 64u);
    EXPECT_EQ(buf->length, 38u);
    EXPECT_STREQ(buf->text, kDecl);
    // A caller may read the buffer as the sized string it begins with.
    EXPECT_EQ(reinterpret_cast<SSUTF8Str *>(buf)->length, 38u);

    // 16 bytes could not hold the declaration's 38 and its zero, so the text is made larger than
    // asked.
    char *text = KQXGBufReAllocContent(buf, 16, 1);
    ASSERT_EQ(text, buf->text);
    EXPECT_STREQ(text, kDecl) << "the declaration grows a 16-byte text";
    // The old text is dropped, not carried over: without a declaration the length goes back to 0.
    EXPECT_EQ(KQXGBufReAllocContent(buf, 200, 0), buf->text);
    EXPECT_EQ(buf->capacity, 200u) << "no minimum of 64 here";
    EXPECT_EQ(buf->length, 0u);

    // No text: every later call says so instead of appending nothing with success.
    EXPECT_EQ(KQXGBufReAllocContent(buf, 0, 0), nullptr);
    EXPECT_EQ(buf->status, StatusOutOfMemory);
    EXPECT_EQ(KQXGBufCatBeginNode(buf, "a", nullptr), StatusOutOfMemory);
    // A new text also clears the status that the failed call left.
    EXPECT_NE(KQXGBufReAllocContent(buf, 64, 0), nullptr);
    EXPECT_EQ(KQXGBufCatBeginNode(buf, "a", nullptr), StatusSuccess) << "a fresh text is usable";

    // The buffer itself is gone after this call; the text now belongs to the caller and goes back
    // through KQXGBufFreeContent.
    char *kept = KQXGBufFreeGetContent(buf);
    EXPECT_STREQ(kept, "<a>");
    KQXGBufFreeContent(kept);
    // The freeing calls accept null, and so does the reallocation, which then returns null.
    KQXGBufFreeContent(nullptr);
    EXPECT_EQ(KQXGBufFree(nullptr), nullptr);
    EXPECT_EQ(KQXGBufReAllocContent(nullptr, 64, 1), nullptr);
}

// Golden bytes of each tag and value call, on an empty buffer.
TEST(XGBufTest, EveryCallByteForByte) {
    // Longer than the 256 bytes a tag name may have.
    const std::string name300(300, 'n');
    const std::string name256(256, 'n');
    // Type 0 reads a 16-bit value: 1 is "true", while 2 is "false" although it is not zero.
    const uint16_t yes = 1, two = 2;
    // The signed values are the lowest of their widths and the unsigned ones the highest, so a
    // conversion with the wrong width or sign gives other digits.
    const int8_t s8 = -128;
    const int16_t s16 = -32768;
    const int32_t s32 = std::numeric_limits<int32_t>::min();
    const int64_t s64 = std::numeric_limits<int64_t>::min();
    const uint8_t u8 = 255;
    const uint16_t u16 = 65535;
    const uint32_t u32 = 4294967295u, langID = 1031;
    const uint64_t u64 = std::numeric_limits<uint64_t>::max();
    const double dbl = 1.5;
    const int64_t time = 1700000000, before1970 = -1;
    const uint8_t bytes[] = {0x01, 0x02};
    // Types 48, 49 and 50 get the address of such a pointer, not the text itself.
    const char *utf8Pointer = "p<q";
    const char16_t *ucs2Pointer = u"\u00e9<";
    // The flag 0x400 selects hexadecimal, for numbers as well as byte lists. The low flag bits
    // must not change how many bytes of the value are read.
    const XGValueFormat none = Passes(0), one = Passes(1), seventeen = Passes(17),
                        hexList = Passes(0, 0x400), lowFlags = Passes(0, 0x0002);
    // The number that starts many of the names is the value's type. For text of type 13 the size
    // counts the terminating zero, so size 3 of "abcdef" gives "ab"; sizes 0 and 1 mean the whole
    // text. A null format means no escaping.
    const struct {
        const char *name;
        std::function<StatusCode(XGBuf *)> call;
        // What the call must have appended, also when it fails: a node with a refused value type
        // keeps its opening tag.
        std::string text;
        StatusCode status;
    } cases[] = {
        {"begin", [](XGBuf *b) { return KQXGBufCatBeginNode(b, "a", nullptr); }, "<a>",
         StatusSuccess},
        {"empty", [](XGBuf *b) { return KQXGBufCatEmptyNode(b, "a", nullptr); }, "<a />",
         StatusSuccess},
        {"end", [](XGBuf *b) { return KQXGBufCatEndNode(b, "a"); }, "</a>", StatusSuccess},
        {"300-byte names cut to 256",
         [&](XGBuf *b) {
             // Both calls cut the name at the same place, so the opening and closing tags still
             // match.
             KQXGBufCatBeginNode(b, name300.c_str(), nullptr);
             return KQXGBufCatEndNode(b, name300.c_str());
         },
         "<" + name256 + "></" + name256 + ">", StatusSuccess},
        {"node without value",
         [](XGBuf *b) { return KQXGBufCatNode(b, "n", nullptr, nullptr, 0, 7, nullptr); },
         "<n></n>", StatusSuccess},
        {"node of type 15 stays open",
         [&](XGBuf *b) { return KQXGBufCatNode(b, "n", nullptr, &u32, 4, 15, nullptr); }, "<n>",
         StatusFailure},
        {"value NULL", [](XGBuf *b) { return KQXGBufCatNodeValue(b, nullptr, 0, 7, nullptr); }, "",
         StatusNotFound},
        {"0 true", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &yes, 2, 0, nullptr); }, "true",
         StatusSuccess},
        {"0 false", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &two, 2, 0, nullptr); }, "false",
         StatusSuccess},
        {"1 s8", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &s8, 1, 1, nullptr); }, "-128",
         StatusSuccess},
        {"2 s16", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &s16, 2, 2, nullptr); }, "-32768",
         StatusSuccess},
        {"3 s32", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &s32, 4, 3, nullptr); },
         "-2147483648", StatusSuccess},
        {"4 s64", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &s64, 8, 4, nullptr); },
         "-9223372036854775808", StatusSuccess},
        {"5 u8", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u8, 1, 5, nullptr); }, "255",
         StatusSuccess},
        {"5 u8 with low flag bits reads one byte",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u8, 1, 5, &lowFlags); }, "255",
         StatusSuccess},
        {"6 u16", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u16, 2, 6, nullptr); }, "65535",
         StatusSuccess},
        {"7 u32", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 7, nullptr); },
         "4294967295", StatusSuccess},
        {"7 u32 hex", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 7, &hexList); },
         "0xffffffff", StatusSuccess},
        {"8 u64", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u64, 8, 8, nullptr); },
         "18446744073709551615", StatusSuccess},
        {"9 double", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &dbl, 8, 9, nullptr); }, "1.500",
         StatusSuccess},
        {"10 language", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &langID, 4, 10, nullptr); },
         "de", StatusSuccess},
        {"11 time", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &time, 8, 11, nullptr); },
         "Tue Nov 14 22:13:20 2023", StatusSuccess},
        {"11 time before 1970",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &before1970, 8, 11, nullptr); }, "",
         StatusFailure},
        {"12 byte list, no zero byte after it",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, bytes, 2, 12, &hexList); }, "0x01,0x02",
         StatusSuccess},
        {"13 as given", [](XGBuf *b) { return KQXGBufCatNodeValue(b, "a<b", 4, 13, nullptr); },
         "a<b", StatusSuccess},
        {"13 escaped once", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, "a<b", 4, 13, &one); },
         "a&lt;b", StatusSuccess},
        {"13 with passes 0", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, "a<b", 4, 13, &none); },
         "a<b", StatusSuccess},
        {"13 with 17 passes is escaped 16 times",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, "<", 2, 13, &seventeen); },
         "&" +
             [] {
                 // The first pass turns "<" into "&lt;"; each of the other 15 turns the leading
                 // "&" into "&amp;", which adds one more "amp;" before "lt;".
                 std::string s;
                 for (int i = 0; i < 15; ++i)
                     s += "amp;";
                 return s;
             }() +
             "lt;",
         StatusSuccess},
        {"13 size 0 still escapes",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, "a<b", 0, 13, &one); }, "a&lt;b",
         StatusSuccess},
        {"13 size 1 still escapes",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, "a<b", 1, 13, &one); }, "a&lt;b",
         StatusSuccess},
        {"13 size past the text stops at its zero byte",
         [](XGBuf *b) { return KQXGBufCatNodeValue(b, "ab\0cd", 6, 13, nullptr); }, "ab",
         StatusSuccess},
        {"13 size cuts the text",
         [](XGBuf *b) { return KQXGBufCatNodeValue(b, "abcdef", 3, 13, nullptr); }, "ab",
         StatusSuccess},
        {"14 UCS-2", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, u"\u00e9<", 0, 14, &one); },
         "\xC3\xA9&lt;", StatusSuccess},
        {"14 UCS-2 that does not convert",
         [](XGBuf *b) { return KQXGBufCatNodeValue(b, u"\xD800", 0, 14, nullptr); }, "",
         StatusFailure},
        {"48 pointer to UTF-8",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &utf8Pointer, 4, 48, &one); }, "p&lt;q",
         StatusSuccess},
        {"50 pointer to UTF-8",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &utf8Pointer, 4, 50, nullptr); }, "p<q",
         StatusSuccess},
        {"49 pointer to UCS-2",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &ucs2Pointer, 0, 49, nullptr); },
         "\xC3\xA9<", StatusSuccess},
        {"15 refused", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 15, nullptr); }, "",
         StatusFailure},
        {"16 refused", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 16, nullptr); }, "",
         StatusFailure},
        {"32 refused", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 32, nullptr); }, "",
         StatusFailure},
        {"33 to the conversion",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 33, nullptr); }, "",
         StatusBadArgument},
        {"36 refused", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 36, nullptr); }, "",
         StatusFailure},
        {"40 to the conversion",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 40, nullptr); }, "",
         StatusBadArgument},
        {"51 refused", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 51, nullptr); }, "",
         StatusFailure},
        {"255 refused", [&](XGBuf *b) { return KQXGBufCatNodeValue(b, &u32, 4, 255, nullptr); }, "",
         StatusFailure},
        {"arguments",
         [](XGBuf *b) {
             // The refusals are joined into one result; the empty expected text shows that none of
             // them appended anything.
             const bool refused =
                 KQXGBufCatBeginNode(nullptr, "a", nullptr) == StatusInvalidParameter &&
                 KQXGBufCatEmptyNode(b, nullptr, nullptr) == StatusInvalidParameter &&
                 KQXGBufCatEndNode(b, nullptr) == StatusInvalidParameter &&
                 KQXGBufCatNodeValue(nullptr, "a", 2, 13, nullptr) == StatusInvalidParameter &&
                 KQXGBufCatAttribute(b, "x", nullptr, 0, 13, nullptr) == StatusInvalidParameter &&
                 KQXGBufCatAttribute(b, nullptr, "v", 2, 13, nullptr) == StatusInvalidParameter;
             return refused ? StatusSuccess : StatusFailure;
         },
         "", StatusSuccess},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh buffer for each case, so its text is just what the call appended.
        Buf b;
        EXPECT_EQ(c.call(b.buf), c.status);
        EXPECT_EQ(b.Text(), c.text);
        // The text stays terminated after failed calls too.
        EXPECT_EQ(b.buf->text[b.buf->length], '\0');
    }
}

TEST(XGBufTest, AttributesAndWholeDocuments) {
    const uint32_t one = 1, two = 2, content = 42;
    Buf attributes;
    // The first attribute has no space before it, because the tag call puts one between the name
    // and the list.
    EXPECT_EQ(KQXGBufCatAttribute(attributes.buf, "x", &one, 4, 7, nullptr), StatusSuccess);
    EXPECT_EQ(attributes.Text(), "x=\"1\"");
    EXPECT_EQ(KQXGBufCatAttribute(attributes.buf, "y", &two, 4, 7, nullptr), StatusSuccess);
    EXPECT_EQ(attributes.Text(), "x=\"1\" y=\"2\"") << "one space between attributes";
    // A failing value still gets its closing quotation mark.
    EXPECT_EQ(KQXGBufCatAttribute(attributes.buf, "z", &one, 4, 15, nullptr), StatusFailure);
    EXPECT_EQ(attributes.Text(), "x=\"1\" y=\"2\" z=\"\"");

    XGBuf *doc = KQXGBufAlloc(0, 1);
    // The list is placed after the tag name as it stands, including the empty attribute left by
    // the failed value.
    EXPECT_EQ(KQXGBufCatNode(doc, "a", attributes.buf, &content, 4, 7, nullptr), StatusSuccess);
    EXPECT_EQ(std::string(doc->text), std::string(kDecl) + "<a x=\"1\" y=\"2\" z=\"\">42</a>");
    EXPECT_TRUE(XmlWellFormed(doc->text));

    // An attribute list past 256 bytes is placed whole, so the tag stays whole.
    Buf longList;
    const std::string value(300, 'v');
    const XGValueFormat escape{0, 1};
    // The size includes the zero: 301 for 300 characters.
    KQXGBufCatAttribute(longList.buf, "long", value.c_str(), uint32_t(value.size() + 1), 13,
                        nullptr);
    // Escaping covers the quotation mark as well, which would otherwise end the attribute early.
    KQXGBufCatAttribute(longList.buf, "q", "<&\">", 5, 13, &escape);
    // Starts the document over with the declaration alone; the list is much longer than the 64
    // bytes given, so the text has to grow while the tag is written.
    ASSERT_EQ(KQXGBufReAllocContent(doc, 64, 1), doc->text);
    EXPECT_EQ(KQXGBufCatEmptyNode(doc, "e", longList.buf), StatusSuccess);
    EXPECT_EQ(std::string(doc->text),
              std::string(kDecl) + "<e long=\"" + value + "\" q=\"&lt;&amp;&quot;&gt;\" />");
    EXPECT_TRUE(XmlWellFormed(doc->text));
    KQXGBufFree(doc);
}

TEST(XGEscapeTest, Passes) {
    const struct {
        const char *name;
        const char *text;
        // Goes in as a size for the first buffer and comes out as the length of the result. It
        // does not limit the text, so 1 still escapes the whole of "a<b", but 0 is refused.
        uint32_t length;
        // Each pass escapes the result of the one before: "&" becomes "&amp;" and then
        // "&amp;amp;". More than 16 count as 16, and 0 gives no result.
        uint32_t passes;
        const char *result;  // null: no result
    } cases[] = {
        {"every entity", "\"&'<>x\xC3\xA9\x1B", 1, 1, "&quot;&amp;&apos;&lt;&gt;x\xC3\xA9\x1B"},
        {"a<b once", "a<b", 3, 1, "a&lt;b"},
        {"a<b no passes", "a<b", 3, 0, nullptr},
        {"two passes", "&", 1, 2, "&amp;amp;"},
        {"17 passes are 16", "&", 1, 17,
         "&amp;amp;amp;amp;amp;amp;amp;amp;amp;amp;amp;amp;amp;amp;amp;amp;"},
        {"the length sizes only the first buffer", "a<b", 1, 1, "a&lt;b"},
        {"length 0", "a<b", 0, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t length = c.length;
        char *escaped = KQXGEscapeXMLUTF8Str(c.text, &length, c.passes);
        // Control bytes such as 0x1B pass through unchanged here; replacing them is the work of
        // XGCharData.
        if (c.result == nullptr) {
            EXPECT_EQ(escaped, nullptr);
            continue;
        }
        ASSERT_NE(escaped, nullptr);
        EXPECT_STREQ(escaped, c.result);
        EXPECT_EQ(length, std::strlen(c.result));
        // The result belongs to the caller and is released with KQFreeMem.
        KQFreeMem(escaped);
    }
    // A non-zero length, so that the null text is the reason for the refusal.
    uint32_t length = 5;
    EXPECT_EQ(KQXGEscapeXMLUTF8Str(nullptr, &length, 1), nullptr);
    EXPECT_EQ(KQXGEscapeXMLUTF8Str("a", nullptr, 1), nullptr);
}

// A piece that cannot be appended sticks in the buffer: no later call reports success, and
// nothing more is appended, so a half-built text is never mistaken for a whole one.
TEST(XGBufTest, GrowthFailureSticks) {
    // Too long for the space a fresh buffer has, so the tag and the text value must allocate and
    // meet the failure.
    const std::string big(100, 'x');
    const XGValueFormat escape{0, 1};
    const struct {
        const char *name;
        std::function<StatusCode(XGBuf *)> call;
    } cases[] = {
        {"a tag", [&](XGBuf *b) { return KQXGBufCatBeginNode(b, big.c_str(), nullptr); }},
        {"a text value",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, big.c_str(), 101, 13, nullptr); }},
        {"the escaping, which never falls back to the raw text",
         [&](XGBuf *b) { return KQXGBufCatNodeValue(b, "<", 2, 13, &escape); }},
        {"a number's text buffer",
         [&](XGBuf *b) {
             const uint32_t v = 7;
             return KQXGBufCatNodeValue(b, &v, 4, 7, nullptr);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Buf b;
        // Appended while allocation still works, so the buffer holds something before the failure.
        KQXGBufCatBeginNode(b.buf, "r", nullptr);
        {
            // The guard ends with this block. What fails afterwards does so because of the stored
            // status, not for want of memory.
            AllocFailGuard failing(0);
            EXPECT_EQ(c.call(b.buf), StatusOutOfMemory);
        }
        EXPECT_EQ(b.buf->status, StatusOutOfMemory);
        // Taken after the failure, so the next call can be shown to add nothing to it.
        const std::string failed = b.Text();
        EXPECT_EQ(KQXGBufCatEndNode(b.buf, "r"), StatusOutOfMemory);
        EXPECT_EQ(b.Text(), failed) << "nothing after the dropped piece";
        // A failed attribute list poisons the tag that would hold it.
        Buf tag;
        // The list's failure passes into the tag's buffer, and not even the start of the tag is
        // written.
        EXPECT_EQ(KQXGBufCatEmptyNode(tag.buf, "t", b.buf), StatusOutOfMemory);
        EXPECT_EQ(tag.Text(), "");
        EXPECT_EQ(tag.buf->status, StatusOutOfMemory);
    }
    // Here the buffer itself cannot be made, so there is no status to keep and the answer is null.
    AllocFailGuard failing(0);
    EXPECT_EQ(KQXGBufAlloc(64, 1), nullptr);
}

// The text is cut at the bound first, then unusable bytes become U+FFFD, and then markup is
// escaped.
TEST(XGCharDataTest, CutCleanAndEscape) {
    using brel::XGEscape;
    const std::string e9 = "\xC3\xA9";
    // The replacement character U+FFFD in UTF-8. Each byte of an invalid sequence gets one of its
    // own, so the 11 bytes of the invalid case give 11, while U+FFFE and U+FFFF, well-formed but
    // not allowed in XML, give one each.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char *name;
        std::string text;
        // In bytes of the input; 0 means no bound. A character that does not fit whole is dropped:
        // 255 letters and a two-byte character make 257, so 255 bytes remain. With 254 letters it
        // ends at 256 and stays.
        uint32_t bound;
        // KeepReferences leaves quotation marks and valid references alone, while All escapes
        // both. The cut comes before this choice: "xx&amp;" cut to 5 bytes is "xx&am", which holds
        // no reference any more, so its "&" is escaped.
        XGEscape escape;
        std::string result;
    } cases[] = {
        {"markup", "a&b<c>d]]>\"'", 0, XGEscape::KeepReferences, "a&amp;b&lt;c&gt;d]]&gt;\"'"},
        {"markup, all", "a&b\"'", 0, XGEscape::All, "a&amp;b&quot;&apos;"},
        {"references kept", "&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;", 0, XGEscape::KeepReferences,
         "&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;"},
        {"not references", "&am &#; &#x; &#1; &#xD800; &#99999999; &bogus;", 0,
         XGEscape::KeepReferences,
         "&amp;am &amp;#; &amp;#x; &amp;#1; &amp;#xD800; &amp;#99999999; &amp;bogus;"},
        {"references escaped with All", "&amp;", 0, XGEscape::All, "&amp;amp;"},
        {"a reference cut by the bound", "xx&amp;", 5, XGEscape::KeepReferences, "xx&amp;am"},
        {"C0 controls", "a\x1B[0m\x01\t\n\rz", 0, XGEscape::KeepReferences,
         "a" + fffd + "[0m" + fffd + "\t\n\rz"},
        {"invalid UTF-8", "\xFF\xC1\x81\xED\xA0\x80\xF4\x90\x80\x80\xC3", 0,
         XGEscape::KeepReferences,
         fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", 0, XGEscape::KeepReferences, fffd + fffd},
        {"valid characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F", 0, XGEscape::All,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F"},
        {"a character across the bound", std::string(255, 'a') + e9 + "b", 256,
         XGEscape::KeepReferences, std::string(255, 'a')},
        {"a character ending at the bound", std::string(254, 'a') + e9 + "b", 256,
         XGEscape::KeepReferences, std::string(254, 'a') + e9},
        {"escaping after the cut may pass the bound", std::string(300, '<'), 256,
         XGEscape::KeepReferences,
         [] {
             // The bound keeps 256 of the 300 characters, and each grows to 4 bytes, so the result
             // has 1024.
             std::string s;
             for (int i = 0; i < 256; ++i)
                 s += "&lt;";
             return s;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t length = 0;
        char *data = brel::XGCharData(c.text.c_str(), c.bound, c.escape, &length);
        ASSERT_NE(data, nullptr);
        // The result is read by its returned length, not up to a zero byte.
        EXPECT_EQ(std::string(data, length), c.result);
        // Character data alone is no document, so it is wrapped in an element for the check.
        EXPECT_TRUE(XmlWellFormed("<r>" + std::string(data, length) + "</r>"));
        brel::MemFree(data);
    }
}

}  // namespace
