#include "log/clear.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "log/entry.h"
#include "log/log_tree.h"
#include "log/text_entries.h"
#include "log/xml_entries.h"
#include "log/xmllint.h"
#include "platform/fs.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using brel::test::ChildProcess;
using namespace brel::test::text_entries;
using namespace brel::test::xml_entries;

const std::string kLink =
    "help/qiv/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&amp;"
    "topic=0000";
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
    static std::string ClearedXml(const std::string &userInfo, const std::string &source,
                                  const std::string &category,
                                  const std::string &description = "Log was cleared") {
        const bool enh = description == kEnhDescription;
        return XmlLog(XmlEntry(
            {"4", "0", enh ? "LOG326" : "", kLink, userInfo, source, category, description}));
    }
    // Both default logs and their backups with an old entry each.
    void WriteLogs() {
        Write(text_, kOldText);
        Write(xml_, kOldXml);
        Write(backup_, "the backup");
        Write(xmlBackup_, "the XML backup");
    }

    std::string text_ = Path("log/qxsys64.log");
    std::string backup_ = Path("log/qxsys64.lo_");
    std::string xml_ = Path("log/qxsys64.xml");
    std::string xmlBackup_ = Path("log/qxsys64.xm_");
    const std::string kOldText = kHeader + Wide(EntryText(5, "old", "Morvane", "Error", "kept"));
    const std::string kOldXml = XmlLog(XmlEntry({"1", "5", "", "", "", "old", "Morvane", "kept"}));
    const std::set<std::string> kAllFiles{"qxsys64.log", "qxsys64.lo_", "qxsys64.xml",
                                          "qxsys64.xm_"};
};

