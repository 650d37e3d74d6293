#include "os/rwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/library.h"
#include "qxbrel64/os.h"
#include "support/alloc_fail.h"
#include "support/object_dir.h"

namespace brel {
namespace {

struct Counts {
    int32_t activeReaders, waitingReaders, waitingWriters;
    uint16_t writerActive;
    bool operator==(const Counts &) const = default;
};

// The counters as the guard shows them.
Counts CountsOf(RWLock *lock) {
    OSMutex *guard = lock->guard.load();
    EXPECT_EQ(MutexLock(guard, KQ_INFINITE), StatusSuccess);
    const Counts counts{lock->activeReaders, lock->waitingReaders, lock->waitingWriters,
                        lock->writerActive};
    MutexUnLock(guard);
    return counts;
}

// Waits until the lock's counters say what `done` asks; the requests under test show
// themselves there.
template <class Done>
void AwaitCounts(RWLock *lock, Done done) {
    while (!done(CountsOf(lock)))
        std::this_thread::yield();
}

// Every test gets its own object directory: a named lock must leave no file behind.
class RWLockTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(dir_.Listing(), ""); }
    test::ObjectDirScope dir_;
};

TEST_F(RWLockTest, CreateAndHandleMisuse) {
    EXPECT_EQ(KQRWLCreate(""), nullptr);
    // Whichever allocation fails, the create gives null and leaves no part behind.
    for (int64_t successes = 0;; ++successes) {
        RWLock *lock = nullptr;
        {
            test::AllocFailGuard fail(successes);
            lock = KQRWLCreate("parts");
        }
        if (lock != nullptr) {
            EXPECT_GE(successes, 4);  // the block and three parts
            KQRWLDestroy(lock);
            break;
        }
        EXPECT_EQ(dir_.Listing(), "") << successes;
    }
    OSMutex *mutex = KQMutexCreate(nullptr);
    ASSERT_NE(mutex, nullptr);
    auto *notALock = reinterpret_cast<RWLock *>(mutex);
    const struct {
        const char *name;
        RWLock *lock;
        StatusCode result;
    } cases[] = {
        {"null", nullptr, StatusInvalidParameter},
        {"a mutex handle", notALock, StatusInvalidData},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KQRWLReadLockGet(c.lock, 0), c.result);
        EXPECT_EQ(KQRWLWriteLockGet(c.lock, 0), c.result);
        // Ignored, and the mutex is left as it was.
        KQRWLReadLockRelease(c.lock);
        KQRWLWriteLockRelease(c.lock);
        KQRWLDestroy(c.lock);
    }
    EXPECT_EQ(KQMutexLock(mutex, 0), StatusSuccess);
    EXPECT_EQ(KQMutexUnLock(mutex), StatusSuccess);
    KQMutexDestroy(mutex);
}

TEST_F(RWLockTest, FullWaitingCountRefusesAndChangesNothing) {
    for (const char *name : {static_cast<const char *>(nullptr), "full"}) {
        RWLock *lock = KQRWLCreate(name);
        ASSERT_NE(lock, nullptr);
        lock->waitingReaders = INT32_MAX;
        EXPECT_EQ(KQRWLReadLockGet(lock, 0), StatusWriteError);
        EXPECT_EQ(KQRWLWriteLockGet(lock, 0), StatusSuccess);  // the other side is not full
        KQRWLWriteLockRelease(lock);
        lock->waitingReaders = 0;
        lock->waitingWriters = INT32_MAX;
        EXPECT_EQ(KQRWLWriteLockGet(lock, 0), StatusWriteError);
        lock->waitingWriters = 0;
        EXPECT_EQ(CountsOf(lock), (Counts{0, 0, 0, 0}));
        KQRWLDestroy(lock);
    }
}

enum class Op { Read, Write };

StatusCode GetLock(RWLock *lock, Op op, uint32_t period) {
    return op == Op::Read ? KQRWLReadLockGet(lock, period) : KQRWLWriteLockGet(lock, period);
}
void ReleaseLock(RWLock *lock, Op op) {
    op == Op::Read ? KQRWLReadLockRelease(lock) : KQRWLWriteLockRelease(lock);
}

