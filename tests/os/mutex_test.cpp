#include "os/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "os/objects.h"
#include "qxbrel64/os.h"
#include "support/alloc_fail.h"

namespace brel {
namespace {

using Clock = std::chrono::steady_clock;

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
    auto *head = reinterpret_cast<OSObjHandle *>(mutex.get());
    head->kind = kKindEvent;
    EXPECT_EQ(MutexLock(mutex.get(), 0), StatusInvalidData);
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusInvalidData);
    MutexDestroy(mutex.get());  // another kind: ignored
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
    std::thread([&] {
        tryResult = MutexLock(mutex.get(), 0);
        const auto start = Clock::now();
        timedResult = MutexLock(mutex.get(), 60);
        waited = MsSince(start);
        unlockResult = MutexUnLock(mutex.get());
    }).join();
    EXPECT_EQ(tryResult, StatusTimeout);
    EXPECT_EQ(timedResult, StatusTimeout);
    EXPECT_GE(waited, 55);
    EXPECT_EQ(unlockResult, StatusFailure);  // not the holder
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
}

// A second request by the holder is not granted: it waits its timeout, and the first hold stays.
TEST(UnnamedMutex, NestedRequestTimesOutAndKeepsTheFirstHold) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    ASSERT_EQ(MutexLock(mutex.get(), KQ_INFINITE), StatusSuccess);
    auto start = Clock::now();
    EXPECT_EQ(MutexLock(mutex.get(), 50), StatusTimeout);
    EXPECT_GE(MsSince(start), 45);
    start = Clock::now();
    EXPECT_EQ(MutexLock(mutex.get(), KQ_INFINITE), StatusTimeout);  // at once, not for ever
    EXPECT_EQ(MutexLock(mutex.get(), 0), StatusTimeout);
    EXPECT_LT(MsSince(start), 1000);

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
    std::atomic<bool> started{false};
    StatusCode waited = 1;
    std::thread waiter([&] {
        started = true;
        waited = MutexLock(mutex.get(), KQ_INFINITE);
        MutexUnLock(mutex.get());
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
    waiter.join();
    EXPECT_EQ(waited, StatusSuccess);
}

// A holder thread that ends leaves the mutex abandoned; the next request gets it with success,
// and after that the mutex behaves as any other (a nested request still times out).
TEST(UnnamedMutex, HolderThreadThatEndsAbandonsIt) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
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
        while (!release) std::this_thread::yield();
    });
    while (!locked) std::this_thread::yield();
    StatusCode waited = 1;
    std::thread waiter([&] { waited = MutexLock(mutex.get(), 5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    holder.join();
    waiter.join();
    EXPECT_EQ(waited, StatusSuccess);
    // The waiter ended holding it: the mutex is abandoned once more.
    EXPECT_EQ(MutexLock(mutex.get(), 0), StatusSuccess);
    EXPECT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
}

TEST(UnnamedMutex, ExcludesUnderContention) {
    MutexPtr mutex(MutexCreate(nullptr, 0));
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ASSERT_EQ(MutexLock(mutex.get(), KQ_INFINITE), StatusSuccess);
                ++counter;
                ASSERT_EQ(MutexUnLock(mutex.get()), StatusSuccess);
            }
        });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

TEST(MutexExports, PlainCreateAndNullName) {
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
