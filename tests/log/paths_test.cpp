/*
 * Checks the functions that name, limit and move the log files, inside the temporary install tree
 * that the fixture sets up. The tests for log paths and backup names run tables of cases through
 * Ask, which hands the query a marked buffer and gathers status, text and size into an Answer. The
 * other tests call the functions directly and look at the file tree or at the maximum read back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "log/log_tree.h"
#include "log/paths.h"
#include "qxbrel64/log.h"

namespace {

namespace fs = std::filesystem;
using brel::test::LogTree;

// What a query left behind; size goes in as the capacity and comes out as whatever the query made
// of it.
struct Answer {
    StatusCode status;
    std::string text;  // "#" while the buffer is as it was
    uint32_t size;
};

// The capacity told to the query is separate from the real 1024 bytes, so a case can claim 10
// bytes; it must not claim more than 1024.
template <typename Query>
Answer Ask(Query query, uint32_t capacity) {
    char buffer[1024];
    std::memset(buffer, '#', sizeof buffer);
    // A zero in the last byte ends the string read below even if the query wrote no zero of its
    // own.
    buffer[sizeof buffer - 1] = '\0';
    Answer a{};
    a.size = capacity;
    a.status = query(buffer, &a.size);
    // Text is taken from the buffer only after a success that overwrote the first mark; a success
    // that wrote nothing gives "#" too.
    a.text = a.status == StatusSuccess && buffer[0] != '#' ? std::string(buffer) : "#";
    return a;
}

class LogPathsTest : public LogTree {};

TEST_F(LogPathsTest, DefaultLogPathsAndTheirBackups) {
    const std::string text = (Root() / "log" / "qxsys64.log").string();
    const std::string xml = (Root() / "log" / "qxsys64.xml").string();
    const std::string backup = (Root() / "log" / "qxsys64.lo_").string();
    // Sizes count the terminating zero.
    const uint32_t size = uint32_t(text.size() + 1);
    // The plain query wants 256 bytes however short the path is: told 255, it answers 256. The
    // backup query told 10 answers with the real need, the path and its zero. A kind of 1 succeeds
    // without touching buffer or size, and the backup query turns that into an invalid parameter.
    const struct {
        const char *name;
        bool backup;
        LogKind kind;
        uint32_t capacity;
        StatusCode status;
        std::string path;  // "#": the buffer as it was
        uint32_t size;
    } cases[] = {
        {"no kind", false, 0, 256, StatusBadArgument, "#", 256},
        {"text", false, LogKindText, 256, StatusSuccess, text, size},
        {"XML", false, LogKindXML, 256, StatusSuccess, xml, size},
        {"both: the XML log", false, LogKindText | LogKindXML, 256, StatusSuccess, xml, size},
        {"the event log has no file", false, LogKindEventLog | LogKindText, 256, StatusNotSupported,
         "#", 256},
        {"no file kind", false, 1, 256, StatusSuccess, "#", 256},
        {"below 256", false, LogKindText, 255, StatusBufferTooSmall, "#", 256},
        {"backup", true, LogKindText, 256, StatusSuccess, backup, size},
        {"backup too small", true, LogKindText, 10, StatusBufferTooSmall, "#", size},
        {"backup of no file kind: no path to name", true, 1, 256, StatusInvalidParameter, "#", 256},
        {"backup of the event log", true, LogKindEventLog, 256, StatusNotSupported, "#", 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = Ask(
            [&](char *out, uint32_t *s) {
                return c.backup ? KQGetBackupLogPathFileName(c.kind, out, s)
                                : KQGetLogPathFileName(c.kind, out, s);
            },
            c.capacity);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.text, c.path);
        EXPECT_EQ(a.size, c.size);
    }
    // A large enough capacity does not excuse a null buffer.
    uint32_t capacity = 256;
    EXPECT_EQ(KQGetLogPathFileName(LogKindText, nullptr, &capacity), StatusInvalidParameter);
}

TEST_F(LogPathsTest, InstallPathTooLongForALogPathIsAFailure) {
    // 239 bytes of install path leave no room for "/log/qxsys64.log" in 256; no larger buffer
    // of the caller's could help, so the answer is not "too small".
    std::string deep = Root().string() + "/";
    // The subtraction is unsigned, so the temporary root and its slash must not be longer than 239
    // bytes.
    deep += std::string(239 - deep.size(), 'd');
    fs::create_directories(deep);
    setenv("carrowinstallpath", deep.c_str(), 1);
    // The install path is cached; without the reload the query would still answer for the
    // fixture's root.
    brel::PathCacheReload();
    char out[512];
    uint32_t size = sizeof out;
    EXPECT_EQ(KQGetLogPathFileName(LogKindText, out, &size), StatusFailure);
    // The size stays at 512, because a larger one would only invite a useless retry.
    EXPECT_EQ(size, sizeof out);
}

// The backup name is the path with its last byte replaced by an underscore, so both have the same
// length: "/y/a.xml" has 8 bytes and needs 9 with the zero. One byte alone is refused.
TEST_F(LogPathsTest, BackupNames) {
    const std::string longPath = "/" + std::string(299, 'p');
    // The path has 300 bytes; 299 are kept and the underscore makes 300 again, hence the size 301.
    const std::string longBackup = longPath.substr(0, 299) + "_";
    const struct {
        const char *name;
        const char *path;
        uint32_t capacity;
        StatusCode status;
        std::string backup;
        uint32_t size;
    } cases[] = {
        {"a path", "/y/a.xml", 256, StatusSuccess, "/y/a.xm_", 9},
        {"Windows form", "X:\\y\\a.xml", 256, StatusSuccess, "X:\\y\\a.xm_", 11},
        {"two bytes", "ab", 256, StatusSuccess, "a_", 3},
        {"one byte", "a", 256, StatusInvalidParameter, "#", 256},
        {"no path", nullptr, 256, StatusInvalidParameter, "#", 256},
        {"one byte short", "/y/a.xml", 8, StatusBufferTooSmall, "#", 9},
        {"longer than 256 bytes, named whole", longPath.c_str(), 1024, StatusSuccess, longBackup,
         301},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = Ask(
            [&](char *out, uint32_t *s) { return KQGetBackupXMLLogPathFileName(c.path, out, s); },
            c.capacity);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.text, c.backup);
        EXPECT_EQ(a.size, c.size);
    }
    // A null buffer with capacity 0 is a way to ask for the size needed.
    uint32_t size = 0;
    EXPECT_EQ(KQGetBackupXMLLogPathFileName("/y/a.xml", nullptr, &size), StatusBufferTooSmall);
    EXPECT_EQ(size, 9u);
}

// Both ends of the range from 1048576 to 4194304 are allowed, and a maximum belongs to the path it
// was set for.
TEST_F(LogPathsTest, MaximumSizes) {
    const std::string path = Path("sizes.log");
    const std::string path256(256, 'p');
    const struct {
        const char *name;
        const char *path;
        uint32_t maxSize;
        StatusCode status;
    } sets[] = {
        {"one below the least", path.c_str(), 1048575, StatusInvalidParameter},
        {"the least", path.c_str(), 1048576, StatusSuccess},
        {"the most", path.c_str(), 4194304, StatusSuccess},
        {"one above the most", path.c_str(), 4194305, StatusInvalidParameter},
        {"no path", nullptr, 2000000, StatusInvalidParameter},
        {"empty path", "", 2000000, StatusInvalidParameter},
        {"256-byte path", path256.c_str(), 2000000, StatusInvalidParameter},
    };
    for (const auto &c : sets)
        EXPECT_EQ(KQSetLogMaxSize(c.path, c.maxSize), c.status) << c.name;

    uint32_t maxSize = 0;
    EXPECT_EQ(KQSetLogMaxSize(path.c_str(), 2000000), StatusSuccess);
    // The second value replaces the first for the same path.
    EXPECT_EQ(KQSetLogMaxSize(path.c_str(), 3000000), StatusSuccess);
    EXPECT_EQ(KQGetLogMaxSize(path.c_str(), &maxSize), StatusSuccess);
    EXPECT_EQ(maxSize, 3000000u);
    // Another spelling of the same file is another path.
    const std::string spelled = Root().string() + "//sizes.log";
    // Paths are compared as text, so the doubled slash finds no stored value and the default comes
    // back.
    EXPECT_EQ(KQGetLogMaxSize(spelled.c_str(), &maxSize), StatusSuccess);
    EXPECT_EQ(maxSize, brel::kLogDefaultMaxSize);
    // A path too long to be set is still a valid question and gets the default; an empty one is
    // refused.
    EXPECT_EQ(KQGetLogMaxSize(path256.c_str(), &maxSize), StatusSuccess);
    EXPECT_EQ(maxSize, brel::kLogDefaultMaxSize);
    EXPECT_EQ(KQGetLogMaxSize("", &maxSize), StatusInvalidParameter);
    EXPECT_EQ(KQGetLogMaxSize(path.c_str(), nullptr), StatusInvalidParameter);
}

// Only the last directory of the path is made, and a path without a directory part is a success
// with nothing to do.
TEST_F(LogPathsTest, LogDirectoryIsOneLevel) {
    const struct {
        const char *name;
        std::string path;
        StatusCode status;
        std::string made;  // a directory that must exist afterwards, or ""
    } cases[] = {
        {"a bare name", "file.log", StatusSuccess, ""},
        {"only a leading separator", "/file.log", StatusSuccess, ""},
        {"one level", Path("new/file.log"), StatusSuccess, Path("new")},
        {"Windows separator", Path("win\\file.log"), StatusSuccess, Path("win")},
        {"two missing levels", Path("a/b/file.log"), StatusFailure, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brel::LogCreateDirectory(c.path.c_str()), c.status);
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(c.made));
        }
    }
    // The failed case must not leave the first of its two levels behind.
    EXPECT_FALSE(fs::exists(Path("a")));
}

// The backup step alone; the text log's tests show the entries around it.
TEST_F(LogPathsTest, BackupAtTheThreshold) {
    const std::string log = Path("t.log");
    const std::string backup = Path("t.lo_");
    // With the default maximum of 1048576 there is room for 576 bytes: 1048000 + 575 stays below
    // it, and 1048000 + 576 reaches it and moves the log.
    const std::string full(1048000, 'f');
    const struct {
        const char *name;
        bool logExists;
        uint32_t entrySize;
        uint16_t backupMade;
    } cases[] = {
        {"one byte short of the maximum", true, 575, 0},
        {"reaching the maximum", true, 576, 1},
        {"a missing log", false, 576, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are made anew for each case, since a move takes the log away and replaces the
        // backup.
        Write(backup, "old backup");
        fs::remove(log);
        if (c.logExists)
            Write(log, full);
        // Neither 0 nor 1, so a call that forgets to set the result is noticed.
        uint16_t made = 7;
        brel::LogCheckSizeAndBackup(log.c_str(), brel::kLogDefaultMaxSize, c.entrySize, &made);
        EXPECT_EQ(made, c.backupMade);
        // This step only moves the log; it does not start a fresh one.
        EXPECT_EQ(fs::exists(log), c.logExists && made == 0);
        EXPECT_EQ(Read(backup), made == 1 ? full : "old backup");
    }
    // A path that is its own backup name is never moved.
    const std::string underscore = Path("t_");
    Write(underscore, full);
    EXPECT_EQ(brel::LogBackupFile(underscore.c_str(), brel::kLogDefaultMaxSize, 1000),
              StatusFailure);
    EXPECT_EQ(Read(underscore), full);
}

}  // namespace
