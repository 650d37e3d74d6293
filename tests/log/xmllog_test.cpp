/*
 * Appends to an XML event log and compares the resulting file with text built here, byte for byte
 * where it can. EntryXML renders an Expected as one entry, and the XMLLogTest fixture supplies the
 * paths, a short Append call and the matching Plain text. The tests rest on one layout: head,
 * whole entries, closing tag, with a new entry going over the old tag. Failures come from the
 * process-wide observer set by FsSetObserverForTest, which can fail a step or kill the process, so
 * a test that sets it in its own process clears it again. Kills and size limits run in child
 * processes.
 */
#include "log/xmllog.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/log_tree.h"
#include "log/paths.h"
#include "log/xmllint.h"
#include "platform/fs.h"
#include "qxbrel64/log.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using brel::FsResult;
using brel::FsStep;
using brel::test::ChildProcess;
using brel::test::LogTree;
using brel::test::XmlWellFormed;
using brel::test::XmlWellFormedFile;

// The largest uint32_t, passed as maxSize so that the small logs built here stay below the limit
// and no append moves them to the backup.
constexpr uint32_t kNoLimit = 0xFFFFFFFF;
// 48 bytes without a line break: 38 for the declaration and 10 for the root tag. WhereTheEntryGoes
// cuts it at byte 38 to get the declaration alone, so a change here has to be followed there.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EventLog>";
const std::string kTag = "</EventLog>";
// The ID the log extracts stands between "MessageID: " and ", Message: ", here LOG326. A
// description with this text therefore gains an EnhMsgID child, which a plain one lacks.
const std::string kCleared =
    "Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log was "
    "cleared.";
const std::string kLinkBase = "help/qiv/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm";
// Holds a raw & as a caller would pass it. In the file it appears as &amp;, so this constant can't
// be used as Expected::link.
const std::string kLink0000 = kLinkBase + "?context=Messages_Guide&topic=0000";

// One entry as the file holds it; texts as they appear there.
struct Expected {
    // The defaults for type, id and category are what the fixture's Append produces with event
    // type LogEventInformation, ID 0 and category 2; Plain relies on that match.
    std::string type = "4";
    std::string id = "0";
    std::string messageID;  // empty: no EnhMsgID child
    std::string link;
    std::string userInfo;
    std::string source;
    std::string category = "Carrow Service";
    std::string description;
    std::string data;
};

// Joins the fields without escaping anything, so a caller has to supply markup already escaped.
// Time and host name are literals: 1700000000 is 22:13:20 on 14 November 2023 in UTC, and
// comparisons hold only while the code under test runs with that clock, that zone and the name
// host1.
std::string EntryXML(const Expected &e) {
    std::string s =
        "<LogEntry><TimeStamp>1700000000</TimeStamp><DateTime>Tue Nov 14 22:13:20 "
        "2023</DateTime><ComputerName>host1</ComputerName><Type>" +
        e.type + "</Type><ID>" + e.id + "</ID>";
    // An entry without a message ID has no EnhMsgID element at all, unlike the other texts, which
    // leave an empty element behind.
    if (!e.messageID.empty())
        s += "<EnhMsgID>" + e.messageID + "</EnhMsgID>";
    return s + "<Link>" + e.link + "</Link><UserInfo>" + e.userInfo + "</UserInfo><Source>" +
           e.source + "</Source><Category>" + e.category + "</Category><Description>" +
           e.description + "</Description><Data>" + e.data + "</Data></LogEntry>";
}

