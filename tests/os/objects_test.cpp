#include "os/objects.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "os/security.h"
#include "platform/objects.h"
#include "support/alloc_fail.h"
#include "support/child_process.h"
#include "support/object_dir.h"

namespace brel {
namespace {

using test::ChildProcess;
using test::ObjectDirScope;

// ---- Handles and derived names ----

// Runs OSAttach again with the Terminal Services answer forced, and restores the load state.
class NamespaceScope {
public:
    explicit NamespaceScope(bool terminalServices) {
        OSDetach();
        SessionForceTerminalServicesForTest(terminalServices ? 1 : 0);
        attached_ = OSAttach();
    }
    ~NamespaceScope() {
        OSDetach();
        SessionForceTerminalServicesForTest(-1);
        OSAttach();
    }
    uint32_t attached() const { return attached_; }

private:
    uint32_t attached_;
};

struct NameCase {
    const char *name;
    uint32_t kind;
    bool global;
    const char *expected;
};

TEST(ObjHandle, DerivedNames) {
    const NameCase cases[] = {
        {"abc", kKindMutex, false, "qxbremtx147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindMutex, true, "Global\\qxbremtx147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindSemaphore, false, "qxbresmp147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindSharedMem, false, "qxbreshm147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindEvent, false, "qxbreevt147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindRWLock, true, "Global\\qxbrerwl147A664A2CA9410911E61986D3F0D52A"},
    };
    for (const NameCase &c : cases) {
        NamespaceScope scope(c.global);
        ASSERT_EQ(scope.attached(), 1u);
        EXPECT_EQ(OSGlobalNamespace(), c.global ? 1 : 0);
        char16_t wide[kObjWideNameBytes / 2];
        std::fill(std::begin(wide), std::end(wide), u'?');
        OSObjHandle *handle = OSObjHandleNew(c.name, wide, sizeof wide, 64, c.kind);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->kind, c.kind);
        EXPECT_STREQ(handle->name, c.expected);
        EXPECT_EQ(std::strlen(handle->name), c.global ? 47u : 40u);
        const std::string expected = c.expected;
        EXPECT_EQ(std::u16string(wide), std::u16string(expected.begin(), expected.end()));
        OSObjHandleFree(handle);
    }
}

TEST(ObjHandle, NamesHashTheirFirst257Bytes) {
    const auto nameOf = [](const std::string &caller) {
        OSObjHandle *handle = OSObjHandleNew(caller.c_str(), nullptr, 0, 64, kKindMutex);
        std::string name = handle != nullptr ? handle->name : "";
        OSObjHandleFree(handle);
        return name;
    };
    const std::string base(257, 'n');
    EXPECT_EQ(nameOf(base + "tail one"), nameOf(base + "other tail"));
    EXPECT_NE(nameOf(base.substr(0, 256) + "x"), nameOf(base.substr(0, 256) + "y"));
    EXPECT_NE(nameOf("Name"), nameOf("name"));
}

TEST(ObjHandle, UnnamedEmptyAndBadKinds) {
    char16_t wide[4] = {u'x', u'x', u'x', u'x'};
    OSObjHandle *unnamed = OSObjHandleNew(nullptr, wide, sizeof wide, 64, kKindEvent);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(wide[0], 0);
    OSObjHandleFree(unnamed);
    EXPECT_EQ(OSObjHandleNew("", wide, sizeof wide, 64, kKindMutex), nullptr);
    EXPECT_EQ(OSObjHandleNew("abc", nullptr, 0, 64, 6), nullptr);
    EXPECT_EQ(OSObjHandleNew("abc", nullptr, 0, 64, kKindLib), nullptr);
    // The wide buffer too small for the name.
    EXPECT_EQ(OSObjHandleNew("abc", wide, sizeof wide, 64, kKindMutex), nullptr);
    {
        test::AllocFailGuard fail(0);
        EXPECT_EQ(OSObjHandleNew("abc", nullptr, 0, 64, kKindMutex), nullptr);
        EXPECT_EQ(OSObjHandleNew(nullptr, nullptr, 0, 64, kKindMutex), nullptr);
    }
}

// A kind of its own, as the next kind would be: what attach is given, and what each failure
// reports.
struct TestKindHandle {
    static constexpr uint32_t kKind = kKindRWLock;
    OSObjHandle head;
    uint32_t mode;
    uint32_t closes;
};

TEST(ObjLifecycle, NewAttachCheckDestroy) {
    const auto attachWith = [](StatusCode result) {
        return [result](TestKindHandle *h, uint32_t mode) {
            h->mode = mode;
            return result;
        };
    };
    StatusCode reason = StatusFailure;
    TestKindHandle *named =
        OSObjCreate<TestKindHandle>("abc", 0xFFFFFFFFu, attachWith(StatusSuccess), &reason);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(reason, StatusSuccess);
    EXPECT_STREQ(named->head.name, "qxbrerwl147A664A2CA9410911E61986D3F0D52A");
    EXPECT_EQ(named->mode, 0666u);
    TestKindHandle *unnamed =
        OSObjCreate<TestKindHandle>(nullptr, 0xFFFFFFFFu, attachWith(StatusSuccess));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->head.name, nullptr);
    EXPECT_EQ(unnamed->mode, 0u);
    TestKindHandle *opened =
        OSObjOpenExisting<TestKindHandle>("abc", attachWith(StatusSuccess), &reason);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->mode, 0u);

