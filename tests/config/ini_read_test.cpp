#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/files.h"
#include "config/ini_files.h"
#include "config/ini_read.h"
#include "os/mutex.h"
#include "paths/install.h"
#include "platform/alloc.h"
#include "qxbrel64/config.h"
#include "qxbrel64/frame.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using brel::test::CrLf;
using brel::test::ReadBytes;
using brel::test::WriteBytes;

constexpr StatusCode kFailure = StatusFailure;

class IniReadTest : public ::testing::Test {
protected:
    std::string File(const std::string &text, bool crlf = false) {
        WriteBytes(path_, crlf ? CrLf(text) : text);
        return path_;
    }
    brel::test::TempDir dir_;
    std::string path_ = dir_ / "settings.ini";
};

// The file's lock held by another thread for the length of a scope: the library's mutex grants
// a second request of the holding thread, so a busy lock needs another holder.
class HeldLock {
public:
    explicit HeldLock(const std::string &path)
        : holder_([this, path] {
              brel::FileLock *lock = brel::FileLockCreate(path.c_str());
              brel::FileLockAcquire(lock, 1, 1);
              held_ = true;
              while (!release_)
                  std::this_thread::yield();
              brel::FileLockRelease(lock);
              brel::FileLockDestroy(lock);
          }) {
        brel::test::WaitUntil([this] { return held_.load(); });
    }
    ~HeldLock() {
        release_ = true;
        holder_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::thread holder_;
};

struct Got {
    StatusCode status;
    std::string value;
    uint32_t size;
};

Got ReadString(const char *section, const char *key, const std::string &path,
               uint32_t capacity = 9000, const char *def = nullptr, uint32_t defSize = 0,
               uint16_t wait = 1) {
    std::vector<char> buffer(capacity + 1, '#');
    Got got{0, "", capacity};
    got.status = KQReadINIPathFileValue(section, key, 1, buffer.data(), &got.size, def, defSize,
                                        path.c_str(), wait);
    if (got.status == StatusSuccess || got.status == StatusBufferTooSmall || got.size <= capacity)
        got.value.assign(buffer.data(), std::min<size_t>(got.size, capacity));
    return got;
}

// One table of files and look-ups, run with LF and with CR LF on the disk: CR LF must read as
// one line end, so no value may keep a CR.
TEST_F(IniReadTest, ValueLookupTable) {
    const std::string name256(256, 'n');
    const std::string longValue(8998, 'x');
    const std::string maxKey(255, 'k');
    const std::string maxValue(8192, 'v');
    struct Case {
        const char *name;
        std::string text;
        const char *section, *key;
        StatusCode status;
        std::string value;
    } cases[] = {
        {"indented ; is a key", "[S]\n  ;x=1\n", "S", ";x", 0, "1"},
        {"column-0 ; is a comment", "[S]\n;x=1\n", "S", ";x", StatusKeyNotFound, ""},
        {"column-0 # is a comment", "[S]\n#x=1\n", "S", "#x", StatusKeyNotFound, ""},
        {"blanks around = belong to key and value", "[S]\nkey = v\n", "S", "key ", 0, " v"},
        {"the trimmed key does not match", "[S]\nkey = v\n", "S", "key", StatusKeyNotFound, ""},
        {"leading blanks are skipped", "[S]\n \tk=v\n", "S", "k", 0, "v"},
        {"value keeps later =", "[S]\na=b=c\n", "S", "a", 0, "b=c"},
        {"empty value", "[S]\nkey=\n", "S", "key", 0, ""},
        {"text after ] is ignored", "[S]; comment\nk=1\n", "S", "k", 0, "1"},
        {"blanks before a header", "  [S]\nk=1\n", "S", "k", 0, "1"},
        {"line without = is ignored", "[S]\nk\nk=2\n", "S", "k", 0, "2"},
        {"first section counts", "[S]\nk=1\n[S]\nk=2\n", "S", "k", 0, "1"},
        {"first key counts", "[S]\nk=1\nk=2\n", "S", "k", 0, "1"},
        {"names are case-sensitive", "[s]\nk=1\n", "S", "k", StatusSectionNotFound, ""},
        {"a section ends at the next header", "[S]\n[T]\nk=1\n", "S", "k", StatusKeyNotFound, ""},
        {"empty section name", "[]\nk=1\n", "", "k", 0, "1"},
        {"last line without line end", "[S]\nk=1", "S", "k", 0, "1"},
        {"lone CR stays", "[S]\nk=a\rb\n", "S", "k", 0, "a\rb"},
        {"malformed header before", "[" + name256 + "]\n[S]\nk=1\n", "S", "k", StatusINIFormatError,
         ""},
        {"unclosed header before", "[S\n[S]\nk=1\n", "S", "k", StatusINIFormatError, ""},
        {"malformed header after only ends the section", "[S]\n[" + name256 + "]\nk=1\n", "S", "k",
         StatusKeyNotFound, ""},
        {"key found before a malformed header", "[S]\nk=1\n[" + name256 + "]\n", "S", "k", 0, "1"},
        {"missing section", "[T]\nk=1\n", "S", "k", StatusSectionNotFound, ""},
        {"empty file", "", "S", "k", StatusSectionNotFound, ""},
        // The first piece holds 8449 characters: the key, "=" and 8447 of the value.
        {"9000-character line", "[S]\nk=" + longValue + "\n", "S", "k", 0, std::string(8447, 'x')},
        {"the rest of a long line is a line", "[S]\nk=" + std::string(8447, 'x') + "y=z\n", "S",
         "y", 0, "z"},
        {"maximal key line", "[S]\n" + maxKey + "=" + maxValue + "\n", "S", maxKey.c_str(), 0,
         maxValue},
    };
    for (bool crlf : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
            File(c.text, crlf);
            Got got = ReadString(c.section, c.key, path_);
            EXPECT_EQ(got.status, c.status);
            if (c.status == StatusSuccess) {
                EXPECT_EQ(got.size, c.value.size() + 1);
                EXPECT_TRUE(got.value.substr(0, got.value.size() - 1) == c.value);
            }
        }
    }
}