TEST_F(ClearLogTest, OneClearedEntryTheModeAndTheBackupsKept) {
    const struct {
        const char *name;
        StatusCode (*clear)(uint8_t, uint16_t, const char *);
        uint8_t kind;
        uint16_t category;
        std::string text;  // empty: the old log stays
        std::string xml;
    } cases[] = {
        {"text", brel::ClearLog, 4, 1, Cleared("svc", "Morvane"), ""},
        {"text_enhanced", brel::ClearLogEnh, 4, 2,
         Cleared("svc", "Carrow Service", kEnhDescription), ""},
        {"xml_enhanced", brel::ClearLogEnh, 8, 2, "",
         ClearedXml("Local System", "svc", "Carrow Service", kEnhDescription)},
        {"both", brel::ClearLog, 12, 1, Cleared("svc", "Morvane"),
         ClearedXml("Local System", "svc", "Morvane")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteLogs();
        fs::permissions(text_, fs::perms(0640));
        fs::permissions(xml_, fs::perms(0604));
        EXPECT_EQ(c.clear(c.kind, c.category, "svc"), StatusSuccess);
        EXPECT_EQ(Read(text_), c.text.empty() ? kOldText : c.text);
        EXPECT_EQ(Read(xml_), c.xml.empty() ? kOldXml : c.xml);
        EXPECT_TRUE(brel::test::XmlWellFormedFile(xml_));
        EXPECT_EQ(fs::status(text_).permissions(), fs::perms(0640));
        EXPECT_EQ(fs::status(xml_).permissions(), fs::perms(0604));
        EXPECT_EQ(Read(backup_), "the backup");
        EXPECT_EQ(Read(xmlBackup_), "the XML backup");
        EXPECT_EQ(Names(), kAllFiles);
    }
}

TEST_F(ClearLogTest, AnXMLLogAtAnyPath) {
    const std::string path = Path("mine.xml");
    const struct {
        const char *name;
        StatusCode (*clear)(const char *, uint16_t, const char *, const char *);
        const char *userInfo;
        std::string after;
    } cases[] = {
        {"plain", brel::ClearXMLLog, "operator", ClearedXml("operator", "svc", "Morvane")},
        {"no_user_info", brel::ClearXMLLog, nullptr, ClearedXml("", "svc", "Morvane")},
        {"enhanced", brel::LogClearXMLFileEnh, "operator",
         ClearedXml("operator", "svc", "Morvane", kEnhDescription)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, kOldXml);
        EXPECT_EQ(c.clear(path.c_str(), 1, c.userInfo, "svc"), StatusSuccess);
        EXPECT_EQ(Read(path), c.after);
    }
    // Refused as the writer refuses it: the log stays.
    Write(path, kOldXml);
    EXPECT_EQ(brel::ClearXMLLog(path.c_str(), 1, "", "svc"), StatusBadArgument);
    EXPECT_EQ(brel::ClearXMLLog(path.c_str(), 9, "u", "svc"), StatusFailure);
    EXPECT_EQ(Read(path), kOldXml);
}

// Text log first: a text log that cannot be cleared leaves the XML log alone; the XML log
// missing alone still lets the text log be cleared.
TEST_F(ClearLogTest, BothLogsWhenOneIsMissing) {
    WriteLogs();
    fs::remove(text_);
    EXPECT_EQ(brel::ClearLog(12, 1, "svc"), StatusFailure);
    EXPECT_EQ(Read(xml_), kOldXml);
    EXPECT_FALSE(fs::exists(text_));

    WriteLogs();
    fs::remove(xml_);
    EXPECT_EQ(brel::ClearLog(12, 1, "svc"), StatusFailure);
    EXPECT_EQ(Read(text_), Cleared("svc", "Morvane"));
    EXPECT_FALSE(fs::exists(xml_));
}

TEST_F(ClearLogTest, RefusalsLeaveTheLogAsItWas) {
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
        {"null_source", 12, 1, nullptr, nullptr, StatusBadArgument},
        {"empty_source", 12, 1, "", nullptr, StatusBadArgument},
        {"overlong_source", 12, 1, longSource.c_str(), nullptr, StatusBufferTooSmall},
        {"source_not_utf8", 12, 1, "\xFF", nullptr, StatusInvalidData},
        {"category_without_a_name", 12, 0, "svc", nullptr, StatusFailure},
        {"empty_source_refused_by_the_xml_log", 8, 1, "", nullptr, StatusBadArgument},
        {"category_refused_by_the_xml_log", 8, 7, "svc", nullptr, StatusFailure},
        {"read_only_log", 12, 1, "svc",
         [](const std::string &log, const std::string &) { fs::permissions(log, fs::perms(0444)); },
         StatusFailure},
        {"symbolic_link_at_the_log", 12, 1, "svc",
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
        WriteLogs();
        if (c.prepare != nullptr)
            c.prepare(text_, other);
        EXPECT_EQ(brel::ClearLog(c.kind, c.category, c.source), c.status);
        EXPECT_EQ(Read(text_), kOldText);
        EXPECT_EQ(Read(xml_), kOldXml);
        EXPECT_EQ(Names(), kAllFiles);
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
        Write(text_, kOldText);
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
        EXPECT_EQ(Read(text_), c.cleared ? Cleared("svc", "Morvane") : kOldText);
        for (const std::string &name : Names())
            if (name != "qxsys64.log")
                fs::remove(Root() / "log" / name);  // the fresh log a crash left behind
    }
}

TEST_F(ClearLogTest, FourWritersAndAClearerAtOnce) {
    constexpr int kWriters = 4;
    constexpr int kEntries = 150;
    constexpr int kClears = 40;
    ASSERT_EQ(brel::AppendToLog(12, 4, 2, 1, "seed", "first", nullptr, 0), StatusSuccess);
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kWriters; ++p)
        children.push_back(std::make_unique<ChildProcess>([p](ChildProcess &) {
            const std::string source = "w" + std::to_string(p);
            for (int i = 0; i < kEntries; ++i)
                if (brel::AppendToLog(12, 4, 2, uint32_t(i), source.c_str(), "an entry", nullptr,
                                      0) != StatusSuccess)
                    return 1;
            return 0;
        }));
    children.push_back(std::make_unique<ChildProcess>([](ChildProcess &) {
        for (int i = 0; i < kClears; ++i)
            if (brel::ClearLog(12, 1, "clearer") != StatusSuccess)
                return 1;
        return 0;
    }));
    for (auto &child : children)
        EXPECT_EQ(child->Wait(), 0);
    // This process wrote to the logs before they were replaced; its entry now must reach the
    // log in their place.
    const std::string late = "w" + std::to_string(kWriters);
    ASSERT_EQ(brel::AppendToLog(12, 4, 2, kEntries - 1, late.c_str(), "an entry", nullptr, 0),
              StatusSuccess);
    // Each writer appends in order, so what follows the last clear is the tail of its entries:
    // a gap is an entry lost to the log that was replaced.
    auto expectTails = [&late](const std::map<std::string, std::vector<uint32_t>> &ids) {
        EXPECT_EQ(ids.count(late), 1u);
        for (const auto &[writer, seen] : ids) {
            SCOPED_TRACE(writer);
            for (size_t k = 0; k < seen.size(); ++k)
                EXPECT_EQ(seen[k], uint32_t(kEntries - seen.size() + k));
        }
    };

    // The last clear's entry first, then whole entries of the writers only.
    const std::string bytes = Read(text_);
    const std::string cleared = Cleared("clearer", "Morvane");
    ASSERT_EQ(bytes.compare(0, cleared.size(), cleared), 0);
    std::string text;
    ASSERT_TRUE(DecodeUTF16LE(bytes.substr(cleared.size()), &text));
    const std::string end = "Data: Bytes in Hex\r\n\r\n";
    std::map<std::string, std::vector<uint32_t>> textIDs;
    for (size_t at = 0; at < text.size();) {
        size_t stop = text.find(end, at);
        ASSERT_NE(stop, std::string::npos);
        const std::string entry = text.substr(at, stop + end.size() - at);
        const size_t source = entry.find("Source: w") + 8;
        ASSERT_NE(source, std::string::npos + 8) << entry;
        const std::string writer = entry.substr(source, 2);
        const uint32_t id = uint32_t(std::stoul(entry.substr(9)));
        EXPECT_EQ(entry, EntryText(id, writer, "Carrow Service", "Information", "an entry"));
        textIDs[writer].push_back(id);
        at = stop + end.size();
    }
    expectTails(textIDs);

    const std::string xml = Read(xml_);
    EXPECT_TRUE(brel::test::XmlWellFormedFile(xml_));
    const std::string xmlCleared = ClearedXml("Local System", "clearer", "Morvane");
    const std::string closing = "</EventLog>";
    const std::string head = xmlCleared.substr(0, xmlCleared.size() - closing.size());
    ASSERT_EQ(xml.compare(0, head.size(), head), 0);
    const std::string entryEnd = "</LogEntry>";
    std::map<std::string, std::vector<uint32_t>> xmlIDs;
    for (size_t at = head.size(); at < xml.size() - closing.size();) {
        size_t stop = xml.find(entryEnd, at);
        ASSERT_NE(stop, std::string::npos);
        const std::string entry = xml.substr(at, stop + entryEnd.size() - at);
        const size_t idAt = entry.find("<ID>") + 4;
        const std::string id = entry.substr(idAt, entry.find('<', idAt) - idAt);
        const std::string writer = entry.substr(entry.find("<Source>") + 8, 2);
        EXPECT_EQ(entry, XmlEntry({"4", id, "", "", "", writer, "Carrow Service", "an entry"}));
        xmlIDs[writer].push_back(uint32_t(std::stoul(id)));
        at = stop + entryEnd.size();
    }
    expectTails(xmlIDs);
    EXPECT_EQ(Names(), (std::set<std::string>{"qxsys64.log", "qxsys64.xml"}));
}

}  // namespace