    struct Refusal {
        const char *label;
        const char *name;
        bool open;
        StatusCode attach;
        int64_t allocations;  // -1: no failure
        StatusCode reason;
    };
    const Refusal refusals[] = {
        {"empty name", "", false, StatusSuccess, -1, StatusInvalidParameter},
        {"open without a name", nullptr, true, StatusSuccess, -1, StatusInvalidParameter},
        {"no memory", "abc", false, StatusSuccess, 0, StatusOutOfMemory},
        {"attach refuses", "abc", false, StatusFileOpenError, -1, StatusFileOpenError},
        {"attach refuses an open", "abc", true, StatusFailure, -1, StatusFailure},
    };
    for (const Refusal &r : refusals) {
        std::optional<test::AllocFailGuard> fail;
        if (r.allocations >= 0)
            fail.emplace(r.allocations);
        reason = StatusSuccess;
        TestKindHandle *handle =
            r.open ? OSObjOpenExisting<TestKindHandle>(r.name, attachWith(r.attach), &reason)
                   : OSObjCreate<TestKindHandle>(r.name, 0, attachWith(r.attach), &reason);
        EXPECT_EQ(handle, nullptr) << r.label;
        EXPECT_EQ(reason, r.reason) << r.label;
    }

    EXPECT_EQ(OSObjCheck(named), StatusSuccess);
    EXPECT_EQ(OSObjCheck<TestKindHandle>(nullptr), StatusInvalidParameter);
    named->head.kind = kKindMutex;
    EXPECT_EQ(OSObjCheck(named), StatusInvalidData);
    const auto close = [](TestKindHandle *h) { ++h->closes; };
    OSObjDestroy(named, close);  // another kind: ignored
    EXPECT_EQ(named->closes, 0u);
    OSObjDestroy<TestKindHandle>(nullptr, close);
    named->head.kind = kKindRWLock;
    for (TestKindHandle *handle : {named, unnamed, opened})
        OSObjDestroy(handle, close);  // freed: the sanitizer builds see any leak
}

TEST(OSAttach, BuildsTheGroupTableAndFailsWithoutIt) {
    const OSSIDTable *table = OSSIDTableGet();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->administrators->subAuthority[1], 544u);
    EXPECT_EQ(table->powerUsers->subAuthority[1], 547u);
    EXPECT_EQ(table->users->subAuthority[1], 545u);
    EXPECT_EQ(table->totalLength, 48u);
    OSDetach();
    EXPECT_EQ(OSSIDTableGet(), nullptr);
    for (int64_t successes : {0, 1, 2, 3}) {
        test::AllocFailGuard fail(successes);
        EXPECT_EQ(OSAttach(), 0u);
        EXPECT_EQ(OSSIDTableGet(), nullptr);
    }
    EXPECT_EQ(OSAttach(), 1u);
    EXPECT_EQ(gExportContext, 0u);
}