TEST_F(IniReadTest, ValueTooLargeGivesTheNeededSize) {
    File("[S]\nk=hello\n");
    Got got = ReadString("S", "k", path_, 5);
    EXPECT_EQ(got.status, StatusBufferTooSmall);
    EXPECT_EQ(got.size, 6u);
    got = ReadString("S", "k", path_, 6);
    EXPECT_EQ(got.status, StatusSuccess);
    EXPECT_EQ(got.value, std::string("hello\0", 6));
}

std::string List(const char *section, const std::string &path, uint32_t capacity, Got *out) {
    std::vector<char> buffer(capacity + 1, '#');
    out->size = capacity;
    out->status = KQReadINIPathFileValue(section, nullptr, 1, buffer.data(), &out->size, nullptr, 0,
                                         path.c_str(), 1);
    return std::string(buffer.data(), capacity);
}

TEST_F(IniReadTest, SectionAndKeyLists) {
    const std::string bad = "[" + std::string(256, 'n') + "]\n";
    struct Case {
        const char *name;
        std::string text;
        const char *section;  // null: the section list
        uint32_t capacity;
        StatusCode status;
        uint32_t size;
        std::string prefix;  // the start of the buffer
    } cases[] = {
        {"sections in file order", "[A]\n[]\nk=1\n[B]\n", nullptr, 64, 0, 6,
         std::string("A\0\0B\0\0", 6)},
        {"no header", "k=1\n", nullptr, 64, StatusSectionNotFound, 64, ""},
        {"malformed header anywhere", "[A]\n" + bad, nullptr, 64, StatusINIFormatError, 64, ""},
        {"section list below 2", "[A]\n", nullptr, 1, StatusBadArgument, 1, ""},
        {"sections cut at the first that does not fit", "[AB]\n[C]\n[D]\n", nullptr, 5,
         StatusBufferTooSmall, 8, std::string("AB\0\0", 4)},
        {"keys of a section", "[S]\na=1\n;c=3\n  b = 2\nnokey\n[T]\nc=3\n", "S", 64, 0, 6,
         std::string("a\0b \0\0", 6)},
        {"keys: missing section", "[T]\nc=3\n", "S", 64, StatusSectionNotFound, 64, ""},
        {"keys: a section without keys", "[S]\n;c=3\n[T]\nc=3\n", "S", 64, StatusKeyNotFound, 64,
         ""},
        {"keys: header at the end", "[S]", "S", 64, StatusKeyNotFound, 64, ""},
        {"keys: a malformed header ends the section", "[S]\na=1\n" + bad + "b=2\n", "S", 64, 0, 3,
         std::string("a\0\0", 3)},
        {"keys too many", "[S]\nab=1\nc=2\n", "S", 4, StatusBufferTooSmall, 6,
         std::string("ab\0\0", 4)},
    };
    for (bool crlf : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
            File(c.text, crlf);
            Got got;
            std::string buffer = List(c.section, path_, c.capacity, &got);
            EXPECT_EQ(got.status, c.status);
            EXPECT_EQ(got.size, c.size);
            EXPECT_EQ(buffer.substr(0, c.prefix.size()), c.prefix);
        }
    }
}

