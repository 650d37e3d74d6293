/*
 * Tests mutexes at three levels: unnamed ones between threads, named ones that processes share
 * through files in an object directory, and file locks built on named ones. Threads and child
 * processes play the other party; threads leave their results in local variables that are checked
 * after the join. Two rules run through the tests: a second request through the same handle by its
 * holder times out, and a lock whose holder has died goes to the next request with success. Where
 * a waiter must be asleep, the test polls MutexHasSleeperForTest instead of guessing a delay.
 */
#include "os/mutex.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "os/objects.h"
#include "qxbrel64/os.h"
#include "support/alloc_fail.h"
#include "support/child_process.h"
#include "support/object_dir.h"
#include "support/wait_until.h"

namespace brel {
namespace {

using Clock = std::chrono::steady_clock;
using test::WaitUntil;

// The steady clock is not moved by changes of the system time. The result is cut to whole
// milliseconds, so 59.9 reads as 59.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct MutexDeleter {
    void operator()(OSMutex *mutex) const { MutexDestroy(mutex); }
};
using MutexPtr = std::unique_ptr<OSMutex, MutexDeleter>;

TEST(UnnamedMutex, LockUnlockLockAgain) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    ASSERT_NE(mutex, nullptr);
    // A timeout of 0 grants no waiting, so an unlock that left the mutex held would fail the next
    // round.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MutexLock(mutex.get(), 0), StatusSuccess);
        EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
    }
}

TEST(UnnamedMutex, NullHandleAndOtherKind) {
    EXPECT_EQ(MutexLock(nullptr, 0), StatusInvalidParameter);
    EXPECT_EQ(MutexUnLock(nullptr), StatusInvalidParameter);
    MutexPtr mutex(MutexCreate(nullptr, 0));
    ASSERT_NE(mutex, nullptr);
    // A handle begins with the common object head, so changing the kind there turns it into a
    // handle of another kind for the calls below.
    auto *head = reinterpret_cast<OSObjHandle *>(mutex.get());
    head->kind = kKindEvent;
    EXPECT_EQ(MutexLock(mutex.get(), 0), StatusInvalidData);
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusInvalidData);
    MutexDestroy(mutex.get());  // another kind: ignored
    // The kind has to be put back, or the destroy at the end of the scope would be ignored like
    // the one above.
    head->kind = kKindMutex;
    MutexDestroy(nullptr);
}

TEST(UnnamedMutex, AllocationFailureGivesNull) {
    test::AllocFailGuard fail(0);
    EXPECT_EQ(MutexCreate(nullptr, 0), nullptr);
}

TEST(UnnamedMutex, HeldByAnotherThread) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    ASSERT_EQ(MutexLock(mutex.get(), 0), StatusSuccess);
    StatusCode tryResult = 0, timedResult = 0, unlockResult = 0;
    int64_t waited = 0;
    // The temporary thread is joined within the same statement, so its results can be read right
    // after it.
    std::thread([&] {
        tryResult = MutexLock(mutex.get(), 0);
        const auto start = Clock::now();
        timedResult = MutexLock(mutex.get(), 60);
        waited = MsSince(start);
        unlockResult = MutexUnLock(mutex.get());
    }).join();
    EXPECT_EQ(tryResult, StatusTimeout);
    EXPECT_EQ(timedResult, StatusTimeout);
    // 5 ms less than the timeout, to allow for rounding and for differences between clocks.
    EXPECT_GE(waited, 55);
    EXPECT_EQ(unlockResult, StatusFailure);  // not the holder
    // The refused unlock of the other thread must not have freed the mutex: its holder can still
    // unlock it.
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
}