constexpr uint16_t kTestKind = 7;

struct Counter {
    uint32_t value;
    uint32_t spare;
};

void InitCounter(void *state, const void *context) {
    static_cast<Counter *>(state)->value = *static_cast<const uint32_t *>(context);
}

ObjSpec CounterSpec(const char *name, bool create, uint32_t mode = 0600) {
    static const uint32_t kInitial = 41;
    return ObjSpec{name, kTestKind, sizeof(Counter), create, mode, InitCounter, &kInitial};
}

Counter *CounterOf(ObjFile *file) {
    return static_cast<Counter *>(ObjFileState(file));
}

uint32_t ModeOf(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0xFFFFFFFFu;
    return info.st_mode & 07777;
}

class ObjectStore : public ::testing::Test {
protected:
    ObjectDirScope dir_;
};

TEST_F(ObjectStore, CreateSetsTheModeAndTheLastCloseRemovesTheFile) {
    for (uint32_t mode : {0600u, 0666u, 0000u, 0640u}) {
        ObjStatus status{};
        ObjFile *file = ObjFileOpen(CounterSpec("obj1", true, mode), &status);
        ASSERT_NE(file, nullptr) << std::oct << mode;
        EXPECT_EQ(status, ObjStatus::Ok);
        EXPECT_EQ(ModeOf(dir_ / "obj1"), mode);  // not narrowed by the umask
        EXPECT_EQ(CounterOf(file)->value, 41u);
        ObjFileClose(file);
        EXPECT_EQ(dir_.Listing(), "");
    }
}

TEST_F(ObjectStore, HandlesShareTheStateUntilTheLastOneCloses) {
    ObjFile *first = ObjFileOpen(CounterSpec("shared", true), nullptr);
    ASSERT_NE(first, nullptr);
    CounterOf(first)->value = 7;
    ObjFile *second = ObjFileOpen(CounterSpec("shared", true), nullptr);  // meets the live one
    ObjFile *third = ObjFileOpen(CounterSpec("shared", false), nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(CounterOf(second)->value, 7u);
    CounterOf(third)->value = 9;
    EXPECT_EQ(CounterOf(first)->value, 9u);
    ObjFileClose(first);
    ObjFileClose(second);
    EXPECT_EQ(dir_.Listing(), "shared");
    ObjFileClose(third);
    EXPECT_EQ(dir_.Listing(), "");
}

TEST_F(ObjectStore, OpenNeedsALiveObject) {
    ObjStatus status{};
    EXPECT_EQ(ObjFileOpen(CounterSpec("absent", false), &status), nullptr);
    EXPECT_EQ(status, ObjStatus::NotFound);
    EXPECT_EQ(dir_.Listing(), "");
}

// A process that dies holding the last handle leaves the file behind with no live holder.
TEST_F(ObjectStore, StaleFileIsAbsentForAnOpenAndFreshForACreate) {
    const auto leaveStale = [](const char *name) {
        ChildProcess child([name](ChildProcess &) {
            ObjFile *file = ObjFileOpen(CounterSpec(name, true), nullptr);
            if (file == nullptr)
                return 1;
            CounterOf(file)->value = 1234;
            return 0;  // exits without closing
        });
        return child.Wait();
    };
    ASSERT_EQ(leaveStale("stale1"), 0);
    ASSERT_EQ(dir_.Listing(), "stale1");
    ObjStatus status{};
    EXPECT_EQ(ObjFileOpen(CounterSpec("stale1", false), &status), nullptr);
    EXPECT_EQ(status, ObjStatus::NotFound);
    EXPECT_EQ(dir_.Listing(), "");

    ASSERT_EQ(leaveStale("stale2"), 0);
    ObjFile *file = ObjFileOpen(CounterSpec("stale2", true), &status);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CounterOf(file)->value, 41u);  // initialised afresh
    ObjFileClose(file);
    EXPECT_EQ(dir_.Listing(), "");
}

