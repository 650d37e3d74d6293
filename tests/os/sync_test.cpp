#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "os/sync.h"
#include "qxbrel64/os.h"
#include "support/alloc_fail.h"
#include "support/child_process.h"
#include "support/object_dir.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

using brel::EventWaitersForTest;
using brel::SemaphoreWaitersForTest;
using brel::test::WaitUntil;

constexpr uint32_t kForever = 0xFFFFFFFFu;

// Every test gets its own object directory, which must be empty again once it has closed
// everything: no object file outlives its last handle.
class SyncTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(dir_.Listing(), ""); }

    std::string ObjectFiles() const { return dir_.Listing(); }

    // Writes a word into the state of the only object file, as any account that may write the
    // file can; the state is its last 16 bytes.
    void SpoilState(uint32_t offset, uint32_t value) const {
        const int fd = open((dir_ / ObjectFiles()).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat info {};
        ASSERT_EQ(fstat(fd, &info), 0);
        EXPECT_EQ(pwrite(fd, &value, sizeof value, info.st_size - 16 + offset),
                  ssize_t(sizeof value));
        close(fd);
    }

    // The permission bits of the only object file, then the handle destroyed.
    template <class Handle>
    unsigned ModeThenDestroy(Handle *handle, void (*destroy)(Handle *)) const {
        struct stat info {};
        const bool found = handle && stat((dir_ / ObjectFiles()).c_str(), &info) == 0;
        destroy(handle);
        return found ? info.st_mode & 0777 : ~0u;
    }

    brel::test::ObjectDirScope dir_;
};

// Handles are not carried over a fork: a child opens its own.
using brel::test::ChildProcess;

// ---- events ----

struct FirstWaits {
    int16_t manualReset, initialState;
    StatusCode first, second;
};

TEST_F(SyncTest, EventsStartInTheirInitialStateNamedOrNot) {
    const FirstWaits cases[] = {
        {0, 0, StatusTimeout, StatusTimeout},
        {0, 1, StatusSuccess, StatusTimeout},  // an automatic event is consumed by one wait
        {1, 0, StatusTimeout, StatusTimeout},
        {1, 1, StatusSuccess, StatusSuccess},
        {0, -7, StatusSuccess, StatusTimeout},  // any non-zero value counts as true
        {-1, 1, StatusSuccess, StatusSuccess},
    };
    for (const char *name : {static_cast<const char *>(nullptr), "event"}) {
        for (const FirstWaits &c : cases) {
            SCOPED_TRACE(testing::Message() << (name ? "named" : "unnamed") << " manual "
                                            << c.manualReset << " initial " << c.initialState);
            OSEvent *event = KQEventCreate(name, c.manualReset, c.initialState);
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(KQEventWait(event, 0), c.first);
            EXPECT_EQ(KQEventWait(event, 0), c.second);
            KQEventDestroy(event);
        }
    }
}

TEST_F(SyncTest, ManualEventStaysSetUntilResetAndAutomaticOneServesOneWait) {
    OSEvent *manual = KQEventCreate("manual", 1, 0);
    OSEvent *automatic = KQEventCreate(nullptr, 0, 0);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(KQEventSet(manual), StatusSuccess);
    EXPECT_EQ(KQEventSet(manual), StatusSuccess);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(KQEventWait(manual, 0), StatusSuccess);
    EXPECT_EQ(KQEventReset(manual), StatusSuccess);
    EXPECT_EQ(KQEventWait(manual, 0), StatusTimeout);

    EXPECT_EQ(KQEventSet(automatic), StatusSuccess);
    EXPECT_EQ(KQEventSet(automatic), StatusSuccess);  // no count: two sets are one
    EXPECT_EQ(KQEventWait(automatic, 0), StatusSuccess);
    EXPECT_EQ(KQEventWait(automatic, 0), StatusTimeout);
    EXPECT_EQ(KQEventSet(automatic), StatusSuccess);
    EXPECT_EQ(KQEventReset(automatic), StatusSuccess);
    EXPECT_EQ(KQEventWait(automatic, 0), StatusTimeout);
    EXPECT_EQ(KQEventPulse(manual), StatusSuccess);  // nobody waits: only resets
    KQEventDestroy(manual);
    KQEventDestroy(automatic);
}