// Who holds the lock, who asks next, and whether the request waits until every holder has
// released (after the first of two holders releases, it is still waiting).
TEST_F(RWLockTest, WhoWaitsForWhom) {
    const struct {
        const char *name;
        std::vector<Op> holders;
        Op request;
        bool waits;
    } cases[] = {
        {"free, read", {}, Op::Read, false},
        {"free, write", {}, Op::Write, false},
        {"two readers, read", {Op::Read, Op::Read}, Op::Read, false},
        {"two readers, write", {Op::Read, Op::Read}, Op::Write, true},
        {"writer, read", {Op::Write}, Op::Read, true},
        {"writer, write", {Op::Write}, Op::Write, true},
    };
    for (const char *name : {static_cast<const char *>(nullptr), "who"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (name ? "named: " : "unnamed: ") << c.name);
            RWLock *lock = KQRWLCreate(name);
            ASSERT_NE(lock, nullptr);
            for (Op op : c.holders)
                ASSERT_EQ(GetLock(lock, op, 0), StatusSuccess);
            std::atomic<bool> granted{false};
            std::thread request([&] {
                EXPECT_EQ(GetLock(lock, c.request, KQ_INFINITE), StatusSuccess);
                granted = true;
            });
            if (c.waits) {
                AwaitCounts(lock, [&](Counts n) {
                    return (c.request == Op::Read ? n.waitingReaders : n.waitingWriters) == 1;
                });
                for (size_t i = 0; i < c.holders.size(); ++i) {
                    EXPECT_FALSE(granted);
                    ReleaseLock(lock, c.holders[i]);
                }
                request.join();
            } else {
                request.join();
                for (Op op : c.holders)
                    ReleaseLock(lock, op);
            }
            EXPECT_TRUE(granted);
            ReleaseLock(lock, c.request);
            EXPECT_EQ(CountsOf(lock), (Counts{0, 0, 0, 0}));
            KQRWLDestroy(lock);
        }
    }
}

// With a reader holding, a writer waits; a reader that asks after it waits too and comes in
// only after the writer has had the lock and released it.
TEST_F(RWLockTest, WaitingWriterGoesBeforeLaterReaders) {
    RWLock *lock = KQRWLCreate(nullptr);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(KQRWLReadLockGet(lock, 0), StatusSuccess);
    std::mutex orderMutex;
    std::vector<std::string> order;
    const auto note = [&](const char *who) {
        std::lock_guard<std::mutex> hold(orderMutex);
        order.emplace_back(who);
    };
    std::thread writer([&] {
        ASSERT_EQ(KQRWLWriteLockGet(lock, KQ_INFINITE), StatusSuccess);
        note("writer");
        KQRWLWriteLockRelease(lock);
    });
    AwaitCounts(lock, [](Counts n) { return n.waitingWriters == 1; });
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            ASSERT_EQ(KQRWLReadLockGet(lock, KQ_INFINITE), StatusSuccess);
            note("reader");
            KQRWLReadLockRelease(lock);
        });
    AwaitCounts(lock, [](Counts n) { return n.waitingReaders == 3; });
    KQRWLReadLockRelease(lock);
    writer.join();
    for (auto &reader : readers)
        reader.join();
    EXPECT_EQ(order, (std::vector<std::string>{"writer", "reader", "reader", "reader"}));
    KQRWLDestroy(lock);
}

// A short period only bounds each wait: the request keeps waiting through many of them.
TEST_F(RWLockTest, ShortPeriodNeverEndsTheRequest) {
    RWLock *lock = KQRWLCreate(nullptr);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(KQRWLWriteLockGet(lock, 0), StatusSuccess);
    std::atomic<bool> released{false};
    std::thread reader([&] {
        EXPECT_EQ(KQRWLReadLockGet(lock, 1), StatusSuccess);
        EXPECT_TRUE(released);
        KQRWLReadLockRelease(lock);
    });
    AwaitCounts(lock, [](Counts n) { return n.waitingReaders == 1; });
    // Room for many periods to pass; the result does not depend on how many did.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    released = true;
    KQRWLWriteLockRelease(lock);
    reader.join();
    KQRWLDestroy(lock);
}