// A second request by the holder is not granted: it waits its timeout, and the first hold stays.
TEST(UnnamedMutex, NestedRequestTimesOutAndKeepsTheFirstHold) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    ASSERT_EQ(MutexLock(mutex.get(), KQ_INFINITE), StatusSuccess);
    auto start = Clock::now();
    EXPECT_EQ(MutexLock(mutex.get(), 50), StatusTimeout);
    EXPECT_GE(MsSince(start), 45);
    EXPECT_EQ(MutexLock(mutex.get(), KQ_INFINITE), StatusTimeout);  // at once, not for ever
    EXPECT_EQ(MutexLock(mutex.get(), 0), StatusTimeout);

    // Asked from another thread, because this one would be refused as the holder and could not
    // show whether the mutex is really held.
    StatusCode whileHeld = 0, afterUnlock = 0;
    std::thread([&] { whileHeld = MutexLock(mutex.get(), 0); }).join();
    EXPECT_EQ(whileHeld, StatusTimeout);
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);  // one unlock frees it
    std::thread([&] {
        afterUnlock = MutexLock(mutex.get(), 0);
        MutexUnLock(mutex.get());
    }).join();
    EXPECT_EQ(afterUnlock, StatusSuccess);
}

TEST(UnnamedMutex, WaiterIsGrantedWhenTheHolderUnlocks) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    ASSERT_EQ(MutexLock(mutex.get(), 0), StatusSuccess);
    StatusCode waited = 1;
    std::thread waiter([&] {
        waited = MutexLock(mutex.get(), KQ_INFINITE);
        MutexUnLock(mutex.get());
    });
    // Unlocking before the waiter sleeps would test no more than taking a free mutex. Once it
    // sleeps, the unlock has to wake it.
    ASSERT_TRUE(WaitUntil([&] { return MutexHasSleeperForTest(mutex.get()); }));
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
    waiter.join();
    EXPECT_EQ(waited, StatusSuccess);
}

// A holder thread that ends leaves the mutex abandoned; the next request gets it with success,
// and after that the mutex behaves as any other (a nested request still times out).
TEST(UnnamedMutex, HolderThreadThatEndsAbandonsIt) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    // The thread ends without unlocking, which is what abandons the mutex.
    std::thread([&] { ASSERT_EQ(MutexLock(mutex.get(), 0), StatusSuccess); }).join();
    EXPECT_EQ(MutexLock(mutex.get(), 0), StatusSuccess);
    EXPECT_EQ(MutexLock(mutex.get(), 20), StatusTimeout);
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
    StatusCode other = 1;
    std::thread([&] {
        other = MutexLock(mutex.get(), 0);
        MutexUnLock(mutex.get());
    }).join();
    EXPECT_EQ(other, StatusSuccess);
}

TEST(UnnamedMutex, AbandonedWhileAnotherThreadWaits) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    std::atomic<bool> locked{false}, release{false};
    std::thread holder([&] {
        MutexLock(mutex.get(), 0);
        locked = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!locked)
        std::this_thread::yield();
    StatusCode waited = 1;
    // A limit of 5 seconds, so that a waiter which is not woken shows up as a timeout and not as a
    // hang.
    std::thread waiter([&] { waited = MutexLock(mutex.get(), 5000); });
    ASSERT_TRUE(WaitUntil([&] { return MutexHasSleeperForTest(mutex.get()); }));
    release = true;
    holder.join();
    waiter.join();
    EXPECT_EQ(waited, StatusSuccess);
    // The waiter ended holding it: the mutex is abandoned once more.
    EXPECT_EQ(MutexLock(mutex.get(), 0), StatusSuccess);
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
}

// Requesters that all find the holder dead: exactly one of them takes the mutex over.
TEST(UnnamedMutex, OneOfManyRequestersTakesOverAnAbandonedMutex) {
    constexpr int kRequesters = 12;
    // Whether the requests meet depends on timing, so the race is run many times, each on a new
    // mutex.
    for (int round = 0; round < 100; ++round) {
        MutexPtr mutex(MutexCreate(nullptr, 0));
        std::thread([&] { MutexLock(mutex.get(), 0); }).join();
        std::atomic<int> ready{0}, done{0}, granted{0};
        std::vector<std::thread> requesters;
        for (int t = 0; t < kRequesters; ++t) {
            requesters.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < kRequesters) {  // spin: the requests must meet
                }
                if (MutexLock(mutex.get(), 0) == StatusSuccess)
                    granted.fetch_add(1);
                // The winner lives on until every request is answered.
                done.fetch_add(1);
                // If the winner ended earlier, its own hold would be abandoned and a later
                // requester would rightly get the mutex, which would make the count 2.
                while (done.load() < kRequesters)
                    std::this_thread::yield();
            });
        }
        for (auto &thread : requesters)
            thread.join();
        ASSERT_EQ(granted.load(), 1) << "round " << round;
    }
}

