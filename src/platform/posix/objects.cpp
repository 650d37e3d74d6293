#include "platform/objects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/alloc.h"
#include "platform/clock.h"
#include "platform/crt.h"

#if defined(__SANITIZE_THREAD__)
#define BREL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BREL_TSAN 1
#endif
#endif

#ifdef BREL_TSAN
// A lock handed over inside the kernel is invisible to the race detector; tell it.
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace brel {

constinit thread_local uint32_t detail::tHeldMutexes = 0;
constinit std::atomic<uint32_t> detail::gForkGeneration{0};

namespace {

// How long a requester watches a held word before it sleeps in the kernel: about ten times what
// a sleep costs, so that requesters rarely fall into the kernel's queue. Once one has, every
// release hands the mutex to a sleeper that must wake up first, and the others wait for that.
constexpr int64_t kSpinNs = 50000;
// The longest pause between two looks at the word (a microsecond or two).
constexpr int kSpinMaxPauses = 64;

constinit pthread_once_t gAtforkOnce = PTHREAD_ONCE_INIT;
// Set once the handler is in place: the lock's fast path looks here before it calls.
constinit std::atomic<bool> gAtforkRegistered{false};
// Cleared when the kernel lacks the monotonic priority-inheritance wait (before 5.14).
constinit std::atomic<bool> gHaveLockPI2{true};

void InChildAfterFork() {
    detail::tHeldMutexes = 0;  // the words name the parent's threads
    detail::gForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

void AddForkHandler() {
    pthread_atfork(nullptr, nullptr, InChildAfterFork);
    gAtforkRegistered.store(true, std::memory_order_release);
}

// A thread that finds the handler missing waits until it is in place: a fork it made before
// that would leave the child with the parent's holds and generation.
void RegisterForkHandler() {
    pthread_once(&gAtforkOnce, AddForkHandler);
}

void TsanAcquire([[maybe_unused]] PMutex *mutex) {
#ifdef BREL_TSAN
    __tsan_acquire(mutex);
#endif
}

void TsanRelease([[maybe_unused]] PMutex *mutex) {
#ifdef BREL_TSAN
    __tsan_release(mutex);
#endif
}

long Futex(PMutex *mutex, int op, bool shared, const timespec *deadline) {
    if (!shared)
        op |= FUTEX_PRIVATE_FLAG;
    return syscall(SYS_futex, &mutex->word, op, 0, deadline, nullptr, 0);
}

timespec DeadlineAfter(clockid_t clock, uint32_t ms) {
    timespec t{};
    clock_gettime(clock, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Inlined: it is on the uncontended path of every lock.
[[gnu::always_inline]] inline PWait Acquired(PMutex *mutex, bool abandoned) {
    TsanAcquire(mutex);
    // A child must start with no holds; the handler that clears them is registered on first use.
    if (detail::tHeldMutexes++ == 0 && !gAtforkRegistered.load(std::memory_order_acquire))
        RegisterForkHandler();
    mutex->depth.store(1, std::memory_order_relaxed);
    return abandoned ? PWait::Abandoned : PWait::Signalled;
}

// True when the word carried the owner-died mark.
bool ClearOwnerDied(PMutex *mutex) {
    if ((mutex->word.load(std::memory_order_relaxed) & kPMutexOwnerDied) == 0)
        return false;
    mutex->word.fetch_and(~kPMutexOwnerDied, std::memory_order_relaxed);
    return true;
}

// The kernel found the owner in `seen` gone: take the mutex over, unless the word has changed
// since (another requester may have taken it over already).
bool TakeOverFromDeadOwner(PMutex *mutex, uint32_t seen, uint32_t tid) {
    if ((seen & kPMutexTidMask) == 0)
        return false;
    return mutex->word.compare_exchange_strong(
        seen, tid | (seen & kPMutexWaiters), std::memory_order_acquire, std::memory_order_relaxed);
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits in user space for a holder in a short critical section. Only a free word is taken; it is
// free only once the kernel's queue is empty, so no sleeper is passed over. A holder that died
// leaves a word that never frees: the spin ends at its bound and the kernel tells the death.
// The looks back off so as not to take the word's cache line from the holder.
bool SpinAcquire(PMutex *mutex, uint32_t tid) {
    int64_t start = 0;
    for (int pauses = 1;; pauses = pauses < kSpinMaxPauses ? pauses * 2 : pauses) {
        uint32_t word = mutex->word.load(std::memory_order_relaxed);
        if (word == 0) {
            if (mutex->word.compare_exchange_weak(word, tid, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
                return true;
        } else if ((word & kPMutexOwnerDied) != 0) {
            return false;
        }
        if (pauses == kSpinMaxPauses) {
            const int64_t now = ClockMonotonicNs();
            if (start == 0)
                start = now;
            if (now - start > kSpinNs)
                return false;
        }
        for (int i = 0; i < pauses; ++i)
            CpuRelax();
    }
}

[[gnu::noinline]] PWait LockSlow(PMutex *mutex, bool shared, uint32_t timeoutMs, uint32_t tid) {
    const bool bounded = timeoutMs != kWaitInfinite;
    timespec monotonic = bounded ? DeadlineAfter(CLOCK_MONOTONIC, timeoutMs) : timespec{};
    timespec realtime = bounded ? DeadlineAfter(CLOCK_REALTIME, timeoutMs) : timespec{};
    if (timeoutMs != 0 && SpinAcquire(mutex, tid))
        return Acquired(mutex, false);
    for (;;) {
        const bool pi2 = gHaveLockPI2.load(std::memory_order_relaxed);
        const uint32_t seen = mutex->word.load(std::memory_order_relaxed);
        long rc;
        if (timeoutMs == 0) {
            rc = Futex(mutex, FUTEX_TRYLOCK_PI, shared, nullptr);
        } else if (pi2) {
            rc = Futex(mutex, FUTEX_LOCK_PI2, shared, bounded ? &monotonic : nullptr);
        } else {
            rc = Futex(mutex, FUTEX_LOCK_PI, shared, bounded ? &realtime : nullptr);
        }
        if (rc == 0) {
            // The kernel marks a lock it hands over from a holder that died.
            return Acquired(mutex, ClearOwnerDied(mutex));
        }
        switch (errno) {
        case EINTR:
            continue;
        case ETIMEDOUT:
            return PWait::Timeout;
        case EAGAIN:  // a try that found the mutex held, or an owner still exiting
            if (timeoutMs == 0)
                return PWait::Timeout;
            continue;
        case ESRCH:
            if (TakeOverFromDeadOwner(mutex, seen, tid))
                return Acquired(mutex, true);
            continue;
        case ENOSYS:
            if (timeoutMs == 0 || !pi2)
                return PWait::Failed;
            gHaveLockPI2.store(false, std::memory_order_relaxed);
            continue;
        default:
            return PWait::Failed;
        }
    }
}

}  // namespace

void ObjSleep(uint32_t ms) {
    const timespec until = DeadlineAfter(CLOCK_MONOTONIC, ms);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

PWait PMutexLock(PMutex *mutex, bool shared, uint32_t timeoutMs) {
    const uint32_t tid = ThreadGetID();
    if ((mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) == tid) {
        // An ended thread with the caller's ID held it; the kernel takes the caller for the
        // owner already.
        if (detail::tHeldMutexes == 0) {
            ClearOwnerDied(mutex);
            return Acquired(mutex, true);
        }
        const uint32_t depth = mutex->depth.load(std::memory_order_relaxed);
        if (depth == UINT32_MAX)
            return PWait::Failed;
        mutex->depth.store(depth + 1, std::memory_order_relaxed);
        return PWait::Signalled;
    }
    // While the process has one thread, a private mutex needs no atomic operation.
    if (!shared && __libc_single_threaded && mutex->word.load(std::memory_order_relaxed) == 0) {
        mutex->word.store(tid, std::memory_order_relaxed);
        return Acquired(mutex, false);
    }
    uint32_t expected = 0;
    if (mutex->word.compare_exchange_strong(expected, tid, std::memory_order_acquire,
                                            std::memory_order_relaxed)) [[likely]]
        return Acquired(mutex, false);
    return LockSlow(mutex, shared, timeoutMs, tid);
}

bool PMutexUnlock(PMutex *mutex, bool shared) {
    if (!PMutexHeld(mutex))
        return false;
    const uint32_t tid = ThreadGetID();
    const uint32_t depth = mutex->depth.load(std::memory_order_relaxed);
    if (depth > 1) {
        mutex->depth.store(depth - 1, std::memory_order_relaxed);
        return true;
    }
    mutex->depth.store(0, std::memory_order_relaxed);
    --detail::tHeldMutexes;
    TsanRelease(mutex);
    if (!shared && __libc_single_threaded && mutex->word.load(std::memory_order_relaxed) == tid) {
        mutex->word.store(0, std::memory_order_relaxed);
        return true;
    }
    uint32_t expected = tid;
    if (mutex->word.compare_exchange_strong(expected, 0, std::memory_order_release,
                                            std::memory_order_relaxed)) [[likely]]
        return true;
    // Waiters are queued in the kernel, which hands the mutex to the first of them.
    return Futex(mutex, FUTEX_UNLOCK_PI, shared, nullptr) == 0;
}

}  // namespace brel

// ---- The object store ----

namespace brel {

namespace {

constexpr char kDefaultObjDir[] = "/dev/shm";
constexpr char kGlobalPrefix[] = "Global\\";
constexpr size_t kMaxFileName = 64;
constexpr uint32_t kHeaderMagic = 0x4F425851u;  // "QXBO"
constexpr uint16_t kLayoutVersion = 1;
// Every handle holds a shared lock on this byte; an exclusive one is granted only when no
// handle exists anywhere.
constexpr off_t kLiveByte = 0;
// Held exclusively while an open or a close decides what the file is.
constexpr off_t kGuardByte = 1;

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
    if (std::strncmp(name, kGlobalPrefix, sizeof kGlobalPrefix - 1) == 0)
        name += sizeof kGlobalPrefix - 1;
    size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (length == kMaxFileName || !AsciiIsAlnum(name[length]))
            return nullptr;
    }
    return length == 0 ? nullptr : name;
}

bool OfdLock(int fd, short type, off_t byte, bool wait) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

ObjStatus StatusOfErrno(int error) {
    switch (error) {
    case ENOENT:
        return ObjStatus::NotFound;
    case EACCES:
    case EPERM:
        return ObjStatus::AccessDenied;
    case ENOMEM:
        return ObjStatus::NoMemory;
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENOTDIR:
        return ObjStatus::Invalid;
    default:
        return ObjStatus::Failed;
    }
}

void CurrentPidNamespace(uint64_t *dev, uint64_t *ino) {
    struct stat ns {};
    if (stat("/proc/self/ns/pid", &ns) != 0)
        ns = {};
    *dev = ns.st_dev;
    *ino = ns.st_ino;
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

// A fresh object: no handle exists, so the old contents and mode mean nothing.
ObjStatus Initialise(ObjFile &file, const ObjSpec &spec) {
    if (ftruncate(file.fd, 0) != 0)
        return StatusOfErrno(errno);
    // The pages are reserved now, so that a full memory file system fails this call rather
    // than a later access with SIGBUS.
    if (const int error = posix_fallocate(file.fd, 0, static_cast<off_t>(file.mapSize)))
        return StatusOfErrno(error);
    // A stale file of another account keeps its mode: only its owner (or root) may change it.
    if (fchmod(file.fd, spec.mode & 0777) != 0 && errno != EPERM)
        return StatusOfErrno(errno);
    if (!MapFile(file))
        return StatusOfErrno(errno);
    if (spec.init != nullptr)
        spec.init(file.map + file.stateOffset, spec.initContext);
    if (spec.kind != kObjRaw) {
        ObjHeader header{};
        header.magic = kHeaderMagic;
        header.version = kLayoutVersion;
        header.kind = spec.kind;
        CurrentPidNamespace(&header.pidNsDev, &header.pidNsIno);
        header.stateSize = spec.stateSize;
        std::memcpy(file.map, &header, sizeof header);
    }
    return ObjStatus::Ok;
}

// A live object made by someone else: check everything before touching a mapped byte.
ObjStatus CheckLive(ObjFile &file, const ObjSpec &spec, off_t fileSize) {
    if (fileSize < static_cast<off_t>(file.mapSize) || fileSize == 0)
        return ObjStatus::Invalid;
    // A raw object is mapped whole, whatever size this caller asked for.
    if (spec.kind == kObjRaw)
        file.mapSize = static_cast<size_t>(fileSize);
    if (spec.kind != kObjRaw) {
        ObjHeader header{};
        if (pread(file.fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
            return ObjStatus::Invalid;
        uint64_t dev = 0, ino = 0;
        CurrentPidNamespace(&dev, &ino);
        if (header.magic != kHeaderMagic || header.version != kLayoutVersion ||
            header.kind != spec.kind || header.stateSize != spec.stateSize ||
            header.pidNsDev != dev || header.pidNsIno != ino)
            return ObjStatus::Invalid;
    }
    return MapFile(file) ? ObjStatus::Ok : StatusOfErrno(errno);
}

// Decides, under the guard, whether the file is a live object, a stale one or not one at all.
// `removed`: a stale file was taken away, so the name is free for a file of the caller's own.
ObjStatus Decide(int dir, ObjFile &file, const ObjSpec &spec, const struct stat &info,
                 bool *removed) {
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1)
        return ObjStatus::Invalid;
    file.dev = info.st_dev;
    file.ino = info.st_ino;
    const bool stale = OfdLock(file.fd, F_WRLCK, kLiveByte, false);
    if (stale && !spec.create) {
        UnlinkIfSame(dir, file);
        return ObjStatus::NotFound;
    }
    // The owner of another account's stale file could reach the fresh object whatever mode it
    // gets; that is harmless only when the object is open to every account anyway.
    if (stale && info.st_uid != geteuid() && (spec.mode & 0006) != 0006) {
        *removed = UnlinkIfSame(dir, file);
        return ObjStatus::AccessDenied;
    }
    // Held exclusively when stale, so this turns the lock into a shared one at once.
    if (!OfdLock(file.fd, F_RDLCK, kLiveByte, false))
        return ObjStatus::Failed;
    if (!stale)
        return CheckLive(file, spec, info.st_size);
    const ObjStatus status = Initialise(file, spec);
    // No other handle can know the file yet: an object that could not be made leaves none.
    if (status != ObjStatus::Ok)
        UnlinkIfSame(dir, file);
    return status;
}

// A new object is made whole (size, mode, state, the live lock) as a file without a name, and
// then named: no other process ever meets it half made or before it has its mode.
// `taken`: another process gave the name to its object meanwhile.
ObjStatus CreateWhole(int dir, ObjFile &file, const ObjSpec &spec, bool *taken) {
    file.fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file.fd < 0)
        return StatusOfErrno(errno);
    struct stat info {};
    ObjStatus status = ObjStatus::Ok;
    if (!OfdLock(file.fd, F_RDLCK, kLiveByte, false) || fstat(file.fd, &info) != 0)
        status = StatusOfErrno(errno);
    if (status == ObjStatus::Ok)
        status = Initialise(file, spec);
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file.fd);
    if (status == ObjStatus::Ok && linkat(AT_FDCWD, path, dir, file.name, AT_SYMLINK_FOLLOW) != 0) {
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
ObjStatus Attach(int dir, ObjFile &file, const ObjSpec &spec) {
    for (;;) {
        file.fd = openat(dir, file.name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (file.fd < 0 && errno == ENOENT && spec.create) {
            bool taken = false;
            const ObjStatus status = CreateWhole(dir, file, spec, &taken);
            if (taken)
                continue;
            return status;
        }
        if (file.fd < 0)
            return StatusOfErrno(errno);
        struct stat info {};
        if (!OfdLock(file.fd, F_WRLCK, kGuardByte, true) || fstat(file.fd, &info) != 0) {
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
        const ObjStatus status = Decide(dir, file, spec, info, &removed);
        if (removed) {
            UnlockAndClose(file.fd);
            continue;
        }
        if (status == ObjStatus::Ok) {
            OfdLock(file.fd, F_UNLCK, kGuardByte, false);
        } else {
            if (file.map != nullptr)
                munmap(file.map, file.mapSize);
            UnlockAndClose(file.fd);
        }
        return status;
    }
}

}  // namespace

ObjFile *ObjFileOpen(const ObjSpec &spec, ObjStatus *status) {
    ObjStatus ignored{};
    ObjStatus &result = status != nullptr ? *status : ignored;
    const char *name = FileNameOf(spec.name);
    if (name == nullptr || (spec.kind == kObjRaw && spec.stateSize == 0 && spec.create) ||
        spec.stateSize > 0x7FFFFFFFu) {
        result = ObjStatus::Invalid;
        return nullptr;
    }
    RegisterForkHandler();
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
    file->forkGeneration = ObjForkGeneration();
    file->stateOffset = spec.kind == kObjRaw ? 0 : sizeof(ObjHeader);
    file->mapSize = file->stateOffset + spec.stateSize;
    result = Attach(dir, *file, spec);
    if (result == ObjStatus::Ok)
        return file;
    MemFree(file);
    return nullptr;
}

void *ObjFileState(const ObjFile *file) {
    return file->map + file->stateOffset;
}

bool ObjFileUsable(const ObjFile *file) {
    return file->forkGeneration == ObjForkGeneration();
}

void ObjFileClose(ObjFile *file) {
    if (file == nullptr)
        return;
    // In a forked child the locks belong to the parent's open file descriptions: leave them.
    const bool own = ObjFileUsable(file);
    if (own)
        OfdLock(file->fd, F_WRLCK, kGuardByte, true);
    munmap(file->map, file->mapSize);
    if (own) {
        OfdLock(file->fd, F_UNLCK, kLiveByte, false);
        if (OfdLock(file->fd, F_WRLCK, kLiveByte, false))
            UnlinkIfSame(DirFd(), *file);
        UnlockAndClose(file->fd);
    } else {
        close(file->fd);
    }
    MemFree(file);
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