TEST_F(IniReadTest, DefaultDeliveryOfTheStringReader) {
    File("[S]\nk=1\n");
    Got got = ReadString("S", "missing", path_, 2, "abc", 4);
    EXPECT_EQ(got.status, StatusKeyNotFound);
    EXPECT_EQ(got.size, 2u);
    EXPECT_EQ(got.value, std::string("a\0", 2));
    got = ReadString("T", "k", path_, 16, "abc", 4);
    EXPECT_EQ(got.status, StatusSectionNotFound);
    EXPECT_EQ(got.value, std::string("abc\0", 4));
    got = ReadString("S", "missing", path_, 16, nullptr, 0);
    EXPECT_EQ(got.status, StatusKeyNotFound);
    EXPECT_EQ(got.size, 0u);

    // Neither an unreadable file nor a busy lock delivers it.
    got = ReadString("S", "k", dir_ / "absent.ini", 16, "abc", 4);
    EXPECT_EQ(got.status, StatusFileNotReadable);
    EXPECT_EQ(got.size, 16u);
    got = ReadString("S", "k", dir_.path().string(), 16, "abc", 4);
    EXPECT_EQ(got.status, StatusFileNotReadable) << "a directory is no INI file";
    HeldLock held(path_);
    got = ReadString("S", "k", path_, 16, "abc", 4, 0);
    EXPECT_EQ(got.status, StatusTimeout);
    EXPECT_EQ(got.size, 16u);
}

TEST_F(IniReadTest, ArgumentChecks) {
    File("[S]\nk=1\n");
    char buffer[16];
    uint32_t size = sizeof buffer;
    uint32_t zero = 0;
    const std::string longPath = (dir_ / std::string(250, 'p')) + ".ini";
    struct Case {
        const char *name;
        uint32_t type;
        void *buffer;
        uint32_t *size;
        const char *path;
        StatusCode status;
    } cases[] = {
        {"unknown type", 10, buffer, &size, path_.c_str(), StatusBadArgument},
        {"type 0", 0, buffer, &size, path_.c_str(), StatusBadArgument},
        {"null buffer", 1, nullptr, &size, path_.c_str(), StatusBadArgument},
        {"null size", 1, buffer, nullptr, path_.c_str(), StatusBadArgument},
        {"zero size", 1, buffer, &zero, path_.c_str(), StatusBadArgument},
        {"null path", 1, buffer, &size, nullptr, StatusBadArgument},
        {"empty path", 1, buffer, &size, "", StatusBadArgument},
        {"path of 256 characters or more", 1, buffer, &size, longPath.c_str(), StatusBadArgument},
        {"u32 below its width", 5, buffer, &zero, path_.c_str(), StatusBadArgument},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size = sizeof buffer;
        EXPECT_EQ(KQReadINIPathFileValue("S", "k", c.type, c.buffer, c.size, nullptr, 0, c.path, 1),
                  c.status);
    }
}