TEST_F(RWLockTest, UnloadingEndsAWaitAndUndoesItsCount) {
    RWLock *lock = KQRWLCreate(nullptr);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(KQRWLWriteLockGet(lock, 0), StatusSuccess);
    std::thread reader([&] { EXPECT_EQ(KQRWLReadLockGet(lock, 1), StatusFailure); });
    AwaitCounts(lock, [](Counts n) { return n.waitingReaders == 1; });
    gLibFrame.unloading.store(1);
    reader.join();
    gLibFrame.unloading.store(0);
    EXPECT_EQ(CountsOf(lock), (Counts{0, 0, 0, 1}));
    KQRWLWriteLockRelease(lock);
    KQRWLDestroy(lock);
}

// Destroying a lock with requests waiting on both sides ends each with StatusFailure, and
// frees nothing they still touch (the sanitizer builds watch these cycles).
TEST_F(RWLockTest, DestroyEndsWaitingRequests) {
    const struct {
        const char *name;
        const char *lockName;
        uint32_t period;
    } cases[] = {
        {"unnamed, no period", nullptr, KQ_INFINITE},
        {"unnamed, period 1", nullptr, 1},
        {"named, no period", "cycle", KQ_INFINITE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int cycle = 0; cycle < 20; ++cycle) {
            RWLock *lock = KQRWLCreate(c.lockName);
            ASSERT_NE(lock, nullptr);
            ASSERT_EQ(KQRWLReadLockGet(lock, 0), StatusSuccess);
            // Writers first, so that the readers after them wait too.
            std::vector<std::thread> waiters;
            for (int i = 0; i < 2; ++i)
                waiters.emplace_back(
                    [&] { EXPECT_EQ(KQRWLWriteLockGet(lock, c.period), StatusFailure); });
            AwaitCounts(lock, [](Counts n) { return n.waitingWriters == 2; });
            for (int i = 0; i < 2; ++i)
                waiters.emplace_back(
                    [&] { EXPECT_EQ(KQRWLReadLockGet(lock, c.period), StatusFailure); });
            AwaitCounts(lock, [](Counts n) { return n.waitingReaders == 2; });
            KQRWLDestroy(lock);
            for (auto &waiter : waiters)
                waiter.join();
        }
    }
}

// Named locks: the parts are shared by name, the counting is not. Two handles of one name do
// not exclude each other.
TEST_F(RWLockTest, NamedHandlesExcludeOnlyAmongTheirOwnUsers) {
    RWLock *first = KQRWLCreate("shared");
    RWLock *second = KQRWLCreate("shared");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dir_.Listing().size(), 3 * 40u + 2) << dir_.Listing();  // guard and semaphores
    ASSERT_EQ(KQRWLWriteLockGet(first, 0), StatusSuccess);
    EXPECT_EQ(KQRWLWriteLockGet(second, 0), StatusSuccess);
    KQRWLWriteLockRelease(second);
    KQRWLWriteLockRelease(first);
    KQRWLDestroy(first);
    KQRWLDestroy(second);
}

// Eight threads read and write a value of two words under the lock; a reader that saw the
// halves differ would have met a writer half-way.
TEST_F(RWLockTest, ReadersNeverSeeAHalfWrittenValue) {
    RWLock *lock = KQRWLCreate(nullptr);
    ASSERT_NE(lock, nullptr);
    struct {
        uint64_t low = 0, high = 0;
    } value;
    std::atomic<int> torn{0};
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((i + t) % 4 == 0) {
                    ASSERT_EQ(KQRWLWriteLockGet(lock, t % 2 ? 1 : KQ_INFINITE), StatusSuccess);
                    value.low = value.low + 1;
                    value.high = value.high + 1;
                    KQRWLWriteLockRelease(lock);
                } else {
                    ASSERT_EQ(KQRWLReadLockGet(lock, t % 2 ? 1 : KQ_INFINITE), StatusSuccess);
                    if (value.low != value.high)
                        ++torn;
                    KQRWLReadLockRelease(lock);
                }
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(value.low, uint64_t{kThreads} * kRounds / 4);
    EXPECT_EQ(CountsOf(lock), (Counts{0, 0, 0, 0}));
    KQRWLDestroy(lock);
}

}  // namespace
}  // namespace brel