TEST_F(ObjectStore, LiveObjectOfAnotherProcessIsShared) {
    ChildProcess child([](ChildProcess &self) {
        ObjFile *file = ObjFileOpen(CounterSpec("crossproc", true), nullptr);
        if (file == nullptr)
            return 1;
        CounterOf(file)->value = 77;
        self.Ready();
        pause();
        return 0;
    });
    ASSERT_TRUE(child.WaitReady());
    ObjFile *file = ObjFileOpen(CounterSpec("crossproc", false), nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CounterOf(file)->value, 77u);
    child.Kill();
    child.Wait();
    EXPECT_EQ(dir_.Listing(), "crossproc");  // still ours
    ObjFileClose(file);
    EXPECT_EQ(dir_.Listing(), "");
}

// Whatever another account planted under an object's name is refused, and left as it was.
TEST_F(ObjectStore, PlantedFilesAreRefusedUntouched) {
    const std::string target = dir_ / "target";
    { std::ofstream(target) << "precious"; }
    ASSERT_EQ(symlink(target.c_str(), (dir_ / "link").c_str()), 0);
    ASSERT_EQ(symlink((dir_ / "nothing").c_str(), (dir_ / "dangling").c_str()), 0);
    ASSERT_EQ(link(target.c_str(), (dir_ / "hard").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkdir((dir_ / "dir").c_str(), 0777), 0);
    for (const char *name : {"link", "dangling", "hard", "fifo", "dir"}) {
        ObjStatus status{};
        EXPECT_EQ(ObjFileOpen(CounterSpec(name, true), &status), nullptr) << name;
        EXPECT_EQ(status, ObjStatus::Invalid) << name;
    }
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nothing"));
}

// A live file whose header is not this kind's is refused, as is a live object of another kind
// or size.
TEST_F(ObjectStore, LiveFileOfAnotherKindIsRefused) {
    const std::string path = dir_ / "garbage";
    { std::ofstream(path) << std::string(200, 'x'); }
    const int holder = open(path.c_str(), O_RDWR);
    struct flock live {};
    live.l_type = F_RDLCK;
    live.l_whence = SEEK_SET;
    live.l_len = 1;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &live), 0);
    ObjStatus status{};
    EXPECT_EQ(ObjFileOpen(CounterSpec("garbage", true), &status), nullptr);
    EXPECT_EQ(status, ObjStatus::Invalid);
    close(holder);

    ObjFile *file = ObjFileOpen(CounterSpec("kind", true), nullptr);
    ASSERT_NE(file, nullptr);
    ObjSpec otherKind = CounterSpec("kind", false);
    otherKind.kind = kTestKind + 1;
    ObjSpec otherSize = CounterSpec("kind", false);
    otherSize.stateSize = 64;
    ObjSpec raw = CounterSpec("kind", false);
    raw.kind = kObjRaw;
    raw.stateSize = 4096;
    for (const ObjSpec &spec : {otherKind, otherSize, raw}) {
        EXPECT_EQ(ObjFileOpen(spec, &status), nullptr);
        EXPECT_EQ(status, ObjStatus::Invalid);
    }
    // Made in another pid namespace (the header's namespace inode, at byte 16, differs): its
    // thread IDs mean nothing here.
    const int writer = open((dir_ / "kind").c_str(), O_RDWR);
    const uint64_t otherNamespace = 1;
    ASSERT_EQ(pwrite(writer, &otherNamespace, sizeof otherNamespace, 16), 8);
    close(writer);
    EXPECT_EQ(ObjFileOpen(CounterSpec("kind", false), &status), nullptr);
    EXPECT_EQ(status, ObjStatus::Invalid);
    ObjFileClose(file);
}

