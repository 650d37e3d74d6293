/*
 * Sends reports through AppendToOSSysLog and compares the records that reach a captured log socket
 * with exact strings. The fixture fixes the time zone, the wall clock and the registry text, so a
 * whole record can be compared, header included. The registry's on/off switch is remembered after
 * the first report, so a test that serves new text goes through ServeRegistry, which also drops
 * the remembered answer. Taking the records empties the capture, which lets the cases of a table
 * run one after another on one fixture.
 */
#include "os/eventlog.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "support/alloc_fail.h"
#include "support/env_guard.h"
#include "support/syslog_capture.h"

namespace {

using brel::AppendToOSSysLog;
using brel::test::SyslogCapture;

constexpr int64_t kTime = 1699000000;  // Fri Nov  3 08:26:40 2023 UTC
constexpr char kSwitchKey[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varn Computer Corporation\\Halvora\\Applications\\Tovrani]\r\n";

// The header line is there even for an empty body, so the case without a key still serves a
// registry export rather than empty input.
std::string Registry(const std::string &body) {
    return "Windows Registry Editor Version 5.00\r\n" + body;
}

class OSSysLogTest : public ::testing::Test {
protected:
    // The header of a record shows local time, so the zone has to be UTC for the fixed clock to
    // print as 08:26:40.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        ServeRegistry(Registry(""));
        brel::ClockSetSourceForTest(brel::ClockKind::Wall, [] { return kTime; });
    }
    // The registry source was handed a pointer into registry_, which dies with the fixture, so it
    // is taken back here while the string still exists.
    void TearDown() override {
        brel::ClockSetSourceForTest(brel::ClockKind::Wall, nullptr);
        brel::RegSetSourceForTest(nullptr, 0);
    }
    // The source is given a pointer and a length, so the text is first copied into a member that
    // outlives this call. The reset makes the next report read the switch again, from the new
    // text.
    void ServeRegistry(const std::string &text) {
        registry_ = text;
        brel::RegSetSourceForTest(registry_.data(), registry_.size());
        brel::LogOSLogSwitchResetForTest();
    }
    // Builds the part of a record that comes before the bracketed fields. The day is padded with a
    // blank to two columns, as syslog times are, hence the two blanks in "Nov  3".
    static std::string Head(const char *pri, const std::string &tag) {
        return std::string(pri) + "Nov  3 08:26:40 " + tag + "[" + std::to_string(getpid()) + "]: ";
    }

    // Members are built before SetUp runs, so the guard is in place before TZ is changed.
    brel::test::EnvGuard env_{"TZ"};
    std::string registry_;
    SyslogCapture capture_;
};

TEST_F(OSSysLogTest, OneRecordPerEventType) {
    const struct {
        const char *name;
        uint16_t type;
        // Syslog's priority is the facility times 8 plus the severity. With facility 1 (user), an
        // error of severity 3 gives 1 * 8 + 3 = 11, and information of severity 6 gives 14. The
        // types 3 and 32 have no word of their own and are reported as information.
        const char *pri;
        const char *word;
    } cases[] = {
        {"success", 0, "<13>", "success"},
        {"error", 1, "<11>", "error"},
        {"warning", 2, "<12>", "warning"},
        {"three_is_information", 3, "<14>", "information"},
        {"information", 4, "<14>", "information"},
        {"audit_success", 8, "<13>", "audit-success"},
        {"audit_failure", 16, "<12>", "audit-failure"},
        {"thirty_two_is_information", 32, "<14>", "information"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AppendToOSSysLog(c.type, 7, 4097, "Tovrani", "Disk is full", nullptr, 0),
                  StatusSuccess);
        // Comparing the whole vector checks the count as well as the text: a missing record or a
        // second one fails too.
        EXPECT_EQ(capture_.Take(),
                  std::vector<std::string>{Head(c.pri, "Tovrani") + "[type=" + c.word +
                                           " category=7 event=4097] Disk is full"});
    }
}