TEST_F(SyncTest, WaitsTimeOutAfterTheirTime) {
    OSEvent *event = KQEventCreate("timeout", 0, 0);
    OSSemaphore *sem = KQSemaphoreCreate(nullptr, 0);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(sem, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KQEventWait(event, 60), StatusTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(KQSemaphoreAcquireWait(sem, 60), StatusTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    KQEventDestroy(event);
    KQSemaphoreDestroy(sem);
}

// Threads waiting when the event is set: an automatic event lets one through, a manual one all
// and stays signalled. (Pulses are shown where the waiters can be counted, in the platform's
// tests.)
TEST_F(SyncTest, SetReleasesTheWaitersTheModeSays) {
    const struct {
        int16_t manualReset;
        int released;
        StatusCode waitAfter;
    } cases[] = {{0, 1, StatusTimeout}, {1, 3, StatusSuccess}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.manualReset ? "manual" : "automatic");
        OSEvent *event = KQEventCreate(nullptr, c.manualReset, 0);
        ASSERT_NE(event, nullptr);
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.emplace_back([&] {
                if (KQEventWait(event, 1500) == StatusSuccess)
                    ++released;
            });
        }
        ASSERT_TRUE(WaitUntil([&] { return EventWaitersForTest(event) == 3; }));
        EXPECT_EQ(KQEventSet(event), StatusSuccess);
        for (auto &t : waiters)
            t.join();
        EXPECT_EQ(released.load(), c.released);
        EXPECT_EQ(KQEventWait(event, 0), c.waitAfter);
        KQEventDestroy(event);
    }
}

TEST_F(SyncTest, EventSetInOneProcessWakesAWaiterInAnother) {
    OSEvent *ping = KQEventCreate("ping", 0, 0);
    OSEvent *pong = KQEventCreate("pong", 0, 0);
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(pong, nullptr);
    ChildProcess child([](ChildProcess &self) {
        OSEvent *ping = KQEventOpen("ping");
        OSEvent *pong = KQEventOpen("pong");
        if (!ping || !pong)
            return 1;
        self.Ready();
        if (KQEventWait(ping, kForever) != StatusSuccess)
            return 2;
        if (KQEventSet(pong) != StatusSuccess)
            return 3;
        KQEventDestroy(ping);
        KQEventDestroy(pong);
        return 0;
    });
    ASSERT_TRUE(child.WaitReady());
    // Into its wait, so that the set must wake it.
    ASSERT_TRUE(WaitUntil([&] { return EventWaitersForTest(ping) == 1; }));
    EXPECT_EQ(KQEventSet(ping), StatusSuccess);
    EXPECT_EQ(KQEventWait(pong, 10000), StatusSuccess);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(KQEventWait(ping, 0), StatusTimeout);  // the child consumed it
    KQEventDestroy(ping);
    KQEventDestroy(pong);
}

