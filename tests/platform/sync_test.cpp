#include "platform/sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/child_process.h"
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
                    if (PlatEventWait(event, c.timeoutMs) == PWait::Signalled)
                        ++released;
                    ++finished;
                });
            }
            while (PlatEventWaitersForTest(event) != kWaiters && finished == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(finished.load(), 0);
            PlatEventPulse(event);
            for (auto &t : waiters)
                t.join();
            EXPECT_EQ(released.load(), c.released);
            EXPECT_EQ(PlatEventWait(event, 0), PWait::Timeout);
            PlatEventClose(event);
        }
    }
    EXPECT_EQ(dir.Listing(), "");
}

void Set(PlatEvent *event) {
    PlatEventSet(event);
}
void Reset(PlatEvent *event) {
    PlatEventReset(event);
}
void Pulse(PlatEvent *event) {
    PlatEventPulse(event);
}

// Calls that reach an event while the waiters it released have not run yet: each is still
// served as if they had gone. The waiters are stopped in their waits across the calls.
TEST(PlatEvent, CallsMadeBeforeReleasedWaitersRunAreServed) {
    const struct {
        const char *label;
        bool manualReset;
        int waiters;
        std::vector<void (*)(PlatEvent *)> calls;
        PWait after;  // what a wait finds once the waiters have gone
    } cases[] = {
        {"set twice, two waiters", false, 2, {Set, Set}, PWait::Timeout},
        {"set twice, one waiter", false, 1, {Set, Set}, PWait::Signalled},
        {"pulse then set", false, 1, {Pulse, Set}, PWait::Signalled},
        {"set then pulse", false, 1, {Set, Pulse}, PWait::Timeout},
        {"manual: set then reset", true, 2, {Set, Reset}, PWait::Timeout},
    };
    test::ObjectDirScope dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        PlatEvent *event = PlatEventCreate("stopped", c.manualReset, false, 0600);
        ASSERT_NE(event, nullptr);
        std::vector<std::unique_ptr<test::ChildProcess>> children;
        for (int i = 0; i < c.waiters; ++i) {
            children.push_back(std::make_unique<test::ChildProcess>([](test::ChildProcess &) {
                PlatEvent *event = PlatEventOpen("stopped");
                // Released children end at once; one left waiting fails after its time.
                return event && PlatEventWait(event, 10000) == PWait::Signalled ? 0 : 1;
            }));
        }
        while (PlatEventWaitersForTest(event) != uint32_t(c.waiters))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (auto &child : children)
            child->Stop();
        for (auto call : c.calls)
            call(event);
        for (auto &child : children)
            child->Continue();
        for (auto &child : children)
            EXPECT_EQ(child->Wait(), 0);
        EXPECT_EQ(PlatEventWait(event, 0), c.after);
        PlatEventClose(event);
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

// Another process that may write a named semaphore's state can put any value there. What a
// handle reads is held to the maximum it was opened with: no count above it is handed out or
// reported, whatever the shared words say.
TEST(PlatSemaphore, StateRewrittenByAnotherProcessIsHeldToTheMaximum) {
    constexpr uint32_t kMaximum = 32767;
    constexpr off_t kCountAt = 64, kMaximumAt = 68;  // after the object file's header
    struct Case {
        const char *label;
        uint32_t count, maximum;
    } cases[] = {
        {"count past the maximum", 0x80000000u, kMaximum},
        {"count and maximum raised", 40000, 0xFFFFFFFFu},
    };
    test::ObjectDirScope dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        PlatSemaphore *semaphore = PlatSemaphoreCreate("sem", 0, kMaximum, 0600);
        ASSERT_NE(semaphore, nullptr);
        const int writer = open((dir / "sem").c_str(), O_RDWR);
        ASSERT_EQ(pwrite(writer, &c.maximum, 4, kMaximumAt), 4);
        ASSERT_EQ(pwrite(writer, &c.count, 4, kCountAt), 4);
        uint32_t previous = 7;
        EXPECT_FALSE(PlatSemaphoreRelease(semaphore, 1, &previous));
        EXPECT_EQ(previous, 7u);
        EXPECT_EQ(PlatSemaphoreAcquire(semaphore, 0), PWait::Failed);
        // Back in range, it serves again, still under its own maximum.
        const uint32_t count = kMaximum - 1;
        ASSERT_EQ(pwrite(writer, &count, 4, kCountAt), 4);
        EXPECT_FALSE(PlatSemaphoreRelease(semaphore, 2, &previous));
        EXPECT_TRUE(PlatSemaphoreRelease(semaphore, 1, &previous));
        EXPECT_EQ(previous, kMaximum - 1);
        EXPECT_EQ(PlatSemaphoreAcquire(semaphore, 0), PWait::Signalled);
        close(writer);
        PlatSemaphoreClose(semaphore);
    }
    // A live semaphore known by another maximum is not this one.
    PlatSemaphore *semaphore = PlatSemaphoreCreate("sem", 0, kMaximum, 0600);
    EXPECT_EQ(PlatSemaphoreOpen("sem", kMaximum - 1), nullptr);
    EXPECT_EQ(PlatSemaphoreCreate("sem", 0, kMaximum + 1, 0600), nullptr);
    PlatSemaphore *same = PlatSemaphoreOpen("sem", kMaximum);
    EXPECT_NE(same, nullptr);
    PlatSemaphoreClose(same);
    PlatSemaphoreClose(semaphore);
    EXPECT_EQ(dir.Listing(), "");
}

}  // namespace
}  // namespace brel
