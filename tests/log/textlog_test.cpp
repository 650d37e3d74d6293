/*
 * Drives LogWriteTextEntry on a log in the temporary install tree and compares the file with bytes
 * built by EntryText and Wide. The first tests cover the format, the accepted arguments and
 * failures that must leave the file unchanged. The later ones fill the log up to its maximum, so
 * that it moves to its backup, and let several processes write at once. Observers on the file
 * system steps inject failures, read file modes or hold a writer at a chosen point.
 */
#include "log/textlog.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "log/log_tree.h"
#include "log/paths.h"
#include "log/text_entries.h"
#include "net/host.h"
#include "os/mutex.h"
#include "platform/fs.h"
#include "support/child_process.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using brel::LogWriteTextEntry;
using brel::test::ChildProcess;
using brel::test::LogTree;
using namespace brel::test::text_entries;

// The largest maximum a log may have, which keeps the backup step out of tests that are not about
// it.
constexpr uint32_t kNoLimit = brel::kLogLargestMaxSize;

class TextLogTest : public LogTree {
protected:
    // The base sets the install path, host and clock that the expected entries rest on. The
    // directory is made here because some tests write the log file themselves, and that does not
    // create directories.
    void SetUp() override {
        LogTree::SetUp();
        fs::create_directories(Root() / "log");
    }

    // Path uses the base class's tree, which is built before this member.
    std::string log_ = Path("log/qxsys64.log");

    // Appends one entry to the tree's log; tests of the size limit pass their own maximum.
    StatusCode Append(uint16_t type, uint16_t category, uint32_t id, const char *source,
                      const char *description, const void *data = nullptr, uint32_t dataLen = 0,
                      uint32_t maxSize = kNoLimit) {
        return LogWriteTextEntry(log_.c_str(), type, category, id, source, description, data,
                                 dataLen, maxSize);
    }
};

TEST_F(TextLogTest, HeaderAndEntriesByteForByte) {
    // One byte more than a dump line holds, so the dump has a full line and a padded one.
    const std::string data = "0123456789ABCDEFG";
    // The largest ID shows that it is printed as unsigned.
    ASSERT_EQ(Append(LogEventWarning, 2, 4294967295u, "svc", "first", data.data(), 17),
              StatusSuccess);
    ASSERT_EQ(Append(LogEventAuditFailure, 6, 0, "svc", "line one\r\nline two"), StatusSuccess);
    // A full line has 47 characters of hex: 16 pairs and 15 separators. The one pair "47" is
    // followed by 45 spaces, and "G" by 15, so the text columns line up.
    const std::string dump =
        "0x00000000: 30 31 32 33:34 35 36 37:38 39 41 42:43 44 45 46   0123456789ABCDEF \r\n"
        "0x00000010: 47" +
        std::string(45, ' ') + "   G" + std::string(15, ' ') + " \r\n";
    // Two bytes of byte order mark and 127 characters of two bytes each.
    EXPECT_EQ(kHeader.size(), 256u);
    EXPECT_EQ(
        Read(log_),
        kHeader + Wide(EntryText(4294967295u, "svc", "Carrow Service", "Warning", "first", dump)) +
            Wide(EntryText(0, "svc", "Jorrick Manager", "Audit Failure", "line one\r\nline two")));
    // Comparing bytes shows the layout; decoding shows that a reader of UTF-16LE accepts the whole
    // file.
    std::string text;
    EXPECT_TRUE(DecodeUTF16LE(Read(log_), &text));

    // A file shorter than the header gets it after what it holds.
    Write(log_, std::string(100, 'x'));
    // 100 bytes are fewer than the header's 256, so the header is taken as absent, and the old
    // bytes stay in front.
    ASSERT_EQ(Append(LogEventNone, 1, 5, "src", "d"), StatusSuccess);
    EXPECT_EQ(Read(log_),
              std::string(100, 'x') + kHeader + Wide(EntryText(5, "src", "Morvane", "None", "d")));
}

// Wide handles ASCII only, so these entries are decoded to UTF-8 and searched instead of compared
// byte for byte.
TEST_F(TextLogTest, TypesAndTextsOutsideInput) {
    // Non-ASCII text reaches the file as UTF-16: a letter and a pair.
    ASSERT_EQ(Append(LogEventError, 3, 9, "s\xC3\xA9", "\xF0\x9F\x98\x80"), StatusSuccess);
    ASSERT_EQ(Append(LogEventInformation, 4, 9, "s", "d"), StatusSuccess);
    ASSERT_EQ(Append(LogEventAuditSuccess, 5, 9, "s", "d"), StatusSuccess);
    std::string text;
    ASSERT_TRUE(DecodeUTF16LE(Read(log_), &text));
    EXPECT_NE(text.find("Source: s\xC3\xA9\r\nCategory: Drusk Service\r\nType: Error\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Description:\r\n\xF0\x9F\x98\x80\r\n"), std::string::npos);
    EXPECT_NE(text.find("Category: Ferlin Service\r\nType: Information\r\n"), std::string::npos);
    EXPECT_NE(text.find("Category: Gossamel Framework\r\nType: Audit Success\r\n"),
              std::string::npos);
}