// Restarts one byte after each match, so overlapping matches would count too; "<LogEntry>" can't
// overlap itself, which makes the result the number of real entry starts. Escaped text such as
// &lt;LogEntry&gt; doesn't match.
size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class XMLLogTest : public LogTree {
protected:
    // The base set-up has to come first, because the log directory is created inside the tree it
    // prepares.
    void SetUp() override {
        LogTree::SetUp();
        fs::create_directories(Root() / "log");
    }

    // These initializers run while the fixture is constructed, before SetUp, so Path must already
    // give the final location at that point.
    std::string log_ = Path("log/qxsys64.xml");
    std::string backup_ = Path("log/qxsys64.xm_");

    // Changing a default argument here breaks the comparisons with Plain unless Fields changes
    // with it: user info "u", source "svc" and category 2 are repeated there as expected text.
    StatusCode Append(const char *description, const char *source = "svc",
                      const char *userInfo = "u", const char *link = nullptr,
                      uint32_t maxSize = kNoLimit, uint16_t category = 2) const {
        return brel::AppendToXMLLog(log_.c_str(), LogEventInformation, category, 0, userInfo,
                                    source, description, link, nullptr, 0, maxSize);
    }
    // The entry Append(description) writes, and its fields.
    static Expected Fields(const std::string &description) {
        Expected e;
        e.userInfo = "u";
        e.source = "svc";
        e.description = description;
        return e;
    }
    // Gives the exact bytes for a description that needs no escaping and carries no message ID;
    // for others the caller starts from Fields and sets what differs.
    static std::string Plain(const std::string &description) {
        return EntryXML(Fields(description));
    }
};

TEST_F(XMLLogTest, FirstAndSecondAppendByteForByte) {
    ASSERT_EQ(KQAppendToXMLLog(log_.c_str(), LogEventInformation, 2, 0, "Local System", "svc",
                               kCleared.c_str(), kLink0000.c_str(), nullptr, 0, kNoLimit),
              StatusSuccess);
    // Written out in full instead of through EntryXML, so that a mistake in that helper can't hide
    // a change of the format.
    const std::string first =
        "<LogEntry><TimeStamp>1700000000</TimeStamp><DateTime>Tue Nov 14 22:13:20 "
        "2023</DateTime><ComputerName>host1</ComputerName><Type>4</Type><ID>0</ID><EnhMsgID>"
        "LOG326</EnhMsgID><Link>help/qiv/en/msgguide/wwhelp/wwhimpl/common/html/"
        "wwhelp.htm?context=Messages_Guide&amp;topic=0000</Link><UserInfo>Local "
        "System</UserInfo><Source>svc</Source><Category>Carrow Service</Category><Description>"
        "Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log was "
        "cleared.</Description><Data></Data></LogEntry>";
    EXPECT_EQ(Read(log_), kHead + first + kTag);

    // Covers the other ends of the arguments: the largest 32-bit ID must print unsigned, a null
    // user info gives an empty element, and two data bytes become 0x01,0x02.
    const uint8_t data[] = {0x01, 0x02};
    ASSERT_EQ(KQAppendToXMLLog(log_.c_str(), 1, 6, 4294967295u, nullptr, "src", "plain", nullptr,
                               data, 2, kNoLimit),
              StatusSuccess);
    const std::string second =
        "<LogEntry><TimeStamp>1700000000</TimeStamp><DateTime>Tue Nov 14 22:13:20 "
        "2023</DateTime><ComputerName>host1</ComputerName><Type>1</Type><ID>4294967295</ID>"
        "<Link></Link><UserInfo></UserInfo><Source>src</Source><Category>Jorrick "
        "Manager</Category><Description>plain</Description><Data>0x01,0x02</Data></LogEntry>";
    // The second entry starts where the closing tag stood and the tag follows it, so the first
    // entry's bytes stay unchanged.
    EXPECT_EQ(Read(log_), kHead + first + second + kTag);
    EXPECT_TRUE(XmlWellFormedFile(log_));
    // The call reports success and still creates no file.
    EXPECT_EQ(KQForceXMLLogExists(Path("none.xml").c_str(), 9, nullptr, nullptr), StatusSuccess);
    EXPECT_FALSE(fs::exists(Path("none.xml")));
}