TEST_F(OSSysLogTest, TagMessageAndDataAsTheRecordCarriesThem) {
    const std::string many(1500, '\x5A');
    std::string hex;
    // Two digits for each byte shown. Built from the constant, the expected text follows a change
    // of the limit as long as that stays below the 1500 bytes of the input.
    for (uint32_t i = 0; i < brel::kEventLogDataShown; ++i)
        hex += "5A";
    // The tag is held to a narrower set than the message: "my app/../x[1]:" keeps its letters,
    // digits and dots, and each other character becomes one underscore, a two-byte UTF-8 character
    // included. In the message a control character becomes '#' and three octal digits, so a
    // newline (10) is written #012, while a '#' that was there already stays as it is.
    const struct {
        const char *name;
        std::string source;
        std::string message;
        // A std::string with its own length, because one case begins with a zero byte, which would
        // end a C string at once.
        std::string data;
        std::string tag;
        std::string tail;
    } cases[] = {
        {"plain", "svc-1.0_a", "ok", "", "svc-1.0_a", "ok"},
        {"tag_cut_to_safe_characters", "my app/../x[1]:", "ok", "", "my_app_.._x_1__", "ok"},
        {"one_mark_per_character",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "ok", "", "Gr__e", "ok"},
        {"tag_cut_at_32_bytes", std::string(40, 'a'), "ok", "", std::string(32, 'a'), "ok"},
        {"empty_source", "", "ok", "", "_", "ok"},
        {"control_characters_escaped", "s", "one\ntwo: forged\r\t\x7F#", "", "s",
         "one#012two: forged#015#011#177#"},
        {"utf8_message_kept", "s",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "", "s",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"data_in_hex", "s", "m", std::string("\x00\xAB\x10", 3), "s", "m data=00AB10"},
        {"data_cut_and_marked", "s", "m", many, "s", "m data=" + hex + " (cut, 1500 bytes)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AppendToOSSysLog(4, 1, 2, c.source.c_str(), c.message.c_str(), c.data.data(),
                                   uint32_t(c.data.size())),
                  StatusSuccess);
        EXPECT_EQ(capture_.Take(),
                  std::vector<std::string>{Head("<14>", c.tag) +
                                           "[type=information category=1 event=2] " + c.tail});
    }
}

TEST_F(OSSysLogTest, LimitsAndRefusals) {
    const std::string units1023(1023, 'a');
    const std::string units1024(1024, 'a');
    // The text limit counts UTF-16 units, not bytes or characters. The globe is one character of
    // four UTF-8 bytes but two units, so 1021 + 2 = 1023 still fits and 1022 + 2 = 1024 does not.
    const std::string globe = "\xF0\x9F\x8C\x8D";  // two UTF-16 units
    const std::string pairFills = std::string(1021, 'a') + globe;
    const std::string pairPasses = std::string(1022, 'a') + globe;
    // One byte more than allowed, so that the same buffer serves both limit cases; the size passed
    // decides which one is tested.
    const std::string data(brel::kEventLogMaxData + 1, '\0');
    const struct {
        const char *name;
        const char *source;
        const char *message;
        const void *data;
        uint32_t size;
        StatusCode status;
        size_t records;
    } cases[] = {
        {"message_of_1023_units", "s", units1023.c_str(), nullptr, 0, StatusSuccess, 1},
        {"message_of_1024_units", "s", units1024.c_str(), nullptr, 0, StatusBufferTooSmall, 0},
        {"pair_fills_1023", "s", pairFills.c_str(), nullptr, 0, StatusSuccess, 1},
        {"pair_passes_1023", "s", pairPasses.c_str(), nullptr, 0, StatusBufferTooSmall, 0},
        {"source_of_1024_units", units1024.c_str(), "m", nullptr, 0, StatusBufferTooSmall, 0},
        {"source_not_utf8", "\xFF", "m", nullptr, 0, StatusInvalidData, 0},
        {"message_not_utf8", "s", "\xFF", nullptr, 0, StatusInvalidData, 0},
        {"null_source", nullptr, "m", nullptr, 0, StatusInvalidParameter, 0},
        {"null_message", "s", nullptr, nullptr, 0, StatusInvalidParameter, 0},
        {"null_data_with_a_size", "s", "m", nullptr, 4, StatusInvalidParameter, 0},
        {"data_at_the_limit", "s", "m", data.data(), brel::kEventLogMaxData, StatusSuccess, 1},
        {"data_past_the_limit", "s", "m", data.data(), brel::kEventLogMaxData + 1, StatusFailure,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppendToOSSysLog(1, 1, 1, c.source, c.message, c.data, c.size), c.status);
        std::vector<std::string> records = capture_.Take();
        // A refused report must send nothing, not a shortened record.
        ASSERT_EQ(records.size(), c.records);
        for (const std::string &record : records)
            EXPECT_LE(record.size(), brel::kEventLogRecordMax);
    }
}