TEST(UnnamedMutex, ExcludesUnderContention) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    // Deliberately not atomic: two threads inside at once could lose an increment, and the total
    // would fall short of 80000.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // A fatal failure leaves just this lambda, so it ends one thread while the others
                // go on; the total then shows the shortfall.
                ASSERT_EQ(MutexLock(mutex.get(), KQ_INFINITE), StatusSuccess);
                ++counter;
                ASSERT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

TEST(MutexExports, PlainCreateAndNullName) {
    // A null name creates an unnamed mutex, while an empty one is refused. To open, a name is
    // needed, so there null is refused as well.
    OSMutex *mutex = KQMutexCreate(nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(KQMutexLock(mutex, 0), StatusSuccess);
    EXPECT_EQ(KQMutexUnLock(mutex), StatusSuccess);
    KQMutexDestroy(mutex);
    EXPECT_EQ(KQMutexOpen(nullptr), nullptr);
    EXPECT_EQ(KQMutexCreate(""), nullptr);
}

TEST(FileLock, NullLock) {
    EXPECT_EQ(FileLockCreate(nullptr), nullptr);
    EXPECT_EQ(FileLockAcquire(nullptr, 1, 1), StatusInvalidParameter);
    FileLockRelease(nullptr);
    FileLockDestroy(nullptr);
}

}  // namespace
}  // namespace brel

