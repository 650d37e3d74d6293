/*
 * Reads and rewrites property files in temporary directories and pins down their line syntax,
 * value types, sizes and error handling. Read and Write wrap the exported calls for UTF-8 text,
 * while tests of other types, defaults and buffer sizes make the calls themselves. A write is
 * checked by the exact bytes on the disk and often by reading the value back, because the writer
 * refuses text that the reader would return differently. Further tests cover a lock held by
 * another process, a backup left beside the file and paths found through a component ID.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ini_files.h"
#include "config/props.h"
#include "os/mutex.h"
#include "paths/install.h"
#include "qxbrel64/config.h"
#include "qxbrel64/typed.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using brel::test::CrLf;
using brel::test::Listing;
using brel::test::ReadBytes;
using brel::test::WriteBytes;
using Names = std::vector<std::string>;

// A MultiString as "a|b|c".
std::string JoinList(const char *list) {
    std::string joined;
    for (const char *item = list; *item != '\0'; item += std::strlen(item) + 1)
        joined += (joined.empty() ? "" : "|") + std::string(item);
    return joined;
}

// The value of `key` as UTF-8 text, the key list for a NULL key, or "status N".
std::string Read(const std::string &path, const char *key) {
    // Filled with a non-zero byte so that a missing terminator is not hidden by a cleared buffer.
    std::vector<char> buffer(9000, '\x7f');
    auto size = uint32_t(buffer.size());
    StatusCode status = KQPropertyFileReadValue(key, XLTTypeUTF8, buffer.data(), &size, nullptr, 0,
                                                path.c_str(), 1);
    if (status != StatusSuccess)
        return "status " + std::to_string(status);
    // The returned size includes the NUL, hence size - 1. Going by the size and not by the first
    // NUL lets a wrong size show up as a wrong text.
    return key == nullptr ? JoinList(buffer.data()) : std::string(buffer.data(), size - 1);
}

StatusCode Write(const std::string &path, const char *key, const std::string &text) {
    return KQPropertyFileWriteValue(key, XLTTypeUTF8, text.c_str(), uint32_t(text.size() + 1),
                                    path.c_str(), 1);
}

// The fixture names the file but does not create it; WriteNeedsAReadableFile depends on that.
class PropsTest : public ::testing::Test {
protected:
    brel::test::TempDir dir_;
    std::string path_ = dir_ / "app.properties";
};

// Each file as LF and as CR LF on the disk, one value (or the key list, for a NULL key) read.
TEST_F(PropsTest, LineSyntax) {
    // A backslash at the end of a line continues the value: it is dropped, a line feed takes its
    // place and the next line follows with its leading blanks. A doubled backslash does not
    // continue, nor does one that is the whole value. So "a=x\" followed by "  y  " gives x, a
    // line feed and "  y ", with one trailing blank removed.
    struct Case {
        const char *name;
        std::string file;
        const char *key;
        // The limit of 256 characters applies to the line that holds the key. 300 characters after
        // "k=" come back as 256, while 300 on a continuation line come back whole.
        std::string expected;
    } cases[] = {
        {"comments, and a single slash starts a key", "! a=1\n# b=1\n; c=1\n// d=1\n/x=1\n",
         nullptr, "/x"},
        {"one character is ignored, two are a key", "a\nab\n", nullptr, "ab"},
        {"a key without a value", "a\nab\n", "ab", ""},
        {"every separator ends a key", "a\tb\nc d\ne:f\ng=h\n", nullptr, "a|c|e|g"},
        {"a line starting with a separator has no key", "=x\n:y\n  \n", nullptr, "status 263"},
        {"a key in two lines is listed twice", "k=1\nk=2\n", nullptr, "k|k"},
        {"the first of two lines counts", "k=1\nk=2\n", "k", "1"},
        {"spaced colon", "key  :  value\n", "key", "value"},
        {"one trailing blank goes", "key = value \n", "key", "value"},
        {"only one trailing blank goes", "key = value\t \n", "key", "value\t"},
        {"every separator after the key is skipped", "key==x\n", "key", "x"},
        {"a continued value", "path=c:\\dir\\\n  sub\n", "path", "c:\\dir\n  sub"},
        {"a continuation keeps its leading blanks, loses one trailing", "a=x\\\n  y  \nb=1\n", "a",
         "x\n  y "},
        {"a double backslash does not continue", "d=c:\\\\\nb=2\n", "d", "c:\\\\"},
        {"the key after a double backslash", "d=c:\\\\\nb=2\n", "b", "2"},
        {"a single backslash alone does not continue", "a=\\\nb=2\n", nullptr, "a|b"},
        {"continued lines are no keys", "a=1\\\nb=2\n", nullptr, "a"},
        {"a key in a continued line is not found", "a=1\\\nb=2\n", "b", "status 263"},
        {"continued into the end of the file", "a=1\\\n2\\\n", "a", "1\n2\n"},
        {"keys match whole", "PortRange=9\n", "Port", "status 263"},
        {"the longer key", "Port=1\nPortRange=9\n", "PortRange", "9"},
        {"keys match case", "port=1\n", "Port", "status 263"},
        {"a key's own line gives 256 characters", "k=" + std::string(300, 'v') + "\n", "k",
         std::string(256, 'v')},
        {"a continuation line is not cut", "k=a\\\n" + std::string(300, 'v') + "\n", "k",
         "a\n" + std::string(300, 'v')},
        {"a lone CR stays inside", "a=x\ry\n", "a", "x\ry"},
        {"bytes outside UTF-8 are text", "k=\xff\xfe\x80\n", "k", "\xff\xfe\x80"},
        {"a zero byte ends a line's text", std::string("k=ab\0cd\nm=1\n", 12), nullptr, "k|m"},
        {"the text before a zero byte", std::string("k=ab\0cd\nm=1\n", 12), "k", "ab"},
        {"no last line end", "a=1\nb=2", "b", "2"},
        {"an empty file", "", nullptr, "status 263"},
    };
    for (const Case &c : cases) {
        // Both line ends must give the same result, so a continued value holds a bare LF even when
        // the disk has CR LF.
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? ", CR LF" : ", LF"));
            WriteBytes(path_, crlf ? CrLf(c.file) : c.file);
            EXPECT_EQ(Read(path_, c.key), c.expected);
        }
    }
}

// Every value type written, the line it becomes, and read back to the same bytes.
TEST_F(PropsTest, TypedValuesRoundTrip) {
    // Gives the value's bytes as they lie in memory, which is what the calls take. The length is
    // that of the argument's type, so the casts in the rows matter: uint16_t(1) gives 2 bytes, a
    // plain 1 would give 4.
    auto bytes = [](const auto &value) {
        return std::string(reinterpret_cast<const char *>(&value), sizeof value);
    };
    const char16_t ucs2[] = u"h\u00e9";
    struct Case {
        const char *name;
        XLTType type;
        // Values with zero bytes need their length spelled out. The IPv4 address would otherwise
        // end after its first byte, and the UTF-8 text would lack the NUL that its size of 6
        // counts.
        std::string value;
        std::string line;
        // Differs for the time type alone, which can be written as text but is refused when read.
        StatusCode readStatus = StatusSuccess;
    } cases[] = {
        {"boolean", XLTTypeBool, bytes(uint16_t(1)), "true"},
        {"s8", XLTTypeS8, bytes(int8_t(-128)), "-128"},
        {"s16 octal", XLTTypeS16 | XLTFormatOctal, bytes(int16_t(8)), "10"},
        {"s32", XLTTypeS32, bytes(int32_t(-5)), "-5"},
        {"s64", XLTTypeS64, bytes(INT64_MIN), "-9223372036854775808"},
        {"u8", XLTTypeU8, bytes(uint8_t(255)), "255"},
        {"u16 hex", XLTTypeU16 | XLTFormatHex, bytes(uint16_t(0x1f)), "0x1f"},
        {"u32", XLTTypeU32, bytes(UINT32_MAX), "4294967295"},
        {"u64", XLTTypeU64, bytes(UINT64_MAX), "18446744073709551615"},
        {"double", XLTTypeDouble, bytes(2.5), "2.500"},
        {"language ID", XLTTypeLangID, bytes(uint32_t(1031)), "de"},
        {"time, to text only", XLTTypeTime, bytes(int64_t(0)), "Thu Jan 01 00:00:00 1970",
         StatusBadArgument},
        {"bytes", XLTTypeBytes, "\x0a\xff", "0AFF"},
        {"bytes as a list", XLTTypeBytes | XLTFormatHex, "\x0a\xff", "0x0A,0xFF"},
        {"UTF-8", XLTTypeUTF8, std::string("a b=c", 6), "a b=c"},
        {"UCS-2", XLTTypeUCS2, std::string(reinterpret_cast<const char *>(ucs2), sizeof ucs2),
         "h\u00e9"},
        {"IPv4", XLTTypeIPv4, std::string("\x0a\x00\x00\x01", 4), "10.0.0.1"},
        {"hex bytes", XLTTypeHexBytes, "\x01\x02", "0102"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path_, "# values\r\n");
        ASSERT_EQ(KQPropertyFileWriteValue("v", c.type, c.value.data(), uint32_t(c.value.size()),
                                           path_.c_str(), 1),
                  StatusSuccess);
        EXPECT_EQ(ReadBytes(path_), "# values\r\nv=" + c.line + "\r\n");
        std::vector<char> out(64, '\x7f');
        auto size = uint32_t(out.size());
        EXPECT_EQ(
            KQPropertyFileReadValue("v", c.type, out.data(), &size, nullptr, 0, path_.c_str(), 1),
            c.readStatus);
        if (c.readStatus == StatusSuccess) {
            // Compares the returned size as well as the bytes, so a width that is off or a NUL
            // left out of the count fails here.
            EXPECT_EQ(std::string(out.data(), size), c.value);
        }
    }
}

// The file before, one key set to a text, the status and the exact bytes afterwards (LF here,
// CR LF on the disk). A refused write leaves the file as it was and nothing beside it.
TEST_F(PropsTest, WriteGoldenFiles) {
    struct Case {
        const char *name;
        std::string input;
        std::string key;
        // Refused where reading would return something else. " x" would lose its blank, as
        // separators after the key are skipped; 257 characters would come back as 256; and
        // "c:\temp\" would draw the next line, b=2, into the value.
        std::string text;
        // The key of 8447 characters makes a line of 8449 with "=1". LargeFilesAndLongLines shows
        // a piece ending after exactly that many, so the line end would fall into the next piece.
        StatusCode status;
        // If the last value ends in a continuing backslash, an empty line is written before the
        // new key. Without it n=2 would become part of the value of a.
        std::string output;
    } cases[] = {
        {"replacing keeps every other line", "# c\n\na : 1\nb 2\n! x\n", "a", "9", 0,
         "# c\n\na=9\nb 2\n! x\n"},
        {"a continued value loses its continuation lines", "a=1\\\n  b=x\nc=2\n", "a", "9", 0,
         "a=9\nc=2\n"},
        {"only the first of two lines", "k=1\nk=2\n", "k", "9", 0, "k=9\nk=2\n"},
        {"keys match whole", "Port=1\nPortRange=2\n", "PortRange", "9", 0, "Port=1\nPortRange=9\n"},
        {"a key in a continued line is added anew", "a=1\\\nb=2\n", "b", "9", 0,
         "a=1\\\nb=2\nb=9\n"},
        {"a missing key goes last", "a=1\n# end\n", "n", "2", 0, "a=1\n# end\nn=2\n"},
        {"after a last line without a line end", "a=1", "n", "2", 0, "a=1\nn=2\n"},
        {"after a last value that goes on", "a=1\\\n", "n", "2", 0, "a=1\\\n\nn=2\n"},
        {"after a value that goes on without a line end", "a=1\\", "n", "2", 0, "a=1\\\n\nn=2\n"},
        {"into an empty file", "", "n", "2", 0, "n=2\n"},
        {"an empty value", "a=1\n", "a", "", 0, "a=\n"},
        {"a single backslash is a value", "a=1\n", "a", "\\", 0, "a=\\\n"},
        {"a double backslash ends a value", "a=1\n", "d", "c:\\\\", 0, "a=1\nd=c:\\\\\n"},
        {"a zero byte in a copied line", std::string("k=a\0b\nm=1\n", 10), "m", "2", 0,
         std::string("k=a\0b\nm=2\n", 10)},
        {"a value ending in a single backslash", "a=1\nb=2\n", "a", "c:\\temp\\",
         StatusInvalidParameter, "a=1\nb=2\n"},
        {"a value with a line end", "a=1\n", "a", "x\nb=2", StatusInvalidParameter, "a=1\n"},
        {"a value with a CR", "a=1\n", "a", "x\ry", StatusInvalidParameter, "a=1\n"},
        {"a value starting with a blank", "a=1\n", "a", " x", StatusInvalidParameter, "a=1\n"},
        {"a value starting with a separator", "a=1\n", "a", "=x", StatusInvalidParameter, "a=1\n"},
        {"a value ending in a blank", "a=1\n", "a", "x\t", StatusInvalidParameter, "a=1\n"},
        {"a value longer than a line gives", "a=1\n", "a", std::string(257, 'v'),
         StatusInvalidParameter, "a=1\n"},
        {"the longest value", "a=1\n", "a", std::string(256, 'v'), 0,
         "a=" + std::string(256, 'v') + "\n"},
        {"a key with a space", "a=1\n", "a b", "1", StatusInvalidParameter, "a=1\n"},
        {"a key with =", "a=1\n", "a=b", "1", StatusInvalidParameter, "a=1\n"},
        {"a key with :", "a=1\n", "a:b", "1", StatusInvalidParameter, "a=1\n"},
        {"a key with a line end", "a=1\n", "a\nb", "1", StatusInvalidParameter, "a=1\n"},
        {"a key starting a comment", "a=1\n", "#a", "1", StatusInvalidParameter, "a=1\n"},
        {"a key starting with //", "a=1\n", "//a", "1", StatusInvalidParameter, "a=1\n"},
        {"a key starting with !", "a=1\n", "!a", "1", StatusInvalidParameter, "a=1\n"},
        {"an empty key", "a=1\n", "", "1", StatusInvalidParameter, "a=1\n"},
        {"a key whose line would be two pieces", "a=1\n", std::string(8447, 'k'), "1",
         StatusInvalidParameter, "a=1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        brel::test::TempDir dir;
        const std::string path = dir / "app.properties";
        WriteBytes(path, CrLf(c.input));
        EXPECT_EQ(Write(path, c.key.c_str(), c.text), c.status);
        EXPECT_EQ(ReadBytes(path), CrLf(c.output));
        EXPECT_EQ(Listing(dir.path()), Names{"app.properties"});
        if (c.status == StatusSuccess) {
            EXPECT_EQ(Read(path, c.key.c_str()), c.text);
        }
    }
}

// Unlike the INI writer, this one does not create a file: a missing file and a directory of that
// name are both refused, and nothing is added beside them.
TEST_F(PropsTest, WriteNeedsAReadableFile) {
    EXPECT_EQ(Write(path_, "a", "1"), StatusFileNotReadable);
    std::filesystem::create_directory(path_);
    EXPECT_EQ(Write(path_, "a", "1"), StatusFileNotReadable);
    EXPECT_EQ(Listing(dir_.path()), Names{"app.properties"});
}

// The default comes whole, on every failure after the lock was taken, and never past the
// buffer; a value that did not fit keeps its needed size.
TEST_F(PropsTest, DefaultDelivery) {
    const std::string missing = dir_ / "missing.properties";
    struct Case {
        const char *name;
        const std::string *path;
        const char *key;
        XLTType type;
        // False passes a null buffer, which asks for the needed size: 4 for a 32-bit number and 6
        // for "hello" with its NUL.
        bool buffer;
        uint32_t capacity;
        uint32_t defaultSize;
        StatusCode status;
        // Depends on the outcome: the default's size when it was delivered, the needed size when a
        // value did not fit, and the untouched capacity when the key is missing and the default
        // could not be placed.
        uint32_t size;
        // Stays false for the text that is too long, although its default of 2 bytes would fit
        // into 3: the caller gets the needed size instead.
        bool delivered;
    } cases[] = {
        {"a missing file", &missing, "k", XLTTypeU32, true, 8, 4, StatusFileNotReadable, 4, true},
        {"a missing key", &path_, "x", XLTTypeU32, true, 8, 4, StatusKeyNotFound, 4, true},
        {"a text that is no number", &path_, "t", XLTTypeU32, true, 8, 4, StatusInvalidParameter, 4,
         true},
        {"a default larger than the buffer", &path_, "x", XLTTypeU32, true, 2, 4, StatusKeyNotFound,
         2, false},
        {"no buffer asks for the size", &path_, "k", XLTTypeU32, false, 8, 4, StatusBufferTooSmall,
         4, false},
        {"no buffer for a text", &path_, "t", XLTTypeUTF8, false, 0, 4, StatusBufferTooSmall, 6,
         false},
        {"a text too long keeps its size", &path_, "t", XLTTypeUTF8, true, 3, 2,
         StatusBufferTooSmall, 6, false},
        {"a missing key with no buffer", &path_, "x", XLTTypeU32, false, 8, 4, StatusKeyNotFound, 8,
         false},
    };
    WriteBytes(path_, "k=7\nt=hello\n");
    const char kDefault[] = "DFLT";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[8];
        // No 'x' occurs in "DFLT", so an untouched buffer cannot pass for a delivered default.
        std::memset(buffer, 'x', sizeof buffer);
        uint32_t size = c.capacity;
        EXPECT_EQ(KQPropertyFileReadValue(c.key, c.type, c.buffer ? buffer : nullptr, &size,
                                          kDefault, c.defaultSize, c.path->c_str(), 1),
                  c.status);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(buffer, c.defaultSize) == std::string(kDefault, c.defaultSize),
                  c.delivered);
    }
}

TEST_F(PropsTest, KeyListSizesAndArguments) {
    WriteBytes(path_, "alpha=1\nb=2\n");
    char list[16];
    uint32_t size = 0;
    EXPECT_EQ(
        KQPropertyFileReadValue(nullptr, XLTTypeUTF8, nullptr, &size, nullptr, 0, path_.c_str(), 1),
        StatusBufferTooSmall);
    // alpha and b with a NUL each, and one more NUL to end the list: 6 + 2 + 1 = 9.
    EXPECT_EQ(size, 9u);
    size = 8;
    std::memset(list, 'x', sizeof list);
    EXPECT_EQ(
        KQPropertyFileReadValue(nullptr, XLTTypeUTF8, list, &size, nullptr, 0, path_.c_str(), 1),
        StatusBufferTooSmall);
    EXPECT_EQ(size, 9u);
    // The first byte past the 8 that were offered; a list written in spite of the short buffer
    // would have reached it.
    EXPECT_EQ(list[8], 'x');
    // size still holds the 9 from the refused call, so it serves directly as the capacity for this
    // one.
    EXPECT_EQ(
        KQPropertyFileReadValue(nullptr, XLTTypeUTF8, list, &size, nullptr, 0, path_.c_str(), 1),
        StatusSuccess);
    EXPECT_EQ(std::string(list, size), std::string("alpha\0b\0\0", 9));
    // A NULL key with another type reads nothing.
    EXPECT_EQ(
        KQPropertyFileReadValue(nullptr, XLTTypeU32, list, &size, nullptr, 0, path_.c_str(), 1),
        StatusSuccess);
    EXPECT_EQ(KQPropertyFileReadValue("b", XLTTypeU32, list, nullptr, nullptr, 0, path_.c_str(), 1),
              StatusInvalidParameter);
    EXPECT_EQ(KQPropertyFileReadValue("b", XLTTypeU32, list, &size, nullptr, 0, nullptr, 1),
              StatusInvalidParameter);
    const uint32_t one = 1;
    // A null key lists the keys when reading but has no meaning when writing; it does not delete
    // anything as it does in the INI writer.
    EXPECT_EQ(KQPropertyFileWriteValue(nullptr, XLTTypeU32, &one, 4, path_.c_str(), 1),
              StatusInvalidParameter);
    EXPECT_EQ(KQPropertyFileWriteValue("b", XLTTypeU32, &one, 4, nullptr, 1),
              StatusInvalidParameter);
    // A path whose backup name would pass 255 characters cannot be rewritten safely.
    const std::string longPath = dir_ / std::string(250, 'p');
    EXPECT_EQ(Write(longPath, "b", "1"), StatusInvalidParameter);
    EXPECT_EQ(Read(longPath, "b"), "status 271");
}

// A backup left by an interrupted rewrite comes back before a read or a write, for a file
// with an extension and for one without.
TEST_F(PropsTest, LeftOverBackupIsRestored) {
    struct Case {
        // An extension is replaced and a name without one gets the suffix appended, so both files
        // have the backup app.bak. That is why each row needs a directory of its own.
        const char *file, *backup;
    } cases[] = {{"app.properties", "app.bak"}, {"app", "app.bak"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        brel::test::TempDir dir;
        const std::string path = dir / c.file;
        WriteBytes(dir / c.backup, "k=old\r\n");
        EXPECT_EQ(Read(path, "k"), "old");
        WriteBytes(dir / c.backup, "k=old\r\n");
        // The read above has brought the file back. It is removed so that the write, too, starts
        // with nothing but the backup.
        std::filesystem::remove(path);
        EXPECT_EQ(Write(path, "n", "1"), StatusSuccess);
        // k=old can have come from the backup alone, so the write restored it first and then added
        // its key.
        EXPECT_EQ(ReadBytes(path), "k=old\r\nn=1\r\n");
        EXPECT_EQ(Listing(dir.path()), Names{c.file});
    }
}

// Files of several MiB, long lines and a value continued over a MiB are read to the end and
// copied whole, within the buffers.
TEST_F(PropsTest, LargeFilesAndLongLines) {
    std::string file;
    for (int i = 0; i < 150000; ++i)
        file += "key" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    // A 9000-character line: its second piece is read as a line of its own.
    file += "long=" + std::string(8444, 'a') + "next=1" + std::string(550, 'b') + "\n";
    std::string continued = "big=start\\\n";
    for (int i = 0; i < 20000; ++i)
        continued += std::string(60, 'c') + "\\\n";
    file += continued + "end\nlast=yes";
    ASSERT_GT(file.size(), 4u << 20);
    WriteBytes(path_, CrLf(file));

    EXPECT_EQ(Read(path_, "key149999"), "value 149999");
    EXPECT_EQ(Read(path_, "long"), std::string(256, 'a'));
    // The first piece ends after 8449 characters, the 5 of "long=" and the 8444 that follow. The
    // second therefore starts with "next=1" and is read as a key line, its value again cut to 256
    // characters.
    EXPECT_EQ(Read(path_, "next"), "1" + std::string(255, 'b'));
    EXPECT_EQ(Read(path_, "last"), "yes");
    // Longer than a UTF-8 value may be: refused whole, and the raw text measured exactly.
    EXPECT_EQ(Read(path_, "big"), "status " + std::to_string(StatusFailure));
    brel::FsFile *stream =
        brel::FsOpenFile(path_.c_str(), brel::FsOpen::Read, brel::FsForm::Text, nullptr);
    ASSERT_NE(stream, nullptr);
    uint32_t size = 0;
    EXPECT_EQ(brel::PropReadRawValue(stream, "big", nullptr, &size), StatusBufferTooSmall);
    // "start" with its line feed is 5 + 1, each of the 20000 lines gives 60 characters and a line
    // feed, and "end" with the NUL adds 3 + 1: 1220010 in all.
    EXPECT_EQ(size, 5 + 1 + 20000 * 61 + 3 + 1);
    brel::FsClose(stream);

    ASSERT_EQ(Write(path_, "new", "1"), StatusSuccess);
    // The last line had no line end, so one is added before the new key.
    EXPECT_EQ(ReadBytes(path_), CrLf(file + "\nnew=1\n"));
    ASSERT_EQ(Write(path_, "big", "small"), StatusSuccess);
    // The 12 bytes are "end", its line feed and "last=yes", so the cut falls where the continued
    // value began. All of its lines are replaced by one.
    EXPECT_EQ(ReadBytes(path_), CrLf(file.substr(0, file.size() - continued.size() - 12) +
                                     "big=small\nlast=yes\nnew=1\n"));
}

TEST_F(PropsTest, LockHeldByAnotherProcess) {
    WriteBytes(path_, "k=1\n");
    brel::test::ChildProcess holder(brel::test::HoldingFileLock(path_));
    // The calls below must not start before the child has the lock, or they would succeed.
    ASSERT_TRUE(holder.WaitReady());
    uint32_t value = 0, size = sizeof value;
    const uint32_t fallback = 9;
    EXPECT_EQ(
        KQPropertyFileReadValue("k", XLTTypeU32, &value, &size, &fallback, 4, path_.c_str(), 0),
        StatusTimeout);
    // The default of 9 is not delivered on this failure, because the lock was not obtained. The
    // last argument is 0 here, where the other tests pass 1.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(KQPropertyFileWriteValue("k", XLTTypeU32, &fallback, 4, path_.c_str(), 0),
              StatusTimeout);
    holder.Kill();
    EXPECT_EQ(ReadBytes(path_), "k=1\n");
}

// A component's ID names the file in that component's ini directory.
TEST_F(PropsTest, ByProductInTheIniDirectory) {
    {
        // The block ends the guard's life before the last PathCacheReload; rebuilt any earlier,
        // the cache would still point into this test's directory.
        brel::test::EnvGuard env({"carrowinstallpath"});
        setenv("carrowinstallpath", dir_.path().c_str(), 1);
        // Install paths are cached, so a changed variable takes effect only after a reload.
        brel::PathCacheReload();
        std::filesystem::create_directory(dir_.path() / "ini");
        WriteBytes(dir_ / "ini/app.properties", "k=v\r\n");
        const uint32_t one = 1;
        EXPECT_EQ(brel::PropertyFileWriteValue("n", XLTTypeU32, &one, 4, 35, "app.properties", 1),
                  StatusSuccess);
        char value[8];
        uint32_t size = sizeof value;
        EXPECT_EQ(brel::PropertyFileReadValue("k", XLTTypeUTF8, value, &size, nullptr, 0, 35,
                                              "app.properties", 1),
                  StatusSuccess);
        EXPECT_STREQ(value, "v");
        EXPECT_EQ(ReadBytes(dir_ / "ini/app.properties"), "k=v\r\nn=1\r\n");
        // The same call with a file name of 250 characters, which fails once the directory is put
        // in front of it.
        EXPECT_EQ(brel::PropertyFileReadValue("k", XLTTypeUTF8, value, &size, nullptr, 0, 35,
                                              std::string(250, 'n').c_str(), 1),
                  StatusFailure);
    }
    // Rebuilt once the variable is back as it was.
    brel::PathCacheReload();
}

}  // namespace
