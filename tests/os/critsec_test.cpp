#include "os/critsec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

#include "qxbrel64/os.h"
#include "support/alloc_fail.h"

namespace brel {
namespace {

void Count(void *argument) {
    ++*static_cast<int *>(argument);
}

// Tears the registry down for the length of a scope, as an unload does.
struct NoRegistry {
    NoRegistry() { CritSecRegistryDetach(); }
    ~NoRegistry() { EXPECT_EQ(CritSecRegistryAttach(), 1u); }
};

TEST(CritSecTest, CallsThatRunNothing) {
    const struct {
        const char *name;
        KQRoutine routine;
        uint32_t timeout;
        int allocations;  // internal allocations that succeed; -1 all
        bool torn;        // the registry torn down
    } cases[] = {
        {"null routine", nullptr, KQ_INFINITE, -1, false},
        {"timeout 1000", Count, 1000, -1, false},
        {"timeout 0", Count, 0, -1, false},
        {"no memory for the entry", Count, KQ_INFINITE, 0, false},
        {"no memory for the tree node", Count, KQ_INFINITE, 1, false},
        {"registry torn down", Count, KQ_INFINITE, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        {
            std::optional<NoRegistry> torn;
            if (c.torn)
                torn.emplace();
            test::AllocFailGuard fail(c.allocations);
            KQCriticalSectionExecute(c.routine, &runs, c.timeout);
        }
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
    }
    int runs = 0;
    KQCriticalSectionExecute(Count, &runs, KQ_INFINITE);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
}

// A routine that calls itself on its own thread gets in at once; the entry has two users.
void Nest(void *argument) {
    auto *depth = static_cast<int *>(argument);
    EXPECT_EQ(CritSecRegistryCountForTest(), 1u);
    if (++*depth < 3)
        KQCriticalSectionExecute(Nest, argument, KQ_INFINITE);
}

TEST(CritSecTest, RoutineRunsItselfAgainOnItsThread) {
    int depth = 0;
    KQCriticalSectionExecute(Nest, &depth, KQ_INFINITE);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
}

struct Overlap {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    long counter = 0;  // written by the routine without any lock of its own
};

void Exclusive(void *argument) {
    auto *state = static_cast<Overlap *>(argument);
    if (state->inside.fetch_add(1) != 0)
        state->overlapped = true;
    for (int i = 0; i < 10; ++i)
        state->counter = state->counter + 1;
    state->inside.fetch_sub(1);
}

TEST(CritSecTest, CallsOfOneRoutineNeverOverlap) {
    constexpr int kThreads = 4;
    constexpr int kCalls = 2000;
    Overlap state;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i)
                KQCriticalSectionExecute(Exclusive, &state, KQ_INFINITE);
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_FALSE(state.overlapped);
    EXPECT_EQ(state.counter, long{kThreads} * kCalls * 10);
    EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
}

struct Handshake {
    std::atomic<bool> first{false}, second{false};
};

// Waits inside its section until the other routine has run: it would wait for ever if the
// other routine's call were held up by this one.
void WaitForOther(void *argument) {
    auto *hand = static_cast<Handshake *>(argument);
    hand->first = true;
    while (!hand->second)
        std::this_thread::yield();
}

void MarkSecond(void *argument) {
    static_cast<Handshake *>(argument)->second = true;
}

TEST(CritSecTest, DifferentRoutinesRunSideBySide) {
    Handshake hand;
    std::thread first([&] { KQCriticalSectionExecute(WaitForOther, &hand, KQ_INFINITE); });
    while (!hand.first)
        std::this_thread::yield();
    EXPECT_EQ(CritSecRegistryCountForTest(), 1u);
    KQCriticalSectionExecute(MarkSecond, &hand, KQ_INFINITE);
    first.join();
    EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
}

struct Held {
    std::atomic<bool> running{false}, release{false};
    int runs = 0;
};

void HoldUntilReleased(void *argument) {
    auto *held = static_cast<Held *>(argument);
    ++held->runs;
    held->running = true;
    while (!held->release)
        std::this_thread::yield();
}

// A tear-down while a routine runs (and another call of it waits) lets both finish; they free
// their entry without touching the registry, the old one or the next load's.
TEST(CritSecTest, TearDownWhileRoutinesRun) {
    for (bool loadAgain : {false, true}) {
        SCOPED_TRACE(loadAgain ? "loaded again before they leave" : "left torn down");
        Held held;
        std::thread running(
            [&] { KQCriticalSectionExecute(HoldUntilReleased, &held, KQ_INFINITE); });
        while (!held.running)
            std::this_thread::yield();
        std::thread waiting(
            [&] { KQCriticalSectionExecute(HoldUntilReleased, &held, KQ_INFINITE); });
        // Joined, and waiting for the section: past every use of the registry until it leaves.
        for (int64_t users = 0; users != 2;)
            CritSecRegistryCountForTest(&users);
        CritSecRegistryDetach();
        if (loadAgain) {
            ASSERT_EQ(CritSecRegistryAttach(), 1u);
        }
        held.release = true;
        running.join();
        waiting.join();
        EXPECT_EQ(held.runs, 2);
        if (!loadAgain) {
            ASSERT_EQ(CritSecRegistryAttach(), 1u);
        }
        EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
    }
}

struct Killed {
    std::atomic<bool> inside{false}, sleep{true}, unwound{false};
};
constinit Killed gKilled;

void SleepInSection(void *argument) {
    auto *killed = static_cast<Killed *>(argument);
    killed->inside = true;
    killed->inside.notify_all();
    while (killed->sleep)
        usleep(1000);
}

// Notes when the call's frames have been unwound.
void CallThatIsKilled(void *argument) {
    struct Unwound {
        Killed *killed;
        ~Unwound() {
            killed->unwound = true;
            killed->unwound.notify_all();
        }
    } flag{static_cast<Killed *>(argument)};
    KQCriticalSectionExecute(SleepInSection, argument, KQ_INFINITE);
}

// A kill stops the routine at its sleep; unwinding, the call still leaves its section and its
// entry, so the next call of the routine gets in and the registry ends up empty. Kept out of
// the thread sanitizer's run, which loses what a thread cancelled in a sleep does afterwards.
TEST(CritSecKill, KilledRoutineLeavesItsSectionAndEntry) {
    gKilled.inside = false;
    gKilled.sleep = true;
    gKilled.unwound = false;
    OSThread *thread = KQThreadStart(CallThatIsKilled, &gKilled);
    ASSERT_NE(thread, nullptr);
    gKilled.inside.wait(false);
    EXPECT_EQ(KQThreadKill(thread), StatusSuccess);
    gKilled.unwound.wait(false);
    EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
    gKilled.sleep = false;
    KQCriticalSectionExecute(SleepInSection, &gKilled, KQ_INFINITE);
    EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
}

TEST(CritSecTest, AttachTwiceAndDetachTwice) {
    EXPECT_EQ(CritSecRegistryAttach(), 1u);  // already loaded: the same answer
    CritSecRegistryDetach();
    CritSecRegistryDetach();
    EXPECT_EQ(CritSecRegistryCountForTest(), 0u);
    EXPECT_EQ(CritSecRegistryAttach(), 1u);
    int runs = 0;
    KQCriticalSectionExecute(Count, &runs, KQ_INFINITE);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace brel