TEST_F(ObjectStore, RawObjectIsZeroFilledAndMustBeLargeEnough) {
    ObjSpec spec{"raw", kObjRaw, 100, true, 0600, nullptr, nullptr};
    ObjFile *file = ObjFileOpen(spec, nullptr);
    ASSERT_NE(file, nullptr);
    const auto *bytes = static_cast<const uint8_t *>(ObjFileState(file));
    EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "raw").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 100);

    spec.create = false;
    spec.stateSize = 50;
    ObjFile *smaller = ObjFileOpen(spec, nullptr);
    EXPECT_NE(smaller, nullptr);
    spec.stateSize = 101;
    ObjStatus status{};
    EXPECT_EQ(ObjFileOpen(spec, &status), nullptr);
    EXPECT_EQ(status, ObjStatus::Invalid);
    ObjFileClose(smaller);
    ObjFileClose(file);
}

TEST_F(ObjectStore, NamesAndTheGlobalPrefix) {
    ObjFile *file = ObjFileOpen(CounterSpec("Global\\qxbremtxAB12", true), nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dir_.Listing(), "qxbremtxAB12");
    ObjFile *plain = ObjFileOpen(CounterSpec("qxbremtxAB12", false), nullptr);
    EXPECT_NE(plain, nullptr);
    ObjFileClose(plain);
    ObjFileClose(file);
    const std::string tooLong(65, 'a');
    for (const char *name : {"", "..", "a/b", "Global\\", "Global\\x.y", tooLong.c_str()}) {
        ObjStatus status{};
        EXPECT_EQ(ObjFileOpen(CounterSpec(name, true), &status), nullptr) << name;
        EXPECT_EQ(status, ObjStatus::Invalid);
    }
    EXPECT_EQ(ObjFileOpen(CounterSpec(nullptr, true), nullptr), nullptr);
    EXPECT_EQ(dir_.Listing(), "");
}

TEST_F(ObjectStore, AllocationFailure) {
    ObjStatus status{};
    {
        test::AllocFailGuard fail(0);
        EXPECT_EQ(ObjFileOpen(CounterSpec("nomem", true), &status), nullptr);
    }
    EXPECT_EQ(status, ObjStatus::NoMemory);
    EXPECT_EQ(dir_.Listing(), "");
}

// A forked child shares the parent's open file descriptions: its copy of a handle must not be
// used, and closing it there must not end the parent's object.
TEST_F(ObjectStore, HandleCopiedIntoAForkedChildIsNotUsable) {
    ObjFile *file = ObjFileOpen(CounterSpec("forked", true), nullptr);
    ASSERT_NE(file, nullptr);
    ChildProcess child([file](ChildProcess &) {
        if (ObjFileUsable(file))
            return 1;
        ObjFileClose(file);
        ObjFile *again = ObjFileOpen(CounterSpec("forked", false), nullptr);
        return again != nullptr && ObjFileUsable(again) ? 0 : 2;
    });
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(ObjFileUsable(file));
    EXPECT_EQ(dir_.Listing(), "forked");
    ObjFileClose(file);
    EXPECT_EQ(dir_.Listing(), "");
}

// A child still running keeps its copies of the parent's open files, and with them any lock left
// on them: a close must drop its locks itself, or every later open or close of the name would
// wait for the child to end.
TEST_F(ObjectStore, CloseWhileAForkedChildLivesKeepsNoLock) {
    ObjFile *first = ObjFileOpen(CounterSpec("inherited", true), nullptr);
    ObjFile *second = ObjFileOpen(CounterSpec("inherited", false), nullptr);
    ASSERT_NE(second, nullptr);
    ChildProcess child([](ChildProcess &self) {
        self.Ready();
        pause();
        return 0;
    });
    ASSERT_TRUE(child.WaitReady());
    ObjFileClose(first);
    // The guard (byte 1) is free again, as it is whenever no open or close is deciding.
    const int probe = open((dir_ / "inherited").c_str(), O_RDWR);
    struct flock guard {};
    guard.l_type = F_WRLCK;
    guard.l_whence = SEEK_SET;
    guard.l_start = 1;
    guard.l_len = 1;
    ASSERT_EQ(fcntl(probe, F_OFD_SETLK, &guard), 0);
    close(probe);
    ObjFileClose(second);
    EXPECT_EQ(dir_.Listing(), "");
}

}  // namespace
}  // namespace brel
