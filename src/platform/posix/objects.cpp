#include "platform/objects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/alloc.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/posix/errno_map.h"
#include "platform/thread_ctl.h"

namespace brel {

namespace {

constexpr char kDefaultObjDir[] = "/dev/shm";
constexpr size_t kMaxFileName = 64;
constexpr uint32_t kHeaderMagic = 0x4F425851u;  // "QXBO"
// 2: the mutex word no longer follows the priority-inheritance futex protocol of 1.
constexpr uint16_t kLayoutVersion = 2;
// Every handle holds a shared lock on this byte; an exclusive one is granted only when no
// handle exists anywhere.
constexpr off_t kLiveByte = 0;
// Held exclusively while an open or a close decides what the file is: a few system calls.
constexpr off_t kGuardByte = 1;
static_assert(kGuardByte == kLiveByte + 1, "a close asks for both bytes at once");
// Taking it is polled, so a loaded machine may make a taker miss its free moments for a while:
// the bound leaves room for that, and the pauses stay short.
constexpr int64_t kGuardWaitNs = 2000 * 1000000LL;
constexpr long kGuardFirstPauseNs = 20000;
constexpr long kGuardLastPauseNs = 1000000;

struct ObjHeader {
    uint32_t magic;
    uint16_t version;
    uint16_t kind;
    // The pid namespace of the creator: thread IDs in the state mean nothing in another one.
    uint64_t pidNsDev;
    uint64_t pidNsIno;
    uint32_t stateSize;
    uint8_t reserved[36];
};
static_assert(sizeof(ObjHeader) == 64);

constinit std::atomic<int> gDirFd{-1};
constinit std::atomic<int> gForceTerminalServices{-1};

int OpenDir(const char *path) {
    return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Opened once: a later change of the working directory cannot move the namespace.
int DirFd() {
    int fd = gDirFd.load(std::memory_order_acquire);
    if (fd >= 0)
        return fd;
    const int opened = OpenDir(kDefaultObjDir);
    if (opened < 0)
        return -1;
    if (gDirFd.compare_exchange_strong(fd, opened, std::memory_order_acq_rel))
        return opened;
    close(opened);
    return fd;
}

// The file name of a kernel name, or null when it is not letters and digits.
const char *FileNameOf(const char *name) {
    if (name == nullptr)
        return nullptr;
    if (std::strncmp(name, kObjGlobalPrefix, sizeof kObjGlobalPrefix - 1) == 0)
        name += sizeof kObjGlobalPrefix - 1;
    size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (length == kMaxFileName || !AsciiIsAlnum(name[length]))
            return nullptr;
    }
    return length == 0 ? nullptr : name;
}

// Never waits: a taker polls, so that a lock kept for ever cannot hold it for ever.
bool OfdLock(int fd, short type, off_t byte, off_t length = 1) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// Takes the guard, waiting at most kGuardWaitNs: a process that keeps it (stuck, or hostile:
// any account that may open the file may lock it) must not block every open and close of the
// name for ever. False with errno set, ETIMEDOUT for a guard kept too long.
bool TakeGuard(int fd) {
    const int64_t start = ClockMonotonicNs();
    for (long pauseNs = kGuardFirstPauseNs;; pauseNs = std::min(pauseNs * 2, kGuardLastPauseNs)) {
        if (OfdLock(fd, F_WRLCK, kGuardByte))
            return true;
        if (errno != EAGAIN && errno != EACCES)
            return false;
        if (ClockMonotonicNs() - start > kGuardWaitNs) {
            errno = ETIMEDOUT;
            return false;
        }
        const timespec pause{0, pauseNs};
        nanosleep(&pause, nullptr);
    }
}

ObjStatus StatusOfErrno(int error) {
    switch (FsResultOfErrno(error)) {
    case FsResult::NotFound:
        return ObjStatus::NotFound;
    case FsResult::AccessDenied:
        return ObjStatus::AccessDenied;
    case FsResult::OutOfMemory:
        return ObjStatus::NoMemory;
    case FsResult::IsDirectory:
    case FsResult::NotAFile:
        return ObjStatus::Invalid;
    default:
        return ObjStatus::Failed;
    }
}

// A process never leaves its pid namespace, but a forked child may start in a new one: the
// answer is kept for the fork generation that asked, since asking /proc costs more than the
// rest of a create.
constinit std::atomic<uint32_t> gPidNsGeneration{0};  // that generation + 1; 0: none kept
constinit std::atomic<uint64_t> gPidNsDev{0};
constinit std::atomic<uint64_t> gPidNsIno{0};

void CurrentPidNamespace(uint64_t *dev, uint64_t *ino) {
    const uint32_t generation = ForkGeneration() + 1;
    if (gPidNsGeneration.load(std::memory_order_acquire) == generation) {
        *dev = gPidNsDev.load(std::memory_order_relaxed);
        *ino = gPidNsIno.load(std::memory_order_relaxed);
        return;
    }
    struct stat ns {};
    const bool known = stat("/proc/self/ns/pid", &ns) == 0;
    if (!known)
        ns = {};
    *dev = ns.st_dev;
    *ino = ns.st_ino;
    if (known) {
        gPidNsDev.store(*dev, std::memory_order_relaxed);
        gPidNsIno.store(*ino, std::memory_order_relaxed);
        gPidNsGeneration.store(generation, std::memory_order_release);
    }
}

}  // namespace

struct ObjFile {
    int fd;
    uint32_t forkGeneration;
    uint8_t *map;
    size_t mapSize;
    size_t stateOffset;
    dev_t dev;
    ino_t ino;
    char name[kMaxFileName + 1];
};

namespace {

// Removes the name only while it still names this handle's file.
bool UnlinkIfSame(int dir, const ObjFile &file) {
    struct stat named {};
    if (fstatat(dir, file.name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return named.st_dev == file.dev && named.st_ino == file.ino && unlinkat(dir, file.name, 0) == 0;
}

// Drops every lock of this handle before closing it: a forked child may still share the open
// file, and with it any lock left on it.
void UnlockAndClose(int fd) {
    struct flock all {};  // from byte 0 to the end
    all.l_type = F_UNLCK;
    all.l_whence = SEEK_SET;
    fcntl(fd, F_OFD_SETLK, &all);
    close(fd);
}

bool MapFile(ObjFile &file) {
    void *map = mmap(nullptr, file.mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (map == MAP_FAILED)
        return false;
    file.map = static_cast<uint8_t *>(map);
    return true;
}

// A fresh object: no handle exists, so the old contents and mode mean nothing. `info`: the
// file as it is now; what it already has right costs no system call.
ObjStatus Initialise(ObjFile &file, const ObjRequest &request, const struct stat &info) {
    if (info.st_size != 0 && ftruncate(file.fd, 0) != 0)
        return StatusOfErrno(errno);
    // The pages are reserved now, so that a full memory file system fails this call rather
    // than a later access with SIGBUS.
    if (const int error = posix_fallocate(file.fd, 0, static_cast<off_t>(file.mapSize)))
        return StatusOfErrno(error);
    // A stale file of another account keeps its mode: only its owner (or root) may change it.
    if ((info.st_mode & 07777) != (request.mode & 0777) &&
        fchmod(file.fd, request.mode & 0777) != 0 && errno != EPERM)
        return StatusOfErrno(errno);
    if (!MapFile(file))
        return StatusOfErrno(errno);
    if (request.init != nullptr)
        request.init(file.map + file.stateOffset, request.initContext);
    if (request.kind != kKindSharedMem) {
        ObjHeader header{};
        header.magic = kHeaderMagic;
        header.version = kLayoutVersion;
        header.kind = request.kind;
        CurrentPidNamespace(&header.pidNsDev, &header.pidNsIno);
        header.stateSize = request.stateSize;
        std::memcpy(file.map, &header, sizeof header);
    }
    return ObjStatus::Ok;
}

// A live object made by someone else: check everything before touching a mapped byte.
ObjStatus CheckLive(ObjFile &file, const ObjRequest &request, off_t fileSize) {
    if (fileSize < static_cast<off_t>(file.mapSize) || fileSize == 0)
        return ObjStatus::Invalid;
    // Shared memory is mapped as asked; an open that names no size maps it whole.
    if (request.kind == kKindSharedMem && request.stateSize == 0) {
        if (fileSize > off_t{kObjMaxStateSize})
            return ObjStatus::Invalid;
        file.mapSize = static_cast<size_t>(fileSize);
    }
    if (request.kind != kKindSharedMem) {
        ObjHeader header{};
        if (pread(file.fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
            return ObjStatus::Invalid;
        uint64_t dev = 0, ino = 0;
        CurrentPidNamespace(&dev, &ino);
        if (header.magic != kHeaderMagic || header.version != kLayoutVersion ||
            header.kind != request.kind || header.stateSize != request.stateSize ||
            header.pidNsDev != dev || header.pidNsIno != ino)
            return ObjStatus::Invalid;
    }
    return MapFile(file) ? ObjStatus::Ok : StatusOfErrno(errno);
}

// Decides, under the guard, whether the file is a live object, a stale one or not one at all.
// `removed`: a stale file was taken away, so the name is free for a file of the caller's own.
ObjStatus Decide(int dir, ObjFile &file, const ObjRequest &request, const struct stat &info,
                 bool *removed) {
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1)
        return ObjStatus::Invalid;
    file.dev = info.st_dev;
    file.ino = info.st_ino;
    const bool stale = OfdLock(file.fd, F_WRLCK, kLiveByte);
    if (stale && !request.create) {
        UnlinkIfSame(dir, file);
        return ObjStatus::NotFound;
    }
    // The owner of another account's stale file could reach the fresh object whatever mode it
    // gets; that is harmless only when the object is open to every account anyway.
    if (stale && info.st_uid != geteuid() && (request.mode & 0006) != 0006) {
        *removed = UnlinkIfSame(dir, file);
        return ObjStatus::AccessDenied;
    }
    // Held exclusively when stale, so this turns the lock into a shared one at once.
    if (!OfdLock(file.fd, F_RDLCK, kLiveByte))
        return ObjStatus::Failed;
    if (!stale)
        return CheckLive(file, request, info.st_size);
    const ObjStatus status = Initialise(file, request, info);
    // No other handle can know the file yet: an object that could not be made leaves none.
    if (status != ObjStatus::Ok)
        UnlinkIfSame(dir, file);
    return status;
}

// Set once the kernel has refused to name an open file directly (older kernels grant that only
// with a capability, and say ENOENT) and the path through /proc served: it costs a path walk.
constinit std::atomic<bool> gLinkByFdRefused{false};

bool LinkNameless(int fd, int dir, const char *name) {
    if (!gLinkByFdRefused.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT)
            return false;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) != 0)
        return false;
    gLinkByFdRefused.store(true, std::memory_order_relaxed);
    return true;
}

// A new object is made whole (size, mode, state, the live lock) as a file without a name, and
// then named: no other process ever meets it half made or before it has its mode.
// `taken`: another process gave the name to its object meanwhile.
ObjStatus CreateWhole(int dir, ObjFile &file, const ObjRequest &request, bool *taken) {
    // Made with the mode asked, the umask permitting: then it needs no fchmod. Without a name
    // it is open to no one else meanwhile.
    file.fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, request.mode & 0777);
    if (file.fd < 0)
        return StatusOfErrno(errno);
    struct stat info {};
    ObjStatus status = ObjStatus::Ok;
    if (!OfdLock(file.fd, F_RDLCK, kLiveByte) || fstat(file.fd, &info) != 0)
        status = StatusOfErrno(errno);
    if (status == ObjStatus::Ok)
        status = Initialise(file, request, info);
    if (status == ObjStatus::Ok && !LinkNameless(file.fd, dir, file.name)) {
        *taken = errno == EEXIST;
        status = StatusOfErrno(errno);
    }
    if (status != ObjStatus::Ok) {
        if (file.map != nullptr)
            munmap(file.map, file.mapSize);
        file.map = nullptr;
        UnlockAndClose(file.fd);
        return status;
    }
    file.dev = info.st_dev;
    file.ino = info.st_ino;
    return ObjStatus::Ok;
}

// An existing file is opened as it is: O_CREAT on a file of another account in a sticky
// directory may be refused even to root (protected_regular). A missing one is made whole.
ObjStatus Attach(int dir, ObjFile &file, const ObjRequest &request) {
    for (;;) {
        file.fd = openat(dir, file.name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (file.fd < 0 && errno == ENOENT && request.create) {
            bool taken = false;
            const ObjStatus status = CreateWhole(dir, file, request, &taken);
            if (taken)
                continue;
            return status;
        }
        if (file.fd < 0)
            return StatusOfErrno(errno);
        struct stat info {};
        if (!TakeGuard(file.fd) || fstat(file.fd, &info) != 0) {
            const ObjStatus status = StatusOfErrno(errno);
            UnlockAndClose(file.fd);
            return status;
        }
        // Its last handle has just removed it: the name is free again.
        if (info.st_nlink == 0) {
            UnlockAndClose(file.fd);
            continue;
        }
        bool removed = false;
        const ObjStatus status = Decide(dir, file, request, info, &removed);
        if (removed) {
            UnlockAndClose(file.fd);
            continue;
        }
        if (status == ObjStatus::Ok) {
            OfdLock(file.fd, F_UNLCK, kGuardByte);
        } else {
            if (file.map != nullptr)
                munmap(file.map, file.mapSize);
            UnlockAndClose(file.fd);
        }
        return status;
    }
}

}  // namespace

ObjFile *ObjFileOpen(const ObjRequest &request, ObjStatus *status) {
    ObjStatus ignored{};
    ObjStatus &result = status != nullptr ? *status : ignored;
    const char *name = FileNameOf(request.name);
    if (name == nullptr ||
        (request.kind == kKindSharedMem && request.stateSize == 0 && request.create) ||
        request.stateSize > kObjMaxStateSize) {
        result = ObjStatus::Invalid;
        return nullptr;
    }
    ForkHandlerEnsure();
    // Stopped at one of the system calls below, a thread would leave the handle half made, with
    // its descriptor, and with the guard when it held it then.
    PCancelBlock noCancel;
    const int dir = DirFd();
    if (dir < 0) {
        result = ObjStatus::Failed;
        return nullptr;
    }
    auto *file = static_cast<ObjFile *>(MemAlloc(sizeof(ObjFile)));
    if (file == nullptr) {
        result = ObjStatus::NoMemory;
        return nullptr;
    }
    *file = ObjFile{};
    std::strcpy(file->name, name);
    file->forkGeneration = ForkGeneration();
    file->stateOffset = request.kind == kKindSharedMem ? 0 : sizeof(ObjHeader);
    file->mapSize = file->stateOffset + request.stateSize;
    result = Attach(dir, *file, request);
    if (result == ObjStatus::Ok)
        return file;
    MemFree(file);
    return nullptr;
}

void *ObjFileState(const ObjFile *file) {
    return file->map + file->stateOffset;
}

bool ObjFileUsable(const ObjFile *file) {
    return file->forkGeneration == ForkGeneration();
}

void ObjFileClose(ObjFile *file) {
    if (file == nullptr)
        return;
    PCancelBlock noCancel;
    // In a forked child the locks belong to the parent's open file descriptions: leave them.
    const bool own = ObjFileUsable(file);
    munmap(file->map, file->mapSize);
    if (own) {
        // The handle's shared lock turns into the exclusive one in place when no other handle
        // holds the file, and stays as it was when one does. A last handle usually closes
        // alone: the guard and that lock in one request, and only a refusal asks for each in
        // turn. Without the guard the file is left as a crash would leave it: stale once no
        // handle holds it, and made afresh by the next create.
        if (OfdLock(file->fd, F_WRLCK, kLiveByte, 2) ||
            (TakeGuard(file->fd) && OfdLock(file->fd, F_WRLCK, kLiveByte)))
            UnlinkIfSame(DirFd(), *file);
        UnlockAndClose(file->fd);
    } else {
        close(file->fd);
    }
    MemFree(file);
}

void ObjStoreClose() {
    const int fd = gDirFd.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0)
        close(fd);
}

bool ObjSetDirForTest(const char *path) {
    const int fd = OpenDir(path != nullptr ? path : kDefaultObjDir);
    if (fd < 0)
        return false;
    const int old = gDirFd.exchange(fd, std::memory_order_acq_rel);
    if (old >= 0)
        close(old);
    return true;
}

bool SessionTerminalServices() {
    return gForceTerminalServices.load(std::memory_order_relaxed) == 1;
}

void SessionForceTerminalServicesForTest(int answer) {
    gForceTerminalServices.store(answer, std::memory_order_relaxed);
}

}  // namespace brel
