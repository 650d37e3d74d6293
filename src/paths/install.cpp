#include "paths/install.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "os/mutex.h"
#include "platform/alloc.h"
#include "platform/crt.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/thread_ctl.h"
#include "qxbrel64/paths.h"
#include "strings/codec.h"
#include "strings/utf8.h"

namespace brel {

namespace {

struct ProductTableRow {
    const char *sid;
    int32_t id;
};

constexpr ProductTableRow kProductTable[] = {
    {"vemu", -1}, {"klep", 33},    {"HvMorvane", 34}, {"zirt", 44},
    {"kru5", 88}, {"brellib", 45}, {"Carrow", 35},
};
constexpr size_t kProductCount = sizeof kProductTable / sizeof kProductTable[0];

// Slot order of a record: the root, then the INI root, then types 4, 8 and 16.
constexpr uint32_t kSlotTypes[] = {kInstallPathRoot, kInstallPathIni, 4, kInstallPathLogs, 16};
constexpr size_t kSlotCount = sizeof kSlotTypes / sizeof kSlotTypes[0];

constexpr uint32_t kPathCapacity = 256;
constexpr uint32_t kRegFailed = 0xFFFFFFFF;

struct InstallPathRecord {
    char *paths[kSlotCount];
    uint32_t lengths[kSlotCount];  // terminator included; 0 when the slot is empty
    int32_t productID;
};

// Published whole, so a reader that finds the pointer finds every record built.
constinit std::atomic<InstallPathRecord *> gPathCache{nullptr};
constinit std::atomic<OSMutex *> gPathCacheLock{nullptr};

// ---- The registry's paths ----------------------------------------------------------------

enum class RegCut : uint8_t {
    Trailing,  // one trailing separator removed
    Parent,    // one trailing separator removed, then the parent directory
    Shared,    // the parent directory, then "shared" below it
};

struct RegAttempt {
    const char16_t *key;  // below "SOFTWARE\Varn Computer Corporation\"
    RegCut cut;
};

struct ProductKeys {
    int32_t id;
    RegAttempt attempts[3];
};

constexpr ProductKeys kProductKeys[] = {
    {-1,
     {{u"Halvora\\Shared", RegCut::Trailing},
      {u"Varn TRUV", RegCut::Parent},
      {u"Halvora\\Morvane", RegCut::Parent}}},
    {33, {{u"Halvora\\KLEP", RegCut::Trailing}}},
    {34, {{u"Halvora\\Morvane", RegCut::Trailing}}},
    {35, {{u"Varn TRUV", RegCut::Trailing}}},
    {44, {{u"VarnZIRT", RegCut::Trailing}}},
    {88, {{u"Halvora\\KRU5", RegCut::Trailing}}},
    {45, {{u"Halvora\\Morvane", RegCut::Shared}}},
};

constexpr char16_t kKeyPrefix[] = u"SOFTWARE\\Varn Computer Corporation\\";

// A value read: its type and up to 256 UTF-16 units, terminator included.
struct RegText {
    uint32_t type;
    char16_t units[kPathCapacity];
};

// The registry's layer always ends a text in a zero unit; data without one, or a text that is
// empty, is never taken for a path.
RegResult QueryText(RegKey *key, const char16_t *name, RegText *text) {
    uint32_t bytes = sizeof text->units;
    RegResult result = RegQueryValue(key, name, &text->type, text->units, &bytes);
    if (result != RegResult::Success)
        return result;
    size_t count = bytes / 2;
    bool usable = bytes % 2 == 0 && count > 1 && text->units[count - 1] == 0 && text->units[0] != 0;
    return usable ? RegResult::Success : RegResult::NotFound;
}

const ProductKeys *FindProductKeys(int32_t productID) {
    for (const ProductKeys &keys : kProductKeys)
        if (keys.id == productID)
            return &keys;
    return nullptr;
}

// The attempt's value, cut as the table says: 0, 0xFFFFFFFF when there is none or it does
// not fit, or StatusOutOfMemory.
uint32_t ReadAttempt(const RegAttempt &attempt, char *buffer, uint32_t capacity) {
    char16_t key[128];
    size_t prefix = sizeof kKeyPrefix / sizeof kKeyPrefix[0] - 1;
    std::memcpy(key, kKeyPrefix, prefix * sizeof(char16_t));
    std::memcpy(key + prefix, attempt.key, (StrLen(attempt.key) + 1) * sizeof(char16_t));
    uint32_t result = PathInstallFromRegKey(key, buffer, &capacity);
    if (result != StatusSuccess)
        return result;
    if (attempt.cut != RegCut::Shared)
        PathStripTrailingBackslash(buffer);
    if (attempt.cut != RegCut::Trailing)
        PathStripLastComponent(buffer);
    if (attempt.cut == RegCut::Shared) {
        size_t length = std::strlen(buffer);
        if (capacity < length + 8)
            return kRegFailed;
        buffer[length] = kPathSep;
        std::memcpy(buffer + length + 1, "shared", 7);
    }
    // An empty path would stand for "not found" for ever: take the next key instead.
    return buffer[0] != '\0' ? StatusSuccess : kRegFailed;
}

// ---- The cache -----------------------------------------------------------------------------

int SlotOf(uint32_t type) {
    if (type == kInstallPathRootAlias)
        return 0;
    for (size_t i = 0; i < kSlotCount; ++i)
        if (kSlotTypes[i] == type)
            return int(i);
    return -1;
}

void FreeRecords(InstallPathRecord *records) {
    if (records == nullptr)
        return;
    for (size_t row = 0; row < kProductCount; ++row)
        for (char *path : records[row].paths)
            MemFree(path);
    MemFree(records);
}

bool SetPath(InstallPathRecord *record, size_t slot, const char *path) {
    record->paths[slot] = UTF8StrdupSize(path, &record->lengths[slot]);
    return record->paths[slot] != nullptr;
}

// The override variable: "<sid>installpath" in lower case, then in upper case. An empty
// value or one of 256 bytes or more is no override.
bool ReadOverride(const char *sid, char *value) {
    char name[kPathCapacity];
    std::snprintf(name, sizeof name, "%sinstallpath", sid);
    size_t size = 0;
    if (EnvGetS(&size, value, kPathCapacity, StrLwr(name)) == 0 && size > 1)
        return true;
    return EnvGetS(&size, value, kPathCapacity, StrUpr(name)) == 0 && size > 1;
}

// The registry does not depend on the slot, so one read serves the whole record; the
// override reaches the root only, and the other slots fall back to the root.
bool BuildRecord(const ProductTableRow &row, InstallPathRecord *record) {
    record->productID = row.id;
    char override[kPathCapacity];
    char value[kPathCapacity];
    uint32_t capacity = kPathCapacity;
    bool haveOverride = ReadOverride(row.sid, override);
    uint32_t read = PathInstallByProductIDFromReg(row.id, kInstallPathRoot, value, &capacity);
    if (read == StatusOutOfMemory)
        return false;
    bool haveValue = read == StatusSuccess;
    const char *root = haveOverride ? override : haveValue ? value : nullptr;
    if (root == nullptr)
        return true;
    if (!SetPath(record, 0, root))
        return false;
    for (size_t slot = 1; slot < kSlotCount; ++slot)
        if (!SetPath(record, slot, haveValue ? value : root))
            return false;
    return true;
}

// Any allocation that fails, the registry's own included, fails the whole build, so no slot
// is left empty or holding the root unannounced.
uint32_t PathCacheBuild() {
    // Reads the registry file under the cache lock: a cancel here would leak the file, the
    // half-built cache and the lock.
    PCancelBlock noCancel;
    if (gPathCache.load(std::memory_order_acquire) != nullptr)
        return 0;
    auto *records =
        static_cast<InstallPathRecord *>(MemAlloc(kProductCount * sizeof(InstallPathRecord)));
    if (records == nullptr)
        return 0;
    std::memset(records, 0, kProductCount * sizeof(InstallPathRecord));
    for (size_t row = 0; row < kProductCount; ++row) {
        if (!BuildRecord(kProductTable[row], &records[row])) {
            FreeRecords(records);
            return 0;
        }
    }
    gPathCache.store(records, std::memory_order_release);
    return 1;
}

void PathCacheFree() {
    FreeRecords(gPathCache.exchange(nullptr, std::memory_order_acq_rel));
}

const InstallPathRecord *FindRecord(const InstallPathRecord *records, int32_t productID) {
    for (size_t row = 0; row < kProductCount; ++row)
        if (records[row].productID == productID)
            return &records[row];
    return nullptr;
}

// A failed look-up that tells the caller there is no path: the size becomes 0.
StatusCode NoPath(uint32_t *size, StatusCode status) {
    if (size != nullptr)
        *size = 0;
    return status;
}

// The look-up with the cache lock held.
StatusCode LookupLocked(int32_t productID, uint32_t type, char *buffer, uint32_t *size) {
    const InstallPathRecord *records = gPathCache.load(std::memory_order_acquire);
    if (records == nullptr)
        return NoPath(size, StatusNotFound);
    const InstallPathRecord *record = FindRecord(records, productID);
    if (record == nullptr)
        return StatusNotFound;
    int slot = SlotOf(type);
    if (slot < 0)
        return StatusInvalidParameter;
    uint32_t length = record->lengths[slot];
    const char *path = record->paths[slot];
    if (length == 0 || !FsExists(path))
        return NoPath(size, length == 0 ? StatusNotFound : StatusInvalidData);
    uint32_t capacity = size != nullptr ? *size : 0;
    if (size != nullptr)
        *size = length;
    if (capacity < length)
        return StatusBufferTooSmall;
    if (buffer != nullptr)
        std::memcpy(buffer, path, length);
    return StatusSuccess;
}

}  // namespace

// ---- Registry reads ------------------------------------------------------------------------

uint32_t PathInstallFromRegKey(const char16_t *key, char *buffer, const uint32_t *capacity) {
    if (key == nullptr || buffer == nullptr || capacity == nullptr)
        return StatusInvalidParameter;
    if (*capacity > 0)
        buffer[0] = '\0';
    RegKey *opened = nullptr;
    RegResult result = RegOpenKey(key, &opened);
    RegText text;
    if (result == RegResult::Success) {
        result = QueryText(opened, u"InstallPath", &text);
        if (result != RegResult::Success && result != RegResult::OutOfMemory)
            result = QueryText(opened, u"HvInstallPath", &text);
        RegCloseKey(opened);
    }
    if (result != RegResult::Success)
        return result == RegResult::OutOfMemory ? StatusOutOfMemory : kRegFailed;
    char16_t expanded[kPathCapacity];
    const char16_t *wide = text.units;
    if (text.type == kRegExpandSz) {
        uint32_t units = RegExpandEnvironmentStrings(text.units, expanded, kPathCapacity);
        if (units == 0 || units > kPathCapacity)
            return kRegFailed;
        wide = expanded;
    }
    // The system's 8-bit text is UTF-8 here: a text that does not fit is refused, never cut.
    uint32_t size = *capacity;
    if (UCS2StrToUTF8Str(buffer, &size, wide) != StatusSuccess || size <= 1) {
        if (*capacity > 0)
            buffer[0] = '\0';
        return kRegFailed;
    }
    return StatusSuccess;
}

uint32_t PathInstallByProductIDFromReg(int32_t productID, uint32_t, char *buffer,
                                       const uint32_t *capacity) {
    const ProductKeys *keys = FindProductKeys(productID);
    if (buffer == nullptr || capacity == nullptr || keys == nullptr)
        return StatusInvalidParameter;
    for (const RegAttempt &attempt : keys->attempts) {
        if (attempt.key == nullptr)
            break;
        uint32_t result = ReadAttempt(attempt, buffer, *capacity);
        if (result == StatusSuccess || result == StatusOutOfMemory)
            return result;
    }
    if (*capacity > 0)
        buffer[0] = '\0';
    return kRegFailed;
}

void PathStripTrailingBackslash(char *path) {
    size_t length = strnlen(path, kPathCapacity);
    if (length > 0 && IsPathSep(path[length - 1]))
        path[length - 1] = '\0';
}

void PathStripLastComponent(char *path) {
    if (ptrdiff_t last = LastPathSep(path); last > 0)
        path[last] = '\0';
}

// ---- Start-up, look-up and reload ----------------------------------------------------------

uint32_t PathCacheInit() {
    OSMutex *lock = MutexCreate(nullptr, 0);
    if (lock == nullptr)
        return 0;
    gPathCacheLock.store(lock, std::memory_order_release);
    if (PathCacheBuild() != 0)
        return 1;
    MutexDestroy(gPathCacheLock.exchange(nullptr, std::memory_order_acq_rel));
    return 0;
}

void PathCacheTerm() {
    OSMutex *lock = gPathCacheLock.exchange(nullptr, std::memory_order_acq_rel);
    PathCacheFree();
    MutexDestroy(lock);
}

StatusCode PathCacheLookup(int32_t productID, uint32_t type, char *buffer, uint32_t *size) {
    if (buffer != nullptr && (size == nullptr || *size > 0))
        buffer[0] = '\0';
    if (buffer != nullptr && size == nullptr)
        return StatusInvalidParameter;
    // The lock before the cache: a reload in another thread has no cache while it builds, and
    // a look-up must wait for the new one rather than report the path missing.
    OSMutex *lock = gPathCacheLock.load(std::memory_order_acquire);
    if (lock == nullptr || MutexLock(lock, KQ_INFINITE) != StatusSuccess)
        return NoPath(size, StatusNotFound);
    StatusCode result = LookupLocked(productID, type, buffer, size);
    MutexUnLock(lock);
    return result;
}

void PathCacheReload() {
    OSMutex *lock = gPathCacheLock.load(std::memory_order_acquire);
    if (lock == nullptr || MutexLock(lock, KQ_INFINITE) != StatusSuccess)
        return;
    PathCacheFree();
    PathCacheBuild();
    MutexUnLock(lock);
}

StatusCode GetPathByProductIDandType(int32_t productID, uint32_t type, char *buffer,
                                     uint32_t *size) {
    // A miss may set the size to 0: the look-up after the rebuild gets the caller's capacity.
    const uint32_t capacity = size != nullptr ? *size : 0;
    StatusCode result = PathCacheLookup(productID, type, buffer, size);
    if (result != StatusNotFound)
        return result;
    PathCacheReload();
    if (size != nullptr)
        *size = capacity;
    return PathCacheLookup(productID, type, buffer, size);
}

// ---- The product table ---------------------------------------------------------------------

char *ProductIDToSID(int32_t productID) {
    for (const ProductTableRow &row : kProductTable)
        if (row.id == productID)
            return UTF8Strdup(row.sid);
    return nullptr;
}

int32_t ProductSIDToID(const char *sid) {
    if (sid == nullptr)
        return 0;
    for (const ProductTableRow &row : kProductTable)
        if (AsciiStrICmp(row.sid, sid) == 0)
            return row.id;
    return 0;
}

}  // namespace brel

extern "C" {

StatusCode KQGetInstallPath(char *buffer, uint32_t *size) {
    return brel::GetPathByProductIDandType(35, brel::kInstallPathRoot, buffer, size);
}

StatusCode KQGetInstallPathByProductID(int32_t productID, char *buffer, uint32_t *size) {
    return brel::GetPathByProductIDandType(productID, brel::kInstallPathRoot, buffer, size);
}

StatusCode KQGetPathByProductIDandType(int32_t productID, uint32_t type, char *buffer,
                                       uint32_t *size) {
    return brel::GetPathByProductIDandType(productID, type, buffer, size);
}

char *KQProductIDToSID(int32_t productID) {
    return brel::ProductIDToSID(productID);
}

int32_t KQProductSIDToID(const char *sid) {
    return brel::ProductSIDToID(sid);
}
}
