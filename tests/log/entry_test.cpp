#include "log/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log/log_tree.h"
#include "log/text_entries.h"
#include "log/xml_entries.h"
#include "log/xmllint.h"
#include "support/syslog_capture.h"

namespace {

namespace fs = std::filesystem;
using brel::AppendToLog;
using namespace brel::test::text_entries;
using namespace brel::test::xml_entries;

class AppendToLogTest : public brel::test::LogTree {
protected:
    std::string text_ = Path("log/qxsys64.log");
    std::string xml_ = Path("log/qxsys64.xml");
    brel::test::SyslogCapture capture_;
};

TEST_F(AppendToLogTest, KindSelectsTheLogsAndTheirResult) {
    auto record = [](uint16_t category) {
        return "<11>Nov 14 22:13:20 svc[" + std::to_string(getpid()) +
               "]: [type=error category=" + std::to_string(category) + " event=77] disk full";
    };
    const std::string entry =
        kHeader + Wide(EntryText(77, "svc", "Carrow Service", "Error", "disk full"));
    const std::string xmlEntry =
        XmlLog(XmlEntry({"1", "77", "", "", "", "svc", "Carrow Service", "disk full"}));
    const struct {
        const char *name;
        uint8_t kind;
        uint16_t type;
        uint16_t category;
        const char *description;
        bool daemon;  // a daemon listens on the event log's socket
        StatusCode status;
        bool eventLog;
        bool textLog;
        bool xmlLog;
        bool xmlBlocked = false;  // a directory where the XML log should be
    } cases[] = {
        {"kind_0_logs_nothing", 0, 1, 2, "disk full", true, StatusBadArgument, false, false, false},
        {"event_log_alone", 2, 1, 2, "disk full", true, StatusSuccess, true, false, false},
        {"event_log_failing_is_not_reported", 2, 1, 2, "disk full", false, StatusSuccess, false,
         false, false},
        {"text_log_alone", 4, 1, 2, "disk full", true, StatusSuccess, false, true, false},
        {"xml_log_alone", 8, 1, 2, "disk full", true, StatusSuccess, false, false, true},
        {"event_log_then_text_log", 6, 1, 2, "disk full", true, StatusSuccess, true, true, false},
        {"text_log_then_xml_log", 12, 1, 2, "disk full", true, StatusSuccess, false, true, true},
        {"all_three", 14, 1, 2, "disk full", true, StatusSuccess, true, true, true},
        {"all_three_without_a_daemon", 14, 1, 2, "disk full", false, StatusSuccess, false, true,
         true},
        {"other_bits_write_nothing", 0xF1, 1, 2, "disk full", true, StatusSuccess, false, false,
         false},
        {"text_log_refuses_type_3", 4, 3, 2, "disk full", true, StatusBadArgument, false, false,
         false},
        {"text_log_refuses_an_empty_description", 4, 1, 2, "", true, StatusBadArgument, false,
         false, false},
        {"xml_log_refuses_an_empty_description", 8, 1, 2, "", true, StatusBadArgument, false, false,
         false},
        {"text_log_failing_keeps_the_xml_log_unwritten", 14, 1, 0, "disk full", true, StatusFailure,
         true, false, false},
        {"xml_log_failing_after_the_text_log", 12, 1, 2, "disk full", true, StatusFailure, false,
         true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Root() / "log");
        if (c.xmlBlocked)
            fs::create_directories(xml_);
        brel::EventLogSetSocketForTest(c.daemon ? capture_.path().c_str() : "/nonexistent");
        EXPECT_EQ(AppendToLog(c.kind, c.type, c.category, 77, "svc", c.description, nullptr, 0),
                  c.status);
        EXPECT_EQ(capture_.Take(), c.eventLog ? std::vector<std::string>{record(c.category)}
                                              : std::vector<std::string>{});
        if (c.textLog)
            EXPECT_EQ(Read(text_), entry);
        else
            EXPECT_FALSE(fs::exists(text_));
        if (c.xmlLog) {
            EXPECT_EQ(Read(xml_), xmlEntry);
            EXPECT_TRUE(brel::test::XmlWellFormedFile(xml_));
        } else {
            EXPECT_EQ(fs::is_regular_file(xml_), false);
        }
    }
}

}  // namespace