// What an append finds in the file, and where its entry goes.
TEST_F(XMLLogTest, WhereTheEntryGoes) {
    const std::string e1 = Plain("one");
    const std::string e2 = Plain("two");
    const std::string junk300(300, 'j');
    // A tag that straddles the first 16 KiB block read from the end.
    const std::string farJunk(16384 + 5 - 11, ' ');
    const struct {
        const char *name;
        std::string before;
        StatusCode status;
        std::string after;  // empty: unchanged
    } cases[] = {
        {"a missing file", "", StatusSuccess, kHead + e2 + kTag},
        {"a trailing line feed is overwritten", kHead + e1 + kTag + "\n", StatusSuccess,
         kHead + e1 + e2 + kTag},
        {"20 bytes get the head over them", std::string(20, 'x'), StatusSuccess, kHead + e2 + kTag},
        {"40 bytes that are no log", std::string(40, 'x'), StatusInvalidData, ""},
        {"300 bytes without a closing tag", junk300, StatusInvalidData, ""},
        {"an entry end in a file that is no log", junk300 + "</LogEntry>", StatusInvalidData, ""},
        {"a tag across the search blocks", kHead + e1 + kTag + farJunk, StatusSuccess,
         kHead + e1 + e2 + kTag + farJunk.substr(e2.size())},
        // The remains of torn appends: the log is closed again after its last whole entry.
        {"the declaration alone", kHead.substr(0, 38), StatusSuccess, kHead + e2 + kTag},
        {"the head alone", kHead, StatusSuccess, kHead + e2 + kTag},
        {"a torn first entry", kHead + e1.substr(0, 100), StatusSuccess, kHead + e2 + kTag},
        {"an entry without its tag", kHead + e1, StatusSuccess, kHead + e1 + e2 + kTag},
        {"a torn tag", kHead + e1 + "</Even", StatusSuccess, kHead + e1 + e2 + kTag},
        {"a torn second entry", kHead + e1 + e2.substr(0, 5) + kTag.substr(5), StatusSuccess,
         kHead + e1 + e2 + kTag},
    };
    // In the far-tag case the entry and new tag cover the old tag and as many spaces as the entry
    // has bytes; the remaining spaces stay, hence farJunk.substr(e2.size()). In the last case five
    // bytes of an entry lie over the old tag, giving "<LogEntLog>", and both the fragment and the
    // tag's remains have to go.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_);
        // An empty before means that the file doesn't exist, not that it is empty.
        if (!c.before.empty())
            Write(log_, c.before);
        EXPECT_EQ(Append("two"), c.status);
        // An empty after stands for the bytes of before, which checks that a refused file wasn't
        // touched.
        EXPECT_EQ(Read(log_), c.after.empty() ? c.before : c.after);
    }
}

