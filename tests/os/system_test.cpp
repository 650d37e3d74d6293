#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/power.h"
#include "qxbrel64/frame.h"
#include "qxbrel64/os.h"
#include "support/alloc_fail.h"
#include "support/child_process.h"

namespace {

TEST(TimerCheckTest, Table) {
    struct Case {
        int64_t start, now, timeout;
        int64_t difference;
        uint16_t passed, timedOut;
    } cases[] = {
        {1000, 1500, 400, 500, 1, 1},
        {1000, 1500, 500, 500, 0, 0},
        {1500, 1000, -1, 0, 0, 0},
        {1000, 1001, -1, 1, 1, 0},
        {1000, 1000, -1, 0, 0, 0},
        {1000, 1000, -5, 0, 1, 1},  // any timeout but -1 is compared, signed
        // Values far apart: the difference saturates instead of overflowing.
        {-2, INT64_MAX, -1, INT64_MAX, 1, 0},
        {INT64_MIN, INT64_MAX, INT64_MAX - 1, INT64_MAX, 1, 1},
        {INT64_MAX, INT64_MIN, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.now << " " << c.timeout);
        int64_t difference = 77;
        uint16_t passed = 7;
        uint16_t timedOut = 7;
        EXPECT_EQ(
            KQRefTicksDiffCheckTimer(c.start, c.now, c.timeout, &difference, &passed, &timedOut),
            1);
        EXPECT_EQ(difference, c.difference);
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(timedOut, c.timedOut);
        EXPECT_EQ(KQRefTicksDiffCheckTimer(c.start, c.now, c.timeout, nullptr, nullptr, nullptr),
                  1);
    }
    for (auto [start, now] : {std::pair<int64_t, int64_t>{1000, -1}, {-1, 1000}}) {
        int64_t difference = 77;
        uint16_t passed = 7;
        uint16_t timedOut = 7;
        EXPECT_EQ(KQRefTicksDiffCheckTimer(start, now, 10, &difference, &passed, &timedOut), 0);
        EXPECT_EQ(difference, 77);
        EXPECT_EQ(passed, 7);
        EXPECT_EQ(timedOut, 7);
    }
}

std::atomic<int64_t> gFakeNow{0};

class TicksTest : public ::testing::Test {
protected:
    void TearDown() override { brel::ClockSetSourceForTest(brel::ClockKind::Monotonic, nullptr); }
};

TEST_F(TicksTest, FollowTheMonotonicClock) {
    brel::ClockSetSourceForTest(brel::ClockKind::Monotonic, [] { return gFakeNow.load(); });
    gFakeNow = 1'000'000;
    int64_t first = KQRefTicksGet();
    gFakeNow += 1500;
    EXPECT_EQ(KQRefTicksGet() - first, 1500);
    // Thirty days on, past the 2^31 ms where a 32-bit process clock gives up.
    gFakeNow += int64_t(30) * 24 * 3600 * 1000;
    EXPECT_EQ(KQRefTicksGet() - first, int64_t(30) * 24 * 3600 * 1000 + 1500);
    gFakeNow = -1;
    EXPECT_EQ(KQRefTicksGet(), -1);
}

TEST_F(TicksTest, CountWhileTheProcessSleeps) {
    // Time spent asleep counts: ticks are not the process's CPU time.
    int64_t before = KQRefTicksGet();
    ASSERT_GE(before, 0);
    struct timespec pause = {0, 20'000'000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) != 0) {
    }
    EXPECT_GE(KQRefTicksGet() - before, 20);
}

class EnvDupTest : public ::testing::Test {
protected:
    static constexpr const char *kName = "QXBREL_ENVDUP_TEST";
    void TearDown() override { unsetenv(kName); }
};

TEST_F(EnvDupTest, CopiesTheValueWithItsSize) {
    struct Case {
        const char *value;  // null: unset
        uint32_t size;
    } cases[] = {{"ab", 3}, {"", 1}, {nullptr, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr)
            setenv(kName, c.value, 1);
        else
            unsetenv(kName);
        uint32_t size = 99;
        char *copy = KQEnvDup(kName, &size);
        if (c.value == nullptr) {
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(size, 99u);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, c.value);
        EXPECT_EQ(size, c.size);
        KQFreeMem(copy);
    }
    EXPECT_EQ(KQEnvDup(nullptr, nullptr), nullptr);
}