TEST_F(SyncTest, NamedCreateOpensTheExistingObjectWithItsOwnSettings) {
    OSEvent *first = KQEventCreate("shared", 1, 0);
    OSEvent *second = KQEventCreate("shared", 0, 1);
    OSEvent *opened = KQEventOpen("shared");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(KQEventWait(second, 0), StatusTimeout);
    EXPECT_EQ(KQEventSet(opened), StatusSuccess);
    EXPECT_EQ(KQEventWait(second, 0), StatusSuccess);
    EXPECT_EQ(KQEventWait(first, 0), StatusSuccess);  // manual: still set
    KQEventDestroy(first);
    KQEventDestroy(second);
    EXPECT_NE(ObjectFiles(), "");  // one handle left
    KQEventDestroy(opened);
    EXPECT_EQ(ObjectFiles(), "");

    // Gone with its last handle: an open fails and a create makes a fresh one.
    EXPECT_EQ(KQEventOpen("shared"), nullptr);
    OSEvent *fresh = KQEventCreate("shared", 0, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(KQEventWait(fresh, 0), StatusSuccess);
    EXPECT_EQ(KQEventWait(fresh, 0), StatusTimeout);
    KQEventDestroy(fresh);
}

TEST_F(SyncTest, EmptyMissingAndOtherKindsNamesAreRefused) {
    EXPECT_EQ(KQEventCreate("", 0, 0), nullptr);
    EXPECT_EQ(KQEventOpen(nullptr), nullptr);
    EXPECT_EQ(KQEventOpen(""), nullptr);
    EXPECT_EQ(KQEventOpen("missing"), nullptr);
    EXPECT_EQ(KQSemaphoreCreate("", 0), nullptr);
    EXPECT_EQ(KQSemaphoreOpen(nullptr), nullptr);
    EXPECT_EQ(KQSemaphoreOpen("missing"), nullptr);
    EXPECT_EQ(KQSharedMemCreate(nullptr, 64), nullptr);  // shared memory is always named
    EXPECT_EQ(KQSharedMemCreate_s(nullptr, 64, 0), nullptr);
    EXPECT_EQ(KQSharedMemCreate("", 64), nullptr);
    EXPECT_EQ(KQSharedMemOpen(nullptr), nullptr);
    EXPECT_EQ(KQSharedMemOpen("missing"), nullptr);

    // Kinds do not meet under one caller name.
    OSEvent *event = KQEventCreate("kind", 0, 0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(KQSemaphoreOpen("kind"), nullptr);
    EXPECT_EQ(KQSharedMemOpen("kind"), nullptr);
    KQEventDestroy(event);
}

// The plain creates open a named object to every account; a word of the caller's account alone
// keeps it to its owner.
TEST_F(SyncTest, NamedObjectsGetTheFileModeOfTheirPermissionWord) {
    EXPECT_EQ(ModeThenDestroy(KQEventCreate("mode", 0, 0), KQEventDestroy), 0666u);
    EXPECT_EQ(ModeThenDestroy(KQEventCreate_s("mode", 0, 0, 2), KQEventDestroy), 0600u);
    EXPECT_EQ(ModeThenDestroy(KQSemaphoreCreate("mode", 0), KQSemaphoreDestroy), 0666u);
    EXPECT_EQ(ModeThenDestroy(KQSemaphoreCreate_s("mode", 0, 2), KQSemaphoreDestroy), 0600u);
    EXPECT_EQ(ModeThenDestroy(KQSharedMemCreate("mode", 8), KQSharedMemFree), 0666u);
    EXPECT_EQ(ModeThenDestroy(KQSharedMemCreate_s("mode", 8, 2), KQSharedMemFree), 0600u);
}

// ---- semaphores ----

TEST_F(SyncTest, SemaphoreInitialCountMustLieWithinItsMaximum) {
    const struct {
        int32_t initial;
        bool created;
    } cases[] = {{INT32_MIN, false}, {-1, false}, {0, true}, {32767, true}, {32768, false}};
    for (const char *name : {static_cast<const char *>(nullptr), "sem"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (name ? "named " : "unnamed ") << c.initial);
            OSSemaphore *sem = KQSemaphoreCreate_s(name, c.initial, 0);
            EXPECT_EQ(sem != nullptr, c.created);
            KQSemaphoreDestroy(sem);
        }
    }
}

TEST_F(SyncTest, SemaphoreCountsReleasesAndReportsThePreviousCount) {
    OSSemaphore *sem = KQSemaphoreCreate("count", 2);
    ASSERT_NE(sem, nullptr);
    int32_t previous = -1;
    EXPECT_EQ(KQSemaphoreRelease(sem, 3, &previous), StatusSuccess);
    EXPECT_EQ(previous, 2);
    EXPECT_EQ(KQSemaphoreRelease(sem, 1, nullptr), StatusSuccess);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusSuccess);
    EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusTimeout);
    EXPECT_EQ(KQSemaphoreRelease(sem, 1, &previous), StatusSuccess);
    EXPECT_EQ(previous, 0);
    KQSemaphoreDestroy(sem);
}

TEST_F(SyncTest, SemaphoreReleaseIsRefusedBeyondTheMaximumWithTheCountUnchanged) {
    OSSemaphore *full = KQSemaphoreCreate(nullptr, 32767);
    OSSemaphore *empty = KQSemaphoreCreate("empty", 0);
    OSEvent *event = KQEventCreate(nullptr, 0, 0);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(event, nullptr);
    auto *notSemaphore = reinterpret_cast<OSSemaphore *>(event);
    const struct {
        const char *label;
        OSSemaphore *sem;
        int32_t count;
        StatusCode status;
    } cases[] = {
        {"null", nullptr, 1, StatusInvalidParameter},
        {"null, too many", nullptr, 32768, StatusInvalidParameter},
        {"too many, before the kind", notSemaphore, 32768, StatusInvalidParameter},
        {"wrong kind", notSemaphore, 1, StatusInvalidData},
        {"full", full, 1, StatusFailure},
        {"too many", empty, 32768, StatusInvalidParameter},
        {"zero", empty, 0, StatusFailure},
        {"negative", empty, -1, StatusFailure},
        {"lowest", empty, INT32_MIN, StatusFailure},
        {"up to the maximum", empty, 32767, StatusSuccess},
        {"then one more", empty, 1, StatusFailure},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        int32_t previous = -1;
        EXPECT_EQ(KQSemaphoreRelease(c.sem, c.count, &previous), c.status);
        EXPECT_EQ(previous, c.status == StatusSuccess ? 0 : -1);  // written only on success
    }
    for (OSSemaphore *sem : {full, empty}) {
        for (int i = 0; i < 32767; ++i)
            ASSERT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusSuccess);
        EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusTimeout);
    }
    KQSemaphoreDestroy(full);
    KQSemaphoreDestroy(empty);
    KQEventDestroy(event);
}

