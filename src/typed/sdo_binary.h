// The flat forms of self-describing objects: the SDO binary ("BODS") and the SDO binary array
// ("BADS"). Blocks come from other modules, processes and files, so every field is read byte
// by byte and every count, size and offset is checked against the block before it is used.
// A level is checked when it is entered; what passes SDOLevelOpen and SDOLevelCheck can be
// read without further tests, and a walk over it is linear in its size.
#pragma once

#include <cstdint>

#include "qxbrel64/typed.h"

namespace brel {

inline uint16_t LoadLE16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void StoreLE16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The first four bytes of each form.
constexpr char kSDOSignatureBinary[] = "BODS";
constexpr char kSDOSignatureArray[] = "BADS";
constexpr uint32_t kSDOHeaderSize = 8;
constexpr uint32_t kSDODescriptorSize = 8;
constexpr uint32_t kSDOMaxSize = 0xFFFF;
constexpr uint32_t kSDOInlineMax = 4;
// Levels of nesting, the top level being 1. An array level counts as one, and its elements
// as the next. Legitimate objects nest a few levels; the limit bounds the stack of every
// recursive parse, walk and write.
constexpr uint32_t kSDOMaxDepth = 64;
constexpr uint32_t kSDONoPosition = 0xFFFFFFFF;

constexpr uint8_t kSDOBaseMask = 0x0F;
constexpr uint8_t kSDOArrayFlag = 0x10;
constexpr uint8_t kSDOBaseEmbedded = 12;  // an SDO binary or SDO binary array, flat
constexpr uint8_t kSDOBaseNested = 13;    // nested config objects, in memory only
constexpr uint8_t kSDOFlagOutOfLine = 0x04;
constexpr uint8_t kSDOFlagInlineLength = 0x03;

constexpr uint8_t SDOBaseType(uint8_t type) {
    return type & kSDOBaseMask;
}

// 1 for IDs 1 to 0xFFFD, else 0.
uint16_t SDOIsValidID(uint16_t id);

// 1 when the block begins with "BODS" or "BADS" (then *isArray is 1), else 0. Reads only the
// first four bytes.
uint16_t SDOBinaryCheckSignature(const void *block, uint16_t *isArray);

// Whether the block begins with "BODS", or with "BADS" (false for a null block).
bool SDOIsBinary(const void *block);
bool SDOIsArray(const void *block);

// bsearch comparator over descriptors: the key is a u16 ID, the element a descriptor.
int SDOBinaryCompareID(const void *key, const void *descriptor);

// One level of a flat block: an SDO binary or an SDO binary array.
struct SDOLevel {
    const uint8_t *block;
    uint32_t total;  // the header's total size, at most the bytes readable
    uint16_t count;
    bool isArray;
};

// One value of an SDO binary level.
struct SDOValueRef {
    uint16_t id;
    uint8_t type;
    uint32_t length;
    const uint8_t *value;
};

// Checks the header of a level of which `avail` bytes are readable: a signature, a total of
// at least 8 and at most `avail`, and for an SDO binary a descriptor table inside the total.
bool SDOLevelOpen(const void *block, uint32_t avail, SDOLevel *level);

// Opens a top-level block, whose contract is that it is readable for its own total.
bool SDOLevelOpenTop(const void *block, SDOLevel *level);

// Checks the rest of an opened level. SDO binary: every out-of-line value lies after the
// descriptor table and inside the total, and the values follow each other in descriptor
// order without overlapping, so no byte is reached through two descriptors. Array: all
// `count` elements lie whole inside the total, each at least a header long. Embedded levels
// are checked when they are entered.
bool SDOLevelCheck(const SDOLevel &level);

// The value of descriptor `index` (below the count) of an opened SDO binary level; false
// when it does not lie inside the level.
bool SDOLevelValue(const SDOLevel &level, uint32_t index, SDOValueRef *ref);

// Steps `*offset` (8 for the first element) over one element of an opened array level;
// false when the element does not lie whole inside the array. `*length` is the element's
// total; its bytes began at the old offset.
bool SDOArrayStep(const SDOLevel &array, uint32_t *offset, uint32_t *length);

uint32_t SDOBinaryGetCount(const void *block, uint16_t *isArray);
uint32_t SDOBinaryGetSize(const void *block, uint16_t *isArray);
StatusCode SDOBinaryGetDataByID(const SDOBinary *bin, uint16_t id, uint8_t *type, void *buf,
                                uint32_t *size);
StatusCode SDOBinaryGetDataByIndex(const SDOBinary *bin, uint32_t index, uint16_t *id,
                                   uint8_t *type, void *buf, uint32_t *size);
uint32_t SDOBinaryWalk(const void *block, void *context, SDOWalkBeginFn begin, SDOWalkEntryFn entry,
                       SDOWalkAfterFn after, SDOWalkEndFn end, uint16_t recurse);
StatusCode SDOBinaryArrayInitHeader(SDOBinaryArray *array, uint32_t capacity);
StatusCode SDOBinaryArrayAddData(SDOBinaryArray *array, uint32_t *size, const SDOBinary *element,
                                 uint32_t elementSize);
StatusCode SDOBinaryArrayGetByIndex(const SDOBinaryArray *array, uint32_t arraySize, uint32_t index,
                                    void *buf, uint32_t *size);

}  // namespace brel
