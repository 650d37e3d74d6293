#include "os/critsec.h"

#include <atomic>
#include <new>

#include "containers/rbtree.h"
#include "os/guarded_tree.h"
#include "os/mutex.h"
#include "platform/alloc.h"
#include "platform/mutex.h"
#include "platform/objects.h"
#include "qxbrel64/os.h"

namespace brel {

namespace {

// The section is the platform's recursive mutex, private to the process, so a routine that
// runs itself again on its own thread gets straight in.
struct CritSecEntry {
    uint64_t key;  // the routine's address
    // Calls inside or waiting. Raised under the registry lock only; atomic because calls left
    // behind by a tear-down count down without it, and the last one out frees the entry.
    std::atomic<int32_t> users;
    PMutex section;
};

constinit GuardedTree gRegistry{nullptr, nullptr};

int32_t CritSecKeyCompare(void *key, void *datum) {
    const uint64_t wanted = *static_cast<const uint64_t *>(key);
    const uint64_t have = static_cast<const CritSecEntry *>(datum)->key;
    return wanted == have ? 0 : (wanted < have ? -1 : 1);
}

// The registry lock, taken; null when there is no registry (not loaded, or torn down).
OSMutex *TakeRegistry() {
    OSMutex *lock = gRegistry.lock.load(std::memory_order_acquire);
    return lock != nullptr && MutexLock(lock, KQ_INFINITE) == StatusSuccess ? lock : nullptr;
}

// The key's entry with one more user, made on first use; null when it cannot be made.
CritSecEntry *Join(uint64_t key) {
    auto *entry = RBTreeFindData<CritSecEntry>(gRegistry.root, &key, CritSecKeyCompare);
    if (entry == nullptr) {
        entry = static_cast<CritSecEntry *>(MemAlloc(sizeof *entry));
        if (entry == nullptr)
            return nullptr;
        new (entry) CritSecEntry{key, 0, {}};
        if (RedBlackTreeDataInsert(&gRegistry.root, entry, &key, CritSecKeyCompare) !=
            StatusSuccess) {
            MemFree(entry);
            return nullptr;
        }
    }
    entry->users.fetch_add(1, std::memory_order_relaxed);
    return entry;
}

// A tear-down while the routine ran took the entry out of the registry; a registry made by a
// later load cannot hold it, since an entry is freed only once no call refers to it.
void Leave(CritSecEntry *entry) {
    uint64_t key = entry->key;
    OSMutex *lock = TakeRegistry();
    const bool registered =
        lock != nullptr &&
        RBTreeFindData<CritSecEntry>(gRegistry.root, &key, CritSecKeyCompare) == entry;
    if (entry->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (registered)
            RedBlackTreeDataDelete(&gRegistry.root, &key, CritSecKeyCompare);
        MemFree(entry);
    }
    if (lock != nullptr)
        MutexUnLock(lock);
}

struct Tally {
    size_t entries;
    int64_t users;
};

int32_t CountEntry(void *tally, void *datum) {
    static_cast<Tally *>(tally)->entries++;
    static_cast<Tally *>(tally)->users +=
        static_cast<CritSecEntry *>(datum)->users.load(std::memory_order_relaxed);
    return 1;
}

}  // namespace

void CriticalSectionExecute(KQRoutine routine, void *argument, uint32_t timeout) {
    if (routine == nullptr || timeout != KQ_INFINITE)
        return;
    OSMutex *lock = TakeRegistry();
    if (lock == nullptr)
        return;
    CritSecEntry *entry = Join(reinterpret_cast<uintptr_t>(routine));
    MutexUnLock(lock);
    if (entry == nullptr)
        return;
    // Undone on every way out, also when a kill unwinds the routine.
    struct Call {
        CritSecEntry *entry;
        bool entered;
        ~Call() {
            if (entered)
                PMutexUnlock(&entry->section, false);
            Leave(entry);
        }
    } call{entry, false};
    const PWait entered = PMutexLock(&entry->section, false, kWaitInfinite);
    call.entered = entered == PWait::Signalled || entered == PWait::Abandoned;
    if (call.entered)
        routine(argument);
}

uint32_t CritSecRegistryAttach() {
    return GuardedTreeAttach(gRegistry);
}

// The entries left belong to calls still running or waiting, which free them as they leave;
// only the tree's nodes go here.
void CritSecRegistryDetach() {
    GuardedTreeDetach(gRegistry, nullptr);
}

size_t CritSecRegistryCountForTest(int64_t *users) {
    Tally tally{0, 0};
    OSMutex *lock = TakeRegistry();
    if (lock != nullptr) {
        RedBlackTreeDataWalk(gRegistry.root, &tally, CountEntry, RedBlackTreeWalkInOrder);
        MutexUnLock(lock);
    }
    if (users != nullptr)
        *users = tally.users;
    return tally.entries;
}

}  // namespace brel

extern "C" {

void KQCriticalSectionExecute(KQRoutine routine, void *argument, uint32_t timeout) {
    brel::CriticalSectionExecute(routine, argument, timeout);
}

}  // extern "C"