TEST_F(SyncTest, SemaphoreReleaseWakesWaitingThreads) {
    OSSemaphore *sem = KQSemaphoreCreate(nullptr, 0);
    ASSERT_NE(sem, nullptr);
    std::atomic<int> acquired{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (KQSemaphoreAcquireWait(sem, kForever) == StatusSuccess)
                ++acquired;
        });
    }
    ASSERT_TRUE(WaitUntil([&] { return SemaphoreWaitersForTest(sem) == 4; }));
    EXPECT_EQ(KQSemaphoreRelease(sem, 3, nullptr), StatusSuccess);
    EXPECT_EQ(KQSemaphoreRelease(sem, 1, nullptr), StatusSuccess);
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(acquired.load(), 4);
    EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusTimeout);
    KQSemaphoreDestroy(sem);
}

// Releases of 1 until the semaphore is full; the number that succeeded.
int ReleaseUntilRefused(OSSemaphore *sem, int attempts) {
    int granted = 0;
    for (int i = 0; i < attempts; ++i)
        granted += KQSemaphoreRelease(sem, 1, nullptr) == StatusSuccess;
    return granted;
}

TEST_F(SyncTest, SemaphoreCountIsSharedAcrossProcessesAndNeverPassesTheMaximum) {
    OSSemaphore *sem = KQSemaphoreCreate("across", 0);
    ASSERT_NE(sem, nullptr);
    int tally[2];
    ASSERT_EQ(pipe(tally), 0);
    ChildProcess child([&](ChildProcess &) {
        OSSemaphore *sem = KQSemaphoreOpen("across");
        if (!sem)
            return 1;
        int granted = ReleaseUntilRefused(sem, 20000);
        KQSemaphoreDestroy(sem);
        return write(tally[1], &granted, sizeof granted) == sizeof granted ? 0 : 2;
    });
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] { granted += ReleaseUntilRefused(sem, 10000); });
    for (auto &t : threads)
        t.join();
    ASSERT_EQ(child.Wait(), 0);
    int childGranted = 0;
    ASSERT_EQ(read(tally[0], &childGranted, sizeof childGranted), ssize_t(sizeof childGranted));
    close(tally[0]);
    close(tally[1]);

    EXPECT_EQ(granted.load() + childGranted, 32767);
    int32_t count = 0;
    while (KQSemaphoreAcquireWait(sem, 0) == StatusSuccess)
        ++count;
    EXPECT_EQ(count, 32767);
    KQSemaphoreDestroy(sem);
}

// A process killed inside its waits leaves nothing that later waits or the last close trip on.
TEST_F(SyncTest, WaitersKilledInTheirWaitsLeaveTheObjectsUsable) {
    OSEvent *event = KQEventCreate("killed", 0, 0);
    OSSemaphore *sem = KQSemaphoreCreate("killed", 0);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(sem, nullptr);
    ChildProcess child([](ChildProcess &self) {
        OSEvent *event = KQEventOpen("killed");
        OSSemaphore *sem = KQSemaphoreOpen("killed");
        if (!event || !sem)
            return 1;
        std::thread waiter([&] { KQSemaphoreAcquireWait(sem, kForever); });
        self.Ready();
        KQEventWait(event, kForever);
        return 2;
    });
    ASSERT_TRUE(child.WaitReady());
    ASSERT_TRUE(WaitUntil(
        [&] { return EventWaitersForTest(event) == 1 && SemaphoreWaitersForTest(sem) == 1; }));
    child.Kill();
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);

    EXPECT_EQ(KQEventSet(event), StatusSuccess);
    EXPECT_EQ(KQEventWait(event, 0), StatusSuccess);
    EXPECT_EQ(KQEventWait(event, 0), StatusTimeout);
    int32_t previous = -1;
    EXPECT_EQ(KQSemaphoreRelease(sem, 2, &previous), StatusSuccess);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusSuccess);
    EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusSuccess);
    EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusTimeout);
    KQEventDestroy(event);
    KQSemaphoreDestroy(sem);
}