TEST_F(OSSysLogTest, RegistrySwitch) {
    // The word and 300 more characters are 308, or 616 bytes in UTF-16. That is over 512, so the
    // value does not switch the log off although it begins with the right word.
    const std::string over512 = "\"OSLOG\"=\"disabled" + std::string(300, 'x') + "\"\r\n";
    const struct {
        const char *name;
        std::string body;
        bool reported;
    } cases[] = {
        {"disabled", std::string(kSwitchKey) + "\"OSLOG\"=\"disabled\"\r\n", false},
        {"begins_with_disabled", std::string(kSwitchKey) + "\"OSLOG\"=\"disabledX\"\r\n", false},
        {"type_not_checked",
         std::string(kSwitchKey) +
             "\"OSLOG\"=hex:64,00,69,00,73,00,61,00,62,00,6c,00,65,00,64,00\r\n",
         false},
        {"capital_d", std::string(kSwitchKey) + "\"OSLOG\"=\"Disabled\"\r\n", true},
        {"shorter_than_the_word", std::string(kSwitchKey) + "\"OSLOG\"=\"disable\"\r\n", true},
        {"over_512_bytes", std::string(kSwitchKey) + over512, true},
        {"no_value", std::string(kSwitchKey) + "\"Other\"=\"disabled\"\r\n", true},
        {"no_key", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServeRegistry(Registry(c.body));
        // The status is success either way: a report that is switched off is dropped without
        // telling the caller, so the number of records is what tells the cases apart.
        EXPECT_EQ(AppendToOSSysLog(4, 1, 1, "s", "m", nullptr, 0), StatusSuccess);
        EXPECT_EQ(capture_.Take().size(), c.reported ? 1u : 0u);
    }
}

TEST_F(OSSysLogTest, SwitchIsReadOncePerProcess) {
    ServeRegistry(Registry(std::string(kSwitchKey) + "\"OSLOG\"=\"disabled\"\r\n"));
    EXPECT_EQ(AppendToOSSysLog(4, 1, 1, "s", "m", nullptr, 0), StatusSuccess);
    // Swaps the text without ServeRegistry, which would reset the remembered switch. The second
    // report still finds "disabled" although the key is gone.
    registry_ = Registry("");
    brel::RegSetSourceForTest(registry_.data(), registry_.size());
    EXPECT_EQ(AppendToOSSysLog(4, 1, 1, "s", "m", nullptr, 0), StatusSuccess);
    EXPECT_TRUE(capture_.Take().empty());
}

// Threads making the first report at once all read and store the switch: no data race.
TEST_F(OSSysLogTest, FirstReportsOnManyThreads) {
    ServeRegistry(Registry(std::string(kSwitchKey) + "\"OSLOG\"=\"disabled\"\r\n"));
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the results need no lock. They start as failures, so
    // an element that no report has set is noticed.
    std::vector<StatusCode> results(8, StatusFailure);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back(
            [&results, i] { results[i] = AppendToOSSysLog(4, 1, 1, "s", "m", nullptr, 0); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(results, std::vector<StatusCode>(8, StatusSuccess));
    EXPECT_TRUE(capture_.Take().empty());
}

TEST_F(OSSysLogTest, FailsWithoutWaitingWhenTheLogTakesNothing) {
    brel::test::TempDir dir;
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before the loop uses it.
    std::ofstream(dir / "file") << "not a socket";
    for (const std::string &path : {dir / "missing", dir / "file"}) {
        SCOPED_TRACE(path);
        brel::EventLogSetSocketForTest(path.c_str());
        EXPECT_EQ(AppendToOSSysLog(1, 1, 1, "s", "m", nullptr, 0), StatusFailure);
    }
    // A daemon that reads nothing: its queue fills, and then every report fails at once.
    brel::EventLogSetSocketForTest(capture_.path().c_str());
    // The failure has to come back as a status; a report that blocked on the full queue would hang
    // here. The bound ends the loop if no report fails at all.
    StatusCode status = StatusSuccess;
    for (int i = 0; i < 100000 && status == StatusSuccess; ++i)
        status = AppendToOSSysLog(1, 1, 1, "s", "m", nullptr, 0);
    EXPECT_EQ(status, StatusFailure);
    // Empties the queue, so that the failures below come from the allocations and not from a full
    // log.
    capture_.Take();
    // Fails the first allocation of a report, then the second. Neither attempt may leave a partial
    // record behind.
    for (int64_t successes : {0, 1}) {
        brel::test::AllocFailGuard fail(successes);
        EXPECT_EQ(AppendToOSSysLog(1, 1, 1, "s", "m", nullptr, 0), StatusFailure);
    }
    EXPECT_TRUE(capture_.Take().empty());
}

}  // namespace