TEST_F(XMLLogTest, MessageIDs) {
    // 31 bytes is the longest ID accepted. At 32 the append still succeeds, but the entry has no
    // EnhMsgID child instead of a shortened one.
    const std::string id31(31, 'i');
    const std::string id32(32, 'i');
    const struct {
        const char *name;
        std::string description;
        std::string messageID;
    } cases[] = {
        {"LOG326", kCleared, "LOG326"},
        {"31 bytes", "MessageID: " + id31 + ", Message: m", id31},
        {"32 bytes", "MessageID: " + id32 + ", Message: m", ""},
        {"only the first marker", "MessageID: LOG1 and no more", ""},
        {"only the second marker", "LOG1, Message: m", ""},
        {"the second marker first", ", Message: m MessageID: LOG1", ""},
        {"an ID with markup", "MessageID: <b>&, Message: m", "&lt;b&gt;&amp;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_);
        ASSERT_EQ(Append(c.description.c_str()), StatusSuccess);
        const std::string got = Read(log_);
        // Without an expected ID this looks for the bare opening tag, and the comparison below
        // then demands that it is absent; with one it demands the whole element.
        const std::string child =
            c.messageID.empty() ? "<EnhMsgID>" : "<EnhMsgID>" + c.messageID + "</EnhMsgID>";
        EXPECT_EQ(got.find(child) != std::string::npos, !c.messageID.empty());
        EXPECT_TRUE(XmlWellFormedFile(log_));
    }
}

TEST_F(XMLLogTest, ChildValuesAndArguments) {
    const std::string text300(300, 'd');
    // Filled up to exactly 300 bytes, past the 256 at which a description is cut, to show that a
    // link isn't shortened at that length.
    const std::string link300 = kLinkBase + "?" + std::string(300 - kLinkBase.size() - 1, 'l');
    const uint8_t data[] = {0x01, 0x02};
    const std::vector<uint8_t> tooMuch(32769, 0);
    // For user info and description null and empty differ: null is accepted and gives an empty
    // element, while "" is refused with StatusBadArgument. An unknown category gives StatusFailure
    // instead. Data and length must agree in one direction only: a pointer with length 0 is fine,
    // a length without a pointer is not.
    const struct {
        const char *name;
        uint16_t type;
        uint16_t category;
        const char *userInfo;
        const char *description;
        const char *link;
        const void *data;
        uint32_t dataLen;
        StatusCode status;
        std::string child;  // a piece the entry holds
    } cases[] = {
        {"no link", 4, 2, "u", "d", nullptr, nullptr, 0, StatusSuccess, "<Link></Link>"},
        {"a link with &", 4, 2, "u", "d", "a&b", nullptr, 0, StatusSuccess, "<Link>a&amp;b</Link>"},
        {"a 300-byte link whole", 4, 2, "u", "d", link300.c_str(), nullptr, 0, StatusSuccess,
         "<Link>" + link300 + "</Link>"},
        {"no user info", 4, 2, nullptr, "d", nullptr, nullptr, 0, StatusSuccess,
         "<UserInfo></UserInfo>"},
        {"empty user info", 4, 2, "", "d", nullptr, nullptr, 0, StatusBadArgument, ""},
        {"empty description", 4, 2, "u", "", nullptr, nullptr, 0, StatusBadArgument, ""},
        {"no description", 4, 2, "u", nullptr, nullptr, nullptr, 0, StatusSuccess,
         "<Description></Description>"},
        {"a 300-byte description cut", 4, 2, "u", text300.c_str(), nullptr, nullptr, 0,
         StatusSuccess, "<Description>" + text300.substr(0, 256) + "</Description>"},
        {"type 3", 3, 2, "u", "d", nullptr, nullptr, 0, StatusSuccess, "<Type>3</Type>"},
        {"category 7", 4, 7, "u", "d", nullptr, nullptr, 0, StatusFailure, ""},
        {"data 01 02", 4, 2, "u", "d", nullptr, data, 2, StatusSuccess, "<Data>0x01,0x02</Data>"},
        {"data given with no bytes", 4, 2, "u", "d", nullptr, data, 0, StatusSuccess,
         "<Data></Data>"},
        {"a length without data", 4, 2, "u", "d", nullptr, nullptr, 5, StatusBadArgument, ""},
        {"32769 bytes", 4, 2, "u", "d", nullptr, tooMuch.data(), 32769, StatusBadArgument, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log first is what lets the check below take an existing file as proof that
        // a refused call wrote something.
        fs::remove(log_);
        EXPECT_EQ(brel::AppendToXMLLog(log_.c_str(), c.type, c.category, 0, c.userInfo, "s",
                                       c.description, c.link, c.data, c.dataLen, kNoLimit),
                  c.status);
        if (c.status != StatusSuccess) {
            EXPECT_FALSE(fs::exists(log_)) << "nothing is written on failure";
            continue;
        }
        EXPECT_NE(Read(log_).find(c.child), std::string::npos) << Read(log_);
        EXPECT_TRUE(XmlWellFormedFile(log_));
    }
    EXPECT_EQ(brel::AppendToXMLLog(nullptr, 4, 2, 0, "u", "s", "d", nullptr, nullptr, 0, kNoLimit),
              StatusBadArgument);
}

// Whatever a caller passes, the file stays one well-formed document with one entry per append.
TEST_F(XMLLogTest, HostileTextsKeepTheDocumentWellFormed) {
    const std::string e9 = "\xC3\xA9";
    // The two bytes of the character are bytes 256 and 257. A plain cut at 256 would leave half a
    // character, so the expected text stops after the 255 letters.
    const std::string across256 = std::string(255, 'a') + e9 + std::string(43, 'b');
    // The reference fills bytes 253 to 257, so the cut at 256 leaves "&amp" without its semicolon.
    // That is no longer a reference, so its & is escaped and the file holds "&amp;amp". This works
    // only if the cut comes before the escaping.
    const std::string escaped256 = std::string(252, 'a') + "&amp;" + std::string(43, 'b');
    const struct {
        const char *name;
        std::string text;
        std::string written;  // the Source child's text, when checked
    } cases[] = {
        {"markup", "& < > ]]> \" '", "&amp; &lt; &gt; ]]&gt; \" '"},
        {"a forged entry",
         "x</Source></LogEntry><LogEntry><Type>1</Type><Source>forged</Source></LogEntry>",
         "x&lt;/Source&gt;&lt;/LogEntry&gt;&lt;LogEntry&gt;&lt;Type&gt;1&lt;/Type&gt;&lt;"
         "Source&gt;forged&lt;/Source&gt;&lt;/LogEntry&gt;"},
        {"a closing root tag", "</EventLog>", "&lt;/EventLog&gt;"},
        {"already escaped", "a &amp; b &lt; c &#233;", "a &amp; b &lt; c &#233;"},
        {"invalid UTF-8", "\xFF\xFE\xC0\x80\xED\xA0\x80", ""},
        {"ESC and C0 bytes", "\x1B[31mred\x1B[0m\x01\x02\x7F\x08\x0B\x0C", ""},
        {"a character across byte 256", across256, std::string(255, 'a')},
        {"a reference across byte 256", escaped256, std::string(252, 'a') + "&amp;amp"},
    };
    // The log isn't removed between cases, so the number of entry starts must grow by exactly one
    // each time; a forged entry that got through would raise it by two.
    size_t appends = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *text = c.text.c_str();
        // The same text goes into user info, source, description and link, so each of them has to
        // withstand it.
        ASSERT_EQ(brel::AppendToXMLLog(log_.c_str(), 4, 2, 0, text, text, text, text, nullptr, 0,
                                       kNoLimit),
                  StatusSuccess);
        ++appends;
        const std::string got = Read(log_);
        EXPECT_TRUE(XmlWellFormedFile(log_));
        EXPECT_EQ(Count(got, "<LogEntry>"), appends);
        if (!c.written.empty()) {
            EXPECT_NE(got.find("<Source>" + c.written + "</Source>"), std::string::npos);
        }
    }
}

TEST_F(XMLLogTest, FullLogMovesToItsBackup) {
    // Any entry brings it to the limit.
    const std::string full = kHead + std::string(brel::kLogDefaultMaxSize - 300, ' ') + kTag;
    const struct {
        const char *name;
        std::string description;
        std::string backupDescription;
        std::string backupMessageID;
    } cases[] = {
        {"plain", "due", "Log backup created", ""},
        {"with a message ID", kCleared,
         "Severity: Informational, Category: Audit, MessageID: LOG327, Message: An Alert Log "
         "backup was created.",
         "LOG327"},
    };
    // The widest mode the fresh log had when a byte was written to it.
    static uint32_t widest;
    // Under this mask a file created with mode 0666 gets 0644, so a fresh log opened for others
    // before its mode is set shows up in widest.
    const mode_t mask = umask(022);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(log_, full);
        fs::permissions(log_, fs::perms(0640));
        Write(backup_, "old backup");
        widest = 0;
        brel::FsSetObserverForTest([](FsStep step, const char *path, const char *) {
            brel::FsStatus now;
            // Modes are collected with OR, so one write at a wider mode leaves its extra bits in
            // the result. Starting from 0, the result 0640 also proves that at least one write was
            // seen.
            if (step == FsStep::Write && brel::FsGetStatus(path, &now) == FsResult::Ok)
                widest |= now.mode;
            return FsResult::Ok;
        });
        ASSERT_EQ(Append(c.description.c_str(), "svc", "u", nullptr, brel::kLogDefaultMaxSize),
                  StatusSuccess);
        brel::FsSetObserverForTest(nullptr);
        EXPECT_EQ(widest, 0640u) << "no one may open the fresh log before it has the old mode";
        // The backup takes the old log's bytes unchanged and replaces the earlier backup.
        EXPECT_EQ(Read(backup_), full);
        // The fresh log starts with an entry about the backup, followed by the one that was due.
        // It keeps the caller's user info and source but has ID 1, its own link and category, and
        // its text takes the LOG327 form only when the due entry carries a message ID.
        Expected made = Fields(c.backupDescription);
        made.id = "1";
        made.messageID = c.backupMessageID;
        made.link = kLinkBase + "?context=Messages_Guide&amp;topic=0001";
        made.category = "Morvane";
        Expected entry = Fields(c.description);
        entry.messageID = c.backupMessageID.empty() ? "" : "LOG326";
        EXPECT_EQ(Read(log_), kHead + EntryXML(made) + EntryXML(entry) + kTag);
        EXPECT_TRUE(XmlWellFormedFile(log_));
        EXPECT_EQ(fs::status(log_).permissions(), fs::perms(0640)) << "the mode passes on";
    }
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    umask(mask);
}

