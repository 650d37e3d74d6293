#include "os/thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/thread_ctl.h"
#include "qxbrel64/os.h"

namespace brel {
namespace {

void CountRoutine(void *argument) {
    static_cast<std::atomic<int> *>(argument)->fetch_add(1);
}

uint32_t CountStartRoutine(void *argument) {
    static_cast<std::atomic<int> *>(argument)->fetch_add(1);
    static_cast<std::atomic<int> *>(argument)->notify_all();
    return 7;
}

TEST(ThreadTest, NullArguments) {
    struct Case {
        const char *name;
        std::function<uintptr_t()> call;
        uintptr_t expected;
    };
    const Case cases[] = {
        {"start, null routine", [] { return uintptr_t(KQThreadStart(nullptr, nullptr)); }, 0},
        {"start and release, null routine",
         [] { return uintptr_t(KQThreadStartAndRelease(nullptr, nullptr)); },
         StatusInvalidParameter},
        {"stop, null handle", [] { return uintptr_t(KQThreadStop(nullptr)); },
         StatusInvalidParameter},
        {"kill, null handle", [] { return uintptr_t(KQThreadKill(nullptr)); },
         StatusInvalidParameter},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
}

// The start race: a stop that comes before the new thread has begun must not free what the
// thread reads. The sanitizers see any use after free, leak or race.
TEST(ThreadTest, StartAndStopAtOnceAThousandTimes) {
    std::atomic<int> runs{0};
    for (int i = 0; i < 1000; ++i) {
        OSThread *thread = KQThreadStart(CountRoutine, &runs);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(KQThreadStop(thread), StatusSuccess);
    }
    EXPECT_EQ(runs.load(), 1000);  // each stop waited for its routine
}

struct Gate {
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    std::atomic<bool> finished{false};
};

void GatedRoutine(void *argument) {
    auto *gate = static_cast<Gate *>(argument);
    gate->started = true;
    gate->started.notify_all();
    gate->open.wait(false);
    gate->finished = true;
}

TEST(ThreadTest, StopWaitsUntilTheRoutineHasReturned) {
    Gate gate;
    OSThread *thread = KQThreadStart(GatedRoutine, &gate);
    ASSERT_NE(thread, nullptr);
    std::thread opener([&] {
        gate.started.wait(false);
        gate.open = true;
        gate.open.notify_all();
    });
    EXPECT_EQ(KQThreadStop(thread), StatusSuccess);
    EXPECT_TRUE(gate.finished.load());
    opener.join();
}

TEST(ThreadTest, StopAfterTheRoutineHasReturned) {
    Gate gate;
    gate.open = true;
    OSThread *thread = KQThreadStart(GatedRoutine, &gate);
    ASSERT_NE(thread, nullptr);
    while (!gate.finished.load())
        KQThreadYield();
    EXPECT_EQ(KQThreadStop(thread), StatusSuccess);
}

// A stop of its own handle cannot wait for itself: it gives the thread up and returns.
// State that a thread still touches after the test has seen its last write lives on.
struct Own {
    std::atomic<OSThread *> handle{nullptr};
    std::atomic<int> result{-1};
};
constinit Own gOwn;
constinit std::atomic<int> gReleasedRuns{0};

TEST(ThreadTest, StopOfItsOwnHandle) {
    Own &own = gOwn;
    own.handle = nullptr;
    own.result = -1;
    OSThread *thread = KQThreadStart(
        [](void *argument) {
            auto *self = static_cast<Own *>(argument);
            self->handle.wait(nullptr);
            self->result = int(KQThreadStop(self->handle.load()));
            self->result.notify_all();
        },
        &own);
    ASSERT_NE(thread, nullptr);
    own.handle = thread;
    own.handle.notify_all();
    own.result.wait(-1);
    EXPECT_EQ(own.result.load(), int(StatusSuccess));
}

TEST(ThreadTest, StartAndReleaseRunsTheRoutine) {
    const int before = gReleasedRuns.load();
    ASSERT_EQ(KQThreadStartAndRelease(CountStartRoutine, &gReleasedRuns), StatusSuccess);
    gReleasedRuns.wait(before);
    EXPECT_EQ(gReleasedRuns.load(), before + 1);
}

TEST(ThreadTest, IDIsTheKernelsThreadID) {
    EXPECT_EQ(KQThreadGetID(), uint32_t(gettid()));
    uint32_t other = 0, otherKernel = 0;
    std::thread([&] {
        other = KQThreadGetID();
        otherKernel = uint32_t(gettid());
    }).join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, KQThreadGetID());
}

struct Victim {
    std::atomic<int> laps{0};
    std::atomic<bool> killed{false};
    std::atomic<bool> blockDone{false};
    std::atomic<bool> unwound{false};
};
constinit Victim gLooper;
constinit Victim gBlocked;

// Sets `unwound` when the routine's frame is left, as cancellation unwinds it.
struct UnwindFlag {
    Victim *victim;
    ~UnwindFlag() {
        victim->unwound = true;
        victim->unwound.notify_all();
    }
};

void SleepingLoop(void *argument) {
    auto *victim = static_cast<Victim *>(argument);
    UnwindFlag flag{victim};
    for (;;) {
        victim->laps.fetch_add(1);
        victim->laps.notify_all();
        usleep(1000);
    }
}

// What the library does with cancellation held off is finished before the thread stops.
void BlockedThenSleeping(void *argument) {
    auto *victim = static_cast<Victim *>(argument);
    UnwindFlag flag{victim};
    {
        PCancelBlock noCancel;
        victim->laps = 1;
        victim->laps.notify_all();
        victim->killed.wait(false);
        usleep(1000);  // a cancellation point, held off
        victim->blockDone = true;
    }
    for (;;)
        usleep(1000);
}

// A kill stops the routine at its next cancellation point, unwinding its frames, but never
// inside a stretch where cancellation is held off.
TEST(ThreadKill, StopsAtTheNextCancellationPoint) {
    struct Case {
        const char *name;
        KQRoutine routine;
        Victim *victim;
        bool blockDone;
    };
    const Case cases[] = {
        {"a loop that sleeps", SleepingLoop, &gLooper, false},
        {"a cancel block, then sleeps", BlockedThenSleeping, &gBlocked, true},
    };
    for (const Case &c : cases) {
        c.victim->laps = 0;
        c.victim->killed = false;
        c.victim->blockDone = false;
        c.victim->unwound = false;
        OSThread *thread = KQThreadStart(c.routine, c.victim);
        ASSERT_NE(thread, nullptr) << c.name;
        c.victim->laps.wait(0);
        EXPECT_EQ(KQThreadKill(thread), StatusSuccess) << c.name;
        c.victim->killed = true;
        c.victim->killed.notify_all();
        c.victim->unwound.wait(false);  // the routine has ended: its counter stops
        EXPECT_EQ(c.victim->blockDone.load(), c.blockDone) << c.name;
    }
}

// A stop cancelled while it waits leaves neither its handle nor an unjoined thread behind. Kept
// out of the thread sanitizer's run: its join does not survive a cancellation.
struct Stopper {
    OSThread *target;
    Victim victim;
};
constinit Gate gAwaited;
constinit Stopper gStopper{};

void StopAnother(void *argument) {
    auto *stopper = static_cast<Stopper *>(argument);
    UnwindFlag flag{&stopper->victim};
    stopper->victim.killed.wait(false);
    KQThreadStop(stopper->target);
    stopper->victim.blockDone = true;  // the stop returned
}

TEST(ThreadStopCancelled, LeavesNothingBehind) {
    gAwaited.open = false;
    gAwaited.finished = false;
    gStopper.victim.killed = false;
    gStopper.victim.unwound = false;
    gStopper.victim.blockDone = false;
    gStopper.target = KQThreadStart(GatedRoutine, &gAwaited);
    ASSERT_NE(gStopper.target, nullptr);
    OSThread *stopper = KQThreadStart(StopAnother, &gStopper);
    ASSERT_NE(stopper, nullptr);
    EXPECT_EQ(KQThreadKill(stopper), StatusSuccess);
    gStopper.victim.killed = true;
    gStopper.victim.killed.notify_all();
    gStopper.victim.unwound.wait(false);
    EXPECT_FALSE(gStopper.victim.blockDone.load());
    gStopper.target = nullptr;  // freed by the stop, or a leak the leak checker sees
    gAwaited.open = true;
    gAwaited.open.notify_all();
    while (!gAwaited.finished.load())
        KQThreadYield();
}

}  // namespace
}  // namespace brel