namespace brel {
namespace {

using test::ChildProcess;

class NamedMutex : public ::testing::Test {
protected:
    // As a member of the fixture it outlives the handles in a test body, so the directory is still
    // there when they are destroyed.
    test::ObjectDirScope dir_;
};

// A child that takes `name` and holds it until killed; `how` says how it ends its hold.
enum class HolderEnd { Killed, ThreadExits };

// Returns before Ready when it could not take the lock, 1 for the create and 2 for the lock. The
// mutex is not destroyed on the way, so a kill finds the handle open and the lock held.
int HoldInChild(ChildProcess &self, const char *name, HolderEnd how) {
    OSMutex *mutex = MutexCreate(name, 0xFFFFFFFFu);
    if (mutex == nullptr)
        return 1;
    StatusCode locked = StatusFailure;
    if (how == HolderEnd::ThreadExits) {
        // The locking thread is joined at once, so the process lives on while the holder is gone.
        std::thread([&] { locked = MutexLock(mutex, 0); }).join();
    } else {
        locked = MutexLock(mutex, 0);
    }
    if (locked != StatusSuccess)
        return 2;
    // Signalled after the lock is taken, so a parent that has seen it can rely on the hold.
    self.Ready();
    pause();
    return 0;
}

TEST_F(NamedMutex, ProcessesExcludeEachOther) {
    MutexPtr mine(MutexCreate("shared lock", 0xFFFFFFFFu));
    ASSERT_NE(mine, nullptr);
    ChildProcess child(
        [](ChildProcess &self) { return HoldInChild(self, "shared lock", HolderEnd::Killed); });
    ASSERT_TRUE(child.WaitReady());
    EXPECT_EQ(MutexLock(mine.get(), 0), StatusTimeout);
    const auto start = Clock::now();
    EXPECT_EQ(MutexLock(mine.get(), 80), StatusTimeout);
    EXPECT_GE(MsSince(start), 75);
    // The holder is killed: the lock is abandoned, and granted to the next request.
    child.Kill();
    // The request below does not wait, so the child must be completely gone before it is made.
    child.Wait();
    EXPECT_EQ(MutexLock(mine.get(), 0), StatusSuccess);
    EXPECT_EQ(MutexLock(mine.get(), 10), StatusTimeout);  // not re-entrant after abandonment
    EXPECT_EQ(MutexUnLock(mine.get()), StatusSuccess);
}

TEST_F(NamedMutex, WaiterGetsTheLockOfAKilledHolder) {
    MutexPtr mine(MutexCreate("killed", 0xFFFFFFFFu));
    ChildProcess child(
        [](ChildProcess &self) { return HoldInChild(self, "killed", HolderEnd::Killed); });
    ASSERT_TRUE(child.WaitReady());
    StatusCode waited = 1;
    std::thread waiter([&] {
        waited = MutexLock(mine.get(), 10000);
        MutexUnLock(mine.get());
    });
    // The waiter must be asleep before the kill. The dead process makes no unlock call, so the
    // waiter has to get the lock without one.
    ASSERT_TRUE(WaitUntil([&] { return MutexHasSleeperForTest(mine.get()); }));
    child.Kill();
    waiter.join();
    EXPECT_EQ(waited, StatusSuccess);
}

TEST_F(NamedMutex, HolderThreadThatExitsInAnotherProcess) {
    ChildProcess child([](ChildProcess &self) {
        return HoldInChild(self, "thread gone", HolderEnd::ThreadExits);
    });
    ASSERT_TRUE(child.WaitReady());
    MutexPtr mine(MutexOpen("thread gone"));
    ASSERT_NE(mine, nullptr);
    // The child process is still running here. The hold is given up because its thread ended, not
    // because its process did.
    EXPECT_EQ(MutexLock(mine.get(), 1000), StatusSuccess);
    EXPECT_EQ(MutexUnLock(mine.get()), StatusSuccess);
}

TEST_F(NamedMutex, HandlesShareOneObjectAndTheLastDestroyRemovesIt) {
    OSMutex *first = MutexCreate("two handles", 0xFFFFFFFFu);
    OSMutex *second = MutexOpen("two handles");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // One file for two handles, under the name kept in the head of the handle.
    EXPECT_EQ(dir_.Listing(), reinterpret_cast<OSObjHandle *>(first)->name);
    ASSERT_EQ(MutexLock(first, 0), StatusSuccess);
    StatusCode other = 1;
    std::thread([&] { other = MutexLock(second, 0); }).join();
    EXPECT_EQ(other, StatusTimeout);
    // Nesting across two handles in one thread is granted: each handle keeps its own owner.
    EXPECT_EQ(MutexLock(second, 0), StatusSuccess);
    EXPECT_EQ(MutexUnLock(second), StatusSuccess);
    EXPECT_EQ(MutexUnLock(first), StatusSuccess);
    // A new thread gets the mutex only after both holds are gone, which shows that the two unlocks
    // undid both.
    std::thread([&] {
        other = MutexLock(second, 0);
        MutexUnLock(second);
    }).join();
    EXPECT_EQ(other, StatusSuccess);
    MutexDestroy(first);
    // The file has to stay while the second handle is open.
    EXPECT_NE(dir_.Listing(), "");
    MutexDestroy(second);
    EXPECT_EQ(dir_.Listing(), "");
}

TEST_F(NamedMutex, OpenNeedsALiveMutex) {
    EXPECT_EQ(MutexOpen("nobody made it"), nullptr);
    EXPECT_EQ(MutexOpen(""), nullptr);
    // A holder killed with the last handle leaves a stale file: absent for an open, fresh for a
    // create.
    {
        ChildProcess child(
            [](ChildProcess &self) { return HoldInChild(self, "stale", HolderEnd::Killed); });
        ASSERT_TRUE(child.WaitReady());
        child.Kill();
        child.Wait();
    }
    // The kill left no one to remove the file, so it is still listed.
    ASSERT_NE(dir_.Listing(), "");
    EXPECT_EQ(MutexOpen("stale"), nullptr);
    // The failed open also removes the stale file, so a second child has to leave a new one before
    // the create can be tested.
    EXPECT_EQ(dir_.Listing(), "");
    {
        ChildProcess child(
            [](ChildProcess &self) { return HoldInChild(self, "stale", HolderEnd::Killed); });
        ASSERT_TRUE(child.WaitReady());
        child.Kill();
        child.Wait();
    }
    MutexPtr fresh(MutexCreate("stale", 0xFFFFFFFFu));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(MutexLock(fresh.get(), 0), StatusSuccess);
    EXPECT_EQ(MutexUnLock(fresh.get()), StatusSuccess);
}

TEST_F(NamedMutex, HandleCopiedIntoAForkedChildFails) {
    MutexPtr mine(MutexCreate("forked", 0xFFFFFFFFu));
    // The child is a fork and holds a copy of the handle. Its exit code tells which call was
    // wrongly accepted: 1 for the lock, 2 for the unlock.
    ChildProcess child([&](ChildProcess &) {
        if (MutexLock(mine.get(), 0) != StatusFailure)
            return 1;
        if (MutexUnLock(mine.get()) != StatusFailure)
            return 2;
        MutexDestroy(mine.get());
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    // The child has destroyed its copy by now, and the parent's mutex must work as before.
    EXPECT_EQ(MutexLock(mine.get(), 0), StatusSuccess);
    EXPECT_EQ(MutexUnLock(mine.get()), StatusSuccess);
}

TEST_F(NamedMutex, FileLockAcrossProcesses) {
    const char *path = "/srv/data/settings.ini";
    // Set by the child just before it releases the lock.
    void *page = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // A plain variable would be copied by the fork, and the parent would not see the child's
    // store. The shared page is at the same address in both processes, so the captured pointer
    // works in the child.
    auto *released = new (page) std::atomic<int>(0);
    ChildProcess child([path, released](ChildProcess &self) {
        FileLock *lock = FileLockCreate(path);
        if (lock == nullptr || FileLockAcquire(lock, 2, 1) != StatusSuccess)
            return 1;
        self.Ready();
        // Released only once the parent sleeps in its unlimited wait (a file lock is the mutex
        // named by its path).
        OSMutex *probe = MutexOpen(path);
        if (probe == nullptr || !WaitUntil([probe] { return MutexHasSleeperForTest(probe); }))
            return 2;
        MutexDestroy(probe);
        // Stored before the release: the parent gets the lock after that, so it must read 1.
        released->store(1);
        FileLockRelease(lock);
        FileLockDestroy(lock);
        return 0;
    });
    ASSERT_TRUE(child.WaitReady());
    FileLock *lock = FileLockCreate(path);
    ASSERT_NE(lock, nullptr);
    // The last argument chooses how to wait: 0 gives up at once, 1 waits without limit. The child
    // sleeps on its probe until the unlimited wait has begun, so this first request must fail.
    EXPECT_EQ(FileLockAcquire(lock, 1, 0), StatusTimeout);
    EXPECT_EQ(FileLockAcquire(lock, 1, 1), StatusSuccess);  // waits for the child's release
    // A 0 here would mean that the lock was granted while the child still held it.
    EXPECT_EQ(released->load(), 1);
    munmap(page, sizeof(std::atomic<int>));
    EXPECT_EQ(FileLockAcquire(lock, 1, 1), StatusTimeout);  // nested, unlimited: at once
    FileLockRelease(lock);
    // Once the child has ended, its handles are gone too, so the destroy below is the last one and
    // must leave the directory empty.
    EXPECT_EQ(child.Wait(), 0);
    FileLockDestroy(lock);
    EXPECT_EQ(dir_.Listing(), "");

    StatusCode reason = 0;
    EXPECT_EQ(FileLockCreate(nullptr, &reason), nullptr);
    EXPECT_EQ(reason, StatusInvalidParameter);
    EXPECT_EQ(FileLockCreate("", &reason), nullptr);
    EXPECT_EQ(reason, StatusInvalidParameter);
    // Placed last because the guard lasts to the end of the test. The same path was accepted
    // above, so this failure comes from memory alone.
    test::AllocFailGuard fail(0);
    EXPECT_EQ(FileLockCreate(path, &reason), nullptr);
    EXPECT_EQ(reason, StatusOutOfMemory);
}

}  // namespace
}  // namespace brel
