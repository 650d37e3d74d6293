#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/object_dir.h"

namespace brel {
namespace {

constexpr int kWaiters = 3;

struct PulseCase {
    const char *label;
    bool manualReset;
    uint32_t timeoutMs;  // what the waiters that are not released wait out
    int released;
};

// A pulse reaches exactly the threads already inside their wait, whatever the scheduler does:
// it is sent only once the event counts all of them.
TEST(PlatEvent, PulseReleasesTheThreadsWaitingAtTheTimeAndLeavesTheEventReset) {
    const PulseCase cases[] = {
        {"manual", true, 30000, kWaiters},
        {"automatic", false, 2000, 1},
    };
    test::ObjectDirScope dir;
    for (const char *name : {static_cast<const char *>(nullptr), "pulse"}) {
        for (const PulseCase &c : cases) {
            SCOPED_TRACE(testing::Message() << (name ? "named " : "unnamed ") << c.label);
            PlatEvent *event = PlatEventCreate(name, c.manualReset, false, 0600);
            ASSERT_NE(event, nullptr);
            std::atomic<int> released{0}, finished{0};
            std::vector<std::thread> waiters;
            for (int i = 0; i < kWaiters; ++i) {
                waiters.emplace_back([&] {
                    if (PlatEventWait(event, c.timeoutMs) == PWait::Signalled) ++released;
                    ++finished;
                });
            }
            while (PlatEventWaitersForTest(event) != kWaiters && finished == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(finished.load(), 0);
            PlatEventPulse(event);
            for (auto &t : waiters) t.join();
            EXPECT_EQ(released.load(), c.released);
            EXPECT_EQ(PlatEventWait(event, 0), PWait::Timeout);
            PlatEventClose(event);
        }
    }
    EXPECT_EQ(dir.Listing(), "");
}

TEST(PlatEvent, PulseWithNobodyWaitingOnlyResets) {
    for (bool manualReset : {true, false}) {
        SCOPED_TRACE(manualReset ? "manual" : "automatic");
        PlatEvent *event = PlatEventCreate(nullptr, manualReset, true, 0600);
        ASSERT_NE(event, nullptr);
        PlatEventPulse(event);
        EXPECT_EQ(PlatEventWait(event, 0), PWait::Timeout);
        PlatEventClose(event);
    }
}

}  // namespace
}  // namespace brel