TEST_F(TextLogTest, ArgumentsAndLimits) {
    // Lengths are counted in UTF-16 units, and 1023 is the most that fits.
    const std::string units1023(1023, 'a');
    const std::string units1024(1024, 'a');
    // As long as the longest length asked for below, so even the refused case points at real
    // memory.
    const std::vector<uint8_t> data(32769, 0x41);
    const struct {
        const char *name;
        uint16_t type;
        uint16_t category;
        const char *source;
        const char *description;
        const void *data;
        uint32_t dataLen;
        // The status tells the mistakes apart: a missing description is an invalid parameter,
        // while an empty one, or a missing or empty source, is a bad argument. An unknown category
        // is a plain failure, an unknown type a bad argument.
        StatusCode status;
    } cases[] = {
        {"1023 units of source", 0, 1, units1023.c_str(), "d", nullptr, 0, StatusSuccess},
        {"1024 units of source", 0, 1, units1024.c_str(), "d", nullptr, 0, StatusBufferTooSmall},
        {"1024 units of description", 0, 1, "s", units1024.c_str(), nullptr, 0,
         StatusBufferTooSmall},
        {"empty source", 0, 1, "", "d", nullptr, 0, StatusBadArgument},
        {"no source", 0, 1, nullptr, "d", nullptr, 0, StatusBadArgument},
        {"empty description", 0, 1, "s", "", nullptr, 0, StatusBadArgument},
        {"no description", 0, 1, "s", nullptr, nullptr, 0, StatusInvalidParameter},
        {"32768 data bytes", 0, 1, "s", "d", data.data(), 32768, StatusSuccess},
        {"32769 data bytes", 0, 1, "s", "d", data.data(), 32769, StatusBadArgument},
        {"length without data", 0, 1, "s", "d", nullptr, 5, StatusBadArgument},
        {"category 0", 0, 0, "s", "d", nullptr, 0, StatusFailure},
        {"category 7", 0, 7, "s", "d", nullptr, 0, StatusFailure},
        {"type 3", 3, 1, "s", "d", nullptr, 0, StatusBadArgument},
        {"type 32", 32, 1, "s", "d", nullptr, 0, StatusBadArgument},
        {"bad UTF-8", 0, 1, "s", "\xFF", nullptr, 0, StatusInvalidData},
        {"an overlong zero would cut the text", 0, 1, "s", "a\xC0\x80z", nullptr, 0,
         StatusInvalidData},
        {"a lone surrogate", 0, 1, "\xED\xA0\x80", "d", nullptr, 0, StatusInvalidData},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the file of an earlier success would hide whether a refused call wrote
        // something.
        fs::remove(log_);
        EXPECT_EQ(Append(c.type, c.category, 1, c.source, c.description, c.data, c.dataLen),
                  c.status);
        EXPECT_EQ(fs::exists(log_), c.status == StatusSuccess) << "nothing is written on failure";
    }
    // Append always passes the log's path, so the null path needs a direct call.
    EXPECT_EQ(LogWriteTextEntry(nullptr, 0, 1, 1, "s", "d", nullptr, 0, kNoLimit),
              StatusBadArgument);
}

