// The object store: named kernel objects as files in the object directory, shared by every
// process and account, and the kinds and names that all kernel objects share.
#pragma once

#include <cstdint>

#include "platform/fork.h"

namespace brel {

// The kinds of kernel object: the kind of a library handle and of an object file's header.
enum : uint32_t {
    kKindLib = 0,
    kKindMutex = 1,
    kKindSemaphore = 2,
    kKindSharedMem = 3,
    kKindEvent = 4,
    kKindRWLock = 5,
};

// The prefix of a kernel name in the namespace that all sessions share.
inline constexpr char kObjGlobalPrefix[] = "Global\\";

// A named object is the file of its kernel name in the object directory (a leading "Global\"
// is dropped: the directory is shared by every session). Every open handle holds a shared lock
// on the file as proof of life; the last close removes the file, and a file that no live
// handle holds (left by a process that died) counts as absent: a create re-initialises it, an
// open fails. Synchronisation kinds keep a checked header in front of their state; shared
// memory is the caller's bytes only. A stale file owned by another account is taken over only
// for a mode open to every account (its owner keeps control of it); otherwise it is replaced
// where the directory allows that, and the create is refused where it does not.

enum class ObjStatus : uint8_t {
    Ok,
    NotFound,      // open only: no live object of that name
    AccessDenied,  // the object's file mode refuses the caller
    Invalid,       // not an object of this kind and size, or a bad name
    NoMemory,
    Failed,  // any other platform failure (out of file descriptors, ...)
};

// What a caller asks of the store: the object, and how to make it when it is absent.
struct ObjRequest {
    const char *name;  // derived kernel name: ASCII letters and digits after any "Global\"
    uint16_t kind;     // kKindSharedMem for raw bytes, else the synchronisation object's kind
    // Bytes of state. A live shared-memory object must have at least this many, and this many
    // are mapped; an open of shared memory may give 0 to map all of it.
    uint32_t stateSize;
    bool create;    // create when absent, else open a live object only
    uint32_t mode;  // permission bits of a freshly created file, applied as given
    // Fills the state of a fresh object (zero bytes before) while no other handle can see it.
    void (*init)(void *state, const void *context);
    const void *initContext;
};

// The most bytes of state an object may have (shared memory of 2 GiB or more is refused).
inline constexpr uint32_t kObjMaxStateSize = 0x7FFFFFFFu;

struct ObjFile;

// Creates or opens a named object and maps its state. Null on failure, with the reason in
// `status` when it is not null. A process that keeps the file's guard (held only while an open
// or a close decides) for two seconds fails the call with Failed.
ObjFile *ObjFileOpen(const ObjRequest &request, ObjStatus *status);
// The mapped state: stateSize bytes (an open of shared memory with size 0: all of it),
// 8-byte aligned. Others may
// write it at any time.
void *ObjFileState(const ObjFile *file);
// False in a child forked after the open (ForkGeneration, recorded at the open): the handle is
// an ancestor's, copied by fork, and may only be closed.
bool ObjFileUsable(const ObjFile *file);
// Unmaps and closes; removes the file when this was its last handle anywhere. Null is ignored.
// When the guard cannot be had, the file stays behind, stale once no handle holds it.
void ObjFileClose(ObjFile *file);

// The tear-down: closes the object directory the store keeps open. Call it when no other thread
// uses the store any more; a later use opens the default directory again.
void ObjStoreClose();

// ---- Seams for tests ----

// Points the store at another directory (null: back to the default, /dev/shm). False when the
// directory cannot be opened; the store keeps its previous one then.
bool ObjSetDirForTest(const char *path);

// Whether the sessions of the machine have separate namespaces (the Terminal Services suite).
// Always false on Linux unless a test forces an answer (-1 lifts the force).
bool SessionTerminalServices();
void SessionForceTerminalServicesForTest(int answer);

}  // namespace brel