// Every typed reader over the text in the file: the stored bytes, or the default on failure.
TEST_F(IniReadTest, TypedValueTable) {
    struct Case {
        const char *name;
        uint32_t type;
        std::string text;  // null-free text of the value; "-" for a missing key
        uint32_t capacity;
        StatusCode status;
        std::vector<uint8_t> bytes;  // what the buffer holds; the default on failure
    };
    auto u16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    auto u32 = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto u64 = [](uint64_t v) {
        std::vector<uint8_t> b(8);
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    auto f64 = [](double v) {
        std::vector<uint8_t> b(8);
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    const std::vector<uint8_t> def = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
    const Case cases[] = {
        {"true and a space", 4, "true x", 2, 0, u16(1)},
        {"FALSE", 4, "FALSE", 2, 0, u16(0)},
        {"leading spaces", 4, "  fAlSe", 2, 0, u16(0)},
        {"TRUE and a TAB", 4, "TRUE\t", 2, StatusBadValue, {0xD0, 0xD1}},
        {"empty boolean", 4, "", 2, StatusBadValue, {0xD0, 0xD1}},
        {"blank boolean", 4, "   ", 2, StatusBadValue, {0xD0, 0xD1}},
        {"yes is no boolean", 4, "yes", 2, StatusBadValue, {0xD0, 0xD1}},
        {"u32 max", 5, "4294967295", 4, 0, u32(0xFFFFFFFF)},
        {"u32 clamps", 5, "99999999999", 4, 0, u32(0xFFFFFFFF)},
        {"u32 negated", 5, "-1", 4, 0, u32(0xFFFFFFFF)},
        {"u32 digits then text", 5, " 12x", 4, 0, u32(12)},
        {"u32 decimal only", 5, "0x10", 4, 0, u32(0)},
        {"s32 without a number", 6, "abc", 4, 0, u32(0)},
        {"s32 clamps low", 6, "-2147483649", 4, 0, u32(0x80000000)},
        {"s32 clamps high", 6, "2147483648", 4, 0, u32(0x7FFFFFFF)},
        {"u64 max", 7, "18446744073709551615", 8, 0, u64(UINT64_MAX)},
        {"s64 min", 8, "-9223372036854775808", 8, 0, u64(uint64_t(INT64_MIN))},
        {"double", 9, "-1.50000000", 8, 0, f64(-1.5)},
        {"double without a number", 9, "x", 8, 0, f64(0)},
        {"missing u32 gives the default", 5, "-", 4, StatusKeyNotFound, u32(0xD3D2D1D0)},
        {"byte list", 3, "0x01,0x02", 8, 0, {1, 2}},
        {"byte list length not 5n", 3, "0x1,0x02", 3, kFailure, {0xD0, 0xD1, 0xD2}},
        {"byte above 255", 3, "0x100", 3, kFailure, {0xD0, 0xD1, 0xD2}},
        {"byte list of no bytes", 3, "    ", 3, StatusBadValue, {0xD0, 0xD1, 0xD2}},
        {"more bytes than the buffer", 3, "0x01,0x02", 1, kFailure, {0xD0}},
        {"UCS-2 text", 2, "0x41,0x00,0x00,0x00", 8, 0, {0x41, 0, 0, 0}},
        {"UCS-2 of an odd count", 2, "0x41", 8, StatusBadValue, {}},
        {"UCS-2 without a zero unit", 2, "0x41,0x00", 8, StatusBadValue, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        File(c.text == "-" ? "[S]\n" : "[S]\nk=" + c.text + "\n", true);
        // The UCS-2 reader takes a default only of a whole text's size; it is given none.
        const bool ucs2 = c.type == 2;
        std::vector<uint8_t> buffer(16, 0xEE);
        uint32_t size = c.capacity;
        StatusCode status = KQReadINIPathFileValue(
            "S", "k", c.type, buffer.data(), &size, ucs2 ? nullptr : def.data(),
            ucs2 ? 0 : uint32_t(def.size()), path_.c_str(), 1);
        EXPECT_EQ(status, c.status);
        const bool fixed = c.type >= 4;
        const uint32_t expectedSize =
            fixed && c.status == StatusSuccess ? c.capacity : uint32_t(c.bytes.size());
        EXPECT_EQ(size, expectedSize);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.bytes.size()), c.bytes);
    }
}

TEST_F(IniReadTest, TypedDefaultsAndTheirRules) {
    File("[S]\n");
    uint32_t value = 7;
    uint32_t size = 4;
    const uint32_t def = 42;
    // A default shorter than the width is no default.
    EXPECT_EQ(KQReadINIPathFileValue("S", "k", 5, &value, &size, &def, 2, path_.c_str(), 1),
              StatusKeyNotFound);
    EXPECT_EQ(size, 0u);
    // The typed readers deliver it on a busy lock and an unreadable file too.
    size = 4;
    EXPECT_EQ(KQReadINIPathFileValue("S", "k", 5, &value, &size, &def, 4,
                                     (dir_ / "absent.ini").c_str(), 1),
              StatusFileNotReadable);
    EXPECT_EQ(value, 42u);
    {
        HeldLock held(path_);
        value = 0;
        EXPECT_EQ(KQReadINIPathFileValue("S", "k", 5, &value, &size, &def, 4, path_.c_str(), 0),
                  StatusTimeout);
        EXPECT_EQ(value, 42u);
    }

    // UCS-2 defaults must be a whole text; a good one is delivered on a missing key.
    const char16_t text[] = u"ab";
    char16_t out[8] = {};
    size = sizeof out;
    EXPECT_EQ(KQReadINIPathFileValue("S", "k", 2, out, &size, text, 4, path_.c_str(), 1),
              StatusBadArgument);
    EXPECT_EQ(KQReadINIPathFileValue("S", "k", 2, out, &size, text, 6, path_.c_str(), 1),
              StatusKeyNotFound);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::u16string(out), u"ab");

    // A list too large for the byte reader's line gives 16 and no default.
    std::string many = "[S]\n";
    for (int i = 0; i < 2000; ++i)
        many += "[" + std::to_string(i) + "]\n";
    File(many);
    uint8_t bytes[4];
    size = sizeof bytes;
    EXPECT_EQ(
        KQReadINIPathFileValue(nullptr, nullptr, 3, bytes, &size, "\x01", 1, path_.c_str(), 1),
        StatusBufferTooSmall);
    EXPECT_EQ(size, 0u);
}

