// The config object: typed entries keyed by ID in a red-black tree, with a running account of
// the size of its flat form, and the conversions between configs and the flat forms.
#pragma once

#include <cstdint>
#include <type_traits>

#include "containers/rbtree.h"
#include "qxbrel64/typed.h"

struct SDOConfig {
    RedBlackTreeRoot root;
    uint32_t count;
    // 8 plus the flatSize of every entry: the size of the SDO binary this config gives.
    uint32_t storedSize;
    // Link of the work list that frees nested configs without recursion.
    SDOConfig *nextToFree;
    // Set only for the length of one add, to find repeated nested configs without memory.
    bool marked;
};

namespace brel {

// One heap block: these fields, then the value's bytes.
struct alignas(8) SDOConfigEntry {
    uint32_t valueSize;  // in memory: 8 per pointer for base 13
    // What the config's stored size counts for this entry, so that a remove or replace takes
    // away exactly what was added even when a nested config has grown since.
    uint32_t flatSize;
    uint16_t id;
    uint8_t type;

    uint8_t *Value() { return reinterpret_cast<uint8_t *>(this + 1); }
    const uint8_t *Value() const { return reinterpret_cast<const uint8_t *>(this + 1); }
};

// The nested configs of a base-13 value: one, or valueSize / 8 with the array flag.
uint32_t SDONestedCount(uint8_t type, uint32_t valueSize);
SDOConfig *SDONestedAt(const uint8_t *value, uint32_t index);

// Flat size of a value (a nested config's stored size; an array's header and elements) and
// of its entry (descriptor, plus the value when it lies out of line), in 64 bits.
uint64_t SDOEntryGetValueBinarySize(uint8_t type, const uint8_t *value, uint32_t valueSize);
uint64_t SDOEntrySizeFromValueSize(uint64_t valueFlatSize);
uint64_t SDOEntryGetBinarySize(const SDOConfigEntry *entry);

SDOConfigEntry *SDOConfigFindEntry(const SDOConfig *cfg, uint16_t id);
// The entry at `index` in ascending ID order, or null.
SDOConfigEntry *SDOConfigEntryAt(const SDOConfig *cfg, uint32_t index);

// Visits the entries in ascending ID order while `visit(entry)` returns true; false when a
// visit stopped the walk.
template <typename F>
bool SDOConfigForEachEntry(const SDOConfig *cfg, F &&visit) {
    auto step = [](void *context, void *datum) -> int32_t {
        return (*static_cast<std::remove_reference_t<F> *>(context))(
                   static_cast<SDOConfigEntry *>(datum))
                   ? 1
                   : 0;
    };
    return RedBlackTreeDataWalk(cfg->root, &visit, step, RedBlackTreeWalkInOrder) == nullptr;
}

// Adds a value whose base-13 form is already its pointer bytes (valueSize / 8 pointers).
// On failure the nested configs stay the caller's.
StatusCode SDOConfigAddEntry(SDOConfig *cfg, uint16_t id, uint8_t type, const void *value,
                             uint32_t size, uint16_t replace);

// A config parsed from an SDO binary level of which `avail` bytes are readable, at nesting
// `depth` (1 for a top-level block); null when the level is unsound, too deep, carries base 13
// or an entry the config refuses.
SDOConfig *SDOConfigFromLevel(const void *block, uint32_t avail, uint32_t depth);

// Writes cfg's SDO binary into out[0, capacity), capacity at most 0xFFFF; false, with the
// buffer holding no valid block, when it does not fit, does not come to cfg's stored size (a
// nested config changed since it was counted) or nests deeper than the limit.
bool SDOConfigWrite(const SDOConfig *cfg, uint8_t *out, uint32_t capacity, uint32_t depth,
                    uint32_t *written);

SDOConfig *SDOConfigAlloc();
void SDOConfigFree(SDOConfig *cfg);
StatusCode SDOConfigAddData(SDOConfig *cfg, uint16_t id, uint8_t type, const void *data,
                            uint32_t size, uint16_t replace);
StatusCode SDOConfigRemoveData(SDOConfig *cfg, uint16_t id, uint32_t index, uint16_t all);
StatusCode SDOConfigGetDataByID(SDOConfig *cfg, uint16_t id, uint8_t *type, void *buf,
                                uint32_t *size);
StatusCode SDOConfigGetDataByIndex(SDOConfig *cfg, uint32_t index, uint16_t *id, uint8_t *type,
                                   void *buf, uint32_t *size);
uint32_t SDOConfigGetCount(SDOConfig *cfg);
uint32_t SDOConfigGetBinarySize(SDOConfig *cfg);
uint32_t SDOConfigReCalcBinarySize(SDOConfig *cfg);
StatusCode SDOConfigToBinary(SDOConfig *cfg, SDOBinary *buf, uint32_t *size);
SDOConfig *SDOBinaryToConfig(const SDOBinary *bin);
StatusCode SDOConfigArrayToBinaryArray(SDOConfig **configs, int32_t count, SDOBinaryArray *array,
                                       uint32_t *size);
StatusCode SDOBinaryArrayToConfigArray(const SDOBinaryArray *array, SDOConfig **out,
                                       int32_t *count);

}  // namespace brel
