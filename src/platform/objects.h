// Kernel objects of the platform: the thread-owned mutex, and the store that gives named
// objects a file in the object directory, shared by every process and account.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/thread.h"

namespace brel {

namespace detail {
// The platform mutexes the calling thread holds (a recursive hold counts once).
extern constinit thread_local __attribute__((tls_model("initial-exec"))) uint32_t tHeldMutexes;
extern constinit std::atomic<uint32_t> gForkGeneration;
}  // namespace detail

// Sleeps the calling thread for `ms` milliseconds, ignoring signals.
void ObjSleep(uint32_t ms);

// A recursive mutex owned by a thread, in the kernel's priority-inheritance futex format:
// `word` holds the owner's thread ID plus the flags below. Plain integers only, so it may sit in
// a file mapped by processes that do not trust each other: a hostile value can at worst deny
// service. All-zero bytes are an unlocked mutex.
struct PMutex {
    std::atomic<uint32_t> word;
    // Recursion count, written only by the owner (atomic so a dead owner's last write is no
    // race for the thread that takes over).
    std::atomic<uint32_t> depth;
};

inline constexpr uint32_t kPMutexWaiters = 0x80000000u;
inline constexpr uint32_t kPMutexOwnerDied = 0x40000000u;
inline constexpr uint32_t kPMutexTidMask = 0x3FFFFFFFu;

// A wait's timeout in milliseconds that sets no limit.
inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

enum class PWait : uint8_t {
    Signalled,  // the caller holds the mutex (again, if it held it already)
    Abandoned,  // the caller holds it; the previous holder ended without releasing it
    Timeout,
    Failed,
};

// shared: the mutex lives in memory mapped by several processes. timeoutMs: kWaitInfinite
// waits without limit; the deadline is taken on the monotonic clock.
PWait PMutexLock(PMutex *mutex, bool shared, uint32_t timeoutMs);
// False when the caller does not hold the mutex.
bool PMutexUnlock(PMutex *mutex, bool shared);
// Whether the calling thread holds the mutex. A thread that holds none cannot be the owner the
// word names: that was an ended thread whose ID the caller got again.
inline bool PMutexHeld(const PMutex *mutex) {
    return (mutex->word.load(std::memory_order_relaxed) & kPMutexTidMask) == ThreadGetID() &&
           detail::tHeldMutexes != 0;
}

// ---- The object store ----
//
// A named object is the file of its kernel name in the object directory (a leading "Global"
// is dropped: the directory is shared by every session). Every open handle holds a shared lock
// on the file as proof of life; the last close removes the file, and a file that no live
// handle holds (left by a process that died) counts as absent: a create re-initialises it, an
// open fails. Synchronisation kinds keep a checked header in front of their state; a raw
// object (shared memory) is the caller's bytes only. A stale file owned by another account is
// taken over only for a mode open to every account (its owner keeps control of it); otherwise
// it is replaced where the directory allows that, and the create is refused where it does not.

inline constexpr uint16_t kObjRaw = 0;

enum class ObjStatus : uint8_t {
    Ok,
    NotFound,      // open only: no live object of that name
    AccessDenied,  // the object's file mode refuses the caller
    Invalid,       // not an object of this kind and size, or a bad name
    NoMemory,
    Failed,  // any other platform failure (out of file descriptors, ...)
};

struct ObjSpec {
    const char *name;  // derived kernel name: ASCII letters and digits after any "Global"
    uint16_t kind;     // kObjRaw, or the kind number of a synchronisation object (not 0)
    // Bytes of state. A live raw object must have at least this many and is mapped whole; an
    // open of a raw object may give 0 for any size.
    uint32_t stateSize;
    bool create;    // create when absent, else open a live object only
    uint32_t mode;  // permission bits of a freshly created file, applied as given
    // Fills the state of a fresh object (zero bytes before) while no other handle can see it.
    void (*init)(void *state, const void *context);
    const void *initContext;
};

struct ObjFile;

// Creates or opens a named object and maps its state. Null on failure, with the reason in
// `status` when it is not null.
ObjFile *ObjFileOpen(const ObjSpec &spec, ObjStatus *status);
// The mapped state: stateSize bytes (a raw object: all of it), 8-byte aligned. Others may write
// it at any time.
void *ObjFileState(const ObjFile *file);
// Counts the forks this process came out of. A handle opened in another generation is an
// ancestor's, copied by fork: it must not be used, only closed.
inline uint32_t ObjForkGeneration() {
    return detail::gForkGeneration.load(std::memory_order_relaxed);
}
// False in a child forked after the open (the generation above, recorded at the open).
bool ObjFileUsable(const ObjFile *file);
// Unmaps and closes; removes the file when this was its last handle anywhere. Null is ignored.
void ObjFileClose(ObjFile *file);

// ---- Seams for tests ----

// Points the store at another directory (null: back to the default, /dev/shm). False when the
// directory cannot be opened; the store keeps its previous one then.
bool ObjSetDirForTest(const char *path);

// Whether the sessions of the machine have separate namespaces (the Terminal Services suite).
// Always false on Linux unless a test forces an answer (-1 lifts the force).
bool SessionTerminalServices();
void SessionForceTerminalServicesForTest(int answer);

}  // namespace brel