TEST_F(IniReadTest, UTF8ValueOfAnyLength) {
    const std::string value(8300, 'v');
    File("[S]\nk=" + value + "\nshort=1\n");
    uint32_t length = 7;
    char *text = KQReadINISectionKeyUTF8Value("S", "k", nullptr, &length, path_.c_str(), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, value);
    EXPECT_EQ(length, 8301u);
    KQFreeMem(text);

    text = KQReadINISectionKeyUTF8Value("S", "missing", "dflt", &length, path_.c_str(), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "dflt");
    EXPECT_EQ(length, 5u);
    KQFreeMem(text);

    const std::string bigDefault(8193, 'd');
    EXPECT_EQ(
        KQReadINISectionKeyUTF8Value("S", "missing", bigDefault.c_str(), &length, path_.c_str(), 1),
        nullptr);
    EXPECT_EQ(length, 0u);
    const std::string fullDefault(8192, 'd');
    text = KQReadINISectionKeyUTF8Value("S", "missing", fullDefault.c_str(), nullptr, path_.c_str(),
                                        1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, fullDefault);
    KQFreeMem(text);
    EXPECT_EQ(KQReadINISectionKeyUTF8Value("S", "k", nullptr, &length, nullptr, 1), nullptr);

    // Lists come whole too, and one past 32768 bytes does not.
    std::string sections;
    for (int i = 0; i < 2000; ++i)
        sections += "[section" + std::to_string(i) + "]\n";
    File(sections);
    text = KQReadINISectionKeyUTF8Value(nullptr, nullptr, nullptr, &length, path_.c_str(), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "section0");
    EXPECT_GT(length, 8193u);
    KQFreeMem(text);
    File(sections + sections);
    EXPECT_EQ(KQReadINISectionKeyUTF8Value(nullptr, nullptr, nullptr, &length, path_.c_str(), 1),
              nullptr);
}