TEST_F(XMLLogTest, RefusedFilesStayAsTheyWere) {
    ASSERT_EQ(Append("first"), StatusSuccess);
    const std::string before = Read(log_);
    const std::string target = Path("target");
    Write(target, "keep");
    const std::string link = Path("log/link.xml");
    fs::create_symlink(target, link);
    EXPECT_EQ(
        brel::AppendToXMLLog(link.c_str(), 4, 2, 0, "u", "s", "d", nullptr, nullptr, 0, kNoLimit),
        StatusFailure)
        << "a symbolic link at the last step is not followed";
    EXPECT_EQ(Read(target), "keep");
    const std::string dangling = Path("log/dangling.xml");
    fs::create_symlink(Path("nowhere"), dangling);
    EXPECT_EQ(brel::AppendToXMLLog(dangling.c_str(), 4, 2, 0, "u", "s", "d", nullptr, nullptr, 0,
                                   kNoLimit),
              StatusFailure);
    EXPECT_FALSE(fs::exists(Path("nowhere"))) << "nothing is created through a dangling link";

    // A write that fails leaves the log whole, without the failed entry.
    static int writes;
    // A static is initialized once per process, so a repeated run of this test needs the reset.
    writes = 0;
    brel::FsSetObserverForTest([](FsStep step, const char *, const char *) {
        // Only write steps advance the counter, because && stops at other steps. The first write
        // fails and later ones pass, which leaves the log able to write its closing tag back.
        return step == FsStep::Write && writes++ == 0 ? FsResult::Failed : FsResult::Ok;
    });
    EXPECT_EQ(Append("second"), StatusWriteError);
    brel::FsSetObserverForTest(nullptr);
    EXPECT_EQ(Read(log_), before);

    fs::permissions(log_, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Append("third"), StatusFailure) << "a read-only log stays so";
    EXPECT_EQ(Read(log_), before);
}