// Failures after the file is open leave it as it was: no entry is ever torn.
TEST_F(TextLogTest, FailuresWriteNothing) {
    ASSERT_EQ(Append(LogEventNone, 1, 1, "s", "first"), StatusSuccess);
    // The log already holds a header and an entry, so a partial append would show as a difference.
    const std::string before = Read(log_);
    const struct {
        const char *name;
        // Plain function pointers, so the lambdas can capture nothing.
        void (*set)();
        void (*undo)();
        StatusCode status;
    } cases[] = {
        {"no host name", [] { brel::NetTerm(); }, [] { brel::NetInit(); }, StatusFailure},
        {"the write fails",
         [] {
             // Fails the write step alone; opening the file and the steps before the write go on
             // as usual.
             brel::FsSetObserverForTest([](brel::FsStep step, const char *, const char *) {
                 return step == brel::FsStep::Write ? brel::FsResult::Failed : brel::FsResult::Ok;
             });
         },
         [] { brel::FsSetObserverForTest(nullptr); }, StatusWriteError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(Append(LogEventNone, 1, 2, "s", "second"), c.status);
        // Undone before the next case, so that the write failure is not masked by a missing host
        // name.
        c.undo();
        EXPECT_EQ(Read(log_), before);
    }
    // A read-only log stays so, root or not.
    fs::permissions(log_, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Append(LogEventNone, 1, 3, "s", "third"), StatusFailure);
    EXPECT_EQ(Read(log_), before);
}

TEST_F(TextLogTest, FullLogMovesToItsBackup) {
    const std::string backup = Path("log/qxsys64.lo_");
    // A real header followed by filler, 1048000 bytes in all, which leaves 576 bytes up to the
    // default maximum.
    const std::string full = kHeader + std::string(1048000 - kHeader.size(), 'f');
    const struct {
        const char *name;
        // The move comes before the type is checked, so a bad type fails only after the log has
        // been backed up and the backup entry written.
        uint16_t type;
        StatusCode status;
        std::string after;  // what follows the backup entry in the fresh log
    } cases[] = {
        {"an entry", LogEventError, StatusSuccess,
         Wide(EntryText(42, "svc", "Morvane", "Error", "due"))},
        {"a bad type still backs up", 3, StatusBadArgument, ""},
    };
    // The widest mode the fresh log had when a byte was written to it.
    static uint32_t widest;
    // Under this mask a file created with 0666 gets 0644. Its read bit for others is not in 0640,
    // so a fresh log written before its mode is set would show.
    const mode_t mask = umask(022);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(log_, full);
        // Set again for each case, because the move puts a new file in the log's place.
        fs::permissions(log_, fs::perms(0640));
        Write(backup, "old backup");
        widest = 0;
        // The mode is read at each write and the bits are gathered with OR, so one write at a
        // wider mode is enough to fail the check. The observer cannot capture, hence the static
        // variable.
        brel::FsSetObserverForTest([](brel::FsStep step, const char *path, const char *) {
            brel::FsStatus now;
            if (step == brel::FsStep::Write && brel::FsGetStatus(path, &now) == brel::FsResult::Ok)
                widest |= now.mode;
            return brel::FsResult::Ok;
        });
        // No data: the estimate is (4 + 3) * 2 + 2214 = 2228 bytes, past 1048576 - 1048000.
        EXPECT_EQ(Append(c.type, 1, 42, "svc", "due", nullptr, 0, brel::kLogDefaultMaxSize),
                  c.status);
        // Taken away before the checks, since it would otherwise outlive the case.
        brel::FsSetObserverForTest(nullptr);
        EXPECT_EQ(widest, 0640u) << "no one may open the fresh log before it has the old mode";
        EXPECT_EQ(Read(backup), full) << "the old backup is replaced by the whole log";
        // The backup entry takes source and category from the entry that caused the move, with ID
        // 1 and type Information of its own.
        EXPECT_EQ(Read(log_),
                  kHeader +
                      Wide(EntryText(1, "svc", "Morvane", "Information", "Log backup created")) +
                      c.after);
        if (c.status == StatusSuccess) {
            EXPECT_EQ(fs::status(log_).permissions(), fs::perms(0640)) << "the mode passes on";
        }
    }
    // The mask belongs to the whole process, so later tests would inherit it.
    umask(mask);
}

// Two processes that both see the log full: the first moves it, the second must not move the
// fresh log over the backup the first has just made.
TEST_F(TextLogTest, TwoWritersAtTheLimitLoseNeitherLog) {
    // Static because the observer and the wait condition are lambdas without captures.
    static std::string gate;
    static ChildProcess *first = nullptr;
    gate = Path("go");
    const std::string backup = Path("log/qxsys64.lo_");
    const std::string full = kHeader + std::string(1048000 - kHeader.size(), 'f');
    Write(log_, full);
    Write(backup, "old backup");
    // The result becomes the child's exit code: 0 for success.
    auto writer = [this](const char *source) {
        return Append(LogEventNone, 1, 7, source, "at the limit", nullptr, 0,
                      brel::kLogDefaultMaxSize) == StatusSuccess
                   ? 0
                   : 1;
    };
    // The first holds the log's lock just before its rename until the parent opens the gate.
    ChildProcess a([&](ChildProcess &self) {
        // Set inside the child, where its observer needs it to signal the parent.
        first = &self;
        brel::FsSetObserverForTest([](brel::FsStep step, const char *, const char *) {
            // At this point A has decided to move the log but has not done so; it reports that and
            // waits for the gate file to appear.
            if (step == brel::FsStep::Rename) {
                first->Ready();
                brel::test::WaitUntil([] { return fs::exists(gate); });
            }
            return brel::FsResult::Ok;
        });
        return writer("A");
    });
    // B starts only once A stands before its rename; otherwise B might be the one to move the log.
    ASSERT_TRUE(a.WaitReady());
    ChildProcess b([&](ChildProcess &) { return writer("B"); });
    // B has seen the log full and waits for the lock that A holds.
    brel::OSMutex *lock = brel::MutexOpen(log_.c_str());
    ASSERT_NE(lock, nullptr);
    // A sleeper on the lock proves that B has got as far as waiting. Opening the gate earlier
    // could let B arrive after the move, and the case would not be tested.
    EXPECT_TRUE(brel::test::WaitUntil([&] { return brel::MutexHasSleeperForTest(lock); }));
    brel::MutexDestroy(lock);
    // Creating the file opens the gate; its content does not matter.
    Write(gate, "");
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    // Had B moved the log as well, the backup would now be the fresh log and the full one would be
    // lost.
    EXPECT_EQ(Read(backup), full);
    // One backup entry, before the entry of the writer that made it; B's entry may come at any
    // point, since B takes the lock on its own between A's two entries.
    const std::string made =
        Wide(EntryText(1, "A", "Morvane", "Information", "Log backup created"));
    const std::string entryA = Wide(EntryText(7, "A", "Morvane", "None", "at the limit"));
    const std::string entryB = Wide(EntryText(7, "B", "Morvane", "None", "at the limit"));
    const std::string got = Read(log_);
    // A's own two entries keep their order; B's may stand before, between or after them.
    EXPECT_TRUE(got == kHeader + made + entryA + entryB ||
                got == kHeader + made + entryB + entryA || got == kHeader + entryB + made + entryA);
}