TEST_F(IniReadTest, EnumeratedValues) {
    const NVPEnumEntry table[] = {{"", 0x80}, {"read", 1}, {"WRITE", 2}, {"neg", -1}};
    struct Case {
        const char *name;
        const char *text;  // null: the key is absent
        uint16_t multiple;
        int32_t count;
        uint32_t expected;
    } cases[] = {
        {"list of names", "Read, write", 1, 3, 3},
        {"list with an unknown name", "read,,other", 1, 3, 1},
        {"empty list", "", 1, 3, 0},
        {"one name", "write", 0, 3, 2},
        {"no row matches", "Other", 0, 3, 0x80},
        {"the whole text must match", "read, write", 0, 3, 0x80},
        {"key absent", nullptr, 0, 3, 1},
        {"no sign extension", "neg", 0, 4, 0xFFFFFFFF},
        {"count below 2", "read", 0, 1, 0x80000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        File(c.text != nullptr ? std::string("[S]\nk=") + c.text + "\n" : "[S]\n", true);
        EXPECT_EQ(KQReadINIEnums32Value("S", "k", table, c.count, c.multiple, path_.c_str(), 1),
                  c.expected);
    }
    EXPECT_EQ(KQReadINIEnums32Value("S", "k", nullptr, 3, 0, path_.c_str(), 1), 0x80000000u);
    EXPECT_EQ(KQReadINIEnums32Value("S", nullptr, table, 3, 0, path_.c_str(), 1), 0x80000000u);
}

TEST(IniBackupName, Table) {
    const std::string longName(251, 'a');
    struct Case {
        std::string path;
        StatusCode status;
        std::string backup;
    } cases[] = {
        {"settings.ini", 0, "settings.bak"},
        {"a.b.ini", 0, "a.b.bak"},
        {"name.", 0, "name.bak"},
        {"settings", 0, "settings.bak"},
        {"my.dir/settings", 0, "my.dir/settings.bak"},
        {"my.dir\\settings", 0, "my.dir\\settings.bak"},
        {"./settings", 0, "./settings.bak"},
        {"home/.qxrc", 0, "home/.qxrc.bak"},
        {"home/.qxrc.ini", 0, "home/.qxrc.bak"},
        {longName + ".ini", 0, longName + ".bak"},
        {longName + "xxxx", StatusBadArgument, ""},
        {longName + ".init", StatusBadArgument, ""},
        {"", StatusBadArgument, ""},
        {"dir/", StatusBadArgument, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char backup[256] = "";
        EXPECT_EQ(brel::INIMakeBackupName(c.path.c_str(), backup), c.status);
        if (c.status == StatusSuccess) {
            EXPECT_EQ(std::string(backup), c.backup);
        }
    }
}

TEST_F(IniReadTest, LeftOverBackupIsRestoredOnlyWhenTheFileIsMissing) {
    const std::string backup = dir_ / "settings.bak";
    WriteBytes(backup, "[S]\r\nk=old\r\n");
    EXPECT_EQ(ReadString("S", "k", path_).value, std::string("old\0", 4));
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nk=old\r\n");

    // Beside the file, a backup is stale: a replacing rename would roll the file back here.
    WriteBytes(backup, "[S]\r\nk=old\r\n");
    File("[S]\r\nk=new\r\n");
    EXPECT_EQ(ReadString("S", "k", path_).value, std::string("new\0", 4));
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nk=new\r\n");
    EXPECT_TRUE(std::filesystem::exists(backup));
}

// A child holds the file's lock: a read that does not wait gets 3, one that waits sleeps in
// the lock until the holder dies, and the abandoned lock then counts as free.
TEST_F(IniReadTest, LockHeldByAnotherProcess) {
    File("[S]\nk=1\n");
    brel::test::ChildProcess holder(brel::test::HoldingFileLock(path_));
    ASSERT_TRUE(holder.WaitReady());
    EXPECT_EQ(ReadString("S", "k", path_, 16, nullptr, 0, 0).status, StatusTimeout);

    Got waited{};
    std::thread reader([&] { waited = ReadString("S", "k", path_, 16, nullptr, 0, 1); });
    // The file lock is the mutex named by the path.
    brel::OSMutex *probe = brel::MutexCreate(path_.c_str(), 0);
    EXPECT_TRUE(brel::test::WaitUntil([&] { return brel::MutexHasSleeperForTest(probe); }));
    holder.Kill();
    reader.join();
    brel::MutexDestroy(probe);
    EXPECT_EQ(waited.status, StatusSuccess);
    EXPECT_EQ(waited.value, std::string("1\0", 2));
}

// The exports without a path read the default component's ini directory.
TEST_F(IniReadTest, ByProductReadsTheIniDirectory) {
    const char *saved = std::getenv("carrowinstallpath");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("carrowinstallpath", dir_.path().c_str(), 1);
    brel::PathCacheReload();
    std::filesystem::create_directory(dir_.path() / "ini");
    WriteBytes(dir_ / "ini/app.ini", "[S]\r\nk=v\r\n");
    char buffer[16];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(KQReadINIFileValue("S", "k", 1, buffer, &size, nullptr, 0, "app.ini", 1), 0u);
    EXPECT_STREQ(buffer, "v");
    EXPECT_EQ(KQReadINIFileValue("S", "k", 1, buffer, &size, nullptr, 0, nullptr, 1),
              StatusBadArgument);
    const std::string longName(256 - dir_.path().string().size() - 6, 'n');
    size = sizeof buffer;
    EXPECT_EQ(KQReadINIFileValue("S", "k", 1, buffer, &size, nullptr, 0, longName.c_str(), 1),
              StatusBufferTooSmall);
    if (saved != nullptr)
        setenv("carrowinstallpath", savedValue.c_str(), 1);
    else
        unsetenv("carrowinstallpath");
    brel::PathCacheReload();
}

}  // namespace