// ---- shared memory ----

TEST_F(SyncTest, SharedMemoryIsZeroFilledAndSizedByItsFirstCreator) {
    EXPECT_EQ(KQSharedMemCreate("mem", 0), nullptr);
    OSSharedMem *mem = KQSharedMemCreate("mem", 10000);
    ASSERT_NE(mem, nullptr);
    auto *bytes = static_cast<unsigned char *>(KQSharedMemGetAddressPtr(mem));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    std::memcpy(bytes + 9990, "0123456789", 10);

    EXPECT_EQ(KQSharedMemCreate("mem", 10001), nullptr);  // smaller than asked: refused
    OSSharedMem *smaller = KQSharedMemCreate_s("mem", 1, 0);
    EXPECT_EQ(KQSharedMemCreate("mem", 0), nullptr);  // size 0 is refused, existing or not
    OSSharedMem *opened = KQSharedMemOpen("mem");
    // A create maps the size it asked for; an open, which names none, the whole object.
    for (auto [other, end] : {std::pair{smaller, 1}, std::pair{opened, 10000}}) {
        ASSERT_NE(other, nullptr);
        auto *view = static_cast<unsigned char *>(KQSharedMemGetAddressPtr(other));
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view, bytes);
        view[end - 1] = 'x';
        EXPECT_EQ(bytes[end - 1], 'x');
        KQSharedMemFree(other);
    }
    KQSharedMemFree(mem);
    EXPECT_EQ(KQSharedMemOpen("mem"), nullptr);
}

