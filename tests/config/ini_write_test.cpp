/*
 * Runs the exported INI write call on real files in temporary directories and checks what it
 * leaves behind. Text goes in through SetText, other types by direct calls, and Get reads a value
 * back, turning a failure into text. Most tests compare the status, the exact bytes and the
 * directory listing. The listing matters because a write swaps a new copy in by renaming, and a
 * leftover copy or backup would show there. The tests at the end let processes and threads write
 * at the same time and check that no key is lost or misplaced.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/ini_files.h"
#include "config/ini_read.h"
#include "config/ini_write.h"
#include "qxbrel64/config.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using brel::test::CrLf;
using brel::test::Listing;
using brel::test::ReadBytes;
using brel::test::WriteBytes;
using Names = std::vector<std::string>;

// The size counts the closing NUL, so "v" goes in with size 2. A null value goes in with size 0,
// the pair that asks for deletion; RefusedArguments shows a null value with size 3 being turned
// down.
StatusCode SetText(const char *section, const char *key, const char *value,
                   const std::string &path) {
    return KQWriteINIPathFileValue(section, key, 1, value,
                                   value != nullptr ? uint32_t(std::strlen(value) + 1) : 0,
                                   path.c_str(), 1);
}

// A failure comes back as text, such as "status 263" for an absent key, so one string comparison
// covers both outcomes.
std::string Get(const char *section, const char *key, const std::string &path) {
    char buffer[9000];
    uint32_t size = sizeof buffer;
    StatusCode status =
        KQReadINIPathFileValue(section, key, 1, buffer, &size, nullptr, 0, path.c_str(), 1);
    return status == StatusSuccess ? std::string(buffer) : "status " + std::to_string(status);
}

class IniWriteTest : public ::testing::Test {
protected:
    // dir_ has to stay above path_: members are initialised in the order of their declaration, and
    // path_ is built from dir_.
    brel::test::TempDir dir_;
    std::string path_ = dir_ / "settings.ini";
};

// Input file, one change, and the exact bytes on the disk afterwards (written with LF here and
// put on the disk as CR LF). Every row must leave the file alone in the directory.
TEST_F(IniWriteTest, GoldenFiles) {
    // Blank and comment lines belong to what follows them. A run above a header stays with that
    // header, so a new key goes in front of the run, and deleting section B leaves "; about C"
    // standing above [C]. A run with another key of the section below it stays in place, and the
    // new key goes after that key.
    struct Case {
        const char *name;
        // A std::string because some rows hold a zero byte. Such rows give their length, 10 for
        // the first, since the text would otherwise end after x=a.
        std::string input;  // "-": no file
        // What is null picks the operation: a null value deletes the key, a null key deletes the
        // section even if a value is passed along.
        const char *section, *key, *value;
        // For a malformed header the position decides. "[A" above section B gives
        // StatusINIFormatError and no change; "[A" below it is copied as it stands and the new key
        // is written.
        StatusCode status;
        // Compared as CR LF even for the row that clears crlfInput and puts bare LF on the disk,
        // so copied lines such as [A] must be converted along with the changed one.
        std::string output;
        bool crlfInput = true;
    } cases[] = {
        {"a new key goes after the last key line, the run stays above the next header",
         "[A]\na=1\n\n; c\n[B]\nb=1\n", "A", "n", "2", 0, "[A]\na=1\nn=2\n\n; c\n[B]\nb=1\n"},
        {"a new key goes before the comments that end the file", "[A]\na=1\n; end\n#x\n", "A", "n",
         "2", 0, "[A]\na=1\nn=2\n; end\n#x\n"},
        {"a new key before a header right after the section", "[A]\na=1\n[B]\n", "A", "n", "2", 0,
         "[A]\na=1\nn=2\n[B]\n"},
        {"replacing keeps every other line", "[A]\n; c\na=1\n\nb=2\n[B]\na=1\n", "A", "a", "9", 0,
         "[A]\n; c\na=9\n\nb=2\n[B]\na=1\n"},
        {"a line without = is a key", "[A]\nRetries\nx=1\n", "A", "Retries", "3", 0,
         "[A]\nRetries=3\nx=1\n"},
        {"an indented comment is held back", "[A]\na=1\n  ; x=1\n", "A", "x", "2", 0,
         "[A]\na=1\nx=2\n  ; x=1\n"},
        {"a run between key lines stays", "[A]\na=1\n\n;c\nb=2\n", "A", "n", "3", 0,
         "[A]\na=1\n\n;c\nb=2\nn=3\n"},
        {"deleting a key", "[A]\na=1\nb=2\n", "A", "a", nullptr, 0, "[A]\nb=2\n"},
        {"deleting an absent key rewrites the file unchanged", "[A]\na=1\n", "A", "z", nullptr, 0,
         "[A]\na=1\n"},
        {"deleting from a missing section", "[A]\na=1\n", "B", "a", nullptr, StatusBadValue,
         "[A]\na=1\n"},
        {"deleting from a missing file", "-", "A", "a", nullptr, StatusBadValue, "-"},
        {"deleting a section leaves the next section's keys alone",
         "[A]\na=1\n[B]\nb=1\n# note\nc=2\n[C]\nd=1\n", "B", nullptr, nullptr, 0,
         "[A]\na=1\n[C]\nd=1\n"},
        {"deleting a section keeps the run above the next header",
         "[A]\n[B]\nb=1\n\n;c\nb2=1\n\n; about C\n[C]\n", "B", nullptr, nullptr, 0,
         "[A]\n\n; about C\n[C]\n"},
        {"deleting the last section keeps the closing comments", "[A]\na=1\n[B]\nb=1\n; end\n", "B",
         nullptr, nullptr, 0, "[A]\na=1\n; end\n"},
        {"a NULL key with a value deletes the section too", "[A]\na=1\n[B]\n", "A", nullptr, "v", 0,
         "[B]\n"},
        {"a NULL key with a value for a missing section", "[A]\n", "B", nullptr, "v",
         StatusBadArgument, "[A]\n"},
        {"a new section after a separating line end", "[A]\na=1\n", "B", "b", "2", 0,
         "[A]\na=1\n\n[B]\nb=2\n"},
        {"a new section ends a last line without a line end", "[A]\na=1", "B", "b", "2", 0,
         "[A]\na=1\n[B]\nb=2\n"},
        {"a new key ends a last key line without a line end", "[A]\na=1", "A", "n", "2", 0,
         "[A]\na=1\nn=2\n"},
        {"a new key ends a last header without a line end", "[A]", "A", "n", "2", 0, "[A]\nn=2\n"},
        {"bytes after a NUL in a line are kept", std::string("[A]\nx=a\0b\n", 10), "A", "y", "1", 0,
         std::string("[A]\nx=a\0b\ny=1\n", 14)},
        {"a new file", "-", "S", "k", "v", 0, "[S]\nk=v\n"},
        {"LF line ends become CR LF", "[A]\na=1\n", "A", "a", "2", 0, "[A]\na=2\n", false},
        {"a lone CR stays", "[A]\nx=a\rb\n", "A", "y", "1", 0, "[A]\nx=a\rb\ny=1\n"},
        {"a zero byte does not end a copied line", std::string("[A]\nx=a\0b\ny=1\n", 14), "A", "y",
         "2", 0, std::string("[A]\nx=a\0b\ny=2\n", 14)},
        {"a malformed header before the section", "[A\n[B]\nb=1\n", "B", "b", "2",
         StatusINIFormatError, "[A\n[B]\nb=1\n"},
        {"a malformed header after the section", "[B]\nb=1\n[A\n", "B", "c", "2", 0,
         "[B]\nb=1\nc=2\n[A\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        brel::test::TempDir dir;
        const std::string path = dir / "settings.ini";
        if (c.input != "-")
            WriteBytes(path, c.crlfInput ? CrLf(c.input) : c.input);
        EXPECT_EQ(SetText(c.section, c.key, c.value, path), c.status);
        // An expected "-" becomes an empty string here, which cannot tell a missing file from an
        // empty one. The listing below settles it by expecting no names.
        EXPECT_EQ(ReadBytes(path), c.output == "-" ? "" : CrLf(c.output));
        EXPECT_EQ(Listing(dir.path()), c.output == "-" ? Names{} : Names{"settings.ini"});
    }
}

// Every type written and read back, with the text the file holds.
TEST_F(IniWriteTest, TypedValuesRoundTrip) {
    const uint16_t yes = 1, two = 2;
    const uint32_t u32 = 4294967295u;
    const int32_t s32 = -5;
    const uint64_t u64 = 18446744073709551615u;
    const int64_t s64 = INT64_MIN;
    const double half = -1.5, big = -DBL_MAX;
    const uint8_t bytes[] = {0x01, 0xAB, 0x00};
    const char16_t ucs2[] = u"h\u00e9";
    struct Case {
        const char *name;
        uint32_t type;
        const void *data;
        uint32_t size;
        // A closing '-' is a marker and not part of the value: the text before it is compared as a
        // prefix. The largest double uses it to avoid spelling out all its digits.
        std::string text;
    } cases[] = {
        {"boolean 1", 4, &yes, 2, "TRUE"},
        {"boolean 2 is FALSE", 4, &two, 2, "FALSE"},
        {"u32", 5, &u32, 4, "4294967295"},
        {"s32", 6, &s32, 4, "-5"},
        {"u64", 7, &u64, 8, "18446744073709551615"},
        {"s64", 8, &s64, 8, "-9223372036854775808"},
        {"double", 9, &half, 8, "-1.50000000"},
        {"the largest double", 9, &big, 8, "-" + std::string("17976931348623157") + "-"},
        {"byte list", 3, bytes, 3, "0x01,0xAB,0x00"},
        {"UCS-2", 2, ucs2, 6, "0x68,0x00,0xE9,0x00,0x00,0x00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KQWriteINIPathFileValue("S", "k", c.type, c.data, c.size, path_.c_str(), 1), 0u);
        std::string text = Get("S", "k", path_);
        if (c.text.back() == '-') {
            EXPECT_EQ(text.substr(0, c.text.size() - 1), c.text.substr(0, c.text.size() - 1));
            // Sign, 309 digits, point and 8 decimals make 319 characters. A number cut short could
            // pass the prefix check but not this one.
            EXPECT_EQ(text.size(), 1 + 309 + 1 + 8);
        } else {
            EXPECT_EQ(text, c.text);
        }
        uint8_t back[16] = {};
        uint32_t size = sizeof back;
        ASSERT_EQ(
            KQReadINIPathFileValue("S", "k", c.type, back, &size, nullptr, 0, path_.c_str(), 1),
            0u);
        const uint32_t compared = c.type == 4 ? 2 : c.size;
        // A boolean cannot be compared with the bytes that went in: 2 is stored as FALSE and reads
        // back as 0. The data pointer tells which of the two was written.
        if (c.type == 4) {
            EXPECT_EQ(back[0], c.data == &yes ? 1 : 0);
        } else {
            EXPECT_EQ(std::memcmp(back, c.data, compared), 0);
        }
    }
    // NULL data and size 0 deletes, for every type.
    EXPECT_EQ(KQWriteINIPathFileValue("S", "k", 5, nullptr, 0, path_.c_str(), 1), 0u);
    // The last row left a UCS-2 value under k and the deletion was asked for as type 5, so the
    // types need not match.
    EXPECT_EQ(Get("S", "k", path_), "status 263");
}

// The size rules and every name or value that would write a line reading back as something
// else: refused before anything is created or changed.
TEST_F(IniWriteTest, RefusedArguments) {
    WriteBytes(path_, "[A]\r\na=1\r\n");
    const std::string before = ReadBytes(path_);
    const uint32_t u32 = 1;
    // Each byte is written as 0x07 with commas between, so n bytes take 5n - 1 characters: 1638
    // bytes make 8189 and 1639 make 8194, on either side of the 8193 characters refused as text
    // below.
    const std::vector<uint8_t> bytes1638(1638, 7), bytes1639(1639, 7);
    const char16_t ucs2[] = u"ab";
    const std::string s256(256, 's');
    const std::string value8193(8193, 'v');
    // Fills the path up to 255 characters. With a directory of 20 characters the stem gets 230, as
    // 20 + 1 for the separator + 230 + 4 for .ini = 255; tooLong has one more.
    const std::string stem(255 - dir_.path().string().size() - 1 - 4, 'p');
    const std::string longPath = dir_ / (stem + ".ini");
    const std::string tooLong = dir_ / (stem + "p.ini");
    struct Case {
        const char *name;
        const char *section, *key;
        uint32_t type;
        const void *data;
        // Sizes are right wherever the size is not the point, so a row fails for its named reason.
        // The value with LF has 19 characters and is passed as 20; written out, its later lines
        // would read back as a section of their own with a key.
        uint32_t size;
        std::string path;
        StatusCode status;
    } cases[] = {
        {"value with LF", "A", "a", 1, "x\n[Admin]\nenabled=1", 20, path_, StatusBadValue},
        {"value with CR", "A", "a", 1, "x\r", 3, path_, StatusBadValue},
        {"section with ]", "A]x", "a", 1, "v", 2, path_, StatusBadArgument},
        {"section with a line end", "A\nB", "a", 1, "v", 2, path_, StatusBadArgument},
        {"key with =", "A", "a=b", 1, "v", 2, path_, StatusBadArgument},
        {"key starting with ;", "A", ";a", 1, "v", 2, path_, StatusBadArgument},
        {"key starting with #", "A", "#a", 1, "v", 2, path_, StatusBadArgument},
        {"key starting with [", "A", "[a", 1, "v", 2, path_, StatusBadArgument},
        {"key starting with a blank", "A", " a", 1, "v", 2, path_, StatusBadArgument},
        {"key with a line end", "A", "a\r\nb", 1, "v", 2, path_, StatusBadArgument},
        {"section of 256 characters", s256.c_str(), "a", 1, "v", 2, path_, StatusBadArgument},
        {"key of 256 characters", "A", s256.c_str(), 1, "v", 2, path_, StatusBadArgument},
        {"value of 8193 characters", "A", "a", 1, value8193.c_str(), 8194, path_, StatusBadValue},
        {"size not length + 1", "A", "a", 1, "v", 3, path_, StatusBadValue},
        {"NULL value with a size", "A", "a", 1, nullptr, 3, path_, StatusBadValue},
        {"NULL section", nullptr, "a", 1, "v", 2, path_, StatusBadArgument},
        {"empty path", "A", "a", 1, "v", 2, "", StatusBadArgument},
        {"path ending in a separator", "A", "a", 1, "v", 2, dir_ / "", StatusBadArgument},
        {"path of 256 characters", "A", "a", 1, "v", 2, tooLong, StatusBadArgument},
        {"unknown type", "A", "a", 10, &u32, 4, path_, StatusBadArgument},
        {"typed without a key", "A", nullptr, 5, &u32, 4, path_, StatusBadArgument},
        {"u32 below its width", "A", "a", 5, &u32, 3, path_, StatusBadValue},
        {"1639 bytes", "A", "a", 3, bytes1639.data(), 1639, path_, StatusBadValue},
        {"UCS-2 of the wrong size", "A", "a", 2, ucs2, 4, path_, StatusBadValue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            KQWriteINIPathFileValue(c.section, c.key, c.type, c.data, c.size, c.path.c_str(), 1),
            c.status);
        // Checked for rows with another path too: a refusal has to come before a copy, a backup or
        // a new file is made.
        EXPECT_EQ(ReadBytes(path_), before);
        EXPECT_EQ(Listing(dir_.path()), Names{"settings.ini"});
    }
    EXPECT_EQ(KQWriteINIPathFileValue("A", "a", 3, bytes1638.data(), 1638, path_.c_str(), 1), 0u);
    EXPECT_EQ(SetText("A", "a", "v", longPath), 0u) << "255 characters";
    // An empty key is a name like others and can be read back, whereas a null key would ask for
    // the section's deletion.
    EXPECT_EQ(SetText("A", "", "empty key", path_), 0u);
    EXPECT_EQ(Get("A", "", path_), "empty key");
}

// A missing directory is created for a new file, but just the one that holds it: conf is made,
// while a/b/app.ini fails because a is missing as well. The backslash counts as a separator.
TEST_F(IniWriteTest, NewFileGetsItsLastDirectoryLevel) {
    const std::string nested = dir_ / "conf\\app.ini";
    EXPECT_EQ(SetText("S", "k", "v", nested), 0u);
    EXPECT_EQ(ReadBytes(dir_ / "conf/app.ini"), "[S]\r\nk=v\r\n");
    EXPECT_EQ(SetText("S", "k", "v", dir_ / "a/b/app.ini"), StatusFailure) << "one level only";
}

// The swap puts a newly made file in place, so the old mode is lost unless it is copied over. 0600
// and 0640 would reveal that, since a new file under a umask of 022 gets 0644.
TEST_F(IniWriteTest, ModeIsCarriedOver) {
    for (mode_t mode : {0644, 0600, 0640}) {
        SCOPED_TRACE(mode);
        WriteBytes(path_, "[S]\r\n");
        chmod(path_.c_str(), mode);
        ASSERT_EQ(SetText("S", "k", "v", path_), 0u);
        struct stat st;
        ASSERT_EQ(stat(path_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    // A new file has what the umask gives any new file.
    const mode_t mask = umask(022);
    ASSERT_EQ(SetText("S", "k", "v", dir_ / "new.ini"), 0u);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((dir_ / "new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A backup beside its file is what a swap cut short after its second rename leaves: stale.
// It must not make the file unwritable, and no read may roll the file back to it.
TEST_F(IniWriteTest, StaleBackupIsReplacedNotObeyed) {
    const std::string backup = dir_ / "settings.bak";
    WriteBytes(path_, "[S]\r\nk=new\r\n");
    WriteBytes(backup, "[S]\r\nk=old\r\n");
    EXPECT_EQ(Get("S", "k", path_), "new");
    EXPECT_EQ(SetText("S", "j", "2", path_), 0u);
    EXPECT_EQ(Listing(dir_.path()), Names{"settings.ini"});
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nk=new\r\nj=2\r\n");

    // Only the backup: an interrupted swap, restored and then edited.
    std::filesystem::rename(path_, backup);
    // At this point j=2 exists in the backup alone. Finding it next to k=3 shows that the backup
    // was restored before the edit and not passed over for a new file.
    EXPECT_EQ(SetText("S", "k", "3", path_), 0u);
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nk=3\r\nj=2\r\n");
    EXPECT_EQ(Listing(dir_.path()), Names{"settings.ini"});
}

// Hidden files and files in dotted directories each have a backup name of their own, so the
// restore of one never brings another's content back.
TEST_F(IniWriteTest, BackupNamesAreNotShared) {
    std::filesystem::create_directory(dir_.path() / "my.dir");
    // The last dot of these paths does not start an extension. Cutting there would give .qxrc and
    // .other the same backup .bak and turn my.dir/settings into my.bak. For .qxrc the suffix is
    // appended instead, giving .qxrc.bak.
    const std::string a = dir_ / ".qxrc", b = dir_ / ".other", c = dir_ / "my.dir/settings";
    for (const std::string &path : {a, b, c})
        ASSERT_EQ(SetText("S", "k", path.c_str(), path), 0u);
    // An interrupted swap of `a` leaves only its backup; the others must not take it.
    std::filesystem::rename(a, a + ".bak");
    std::filesystem::remove(b);
    // b has to be read before a. Reading a restores it from its backup, and after that nothing
    // would be left for b to pick up by mistake.
    EXPECT_EQ(Get("S", "k", b), "status 260");
    EXPECT_EQ(Get("S", "k", c), c);
    EXPECT_EQ(Get("S", "k", a), a);
}

// Two processes, each writing 500 keys of its own to one file at once: none is lost.
TEST_F(IniWriteTest, TwoProcessesWritingOneFile) {
    constexpr int kKeys = 500;
    // The returned lambda copies this and prefix because it runs after writer has returned. It
    // reports by return value, since a failed EXPECT in the child process would not be counted in
    // this one.
    auto writer = [&](const char *prefix) {
        return [this, prefix](brel::test::ChildProcess &) {
            for (int i = 0; i < kKeys; ++i) {
                std::string key = prefix + std::to_string(i);
                if (SetText("S", key.c_str(), key.c_str(), path_) != StatusSuccess)
                    return 1;
            }
            return 0;
        };
    };
    brel::test::ChildProcess first(writer("a"));
    brel::test::ChildProcess second(writer("b"));
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    std::vector<char> list(64 * 1024);
    uint32_t size = uint32_t(list.size());
    ASSERT_EQ(
        KQReadINIPathFileValue("S", nullptr, 1, list.data(), &size, nullptr, 0, path_.c_str(), 1),
        0u);
    std::vector<std::string> keys;
    for (const char *item = list.data(); *item != '\0'; item += std::strlen(item) + 1)
        keys.emplace_back(item);
    EXPECT_EQ(keys.size(), 2u * kKeys);
    for (const char *prefix : {"a", "b"})
        for (int i = 0; i < kKeys; ++i) {
            std::string key = prefix + std::to_string(i);
            EXPECT_EQ(Get("S", key.c_str(), path_), key);
        }
    EXPECT_EQ(Listing(dir_.path()), Names{"settings.ini"});
}

// Threads writing different files of one directory: each copy is its own file, so no swap
// installs another file's content.
TEST(IniThreads, DifferentFilesInOneDirectory) {
    brel::test::TempDir dir;
    constexpr int kThreads = 4, kWrites = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&dir, t] {
            const std::string path = dir / ("f" + std::to_string(t) + ".ini");
            for (int i = 0; i < kWrites; ++i) {
                std::string key = "k" + std::to_string(i);
                // The value is the path of the thread's own file, so a copy installed under
                // another thread's name would show when the files are read below.
                EXPECT_EQ(SetText("S", key.c_str(), path.c_str(), path), 0u);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const std::string path = dir / ("f" + std::to_string(t) + ".ini");
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(Get("S", ("k" + std::to_string(i)).c_str(), path), path);
    }
    EXPECT_EQ(Listing(dir.path()).size(), size_t(kThreads));
}

}  // namespace
