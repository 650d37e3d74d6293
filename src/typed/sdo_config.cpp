#include "typed/sdo_config.h"

#include <algorithm>
#include <cstring>

#include "platform/alloc.h"
#include "typed/sdo_binary.h"

namespace brel {
namespace {

constexpr uint32_t kPointerSize = sizeof(SDOConfig *);
constexpr uint32_t kMaxEntries = 0xFFFF;
// Every nested config takes at least a header in the flat form, so a base-13 array with more
// pointers than this can never fit.
constexpr uint32_t kMaxNested = kSDOMaxSize / kSDOHeaderSize;

uint32_t Saturate32(uint64_t v) {
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

bool IsNested(uint8_t type) {
    return SDOBaseType(type) == kSDOBaseNested;
}

int32_t SDOEntryCompareID(void *key, void *datum) {
    const uint16_t a = *static_cast<uint16_t *>(key);
    const uint16_t b = static_cast<SDOConfigEntry *>(datum)->id;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void PushToFree(SDOConfig **list, SDOConfig *cfg) {
    cfg->nextToFree = *list;
    *list = cfg;
}

// Tree release routine: queues the entry's nested configs and frees the record.
int32_t SDOEntryFree(void *context, void *datum) {
    auto *entry = static_cast<SDOConfigEntry *>(datum);
    if (IsNested(entry->type)) {
        const uint32_t n = SDONestedCount(entry->type, entry->valueSize);
        for (uint32_t i = 0; i < n; i++)
            PushToFree(static_cast<SDOConfig **>(context), SDONestedAt(entry->Value(), i));
    }
    MemFree(entry);
    return 0;
}

// Frees a list of configs and everything nested in them, with no recursion, so that a
// caller-built chain of any depth can be freed.
void FreeList(SDOConfig *list) {
    while (list != nullptr) {
        SDOConfig *cfg = list;
        list = cfg->nextToFree;
        RedBlackTreeDelete(&cfg->root, &list, SDOEntryFree);
        RedBlackTreeDetach(&cfg->root);
        MemFree(cfg);
    }
}

void SetMarks(const uint8_t *value, uint32_t n, bool marked) {
    for (uint32_t i = 0; i < n; i++)
        SDONestedAt(value, i)->marked = marked;
}

// Caller-given nested configs are followed later, so none may be null, the config itself or
// given twice (which would free it twice).
StatusCode CheckNested(const SDOConfig *cfg, const uint8_t *value, uint32_t n) {
    uint32_t i = 0;
    for (; i < n; i++) {
        SDOConfig *nested = SDONestedAt(value, i);
        if (nested == nullptr || nested == cfg || nested->marked)
            break;
        nested->marked = true;
    }
    SetMarks(value, i, false);
    return i == n ? StatusSuccess : StatusInvalidParameter;
}

// Frees the nested configs of a replaced value that the new value does not also hold.
void FreeReplaced(const SDOConfigEntry *old, const SDOConfigEntry *now) {
    const uint32_t kept = IsNested(now->type) ? SDONestedCount(now->type, now->valueSize) : 0;
    SetMarks(now->Value(), kept, true);
    SDOConfig *list = nullptr;
    if (IsNested(old->type)) {
        const uint32_t n = SDONestedCount(old->type, old->valueSize);
        for (uint32_t i = 0; i < n; i++) {
            SDOConfig *nested = SDONestedAt(old->Value(), i);
            if (!nested->marked)
                PushToFree(&list, nested);
        }
    }
    SetMarks(now->Value(), kept, false);
    FreeList(list);
}

void FreeNested(SDOConfig **configs, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        SDOConfigFree(configs[i]);
        configs[i] = nullptr;
    }
}

bool AddArgumentsValid(const SDOConfig *cfg, uint16_t id, uint8_t type, const void *data,
                       uint32_t size) {
    return cfg != nullptr && SDOIsValidID(id) != 0 && type != 0 && data != nullptr && size != 0;
}

// The elements of an opened array level, parsed into out[0, count) at `depth`. On failure
// the configs made are freed and their slots cleared.
StatusCode ArrayFromLevel(const SDOLevel &array, SDOConfig **out, uint32_t depth) {
    uint32_t offset = kSDOHeaderSize;
    for (uint32_t i = 0; i < array.count; i++) {
        const uint8_t *element = array.block + offset;
        uint32_t length = 0;
        StatusCode status = StatusSuccess;
        if (!SDOArrayStep(array, &offset, &length) || !SDOIsBinary(element))
            status = StatusInvalidData;
        else if ((out[i] = SDOConfigFromLevel(element, length, depth)) == nullptr)
            status = StatusFailure;
        if (status != StatusSuccess) {
            FreeNested(out, i);
            return status;
        }
    }
    return StatusSuccess;
}

// Adds an embedded SDO binary or array (avail bytes readable, at `depth`) as nested configs.
StatusCode AddEmbedded(SDOConfig *cfg, uint16_t id, uint8_t type, const void *block, uint32_t avail,
                       uint16_t replace, uint32_t depth) {
    uint16_t isArray = 0;
    if (avail < kSDOHeaderSize || SDOBinaryCheckSignature(block, &isArray) == 0)
        return StatusInvalidParameter;
    const uint8_t high = type & ~(kSDOBaseMask | kSDOArrayFlag);
    if (isArray == 0) {
        // With the array flag it becomes an array of one, a level deeper when written.
        const uint32_t level = (type & kSDOArrayFlag) != 0 ? depth + 1 : depth;
        SDOConfig *nested = SDOConfigFromLevel(block, avail, level);
        if (nested == nullptr)
            return StatusFailure;
        const uint8_t nestedType = (type & kSDOArrayFlag) | high | kSDOBaseNested;
        const StatusCode status =
            SDOConfigAddEntry(cfg, id, nestedType, &nested, kPointerSize, replace);
        if (status != StatusSuccess)
            SDOConfigFree(nested);
        return status;
    }
    SDOLevel level;
    if (depth > kSDOMaxDepth || !SDOLevelOpen(block, avail, &level))
        return StatusInvalidData;
    SDOConfig **nested = nullptr;
    if (level.count != 0) {
        nested = static_cast<SDOConfig **>(MemAlloc(size_t{level.count} * kPointerSize));
        if (nested == nullptr)
            return StatusOutOfMemory;
        std::fill_n(nested, level.count, nullptr);
    }
    StatusCode status = ArrayFromLevel(level, nested, depth + 1);
    if (status == StatusSuccess) {
        status = SDOConfigAddEntry(cfg, id, high | kSDOArrayFlag | kSDOBaseNested, nested,
                                   level.count * kPointerSize, replace);
        if (status != StatusSuccess)
            FreeNested(nested, level.count);
    }
    MemFree(nested);
    return status;
}

StatusCode CopyEntry(const SDOConfigEntry *entry, uint8_t *type, void *buf, uint32_t *size) {
    const bool fits = buf != nullptr && *size >= entry->valueSize;
    if (fits)
        std::memcpy(buf, entry->Value(), entry->valueSize);
    *size = entry->valueSize;
    if (type != nullptr)
        *type = entry->type;
    return fits ? StatusSuccess : StatusBufferTooSmall;
}

bool WriteArray(const uint8_t *value, uint32_t n, uint8_t *out, uint32_t capacity, uint32_t depth,
                uint32_t *written);

// Writes one entry: its descriptor at `descriptor`, an out-of-line value at `*data`.
bool WriteEntry(const SDOConfigEntry *entry, uint8_t *out, uint32_t capacity, uint32_t descriptor,
                uint32_t *data, uint32_t depth) {
    uint8_t *d = out + descriptor;
    std::memset(d, 0, kSDODescriptorSize);
    StoreLE16(d, entry->id);
    d[2] = entry->type;
    uint32_t length = entry->valueSize;
    if (IsNested(entry->type)) {
        d[2] = (entry->type & ~kSDOBaseMask) | kSDOBaseEmbedded;
        const uint64_t v =
            SDOEntryGetValueBinarySize(entry->type, entry->Value(), entry->valueSize);
        if (v > capacity - *data)
            return false;
        length = static_cast<uint32_t>(v);
        uint32_t done = 0;
        const bool ok = (entry->type & kSDOArrayFlag) != 0
                            ? WriteArray(entry->Value(), entry->valueSize / kPointerSize,
                                         out + *data, length, depth + 1, &done)
                            : SDOConfigWrite(SDONestedAt(entry->Value(), 0), out + *data, length,
                                             depth + 1, &done);
        if (!ok || done != length)
            return false;
    } else if (length <= kSDOInlineMax) {
        std::memcpy(d + 4, entry->Value(), length);
        d[3] = static_cast<uint8_t>(length - 1);
        return true;
    } else {
        if (length > capacity - *data)
            return false;
        std::memcpy(out + *data, entry->Value(), length);
    }
    d[3] = kSDOFlagOutOfLine;
    StoreLE16(d + 4, static_cast<uint16_t>(length));
    StoreLE16(d + 6, static_cast<uint16_t>(*data - descriptor));
    *data += length;
    return true;
}

void WriteHeader(uint8_t *out, const char *signature, uint32_t count, uint32_t total) {
    std::memcpy(out, signature, 4);
    StoreLE16(out + 4, static_cast<uint16_t>(count));
    StoreLE16(out + 6, static_cast<uint16_t>(total));
}

// The SDO binary array of n nested configs, each as one element.
bool WriteArray(const uint8_t *value, uint32_t n, uint8_t *out, uint32_t capacity, uint32_t depth,
                uint32_t *written) {
    if (depth > kSDOMaxDepth || capacity < kSDOHeaderSize)
        return false;
    uint32_t used = kSDOHeaderSize;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t done = 0;
        if (!SDOConfigWrite(SDONestedAt(value, i), out + used, capacity - used, depth + 1, &done))
            return false;
        used += done;
    }
    WriteHeader(out, kSDOSignatureArray, n, used);
    *written = used;
    return true;
}

}  // namespace

uint32_t SDONestedCount(uint8_t type, uint32_t valueSize) {
    return (type & kSDOArrayFlag) != 0 ? valueSize / kPointerSize : 1;
}

SDOConfig *SDONestedAt(const uint8_t *value, uint32_t index) {
    SDOConfig *nested;
    std::memcpy(&nested, value + size_t{index} * kPointerSize, kPointerSize);
    return nested;
}

uint64_t SDOEntryGetValueBinarySize(uint8_t type, const uint8_t *value, uint32_t valueSize) {
    if (!IsNested(type))
        return valueSize;
    const bool isArray = (type & kSDOArrayFlag) != 0;
    uint64_t size = isArray ? kSDOHeaderSize : 0;
    const uint32_t n = SDONestedCount(type, valueSize);
    for (uint32_t i = 0; i < n; i++)
        size += SDONestedAt(value, i)->storedSize;
    return size;
}

uint64_t SDOEntrySizeFromValueSize(uint64_t valueFlatSize) {
    return valueFlatSize <= kSDOInlineMax ? kSDODescriptorSize : valueFlatSize + kSDODescriptorSize;
}

uint64_t SDOEntryGetBinarySize(const SDOConfigEntry *entry) {
    return SDOEntrySizeFromValueSize(
        SDOEntryGetValueBinarySize(entry->type, entry->Value(), entry->valueSize));
}

SDOConfigEntry *SDOConfigFindEntry(const SDOConfig *cfg, uint16_t id) {
    return RBTreeFindData<SDOConfigEntry>(cfg->root, &id, SDOEntryCompareID);
}

SDOConfigEntry *SDOConfigEntryAt(const SDOConfig *cfg, uint32_t index) {
    SDOConfigEntry *found = nullptr;
    uint32_t position = 0;
    SDOConfigForEachEntry(cfg, [&](SDOConfigEntry *entry) {
        if (position++ != index)
            return true;
        found = entry;
        return false;
    });
    return found;
}

StatusCode SDOConfigAddEntry(SDOConfig *cfg, uint16_t id, uint8_t type, const void *value,
                             uint32_t size, uint16_t replace) {
    const auto *bytes = static_cast<const uint8_t *>(value);
    if (IsNested(type)) {
        const bool isArray = (type & kSDOArrayFlag) != 0;
        if (isArray ? size % kPointerSize != 0 : size != kPointerSize)
            return StatusInvalidParameter;
        if (size / kPointerSize > kMaxNested)
            return StatusWriteError;
        if (StatusCode status = CheckNested(cfg, bytes, SDONestedCount(type, size)))
            return status;
    }
    if (cfg->count >= kMaxEntries)
        return StatusWriteError;
    const uint64_t flat = SDOEntrySizeFromValueSize(SDOEntryGetValueBinarySize(type, bytes, size));
    if (cfg->storedSize + flat > kSDOMaxSize)
        return StatusWriteError;
    auto *entry = static_cast<SDOConfigEntry *>(MemAlloc(sizeof(SDOConfigEntry) + size));
    if (entry == nullptr)
        return StatusOutOfMemory;
    *entry = SDOConfigEntry{size, static_cast<uint32_t>(flat), id, type};
    if (size != 0)
        std::memcpy(entry->Value(), bytes, size);
    if (replace == 1) {
        if (auto *old = static_cast<SDOConfigEntry *>(
                RedBlackTreeDataReplace(&cfg->root, entry, &id, SDOEntryCompareID))) {
            cfg->storedSize = cfg->storedSize - old->flatSize + entry->flatSize;
            FreeReplaced(old, entry);
            MemFree(old);
            return StatusSuccess;
        }
    }
    if (StatusCode status = RedBlackTreeDataInsert(&cfg->root, entry, &id, SDOEntryCompareID)) {
        MemFree(entry);
        return status;
    }
    cfg->count++;
    cfg->storedSize += entry->flatSize;
    return StatusSuccess;
}

SDOConfig *SDOConfigFromLevel(const void *block, uint32_t avail, uint32_t depth) {
    SDOLevel level;
    if (depth > kSDOMaxDepth || !SDOLevelOpen(block, avail, &level) || level.isArray ||
        !SDOLevelCheck(level))
        return nullptr;
    SDOConfig *cfg = SDOConfigAlloc();
    if (cfg == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < level.count; i++) {
        SDOValueRef ref;
        SDOLevelValue(level, i, &ref);
        StatusCode status = StatusInvalidParameter;
        // Base 13 would be pointers: a received block never carries it.
        if (!AddArgumentsValid(cfg, ref.id, ref.type, ref.value, ref.length) || IsNested(ref.type))
            status = StatusInvalidData;
        else if (SDOBaseType(ref.type) == kSDOBaseEmbedded)
            status = AddEmbedded(cfg, ref.id, ref.type, ref.value, ref.length, 0, depth + 1);
        else
            status = SDOConfigAddEntry(cfg, ref.id, ref.type, ref.value, ref.length, 0);
        if (status != StatusSuccess) {
            SDOConfigFree(cfg);
            return nullptr;
        }
    }
    return cfg;
}

bool SDOConfigWrite(const SDOConfig *cfg, uint8_t *out, uint32_t capacity, uint32_t depth,
                    uint32_t *written) {
    const uint64_t table = kSDOHeaderSize + uint64_t{kSDODescriptorSize} * cfg->count;
    if (depth > kSDOMaxDepth || table > capacity)
        return false;
    uint32_t descriptor = kSDOHeaderSize;
    auto data = static_cast<uint32_t>(table);
    const bool ok = SDOConfigForEachEntry(cfg, [&](const SDOConfigEntry *entry) {
        if (!WriteEntry(entry, out, capacity, descriptor, &data, depth))
            return false;
        descriptor += kSDODescriptorSize;
        return true;
    });
    if (!ok || data != cfg->storedSize)
        return false;
    WriteHeader(out, kSDOSignatureBinary, cfg->count, data);
    *written = data;
    return true;
}

SDOConfig *SDOConfigAlloc() {
    auto *cfg = static_cast<SDOConfig *>(MemAlloc(sizeof(SDOConfig)));
    if (cfg != nullptr)
        *cfg = SDOConfig{nullptr, 0, kSDOHeaderSize, nullptr, false};
    return cfg;
}

void SDOConfigFree(SDOConfig *cfg) {
    if (cfg == nullptr)
        return;
    cfg->nextToFree = nullptr;
    FreeList(cfg);
}

StatusCode SDOConfigAddData(SDOConfig *cfg, uint16_t id, uint8_t type, const void *data,
                            uint32_t size, uint16_t replace) {
    if (!AddArgumentsValid(cfg, id, type, data, size))
        return StatusInvalidParameter;
    switch (SDOBaseType(type)) {
    case kSDOBaseEmbedded:
        if (SDOBinaryCheckSignature(data, nullptr) == 0)
            return StatusInvalidParameter;
        // The block's own total gives its extent; size only has to be non-zero.
        return AddEmbedded(cfg, id, type, data, LoadLE16(static_cast<const uint8_t *>(data) + 6),
                           replace, 2);
    case kSDOBaseNested:
        if ((type & kSDOArrayFlag) == 0) {
            if (size != kPointerSize)
                return StatusInvalidParameter;
            return SDOConfigAddEntry(cfg, id, type, &data, kPointerSize, replace);
        }
        return SDOConfigAddEntry(cfg, id, type, data, size, replace);
    default:
        return SDOConfigAddEntry(cfg, id, type, data, size, replace);
    }
}

StatusCode SDOConfigRemoveData(SDOConfig *cfg, uint16_t id, uint32_t index, uint16_t all) {
    if (cfg == nullptr)
        return StatusInvalidParameter;
    SDOConfig *list = nullptr;
    if (all != 0) {
        RedBlackTreeDelete(&cfg->root, &list, SDOEntryFree);
        cfg->count = 0;
        cfg->storedSize = kSDOHeaderSize;
        FreeList(list);
        return StatusSuccess;
    }
    SDOConfigEntry *entry = nullptr;
    if (SDOIsValidID(id) != 0)
        entry = SDOConfigFindEntry(cfg, id);
    else if (index >= cfg->count)
        return StatusNoSuchItem;
    else
        entry = SDOConfigEntryAt(cfg, index);
    if (entry == nullptr)
        return StatusNotFound;
    RedBlackTreeDataDelete(&cfg->root, &entry->id, SDOEntryCompareID);
    cfg->count--;
    cfg->storedSize -= entry->flatSize;
    SDOEntryFree(&list, entry);
    FreeList(list);
    return StatusSuccess;
}

StatusCode SDOConfigGetDataByID(SDOConfig *cfg, uint16_t id, uint8_t *type, void *buf,
                                uint32_t *size) {
    if (cfg == nullptr || SDOIsValidID(id) == 0 || size == nullptr)
        return StatusInvalidParameter;
    const SDOConfigEntry *entry = SDOConfigFindEntry(cfg, id);
    return entry != nullptr ? CopyEntry(entry, type, buf, size) : StatusNotFound;
}

StatusCode SDOConfigGetDataByIndex(SDOConfig *cfg, uint32_t index, uint16_t *id, uint8_t *type,
                                   void *buf, uint32_t *size) {
    if (cfg == nullptr || id == nullptr || size == nullptr)
        return StatusInvalidParameter;
    if (index >= cfg->count)
        return StatusNoSuchItem;
    const SDOConfigEntry *entry = SDOConfigEntryAt(cfg, index);
    if (entry == nullptr)
        return StatusNotFound;
    *id = entry->id;
    return CopyEntry(entry, type, buf, size);
}

uint32_t SDOConfigGetCount(SDOConfig *cfg) {
    return cfg != nullptr ? cfg->count : 0xFFFFFFFF;
}

uint32_t SDOConfigGetBinarySize(SDOConfig *cfg) {
    return cfg != nullptr ? cfg->storedSize : 0;
}

uint32_t SDOConfigReCalcBinarySize(SDOConfig *cfg) {
    if (cfg == nullptr)
        return 0;
    uint64_t total = kSDOHeaderSize;
    SDOConfigForEachEntry(cfg, [&](SDOConfigEntry *entry) {
        entry->flatSize = Saturate32(SDOEntryGetBinarySize(entry));
        total += entry->flatSize;
        return true;
    });
    cfg->storedSize = Saturate32(total);
    return cfg->storedSize;
}

StatusCode SDOConfigToBinary(SDOConfig *cfg, SDOBinary *buf, uint32_t *size) {
    if (cfg == nullptr || buf == nullptr || size == nullptr)
        return StatusInvalidParameter;
    if (*size < cfg->storedSize)
        return StatusBufferTooSmall;
    // A size above the u16 fields is refused before anything is written, never truncated.
    if (cfg->storedSize > kSDOMaxSize)
        return StatusFailure;
    uint32_t written = 0;
    if (!SDOConfigWrite(cfg, reinterpret_cast<uint8_t *>(buf), std::min(*size, kSDOMaxSize), 1,
                        &written))
        return StatusFailure;
    *size = written;
    return StatusSuccess;
}

SDOConfig *SDOBinaryToConfig(const SDOBinary *bin) {
    if (SDOBinaryCheckSignature(bin, nullptr) == 0)
        return nullptr;
    return SDOConfigFromLevel(bin, LoadLE16(reinterpret_cast<const uint8_t *>(bin) + 6), 1);
}

StatusCode SDOConfigArrayToBinaryArray(SDOConfig **configs, int32_t count, SDOBinaryArray *array,
                                       uint32_t *size) {
    if (configs == nullptr || size == nullptr)
        return StatusInvalidParameter;
    auto *out = reinterpret_cast<uint8_t *>(array);
    if (out != nullptr) {
        if (StatusCode status = SDOBinaryArrayInitHeader(array, *size))
            return status;
    }
    uint64_t total = kSDOHeaderSize;
    uint32_t elements = 0;
    for (int32_t i = 0; i < count; i++) {
        const SDOConfig *cfg = configs[i];
        if (cfg == nullptr)
            continue;
        if (cfg->storedSize > kSDOMaxSize)
            return StatusFailure;
        const uint64_t start = total;
        total += cfg->storedSize;
        if (out == nullptr || total > *size)
            continue;
        if (total > kSDOMaxSize)
            return StatusBufferTooSmall;
        uint32_t written = 0;
        if (!SDOConfigWrite(cfg, out + start, cfg->storedSize, 2, &written))
            return StatusFailure;
        WriteHeader(out, kSDOSignatureArray, ++elements, static_cast<uint32_t>(total));
    }
    *size = Saturate32(total);
    return StatusSuccess;
}

StatusCode SDOBinaryArrayToConfigArray(const SDOBinaryArray *array, SDOConfig **out,
                                       int32_t *count) {
    if (array == nullptr || count == nullptr)
        return StatusInvalidParameter;
    if (!SDOIsArray(array))
        return StatusInvalidData;
    const int32_t n = LoadLE16(reinterpret_cast<const uint8_t *>(array) + 4);
    if (*count < n) {
        *count = n;
        return StatusBufferTooSmall;
    }
    if (n == 0) {
        *count = 0;
        return StatusSuccess;
    }
    if (out == nullptr)
        return StatusInvalidParameter;
    SDOLevel level;
    if (!SDOLevelOpenTop(array, &level))
        return StatusInvalidData;
    const StatusCode status = ArrayFromLevel(level, out, 2);
    if (status == StatusSuccess)
        *count = n;
    return status;
}

}  // namespace brel