// 8 processes with 2 threads of 100 entries each make 1600 entries, which must be there whole and
// once, in any order.
TEST_F(TextLogTest, EightProcessesAppendWholeEntries) {
    constexpr int kProcesses = 8;
    constexpr int kThreads = 2;
    constexpr int kPerThread = 100;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<ChildProcess>([&, p](ChildProcess &) {
            // Both threads count here, and the sum decides the child's exit code.
            std::atomic<int> failures{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kPerThread; ++i) {
                        const std::string source = "p" + std::to_string(p);
                        // The number runs from 0 to 199 within a process, so the text names one
                        // entry of the whole run.
                        const std::string text =
                            "entry " + std::to_string(p) + "-" + std::to_string(t * kPerThread + i);
                        if (Append(LogEventInformation, 2, uint32_t(i), source.c_str(),
                                   text.c_str()) != StatusSuccess)
                            ++failures;
                    }
                });
            // The threads use variables of this lambda and must end before it returns.
            for (auto &thread : threads)
                thread.join();
            return failures.load() == 0 ? 0 : 1;
        }));
    }
    for (auto &child : children)
        EXPECT_EQ(child->Wait(), 0);

    const std::string bytes = Read(log_);
    ASSERT_EQ(bytes.compare(0, kHeader.size(), kHeader), 0);
    std::string text;
    // The two bytes of the byte order mark are skipped; the check above has made sure they are
    // there.
    ASSERT_TRUE(DecodeUTF16LE(bytes.substr(2), &text));
    // Every block between empty lines must be one whole entry of one writer.
    std::map<std::string, int> seen;
    const std::string end = "\r\nData: Bytes in Hex\r\n\r\n";
    // The header ends with the first empty line. A second header further on would become part of
    // an entry and fail the comparison.
    size_t at = text.find("\r\n\r\n") + 4;  // past the header
    while (at < text.size()) {
        size_t stop = text.find(end, at);
        ASSERT_NE(stop, std::string::npos);
        const std::string entry = text.substr(at, stop + end.size() - at);
        size_t description = entry.find("Description:\r\nentry ");
        ASSERT_NE(description, std::string::npos) << entry;
        // "Description:", a line break and "entry " are 20 characters, so the key starts there and
        // runs to the end of the line.
        const std::string key =
            entry.substr(description + 20, entry.find('\r', description + 20) - description - 20);
        const std::string process = key.substr(0, key.find('-'));
        const std::string number = key.substr(key.find('-') + 1);
        // The key "3-142" gives process 3 and number 142, and 142 % 100 is the event ID 42 that
        // thread 1 wrote.
        const uint32_t i = uint32_t(std::stoul(number)) % kPerThread;
        // The expected entry is rebuilt from the key alone, so bytes mixed in from another writer
        // show up.
        EXPECT_EQ(entry,
                  EntryText(i, "p" + process, "Carrow Service", "Information", "entry " + key));
        ++seen[key];
        at = stop + end.size();
    }
    // 1600 different keys mean that none was lost, and a count of 1 that none was written twice.
    EXPECT_EQ(seen.size(), size_t(kProcesses * kThreads * kPerThread));
    for (const auto &[key, count] : seen)
        EXPECT_EQ(count, 1) << key;
}

}  // namespace