// A real short write: the file-size limit stops the write part-way.
TEST_F(XMLLogTest, ShortWriteClosesTheLogAgain) {
    ASSERT_EQ(Append("first"), StatusSuccess);
    const std::string before = Read(log_);
    // The entry and tag take 304 bytes from the old tag's position and would end 293 bytes past
    // the old size, so each of these limits stops them. With 200 extra bytes, 211 of the 304 fit.
    // Putting the tag back needs no more than the old size, which the limit always allows.
    for (rlim_t extra : {rlim_t(0), rlim_t(1), rlim_t(12), rlim_t(200)}) {
        SCOPED_TRACE(extra);
        // The limit is set in a child because it would otherwise hold for the rest of the test
        // process.
        ChildProcess child([&](ChildProcess &) {
            // Going over the limit raises SIGXFSZ, which ends a process by default. Ignored, it
            // lets the write fail with an error that Append can report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{before.size() + extra, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            return Append("second") == StatusWriteError ? 0 : 1;
        });
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(Read(log_), before);
    }
}

// A writer killed at each step of an append, and at every byte inside its write: the next
// append succeeds and the file is well-formed with every entry written before.
constinit FsStep gKillAt = FsStep::Open;

TEST_F(XMLLogTest, KilledWriterLosesNoEarlierEntry) {
    // Already over the limit, so the append has to move the log, and "old" must afterwards be
    // found in the log or its backup.
    const std::string full =
        kHead + std::string(brel::kLogDefaultMaxSize - 300, ' ') + Plain("old") + kTag;
    // One whole entry followed by the first 30 bytes of another, without a closing tag, so the
    // append has to cut the file before it adds its entry.
    const std::string torn = kHead + Plain("one") + Plain("x").substr(0, 30);
    const struct {
        const char *name;
        std::string before;
        FsStep step;
        uint32_t maxSize;
    } cases[] = {
        {"before the open", kHead + Plain("one") + kTag, FsStep::Open, kNoLimit},
        {"before the write", kHead + Plain("one") + kTag, FsStep::Write, kNoLimit},
        {"before the commit", kHead + Plain("one") + kTag, FsStep::Commit, kNoLimit},
        {"before the first write of a new log", "", FsStep::Write, kNoLimit},
        {"before the directory commit of a new log", "", FsStep::CommitDir, kNoLimit},
        {"before a torn append is cut", torn, FsStep::Truncate, kNoLimit},
        {"before the old backup is removed", full, FsStep::Remove, brel::kLogDefaultMaxSize},
        {"before the log is renamed", full, FsStep::Rename, brel::kLogDefaultMaxSize},
        {"before the backup entry is written", full, FsStep::Write, brel::kLogDefaultMaxSize},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_);
        fs::remove(backup_);
        if (!c.before.empty())
            Write(log_, c.before);
        gKillAt = c.step;
        ChildProcess child([&](ChildProcess &) {
            brel::FsSetObserverForTest([](FsStep step, const char *path, const char *) {
                // The path test limits the kill to steps on paths that contain "/log".
                if (step == gKillAt && std::strstr(path, "/log") != nullptr)
                    raise(SIGKILL);
                return FsResult::Ok;
            });
            Append("killed", "svc", "u", nullptr, c.maxSize);
            return 0;
        });
        // This status also proves that the step was reached: had the observer never fired, the
        // child would have returned 0.
        EXPECT_EQ(child.Wait(), 128 + SIGKILL);
        ASSERT_EQ(Append("after"), StatusSuccess);
        const std::string got = Read(log_);
        EXPECT_TRUE(XmlWellFormedFile(log_));
        EXPECT_NE(got.find(Plain("after")), std::string::npos);
        // Depending on the step, an earlier entry may already be in the backup, so both files are
        // searched. The killed entry itself isn't checked, as it may or may not have been written.
        const std::string both = got + (fs::exists(backup_) ? Read(backup_) : "");
        for (const char *earlier : {"one", "old"}) {
            if (c.before.find(Plain(earlier)) != std::string::npos) {
                EXPECT_NE(both.find(Plain(earlier)), std::string::npos) << earlier;
            }
        }
    }

    // Inside the write: the file as a write stopped after each of its bytes leaves it.
    const std::string before = kHead + Plain("one") + kTag;
    const std::string write = Plain("x") + kTag;
    for (size_t k = 0; k <= write.size(); ++k) {
        SCOPED_TRACE(k);
        std::string state = before;
        // The first k bytes of the write replace at most the 11 bytes of the old tag. For k = 5
        // the file ends in "<LogEntLog>"; from k = 11 on nothing of the old tag is left and the
        // file grows by k - 11 bytes.
        state.replace(before.size() - kTag.size(), std::min(k, kTag.size()), write.substr(0, k));
        Write(log_, state);
        ASSERT_EQ(Append("after"), StatusSuccess);
        // Once the entry is whole it stays, with or without its tag.
        const std::string whole = k >= Plain("x").size() ? Plain("x") : "";
        EXPECT_EQ(Read(log_), kHead + Plain("one") + whole + Plain("after") + kTag);
    }
    // One run of the parser is enough here, since the loop has already compared each result byte
    // for byte.
    EXPECT_TRUE(XmlWellFormedFile(log_));
}

