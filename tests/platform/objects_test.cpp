#include "platform/objects.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/thread_ctl.h"
#include "support/alloc_fail.h"
#include "support/child_process.h"
#include "support/object_dir.h"

namespace brel {
namespace {

using test::ChildProcess;
using test::ObjectDirScope;

constexpr uint16_t kTestKind = 7;

struct Counter {
    uint32_t value;
    uint32_t spare;
};

void InitCounter(void *state, const void *context) {
    static_cast<Counter *>(state)->value = *static_cast<const uint32_t *>(context);
}

ObjRequest CounterSpec(const char *name, bool create, uint32_t mode = 0600) {
    static const uint32_t kInitial = 41;
    return ObjRequest{name, kTestKind, sizeof(Counter), create, mode, InitCounter, &kInitial};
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

// The bytes of an object file's locks: proof of life, and the guard.
constexpr off_t kLiveByte = 0;
constexpr off_t kGuardByte = 1;

// Locks one byte of `fd` as another open of the file would, without waiting.
bool LockByte(int fd, short type, off_t byte) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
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
            ObjFile *file = ObjFileOpen(CounterSpec(name, true, 0666), nullptr);
            if (file == nullptr)
                return 1;
            *CounterOf(file) = Counter{1234, 5678};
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
    EXPECT_EQ(CounterOf(file)->spare, 0u);
    EXPECT_EQ(ModeOf(dir_ / "stale2"), 0600u);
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
    ASSERT_TRUE(LockByte(holder, F_RDLCK, kLiveByte));
    ObjStatus status{};
    EXPECT_EQ(ObjFileOpen(CounterSpec("garbage", true), &status), nullptr);
    EXPECT_EQ(status, ObjStatus::Invalid);
    close(holder);

    ObjFile *file = ObjFileOpen(CounterSpec("kind", true), nullptr);
    ASSERT_NE(file, nullptr);
    ObjRequest otherKind = CounterSpec("kind", false);
    otherKind.kind = kTestKind + 1;
    ObjRequest otherSize = CounterSpec("kind", false);
    otherSize.stateSize = 64;
    ObjRequest raw = CounterSpec("kind", false);
    raw.kind = kKindSharedMem;
    raw.stateSize = 4096;
    for (const ObjRequest &spec : {otherKind, otherSize, raw}) {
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

// The bytes mapped at `address`, from the process's map list; 0 when nothing starts there.
size_t MappedBytes(const void *address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2 &&
            start == reinterpret_cast<uintptr_t>(address))
            return end - start;
    }
    return 0;
}

// Holds the proof of life of a file planted under an object's name, as a live handle would.
class PlantedLiveFile {
public:
    PlantedLiveFile(const std::string &path, off_t size)
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)) {
        EXPECT_EQ(ftruncate(fd_, size), 0);
        EXPECT_TRUE(LockByte(fd_, F_RDLCK, kLiveByte));
    }
    ~PlantedLiveFile() { close(fd_); }
    PlantedLiveFile(const PlantedLiveFile &) = delete;
    PlantedLiveFile &operator=(const PlantedLiveFile &) = delete;

private:
    int fd_;
};

TEST_F(ObjectStore, RawObjectIsZeroFilledAndMustBeLargeEnough) {
    constexpr uint32_t kSize = 3 * 4096;
    ObjRequest request{"raw", kKindSharedMem, kSize, true, 0600, nullptr, nullptr};
    ObjFile *file = ObjFileOpen(request, nullptr);
    ASSERT_NE(file, nullptr);
    const auto *bytes = static_cast<const uint8_t *>(ObjFileState(file));
    EXPECT_EQ(std::count(bytes, bytes + kSize, 0), kSize);
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "raw").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, kSize);

    // Only the bytes asked for are mapped; an open that asks for none maps them all.
    request.stateSize = 4096;
    ObjFile *smaller = ObjFileOpen(request, nullptr);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(MappedBytes(ObjFileState(smaller)), 4096u);
    request.create = false;
    request.stateSize = 0;
    ObjFile *whole = ObjFileOpen(request, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(MappedBytes(ObjFileState(whole)), kSize);
    request.stateSize = kSize + 1;
    ObjStatus status{};
    EXPECT_EQ(ObjFileOpen(request, &status), nullptr);
    EXPECT_EQ(status, ObjStatus::Invalid);
    ObjFileClose(whole);
    ObjFileClose(smaller);
    ObjFileClose(file);
}

