#include "platform/mutex.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/thread_ctl.h"
#include "support/child_process.h"

namespace brel {
namespace {

// Thread IDs are reused: a thread that ended holding a mutex may have had the ID of a later
// thread. The word then names a caller that holds nothing: the mutex is abandoned, the request
// is no nesting, and the dead thread's hold is not the caller's to give back.
TEST(PMutex, OwnerIdReusedByALaterThread) {
    for (const bool shared : {false, true}) {
        PMutex mutex{};
        std::thread([&] {
            mutex.word = ThreadGetID();  // as the dead holder left it
            mutex.depth = 1;
            EXPECT_FALSE(PMutexUnlock(&mutex, shared));
            EXPECT_EQ(PMutexLock(&mutex, shared, 0), PWait::Abandoned);
            EXPECT_EQ(PMutexLock(&mutex, shared, 0), PWait::Signalled);  // a real nesting now
            EXPECT_TRUE(PMutexUnlock(&mutex, shared));
            EXPECT_TRUE(PMutexUnlock(&mutex, shared));
            EXPECT_FALSE(PMutexUnlock(&mutex, shared));
        }).join();
        EXPECT_EQ(mutex.word.load(), 0u) << shared;
    }
}

// Requesters that wait watch the word before they sleep; a dead holder's word never frees. Each
// must still get the mutex, and exactly one of them is told it was abandoned.
TEST(PMutex, WaitingRequestersMeetADeadHolder) {
    constexpr int kRequesters = 4;
    for (const bool shared : {false, true}) {
        for (const uint32_t timeoutMs : {60000u, 0xFFFFFFFFu}) {
            PMutex mutex{};
            std::thread([&] { ASSERT_EQ(PMutexLock(&mutex, shared, 0), PWait::Signalled); }).join();
            std::atomic<int> abandoned{0}, signalled{0};
            std::vector<std::thread> requesters;
            for (int t = 0; t < kRequesters; ++t) {
                requesters.emplace_back([&] {
                    const PWait result = PMutexLock(&mutex, shared, timeoutMs);
                    if (result == PWait::Abandoned)
                        abandoned.fetch_add(1);
                    if (result == PWait::Signalled)
                        signalled.fetch_add(1);
                    EXPECT_TRUE(PMutexUnlock(&mutex, shared));
                });
            }
            for (auto &thread : requesters)
                thread.join();
            EXPECT_EQ(abandoned.load(), 1) << shared << " " << timeoutMs;
            EXPECT_EQ(signalled.load(), kRequesters - 1) << shared << " " << timeoutMs;
            EXPECT_EQ(mutex.word.load(), 0u);
        }
    }
}

// A wait on a mutex is no cancellation point, not even where the waiter reads /proc to see
// whether the holder lives: a thread asked to stop there would leave a descriptor behind.
struct StoppedWaiter {
    PMutex *mutex;
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    std::atomic<int> result{-1};
    std::atomic<bool> ended{false};
};

struct WaiterEnded {
    StoppedWaiter *waiter;
    ~WaiterEnded() {
        waiter->ended = true;
        waiter->ended.notify_all();
    }
};

void WaitWhileStopped(void *argument) {
    auto *waiter = static_cast<StoppedWaiter *>(argument);
    WaiterEnded flag{waiter};
    waiter->ready = true;
    waiter->ready.notify_all();
    while (!waiter->go) {
        // no cancellation point: the stop stays pending until the wait
    }
    // Sleeps after the first slice have seen the word unchanged: the holder is looked up in /proc.
    waiter->result = static_cast<int>(PMutexLock(waiter->mutex, false, 20));
    for (;;)
        usleep(1000);
}

TEST(PMutex, AStopWaitsUntilTheWaitIsOver) {
    PMutex mutex{};
    ASSERT_EQ(PMutexLock(&mutex, false, 0), PWait::Signalled);
    StoppedWaiter waiter{&mutex};
    PThread thread{};
    ASSERT_TRUE(PThreadStart({WaitWhileStopped, nullptr, &waiter}, &thread));
    waiter.ready.wait(false);
    PThreadCancel(thread);
    waiter.go = true;
    waiter.ended.wait(false);
    EXPECT_EQ(waiter.result.load(), static_cast<int>(PWait::Timeout));
    EXPECT_TRUE(PMutexUnlock(&mutex, false));
}

// Eight processes of two threads lock one shared mutex with a 2 ms timeout while the parent
// kills whichever process holds it. Every request must end held (abandoned or not) or timed
// out, never failed, and the mutex must go on serving after each kill.
TEST(PMutex, HoldersKilledInALoop) {
    constexpr int kProcesses = 8;
    constexpr int kThreads = 2;
    constexpr int kKills = 40;
    struct Arena {
        PMutex mutex;
        std::atomic<uint32_t> tids[kProcesses][kThreads];
        std::atomic<uint32_t> failures;
        std::atomic<uint32_t> acquisitions;
        std::atomic<bool> stop;
    };
    void *memory =
        mmap(nullptr, sizeof(Arena), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto *arena = new (memory) Arena{};
    const auto spawn = [arena](int slot) {
        for (auto &tid : arena->tids[slot])
            tid = 0;
        return std::make_unique<test::ChildProcess>([arena, slot](test::ChildProcess &) {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([arena, slot, t] {
                    arena->tids[slot][t] = ThreadGetID();
                    while (!arena->stop) {
                        const PWait result = PMutexLock(&arena->mutex, true, 2);
                        if (result == PWait::Failed)
                            arena->failures.fetch_add(1);
                        if (result != PWait::Signalled && result != PWait::Abandoned)
                            continue;
                        arena->acquisitions.fetch_add(1);
                        for (int spin = 0; spin < 2000; ++spin)
                            arena->tids[slot][t].load();
                        PMutexUnlock(&arena->mutex, true);
                    }
                });
            }
            for (auto &thread : threads)
                thread.join();
            return 0;
        });
    };
    std::unique_ptr<test::ChildProcess> children[kProcesses];
    for (int slot = 0; slot < kProcesses; ++slot)
        children[slot] = spawn(slot);
    const auto holderSlot = [arena] {
        const uint32_t owner = arena->mutex.word.load() & kPMutexTidMask;
        for (int slot = 0; slot < kProcesses; ++slot)
            for (auto &tid : arena->tids[slot])
                if (owner != 0 && tid.load() == owner)
                    return slot;
        return -1;
    };
    int kills = 0;
    for (int round = 0; round < 200000 && kills < kKills; ++round) {
        const int slot = holderSlot();
        if (slot < 0) {
            std::this_thread::yield();
            continue;
        }
        children[slot]->Kill();
        children[slot]->Wait();
        const uint32_t before = arena->acquisitions.load();
        children[slot] = spawn(slot);
        ++kills;
        // The mutex goes on serving: someone gets it after the kill.
        while (arena->acquisitions.load() == before)
            std::this_thread::yield();
    }
    arena->stop = true;
    for (auto &child : children)
        EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(kills, kKills);
    EXPECT_EQ(arena->failures.load(), 0u);
    munmap(memory, sizeof(Arena));
}

}  // namespace
}  // namespace brel