extern "C" {

SDOConfig *KQSDOConfigAlloc(void) {
    return brel::SDOConfigAlloc();
}

void KQSDOConfigFree(SDOConfig *cfg) {
    brel::SDOConfigFree(cfg);
}

StatusCode KQSDOConfigAddData(SDOConfig *cfg, uint16_t id, uint8_t type, const void *data,
                              uint32_t size, uint16_t replace) {
    return brel::SDOConfigAddData(cfg, id, type, data, size, replace);
}

StatusCode KQSDOConfigRemoveData(SDOConfig *cfg, uint16_t id, uint32_t index, uint16_t all) {
    return brel::SDOConfigRemoveData(cfg, id, index, all);
}

StatusCode KQSDOConfigGetDataByID(SDOConfig *cfg, uint16_t id, uint8_t *type, void *buf,
                                  uint32_t *size) {
    return brel::SDOConfigGetDataByID(cfg, id, type, buf, size);
}

StatusCode KQSDOConfigGetDataByIndex(SDOConfig *cfg, uint32_t index, uint16_t *id, uint8_t *type,
                                     void *buf, uint32_t *size) {
    return brel::SDOConfigGetDataByIndex(cfg, index, id, type, buf, size);
}

uint32_t KQSDOConfigGetCount(SDOConfig *cfg) {
    return brel::SDOConfigGetCount(cfg);
}

uint32_t KQSDOConfigGetBinarySize(SDOConfig *cfg) {
    return brel::SDOConfigGetBinarySize(cfg);
}

uint32_t KQSDOConfigReCalcBinarySize(SDOConfig *cfg) {
    return brel::SDOConfigReCalcBinarySize(cfg);
}

StatusCode KQSDOConfigToBinary(SDOConfig *cfg, SDOBinary *buf, uint32_t *size) {
    return brel::SDOConfigToBinary(cfg, buf, size);
}

SDOConfig *KQSDOBinaryToConfig(const SDOBinary *bin) {
    return brel::SDOBinaryToConfig(bin);
}

StatusCode KQSDOConfigArrayToBinaryArray(SDOConfig **configs, int32_t count, SDOBinaryArray *array,
                                         uint32_t *size) {
    return brel::SDOConfigArrayToBinaryArray(configs, count, array, size);
}

StatusCode KQSDOBinaryArrayToConfigArray(const SDOBinaryArray *array, SDOConfig **out,
                                         int32_t *count) {
    return brel::SDOBinaryArrayToConfigArray(array, out, count);
}
}
