#include "log/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log/log_tree.h"
#include "log/text_entries.h"
#include "support/syslog_capture.h"

namespace {

namespace fs = std::filesystem;
using brel::AppendToLog;
using namespace brel::test::text_entries;

class AppendToLogTest : public brel::test::LogTree {
protected:
    std::string text_ = Path("log/qxsys64.log");
    brel::test::SyslogCapture capture_;
};

TEST_F(AppendToLogTest, KindSelectsTheLogsAndTheirResult) {
    auto record = [](uint16_t category) {
        return "<11>Nov 14 22:13:20 svc[" + std::to_string(getpid()) +
               "]: [type=error category=" + std::to_string(category) + " event=77] disk full";
    };
    const std::string entry =
        kHeader + Wide(EntryText(77, "svc", "Carrow Service", "Error", "disk full"));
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
    } cases[] = {
        {"kind_0_logs_nothing", 0, 1, 2, "disk full", true, StatusBadArgument, false, false},
        {"event_log_alone", 2, 1, 2, "disk full", true, StatusSuccess, true, false},
        {"event_log_failing_is_not_reported", 2, 1, 2, "disk full", false, StatusSuccess, false,
         false},
        {"text_log_alone", 4, 1, 2, "disk full", true, StatusSuccess, false, true},
        {"event_log_then_text_log", 6, 1, 2, "disk full", true, StatusSuccess, true, true},
        {"text_log_without_a_daemon", 6, 1, 2, "disk full", false, StatusSuccess, false, true},
        {"other_bits_write_nothing", 0xF1, 1, 2, "disk full", true, StatusSuccess, false, false},
        {"text_log_refuses_type_3", 4, 3, 2, "disk full", true, StatusBadArgument, false, false},
        {"text_log_refuses_an_empty_description", 4, 1, 2, "", true, StatusBadArgument, false,
         false},
        {"event_log_served_before_the_text_log_fails", 6, 1, 0, "disk full", true, StatusFailure,
         true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Root() / "log");
        brel::EventLogSetSocketForTest(c.daemon ? capture_.path().c_str() : "/nonexistent");
        EXPECT_EQ(AppendToLog(c.kind, c.type, c.category, 77, "svc", c.description, nullptr, 0),
                  c.status);
        EXPECT_EQ(capture_.Take(), c.eventLog ? std::vector<std::string>{record(c.category)}
                                              : std::vector<std::string>{});
        if (c.textLog)
            EXPECT_EQ(Read(text_), entry);
        else
            EXPECT_FALSE(fs::exists(text_));
    }
}

}  // namespace