// Eight processes of two threads each, half of them naming the file by another path: every
// entry lands once and the file stays well-formed.
TEST_F(XMLLogTest, EightProcessesAppendWholeEntries) {
    constexpr int kProcesses = 8;
    constexpr int kThreads = 2;
    constexpr int kPerThread = 100;
    // Names the same file with a different string, so exclusion between writers that goes by the
    // path text would fail here.
    const std::string other = Path("log/./qxsys64.xml");
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<ChildProcess>([&, p](ChildProcess &) {
            const std::string &path = p % 2 == 0 ? log_ : other;
            std::atomic<int> failures{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kPerThread; ++i) {
                        // Unique over the whole run: thread 1 continues at 100, so "entry 3-157"
                        // is process 3, thread 1, i = 57.
                        const std::string text =
                            "entry " + std::to_string(p) + "-" + std::to_string(t * kPerThread + i);
                        if (brel::AppendToXMLLog(path.c_str(), 4, 2, 0, "u", "svc", text.c_str(),
                                                 nullptr, nullptr, 0, kNoLimit) != StatusSuccess)
                            ++failures;
                    }
                });
            for (auto &thread : threads)
                thread.join();
            return failures.load() == 0 ? 0 : 1;
        }));
    }
    for (auto &child : children)
        EXPECT_EQ(child->Wait(), 0);
    const std::string got = Read(log_);
    EXPECT_TRUE(XmlWellFormedFile(log_));
    // Checked first because the walk below starts at the head's length and takes what follows for
    // entries.
    ASSERT_EQ(got.compare(0, kHead.size(), kHead), 0);
    std::map<std::string, int> seen;
    size_t at = kHead.size();
    // Walks the entries from end tag to end tag. Each piece must equal the full entry for its own
    // description, so two writers' mixed bytes or stray bytes between entries show up at the piece
    // where they occur.
    while (at < got.size() - kTag.size()) {
        const size_t end = got.find("</LogEntry>", at);
        ASSERT_NE(end, std::string::npos);
        // 11 is the length of "</LogEntry>", and the 13 below is that of "<Description>".
        const std::string entry = got.substr(at, end + 11 - at);
        const size_t d = entry.find("<Description>") + 13;
        const std::string description = entry.substr(d, entry.find('<', d) - d);
        EXPECT_EQ(entry, Plain(description));
        ++seen[description];
        at = end + 11;
    }
    EXPECT_EQ(got.substr(at), kTag);
    // 8 × 2 × 100 gives 1600 different descriptions. The size catches a lost entry, the count of 1
    // below a repeated one.
    EXPECT_EQ(seen.size(), size_t(kProcesses * kThreads * kPerThread));
    for (const auto &[key, count] : seen)
        EXPECT_EQ(count, 1) << key;
}

}  // namespace
