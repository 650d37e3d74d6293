#include "os/library.h"

#include <atomic>
#include <cstring>

#include "containers/rbtree.h"
#include "os/mutex.h"
#include "os/objects.h"
#include "platform/alloc.h"
#include "platform/dynlib.h"
#include "platform/fs.h"
#include "strings/codec.h"
#include "strings/utf8.h"

namespace brel {

// Begins as every kernel-object handle does, so a handle of another kind is told apart; its
// name is the caller's path, in the same block.
struct OSLib {
    static constexpr uint32_t kKind = kKindLib;
    OSObjHandle head;
    void *module;
    bool shared;  // the registry's: KQLibUnLoad refuses it
};

namespace {

// The wide form of a path must fit a buffer of 256 units with its terminator.
constexpr uint32_t kLibPathWideBytes = 512;

StatusCode LibCheck(const OSLib *library) {
    const StatusCode status = OSObjCheck(library);
    return status == StatusSuccess && library->module == nullptr ? StatusInvalidData : status;
}

// Frees a handle, unloading its library first when `unload` is set. A library the loader
// refuses to unload stays loaded: nothing can reach it again.
void LibFree(OSLib *library, bool unload) {
    if (unload)
        DynLibClose(library->module);
    MemFree(library);
}

}  // namespace

OSLib *LibLoad(const char *path) {
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    // The wide form is only a check, as the loader takes the UTF-8 bytes.
    char16_t wide[kLibPathWideBytes / sizeof(char16_t)];
    uint32_t wideBytes = sizeof wide;
    char native[kFsPathMax];
    if (UTF8StrToUCS2Str(wide, &wideBytes, path) != StatusSuccess ||
        FsNativePath(path, native) != FsResult::Ok)
        return nullptr;
    const size_t size = std::strlen(path) + 1;
    auto *library = static_cast<OSLib *>(MemAlloc(sizeof(OSLib) + size));
    if (library == nullptr)
        return nullptr;
    library->head = {OSLib::kKind, reinterpret_cast<char *>(library + 1)};
    std::memcpy(library->head.name, path, size);
    library->shared = false;
    library->module = DynLibOpen(native);
    if (library->module == nullptr) {
        MemFree(library);
        return nullptr;
    }
    return library;
}

void *LibLinkToExportFN(OSLib *library, const char *name) {
    // A name below 0x10000 would be an ordinal elsewhere; there are none here.
    if (LibCheck(library) != StatusSuccess || reinterpret_cast<uintptr_t>(name) <= 0xFFFF)
        return nullptr;
    return DynLibSymbol(library->module, name);
}

StatusCode LibUnLinkFromExportFN(OSLib *library, void *address) {
    const StatusCode status = LibCheck(library);
    if (status != StatusSuccess)
        return status;
    return address != nullptr ? StatusSuccess : StatusInvalidParameter;
}

StatusCode LibUnLoad(OSLib *library) {
    const StatusCode status = LibCheck(library);
    if (status != StatusSuccess)
        return status;
    if (library->shared)
        return StatusInvalidData;
    if (!DynLibClose(library->module))
        return StatusFailure;
    MemFree(library);
    return StatusSuccess;
}

// ---- The shared registry ----

namespace {

struct FLibExport {
    char *name;
    void *address;
};

struct FLibRecord {
    char *path;
    OSLib *library;
    RedBlackTreeRoot clients;  // copies of the clients' names
    RedBlackTreeRoot exports;  // FLibExport
    int32_t clientCount;
    int32_t exportCount;
};

constinit std::atomic<OSMutex *> gFLibLock{nullptr};
// Guarded by the lock.
constinit RedBlackTreeRoot gFLibRecords = nullptr;
constinit int32_t gFLibRecordCount = 0;

// Exact, byte for byte: two texts that name one file are two records.
int32_t CompareName(void *key, void *datum) {
    return std::strcmp(static_cast<const char *>(key), static_cast<const char *>(datum));
}
int32_t CompareRecord(void *key, void *datum) {
    return CompareName(key, static_cast<FLibRecord *>(datum)->path);
}
int32_t CompareExport(void *key, void *datum) {
    return CompareName(key, static_cast<FLibExport *>(datum)->name);
}

void *Key(const char *text) {
    return const_cast<char *>(text);
}

int32_t FreeName(void *, void *datum) {
    MemFree(datum);
    return 0;
}

int32_t FreeExport(void *, void *datum) {
    MemFree(static_cast<FLibExport *>(datum)->name);
    MemFree(datum);
    return 0;
}

void FLibRecordFree(FLibRecord *record, bool unload) {
    RedBlackTreeDelete(&record->clients, nullptr, FreeName);
    RedBlackTreeDelete(&record->exports, nullptr, FreeExport);
    if (record->library != nullptr)
        LibFree(record->library, unload);
    MemFree(record->path);
    MemFree(record);
}

int32_t FreeRecordKeepLoaded(void *, void *datum) {
    FLibRecordFree(static_cast<FLibRecord *>(datum), false);
    return 0;
}

// A name the record holds already counts as added.
bool FLibClientAdd(FLibRecord *record, const char *client) {
    if (RBTreeFind(record->clients, Key(client), CompareName) != nullptr)
        return true;
    char *copy = UTF8Strdup(client);
    if (copy == nullptr)
        return false;
    if (RedBlackTreeDataInsert(&record->clients, copy, copy, CompareName) != StatusSuccess) {
        MemFree(copy);
        return false;
    }
    record->clientCount++;
    return true;
}

// A name the record does not hold counts as removed.
bool FLibClientRemove(FLibRecord *record, const char *client) {
    char *copy = RBTreeFindData<char>(record->clients, Key(client), CompareName);
    if (copy == nullptr)
        return true;
    if (RedBlackTreeDataDelete(&record->clients, copy, CompareName) != StatusSuccess)
        return false;
    MemFree(copy);
    record->clientCount--;
    return true;
}

// A record is registered only with its first client: one without a client could be unloaded
// by another client's release while the first one uses it.
FLibRecord *FLibRecordCreate(const char *client, const char *path) {
    auto *record = static_cast<FLibRecord *>(MemAlloc(sizeof(FLibRecord)));
    if (record == nullptr)
        return nullptr;
    *record = FLibRecord{};
    record->library = LibLoad(path);
    record->path = UTF8Strdup(path);
    if (record->library == nullptr || record->path == nullptr || !FLibClientAdd(record, client) ||
        RedBlackTreeDataInsert(&gFLibRecords, record, record->path, CompareRecord) !=
            StatusSuccess) {
        FLibRecordFree(record, true);
        return nullptr;
    }
    record->library->shared = true;
    gFLibRecordCount++;
    return record;
}

void *FLibExportAdd(FLibRecord *record, const char *name) {
    void *address = LibLinkToExportFN(record->library, name);
    if (address == nullptr)
        return nullptr;
    auto *entry = static_cast<FLibExport *>(MemAlloc(sizeof(FLibExport)));
    char *copy = UTF8Strdup(name);
    if (entry != nullptr)
        *entry = {copy, address};
    if (entry == nullptr || copy == nullptr ||
        RedBlackTreeDataInsert(&record->exports, entry, copy, CompareExport) != StatusSuccess) {
        MemFree(copy);
        MemFree(entry);
        return nullptr;
    }
    record->exportCount++;
    return address;
}

void *LinkLocked(const char *client, const char *path, const char *name) {
    FLibRecord *record = RBTreeFindData<FLibRecord>(gFLibRecords, Key(path), CompareRecord);
    if (record != nullptr ? !FLibClientAdd(record, client)
                          : (record = FLibRecordCreate(client, path)) == nullptr)
        return nullptr;
    if (name == nullptr)
        return record->library;
    const auto *cached = RBTreeFindData<FLibExport>(record->exports, Key(name), CompareExport);
    return cached != nullptr ? cached->address : FLibExportAdd(record, name);
}

StatusCode UnLoadLocked(const char *client, const char *path) {
    FLibRecord *record = RBTreeFindData<FLibRecord>(gFLibRecords, Key(path), CompareRecord);
    if (record == nullptr)
        return StatusSuccess;
    const StatusCode result = FLibClientRemove(record, client) ? StatusSuccess : StatusFailure;
    if (record->clientCount < 1 &&
        RedBlackTreeDataDelete(&gFLibRecords, record->path, CompareRecord) == StatusSuccess) {
        gFLibRecordCount--;
        FLibRecordFree(record, true);
    }
    return result;
}

// Runs `locked` under the registry's lock; `failed` when there is no lock or it is refused
// (as to a library's start-up code calling back while its load holds the lock).
template <typename Result, typename Locked>
Result WithFLibLock(Result failed, Locked locked) {
    OSMutex *lock = gFLibLock.load(std::memory_order_acquire);
    if (lock == nullptr || MutexLock(lock, KQ_INFINITE) != StatusSuccess)
        return failed;
    const Result result = locked();
    MutexUnLock(lock);
    return result;
}

}  // namespace

void *FLibLinkToExportFN(const char *client, const char *path, const char *name) {
    if (client == nullptr || path == nullptr)
        return nullptr;
    return WithFLibLock<void *>(nullptr, [&] { return LinkLocked(client, path, name); });
}

StatusCode FLibUnLoad(const char *client, const char *path) {
    if (client == nullptr || path == nullptr)
        return StatusInvalidParameter;
    return WithFLibLock(StatusFailure, [&] { return UnLoadLocked(client, path); });
}

uint32_t FLibAttach() {
    if (gFLibLock.load(std::memory_order_acquire) != nullptr)
        return 0;
    OSMutex *lock = MutexCreate(nullptr, 0);
    if (lock == nullptr)
        return 0;
    gFLibRecords = nullptr;
    gFLibRecordCount = 0;
    gFLibLock.store(lock, std::memory_order_release);
    return 1;
}

void FLibDetach() {
    OSMutex *lock = gFLibLock.exchange(nullptr, std::memory_order_acq_rel);
    if (lock == nullptr)
        return;
    // A call that took the lock before the exchange ends first.
    const bool held = MutexLock(lock, KQ_INFINITE) == StatusSuccess;
    RedBlackTreeDelete(&gFLibRecords, nullptr, FreeRecordKeepLoaded);
    gFLibRecordCount = 0;
    if (held)
        MutexUnLock(lock);
    MutexDestroy(lock);
}

FLibView FLibViewForTest(const char *path) {
    return WithFLibLock(FLibView{}, [&] {
        FLibView view{gFLibRecordCount, 0, 0};
        const auto *record = RBTreeFindData<FLibRecord>(gFLibRecords, Key(path), CompareRecord);
        if (record != nullptr) {
            view.clients = record->clientCount;
            view.exports = record->exportCount;
        }
        return view;
    });
}

}  // namespace brel

extern "C" {

OSLib *KQLibLoad(const char *path) {
    return brel::LibLoad(path);
}
void *KQLibLinkToExportFN(OSLib *library, const char *name) {
    return brel::LibLinkToExportFN(library, name);
}
StatusCode KQLibUnLinkFromExportFN(OSLib *library, void *address) {
    return brel::LibUnLinkFromExportFN(library, address);
}
StatusCode KQLibUnLoad(OSLib *library) {
    return brel::LibUnLoad(library);
}
void *KQFLibLinkToExportFN(const char *client, const char *path, const char *name) {
    return brel::FLibLinkToExportFN(client, path, name);
}
StatusCode KQFLibUnLoad(const char *client, const char *path) {
    return brel::FLibUnLoad(client, path);
}

}  // extern "C"