// A create whose bytes the file system refuses (here: past the file size limit) gives null and
// leaves no file behind.
TEST_F(SyncTest, SharedMemoryThatCannotBeReservedIsRefusedAndLeavesNoFile) {
    ChildProcess child([](ChildProcess &) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            return 1;
        if (KQSharedMemCreate("large", 1 << 20) != nullptr)
            return 2;
        OSSharedMem *mem = KQSharedMemCreate("small", 4096);
        if (mem == nullptr)
            return 3;
        KQSharedMemFree(mem);
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(SyncTest, TwoProcessesSeeEachOthersWritesInSharedMemory) {
    OSSharedMem *mem = KQSharedMemCreate("exchange", 4096);
    OSEvent *written = KQEventCreate("written", 0, 0);
    ASSERT_NE(mem, nullptr);
    ASSERT_NE(written, nullptr);
    auto *bytes = static_cast<char *>(KQSharedMemGetAddressPtr(mem));
    std::strcpy(bytes, "from the parent");
    ChildProcess child([](ChildProcess &) {
        OSSharedMem *mem = KQSharedMemCreate("exchange", 4096);
        OSEvent *written = KQEventOpen("written");
        if (!mem || !written)
            return 1;
        auto *bytes = static_cast<char *>(KQSharedMemGetAddressPtr(mem));
        if (std::strcmp(bytes, "from the parent") != 0)
            return 2;
        std::strcpy(bytes + 2048, "from the child");
        if (KQEventSet(written) != StatusSuccess)
            return 3;
        KQSharedMemFree(mem);
        KQEventDestroy(written);
        return 0;
    });
    EXPECT_EQ(KQEventWait(written, 10000), StatusSuccess);
    EXPECT_STREQ(bytes + 2048, "from the child");
    EXPECT_EQ(child.Wait(), 0);
    KQSharedMemFree(mem);
    KQEventDestroy(written);
}

// ---- spoiled object files ----

TEST_F(SyncTest, StateThatNoObjectCouldHoldIsRefusedByOpenAndCreate) {
    const struct {
        const char *label;
        uint32_t offset, value;
    } semaphoreCases[] = {
        {"count above the maximum", 0, 32768},
        {"no maximum", 4, 0},
    };
    for (const auto &c : semaphoreCases) {
        SCOPED_TRACE(c.label);
        OSSemaphore *sem = KQSemaphoreCreate("spoiled", 0);
        ASSERT_NE(sem, nullptr);
        SpoilState(c.offset, c.value);
        EXPECT_EQ(KQSemaphoreOpen("spoiled"), nullptr);
        EXPECT_EQ(KQSemaphoreCreate("spoiled", 0), nullptr);
        KQSemaphoreDestroy(sem);
    }
    OSEvent *event = KQEventCreate("spoiled", 0, 0);
    ASSERT_NE(event, nullptr);
    SpoilState(0, 0x4);  // a flag no event has
    EXPECT_EQ(KQEventOpen("spoiled"), nullptr);
    EXPECT_EQ(KQEventCreate("spoiled", 0, 0), nullptr);
    KQEventDestroy(event);
}

// ---- handles ----

TEST_F(SyncTest, NullAndWrongKindHandlesGiveTheirCodes) {
    OSEvent *event = KQEventCreate(nullptr, 1, 1);
    OSSemaphore *sem = KQSemaphoreCreate(nullptr, 1);
    OSSharedMem *mem = KQSharedMemCreate("handles", 16);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(sem, nullptr);
    ASSERT_NE(mem, nullptr);
    auto *semAsEvent = reinterpret_cast<OSEvent *>(sem);
    auto *memAsEvent = reinterpret_cast<OSEvent *>(mem);
    auto *eventAsSem = reinterpret_cast<OSSemaphore *>(event);
    auto *memAsSem = reinterpret_cast<OSSemaphore *>(mem);
    auto *eventAsMem = reinterpret_cast<OSSharedMem *>(event);
    const struct {
        const char *label;
        std::function<StatusCode()> call;
        StatusCode status;
    } cases[] = {
        {"set null", [] { return KQEventSet(nullptr); }, StatusInvalidParameter},
        {"reset null", [] { return KQEventReset(nullptr); }, StatusInvalidParameter},
        {"pulse null", [] { return KQEventPulse(nullptr); }, StatusInvalidParameter},
        {"wait null", [] { return KQEventWait(nullptr, 0); }, StatusInvalidParameter},
        {"acquire null", [] { return KQSemaphoreAcquireWait(nullptr, 0); }, StatusInvalidParameter},
        {"set semaphore", [&] { return KQEventSet(semAsEvent); }, StatusInvalidData},
        {"reset memory", [&] { return KQEventReset(memAsEvent); }, StatusInvalidData},
        {"pulse semaphore", [&] { return KQEventPulse(semAsEvent); }, StatusInvalidData},
        {"wait semaphore", [&] { return KQEventWait(semAsEvent, 0); }, StatusInvalidData},
        {"acquire event", [&] { return KQSemaphoreAcquireWait(eventAsSem, 0); }, StatusInvalidData},
        {"acquire memory", [&] { return KQSemaphoreAcquireWait(memAsSem, 0); }, StatusInvalidData},
        {"release memory", [&] { return KQSemaphoreRelease(memAsSem, 1, nullptr); },
         StatusInvalidData},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.call(), c.status);
    }
    EXPECT_EQ(KQSharedMemGetAddressPtr(nullptr), nullptr);
    EXPECT_EQ(KQSharedMemGetAddressPtr(eventAsMem), nullptr);

    // Destroy and free ignore null and handles of other kinds: all three still work after.
    KQEventDestroy(nullptr);
    KQSemaphoreDestroy(nullptr);
    KQSharedMemFree(nullptr);
    KQEventDestroy(semAsEvent);
    KQEventDestroy(memAsEvent);
    KQSemaphoreDestroy(eventAsSem);
    KQSemaphoreDestroy(memAsSem);
    KQSharedMemFree(eventAsMem);
    KQSharedMemFree(reinterpret_cast<OSSharedMem *>(sem));
    EXPECT_EQ(KQEventWait(event, 0), StatusSuccess);
    EXPECT_EQ(KQSemaphoreAcquireWait(sem, 0), StatusSuccess);
    EXPECT_NE(KQSharedMemGetAddressPtr(mem), nullptr);
    KQEventDestroy(event);
    KQSemaphoreDestroy(sem);
    KQSharedMemFree(mem);
}

TEST_F(SyncTest, FailedAllocationsKeepNothing) {
    const std::function<bool()> creates[] = {
        [] {
            OSEvent *e = KQEventCreate("alloc", 0, 0);
            KQEventDestroy(e);
            return e != nullptr;
        },
        [] {
            OSSemaphore *s = KQSemaphoreCreate(nullptr, 0);
            KQSemaphoreDestroy(s);
            return s != nullptr;
        },
        [] {
            OSSharedMem *m = KQSharedMemCreate("alloc", 64);
            KQSharedMemFree(m);
            return m != nullptr;
        },
    };
    for (const auto &create : creates) {
        int successes = 0;
        for (;; ++successes) {
            ASSERT_LT(successes, 64);
            bool made;
            {
                brel::test::AllocFailGuard guard(successes);
                made = create();
            }
            EXPECT_EQ(ObjectFiles(), "");
            if (made)
                break;
        }
        EXPECT_GT(successes, 0);
    }
}

}  // namespace