TEST_F(EnvDupTest, NoMemoryGivesNullAndLeavesTheSize) {
    setenv(kName, "ab", 1);
    brel::test::AllocFailGuard guard(0);
    uint32_t size = 99;
    EXPECT_EQ(KQEnvDup(kName, &size), nullptr);
    EXPECT_EQ(size, 99u);
}

TEST(ShutdownTest, RequestsReachTheRecordingFake) {
    struct Case {
        int16_t force, reboot;
        bool accept;
        uint16_t expected;
        bool recordedForce, recordedReboot;
    } cases[] = {
        {0, 0, true, 1, false, false}, {1, 0, true, 1, true, false},
        {0, 1, true, 1, false, true},  {-3, 2, true, 1, true, true},  // any non-zero value asks
        {0, -1, true, 1, false, true}, {1, 1, false, 0, true, true},  // the system refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.force << " " << c.reboot << " " << c.accept);
        brel::PowerFakeReset(c.accept);
        EXPECT_EQ(KQOSShutdown(c.force, c.reboot), c.expected);
        brel::PowerFakeRecord record = brel::PowerFakeGetRecord();
        EXPECT_EQ(record.calls, 1u);
        EXPECT_EQ(record.force, c.recordedForce);
        EXPECT_EQ(record.reboot, c.recordedReboot);
    }
    brel::PowerFakeReset(true);
}

TEST(ShutdownTest, TheRealActionIsNotInTheTestBinary) {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(image.empty());
    // The real action names its tool by absolute path; built here, so that this text itself
    // does not put the path into the binary.
    std::string tool = std::string("/usr/bin/") + "systemctl";
    EXPECT_EQ(image.find(tool), std::string::npos);
}

TEST(SystemConstantsTest, AnswerAsGiven) {
    EXPECT_EQ(KQOSTypeGet(), 1u);
    uint32_t context = 7;
    KQGetExportContext(&context);
    EXPECT_EQ(context, 0u);
    KQGetExportContext(nullptr);
    char save[16] = "untouched";
    KQSetExportContext(save, &context);
    KQResetExportContext(save);
    EXPECT_STREQ(save, "untouched");
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(KQLongFileNamesDisable(), 0u);
    EXPECT_EQ(KQLongFileNamesEnable(), 0u);
}

// Puts `fd` in place of standard input for the length of a scope.
class StdinSwap {
public:
    explicit StdinSwap(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StdinSwap() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    StdinSwap(const StdinSwap &) = delete;
    StdinSwap &operator=(const StdinSwap &) = delete;

private:
    int saved_;
};

TEST(KbhitTest, SeesWaitingInputWithoutTakingIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        StdinSwap swap(fds[0]);
        EXPECT_EQ(KQkbhit(), 0);
        ASSERT_EQ(write(fds[1], "k", 1), 1);
        EXPECT_NE(KQkbhit(), 0);
        EXPECT_NE(KQkbhit(), 0);
        char c = 0;
        ASSERT_EQ(read(STDIN_FILENO, &c, 1), 1);
        EXPECT_EQ(c, 'k');
        close(fds[1]);
        EXPECT_EQ(KQkbhit(), 0);  // at the end of the input, and it does not wait
    }
    close(fds[0]);
}

TEST(KbhitTest, AKeyWithoutEnterCountsOnATerminal) {
    int pty = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty < 0 || grantpt(pty) != 0 || unlockpt(pty) != 0) {
        if (pty >= 0)
            close(pty);
        GTEST_SKIP() << "no pseudo-terminal";
    }
    std::string terminal = ptsname(pty);
    ASSERT_EQ(write(pty, "k", 1), 1);  // typed, Enter not pressed
    brel::test::ChildProcess child([&](brel::test::ChildProcess &) {
        // A session of its own with the terminal as its controlling terminal, in front.
        int fd = setsid() < 0 ? -1 : open(terminal.c_str(), O_RDWR);
        if (fd < 0 || dup2(fd, STDIN_FILENO) < 0)
            return 2;
        struct termios before;
        struct termios after;
        tcgetattr(STDIN_FILENO, &before);
        // The terminal's line discipline takes the byte in on its own time; ask until it is
        // there, with a bound against a hang.
        bool seen = false;
        for (int i = 0; i < 5000 && !seen; ++i) {
            seen = KQkbhit() != 0;
            if (!seen)
                usleep(1000);
        }
        tcgetattr(STDIN_FILENO, &after);
        bool restored = (before.c_lflag & ICANON) && (after.c_lflag & ICANON);
        return seen && restored ? 0 : 1;
    });
    int status = child.Wait();
    close(pty);
    EXPECT_EQ(status, 0);
}

}  // namespace
