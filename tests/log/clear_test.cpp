#include "log/clear.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "log/entry.h"
#include "log/log_tree.h"
#include "log/text_entries.h"
#include "platform/fs.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using brel::test::ChildProcess;
using namespace brel::test::text_entries;

const std::string kEnhDescription =
    "Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log was "
    "cleared.";

class ClearLogTest : public brel::test::LogTree {
protected:
    void SetUp() override {
        LogTree::SetUp();
        fs::create_directories(Root() / "log");
    }
    // The names in the log directory: a clear leaves no file of its own behind.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(Root() / "log"))
            names.insert(entry.path().filename().string());
        return names;
    }
    static std::string Cleared(const std::string &source, const std::string &category,
                               const std::string &description = "Log was cleared") {
        return kHeader + Wide(EntryText(0, source, category, "Information", description));
    }

    std::string text_ = Path("log/qxsys64.log");
    std::string backup_ = Path("log/qxsys64.lo_");
};

TEST_F(ClearLogTest, OneClearedEntryTheModeAndTheBackupKept) {
    const struct {
        const char *name;
        StatusCode (*clear)(uint8_t, uint16_t, const char *);
        uint16_t category;
        std::string after;
    } cases[] = {
        {"plain", brel::ClearLog, 1, Cleared("svc", "Morvane")},
        {"enhanced", brel::ClearLogEnh, 2, Cleared("svc", "Carrow Service", kEnhDescription)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(text_, kHeader + Wide(EntryText(5, "old", "Morvane", "Error", "gone")));
        fs::permissions(text_, fs::perms(0640));
        Write(backup_, "the backup");
        EXPECT_EQ(c.clear(4, c.category, "svc"), StatusSuccess);
        EXPECT_EQ(Read(text_), c.after);
        EXPECT_EQ(fs::status(text_).permissions(), fs::perms(0640));
        EXPECT_EQ(Read(backup_), "the backup");
        EXPECT_EQ(Names(), (std::set<std::string>{"qxsys64.log", "qxsys64.lo_"}));
    }
}

TEST_F(ClearLogTest, RefusalsLeaveTheLogAsItWas) {
    const std::string before = kHeader + Wide(EntryText(5, "old", "Morvane", "Error", "kept"));
    const std::string longSource(1024, 's');
    const std::string other = Path("other");
    const struct {
        const char *name;
        uint8_t kind;
        uint16_t category;
        const char *source;
        void (*prepare)(const std::string &log, const std::string &other);
        StatusCode status;
    } cases[] = {
        {"kind_0", 0, 1, "svc", nullptr, StatusBadArgument},
        {"event_log_bit", 6, 1, "svc", nullptr, StatusNotSupported},
        {"event_log_bit_with_both_files", 14, 1, "svc", nullptr, StatusNotSupported},
        {"null_source", 4, 1, nullptr, nullptr, StatusBadArgument},
        {"empty_source", 4, 1, "", nullptr, StatusBadArgument},
        {"overlong_source", 4, 1, longSource.c_str(), nullptr, StatusBufferTooSmall},
        {"source_not_utf8", 4, 1, "\xFF", nullptr, StatusInvalidData},
        {"category_without_a_name", 4, 0, "svc", nullptr, StatusFailure},
        {"read_only_log", 4, 1, "svc",
         [](const std::string &log, const std::string &) { fs::permissions(log, fs::perms(0444)); },
         StatusFailure},
        {"symbolic_link_at_the_log", 4, 1, "svc",
         [](const std::string &log, const std::string &target) {
             fs::rename(log, target);
             fs::create_symlink(target, log);
         },
         StatusFailure},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(other);
        fs::remove(text_);
        Write(text_, before);
        if (c.prepare != nullptr)
            c.prepare(text_, other);
        EXPECT_EQ(brel::ClearLog(c.kind, c.category, c.source), c.status);
        EXPECT_EQ(Read(text_), before);
        EXPECT_EQ(Names(), std::set<std::string>{"qxsys64.log"});
    }
}

TEST_F(ClearLogTest, OnlyARegularFileIsCleared) {
    const struct {
        const char *name;
        void (*make)(const std::string &path);
    } cases[] = {
        {"missing", [](const std::string &) {}},
        {"directory", [](const std::string &path) { fs::create_directory(path); }},
        {"fifo", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(text_);
        c.make(text_);
        const fs::file_type type = fs::symlink_status(text_).type();
        EXPECT_EQ(brel::ClearLog(4, 1, "svc"), StatusFailure);
        EXPECT_EQ(fs::symlink_status(text_).type(), type) << "nothing made, nothing removed";
    }
    EXPECT_EQ(brel::LogClearTextFile(nullptr, 1, "svc"), StatusOutOfMemory);
}

// A clearer that dies at any step leaves the old log or the cleared one, never a log without
// its "cleared" entry.
TEST_F(ClearLogTest, ACrashAtAnyStepKeepsTheAuditTrail) {
    static brel::FsStep gKillAt;
    static int gSeen;  // steps of that kind to let pass first
    const std::string before = kHeader + Wide(EntryText(5, "old", "Morvane", "Error", "kept"));
    const struct {
        const char *name;
        brel::FsStep step;
        int passing;
        bool cleared;
    } cases[] = {
        {"writing_the_fresh_log", brel::FsStep::Write, 0, false},
        {"committing_it", brel::FsStep::Commit, 0, false},
        {"committing_its_name", brel::FsStep::CommitDir, 0, false},
        {"before_it_takes_the_log's_place", brel::FsStep::Rename, 0, false},
        {"committing_the_new_place", brel::FsStep::CommitDir, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(text_, before);
        gKillAt = c.step;
        gSeen = c.passing;
        ChildProcess child([](ChildProcess &) {
            brel::FsSetObserverForTest([](brel::FsStep step, const char *, const char *) {
                if (step == gKillAt && gSeen-- == 0)
                    _exit(99);
                return brel::FsResult::Ok;
            });
            brel::ClearLog(4, 1, "svc");
            return 0;
        });
        EXPECT_EQ(child.Wait(), 99);
        EXPECT_EQ(Read(text_), c.cleared ? Cleared("svc", "Morvane") : before);
        for (const std::string &name : Names())
            if (name != "qxsys64.log")
                fs::remove(Root() / "log" / name);  // the fresh log a crash left behind
    }
}

TEST_F(ClearLogTest, FourWritersAndAClearerAtOnce) {
    constexpr int kWriters = 4;
    constexpr int kEntries = 150;
    constexpr int kClears = 40;
    ASSERT_EQ(brel::AppendToLog(4, 4, 2, 1, "seed", "first", nullptr, 0), StatusSuccess);
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kWriters; ++p)
        children.push_back(std::make_unique<ChildProcess>([p](ChildProcess &) {
            const std::string source = "w" + std::to_string(p);
            for (int i = 0; i < kEntries; ++i)
                if (brel::AppendToLog(4, 4, 2, uint32_t(i), source.c_str(), "an entry", nullptr,
                                      0) != StatusSuccess)
                    return 1;
            return 0;
        }));
    children.push_back(std::make_unique<ChildProcess>([](ChildProcess &) {
        for (int i = 0; i < kClears; ++i)
            if (brel::ClearLog(4, 1, "clearer") != StatusSuccess)
                return 1;
        return 0;
    }));
    for (auto &child : children)
        EXPECT_EQ(child->Wait(), 0);

    // The last clear's entry first, then whole entries of the writers only.
    const std::string bytes = Read(text_);
    const std::string cleared = Cleared("clearer", "Morvane");
    ASSERT_EQ(bytes.compare(0, cleared.size(), cleared), 0);
    std::string text;
    ASSERT_TRUE(DecodeUTF16LE(bytes.substr(cleared.size()), &text));
    const std::string end = "Data: Bytes in Hex\r\n\r\n";
    for (size_t at = 0; at < text.size();) {
        size_t stop = text.find(end, at);
        ASSERT_NE(stop, std::string::npos);
        const std::string entry = text.substr(at, stop + end.size() - at);
        const size_t source = entry.find("Source: w") + 8;
        ASSERT_NE(source, std::string::npos + 8) << entry;
        const std::string writer = entry.substr(source, 2);
        const uint32_t id = uint32_t(std::stoul(entry.substr(9)));
        EXPECT_EQ(entry, EntryText(id, writer, "Carrow Service", "Information", "an entry"));
        at = stop + end.size();
    }
    EXPECT_EQ(Names(), std::set<std::string>{"qxsys64.log"});
}

}  // namespace