// A live file far larger than any object (here a sparse 3 GiB one): a create maps what it asks
// for, an open that would map all of it is refused, and a 1-byte file is refused for more.
TEST_F(ObjectStore, OversizedAndUndersizedSharedMemoryFiles) {
    PlantedLiveFile huge(dir_ / "huge", off_t{3} << 30);
    ObjRequest request{"huge", kKindSharedMem, 4096, true, 0600, nullptr, nullptr};
    ObjFile *file = ObjFileOpen(request, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MappedBytes(ObjFileState(file)), 4096u);
    ObjFileClose(file);
    ObjStatus status{};
    request.create = false;
    request.stateSize = 0;
    EXPECT_EQ(ObjFileOpen(request, &status), nullptr);
    EXPECT_EQ(status, ObjStatus::Invalid);

    PlantedLiveFile tiny(dir_ / "tiny", 1);
    request = {"tiny", kKindSharedMem, 2, true, 0600, nullptr, nullptr};
    EXPECT_EQ(ObjFileOpen(request, &status), nullptr);
    EXPECT_EQ(status, ObjStatus::Invalid);
}

// Any account that may open an object's file may lock its guard: a process that keeps it must
// not block the name's opens and closes for ever. They give up, and the close leaves the file
// as a crash would, for the next create to make afresh.
TEST_F(ObjectStore, AGuardKeptTooLongFailsOpensAndClosesWithoutCleanUp) {
    ObjFile *file = ObjFileOpen(CounterSpec("guarded", true), nullptr);
    ASSERT_NE(file, nullptr);
    CounterOf(file)->value = 5;
    const int holder = open((dir_ / "guarded").c_str(), O_RDWR);
    ASSERT_TRUE(LockByte(holder, F_WRLCK, kGuardByte));
    for (const bool create : {true, false}) {
        ObjStatus status{};
        EXPECT_EQ(ObjFileOpen(CounterSpec("guarded", create), &status), nullptr);
        EXPECT_EQ(status, ObjStatus::Failed);
    }
    ObjFileClose(file);
    EXPECT_EQ(dir_.Listing(), "guarded");
    close(holder);
    file = ObjFileOpen(CounterSpec("guarded", true), nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CounterOf(file)->value, 41u);
    ObjFileClose(file);
    EXPECT_EQ(dir_.Listing(), "");
}

// The tear-down closes the directory the store keeps open, so that loading and unloading the
// library does not leave a descriptor behind each time.
TEST_F(ObjectStore, CloseGivesBackTheDirectory) {
    ObjFileClose(ObjFileOpen(CounterSpec("used", true), nullptr));
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openDescriptors();
    ObjStoreClose();
    EXPECT_EQ(openDescriptors(), before - 1);
    ObjStoreClose();
    EXPECT_EQ(openDescriptors(), before - 1);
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
    ASSERT_TRUE(LockByte(probe, F_WRLCK, kGuardByte));
    close(probe);
    ObjFileClose(second);
    EXPECT_EQ(dir_.Listing(), "");
}

// A thread asked to stop while it opens or closes an object finishes the call first: stopped at
// one of its system calls it would leave the handle's memory and descriptor, with the guard if it
// held it then, so that every later open or close of the name would fail.
struct CancelRun {
    bool closeOnly;  // the handle is opened before the stop is asked for
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::atomic<bool> ended{false};
};

struct EndedFlag {
    CancelRun *run;
    ~EndedFlag() {
        run->ended = true;
        run->ended.notify_all();
    }
};

void OpenAndCloseWhenCancelled(void *argument) {
    auto *run = static_cast<CancelRun *>(argument);
    EndedFlag flag{run};
    ObjFile *file = run->closeOnly ? ObjFileOpen(CounterSpec("cancelled", true), nullptr) : nullptr;
    run->ready = true;
    run->ready.notify_all();
    while (!run->go) {
        // no cancellation point: the stop stays pending until the store's calls
    }
    if (!run->closeOnly)
        file = ObjFileOpen(CounterSpec("cancelled", true), nullptr);
    if (file != nullptr) {
        ObjFileClose(file);
        run->done = true;
    }
    for (;;)
        usleep(1000);
}

TEST_F(ObjectStore, AStopWaitsUntilAnOpenOrCloseIsDone) {
    for (const bool closeOnly : {false, true}) {
        CancelRun run{closeOnly};
        PThread thread{};
        ASSERT_TRUE(PThreadStart({OpenAndCloseWhenCancelled, nullptr, &run}, &thread));
        run.ready.wait(false);
        PThreadCancel(thread);
        run.go = true;
        run.ended.wait(false);
        EXPECT_TRUE(run.done) << closeOnly;
        EXPECT_EQ(dir_.Listing(), "") << closeOnly;
    }
}

}  // namespace
}  // namespace brel
