#include "os/security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "os/mutex.h"
#include "os/objects.h"
#include "platform/identity.h"
#include "qxbrel64/os.h"
#include "support/alloc_fail.h"
#include "support/child_process.h"
#include "support/object_dir.h"

namespace brel {
namespace {

using Trustee = OSTrustee;

class IdentityScope {
public:
    explicit IdentityScope(int64_t uid) { IdentityForceUidForTest(uid); }
    ~IdentityScope() { IdentityForceUidForTest(-1); }
};

struct Entry {
    Trustee trustee;
    uint32_t mask;
    bool operator==(const Entry &) const = default;
};

struct WordCase {
    uint32_t word;
    int64_t uid;
    std::vector<Entry> entries;
    uint32_t mode;
};

constexpr uint32_t kFull = kAccessFull;
constexpr int64_t kRoot = 0;
constexpr int64_t kUser = 1000;

TEST(SecurityAttributes, EntriesAndFileModeOfEachWord) {
    const WordCase cases[] = {
        {0xFFFFFFFFu,
         kUser,
         {{Trustee::Administrators, kFull}, {Trustee::PowerUsers, kFull}, {Trustee::Users, kFull}},
         0666},
        {0xFFFFFFFFu,
         kRoot,
         {{Trustee::Administrators, kFull}, {Trustee::PowerUsers, kFull}, {Trustee::Users, kFull}},
         0666},
        // Word 0: the caller and the first group it belongs to.
        {0, kUser, {{Trustee::Self, kFull}, {Trustee::Users, kFull}}, 0666},
        {0, kRoot, {{Trustee::Self, kFull}, {Trustee::Administrators, kFull}}, 0600},
        {0x01000002u, kUser, {{Trustee::Self, kFull}, {Trustee::Administrators, kFull}}, 0600},
        {0x00000002u, kUser, {{Trustee::Self, kFull}}, 0600},
        // Partial rights let no later handle in: every open asks for all access.
        {0x0E0E0E00u,
         kUser,
         {{Trustee::Administrators, 0xE0020000u},
          {Trustee::PowerUsers, 0xE0020000u},
          {Trustee::Users, 0xE0020000u}},
         0000},
        {0x02040800u,
         kUser,
         {{Trustee::Administrators, 0x80020000u},
          {Trustee::PowerUsers, 0x40020000u},
          {Trustee::Users, 0x20020000u}},
         0000},
        {0x0A060C00u,
         kUser,
         {{Trustee::Administrators, 0xA0020000u},
          {Trustee::PowerUsers, 0xC0020000u},
          {Trustee::Users, 0x60020000u}},
         0000},
        // Only the four low bits of a code count; bit 0 is full access whatever else.
        {0x10000000u, kUser, {}, 0000},
        {0xF0F0F0F1u, kUser, {}, 0000},
        {0x0F000000u, kUser, {{Trustee::Administrators, kFull}}, 0000},
        {0x0F000000u, kRoot, {{Trustee::Administrators, kFull}}, 0600},
        {0x00010000u, kUser, {{Trustee::PowerUsers, kFull}}, 0000},
        {0x00000300u, kUser, {{Trustee::Users, kFull}}, 0666},
    };
    for (const WordCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " uid " << std::dec << c.uid);
        IdentityScope identity(c.uid);
        OSSecAttr *attributes = OSSecAttrCreate(OSSIDTableGet(), c.word);
        ASSERT_NE(attributes, nullptr);
        std::vector<Entry> entries;
        for (uint32_t i = 0; i < attributes->count; ++i) {
            entries.push_back({attributes->entries[i].trustee, attributes->entries[i].mask});
            if (attributes->entries[i].trustee == Trustee::Self) {
                EXPECT_EQ(attributes->entries[i].uid, static_cast<uint32_t>(c.uid));
            }
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(OSSecAttrFileMode(attributes), c.mode)
            << std::oct << OSSecAttrFileMode(attributes);
        OSSecAttrFree(OSSIDTableGet(), attributes);
    }
}

TEST(SecurityAttributes, DefaultSecurityWithoutTableOrMemory) {
    EXPECT_EQ(OSSecAttrCreate(nullptr, 0), nullptr);
    {
        test::AllocFailGuard fail(0);
        EXPECT_EQ(OSSecAttrCreate(OSSIDTableGet(), 0), nullptr);
    }
    EXPECT_EQ(OSSecAttrFileMode(nullptr), 0600u);
    EXPECT_EQ(OSSecAddACE(nullptr, 1, Trustee::Users), 87u);
    OSSecAttr attributes{};
    EXPECT_EQ(OSSecAddACE(&attributes, 0x10, Trustee::Users), 87u);
    EXPECT_EQ(attributes.count, 0u);
}

// After the unload step the table is gone, and named creates still work with default security.
TEST(SecurityAttributes, CreateAfterDetachGetsDefaultSecurity) {
    test::ObjectDirScope dir;
    OSDetach();
    ASSERT_TRUE(ObjSetDirForTest(dir.path().c_str()));  // the tear-down closed it
    OSMutex *mutex = MutexCreate("after detach", 0xFFFFFFFFu);
    OSAttach();
    ASSERT_NE(mutex, nullptr);
    struct stat info {};
    const std::string listing = dir.Listing();
    ASSERT_EQ(stat((dir / listing).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    MutexDestroy(mutex);
}

// As root: a child that drops to an unprivileged account meets the modes for real.
TEST(SecurityAttributes, UnprivilegedAccountMeetsTheModes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch accounts";
    test::ObjectDirScope dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    OSMutex *open = KQMutexCreate("open to all");
    OSMutex *closed = KQMutexCreate_s("root and admins", 0x01000002u);
    OSMutex *partial = KQMutexCreate_s("read only", 0x02020200u);
    FileLock *lock = FileLockCreate("/var/log/some.log");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(partial, nullptr);
    ASSERT_NE(lock, nullptr);
    test::ChildProcess child([](test::ChildProcess &) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 10;
        OSMutex *mutex = KQMutexOpen("open to all");
        if (mutex == nullptr || KQMutexLock(mutex, 0) != StatusSuccess)
            return 1;
        KQMutexUnLock(mutex);
        KQMutexDestroy(mutex);
        if (KQMutexOpen("root and admins") != nullptr)
            return 2;
        if (KQMutexCreate_s("root and admins", 0xFFFFFFFFu) != nullptr)
            return 3;
        if (KQMutexOpen("read only") != nullptr)
            return 4;
        StatusCode reason = 0;
        if (FileLockCreate("/var/log/some.log", &reason) != nullptr)
            return 5;
        if (reason != StatusFileOpenError)
            return 6;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    FileLockDestroy(lock);
    MutexDestroy(partial);
    MutexDestroy(closed);
    MutexDestroy(open);
    EXPECT_EQ(dir.Listing(), "");
}

// A create that meets a live object of another account joins it (the sticky directory's rule for
// files of other accounts must not turn it away).
TEST(SecurityAttributes, CreateMeetsALiveLockOfAnotherAccount) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch accounts";
    test::ObjectDirScope dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    constexpr char kPath[] = "/srv/shared.ini";
    const auto asAccount = [](uid_t uid, const std::function<int(test::ChildProcess &)> &body) {
        return std::make_unique<test::ChildProcess>([uid, body](test::ChildProcess &self) {
            if (setgid(uid) != 0 || setuid(uid) != 0)
                return 10;
            return body(self);
        });
    };
    auto holder = asAccount(65534, [&](test::ChildProcess &self) {
        FileLock *lock = FileLockCreate(kPath);
        if (lock == nullptr || FileLockAcquire(lock, 2, 0) != StatusSuccess)
            return 1;
        self.Ready();
        pause();
        return 0;
    });
    ASSERT_TRUE(holder->WaitReady());
    auto other = asAccount(65533, [&](test::ChildProcess &) {
        FileLock *lock = FileLockCreate(kPath);
        return lock != nullptr && FileLockAcquire(lock, 1, 0) == StatusTimeout ? 0 : 1;
    });
    EXPECT_EQ(other->Wait(), 0);
    FileLock *mine = FileLockCreate(kPath);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(FileLockAcquire(mine, 1, 0), StatusTimeout);
    FileLockDestroy(mine);
}

// Two accounts that take turns on one file lock, each making and removing its object over and
// over: every create meets the other's object complete, never half made or not yet open to it.
TEST(SecurityAttributes, TwoAccountsShareAFileLockWithoutRefusals) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch accounts";
    test::ObjectDirScope dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const auto asAccount = [](uid_t uid) {
        return std::make_unique<test::ChildProcess>([uid](test::ChildProcess &) {
            if (setgid(uid) != 0 || setuid(uid) != 0)
                return 10;
            for (int i = 0; i < 2000; ++i) {
                FileLock *lock = FileLockCreate("/srv/both.log");
                if (lock == nullptr)
                    return 1;
                if (FileLockAcquire(lock, 2, 1) != StatusSuccess)
                    return 2;
                FileLockRelease(lock);
                FileLockDestroy(lock);
            }
            return 0;
        });
    };
    auto first = asAccount(65534);
    auto second = asAccount(65533);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(second->Wait(), 0);
}

// A file left behind by another account stays under that account's control, so it is taken over
// only for an object open to all; otherwise it is replaced where the directory allows that.
TEST(SecurityAttributes, StaleFileOfAnotherAccount) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch accounts";
    test::ObjectDirScope dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const auto asAccount = [](uid_t uid, const std::function<int()> &body) {
        test::ChildProcess child([&](test::ChildProcess &) {
            if (setgid(uid) != 0 || setuid(uid) != 0)
                return 10;
            return body();
        });
        return child.Wait();
    };
    // Created and left without a destroy: stale, 0666, owned by 65534.
    ASSERT_EQ(asAccount(65534, [] { return KQMutexCreate("left behind") != nullptr ? 0 : 1; }), 0);
    EXPECT_EQ(asAccount(65533,
                        [] {
                            if (KQMutexCreate_s("left behind", 0x01000002u) != nullptr)
                                return 1;
                            return KQMutexCreate("left behind") != nullptr ? 0 : 2;
                        }),
              0);
    OSMutex *mine = KQMutexCreate_s("left behind", 0x01000002u);
    ASSERT_NE(mine, nullptr);
    struct stat info {};
    ASSERT_EQ(stat((dir / dir.Listing()).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    KQMutexDestroy(mine);
    EXPECT_EQ(dir.Listing(), "");
}

}  // namespace
}  // namespace brel
