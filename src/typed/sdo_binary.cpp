/*
 * Reads, walks and builds packed little-endian blocks of two kinds, told apart by a 4-byte
 * signature: binaries, which are a table of descriptors with values, and arrays, which are blocks
 * laid end to end. Both begin with a header holding a 16-bit count at byte 4 and a 16-bit total
 * size at byte 6. Readers first open a block as an SDOLevel, which checks the header against the
 * space available, and then reach values through SDOLevelValue or elements through SDOArrayStep.
 * Those two check bounds against the level, so they need one that is already open. The walk checks
 * a whole level before its first callback, while the single reads check only what they touch.
 */
#include "typed/sdo_binary.h"

#include <cstdlib>
#include <cstring>

namespace brel {
namespace {

const uint8_t *Bytes(const void *block) {
    return static_cast<const uint8_t *>(block);
}

// With index equal to the count, this is the first byte past the descriptor table, the lowest
// place an out-of-line value may begin.
uint32_t DescriptorOffset(uint32_t index) {
    return kSDOHeaderSize + kSDODescriptorSize * index;
}

// Where an out-of-line value begins and how long it is; computed in 32 bits from u16 fields,
// so it cannot wrap.
struct OutOfLine {
    uint32_t start;
    uint32_t length;
};

bool IsOutOfLine(const uint8_t *descriptor) {
    return (descriptor[3] & kSDOFlagOutOfLine) != 0;
}

// The stored offset counts from the value's own descriptor, not from the block, so moving a
// descriptor within the table changes where its value is found. Bytes 4 and 5 hold the length,
// bytes 6 and 7 the offset.
OutOfLine OutOfLineSpan(const uint8_t *block, uint32_t index) {
    const uint8_t *descriptor = block + DescriptorOffset(index);
    return {DescriptorOffset(index) + LoadLE16(descriptor + 6), LoadLE16(descriptor + 4)};
}

bool SpanInside(const SDOLevel &level, OutOfLine span) {
    return span.start >= DescriptorOffset(level.count) && span.start + span.length <= level.total;
}

// The value of an SDO binary for the by-ID and by-index reads: bounds checked, copied with
// memmove because the caller's buffer may lie inside the block.
StatusCode CopyValue(const SDOLevel &level, uint32_t index, uint8_t *type, void *buf,
                     uint32_t *size) {
    SDOValueRef ref;
    if (!SDOLevelValue(level, index, &ref))
        return StatusInvalidData;
    // A null buffer asks for the size: the needed length goes to *size with StatusBufferTooSmall,
    // and *type stays untouched. Even a value of length 0 needs a buffer to succeed.
    if (buf == nullptr || *size < ref.length) {
        *size = ref.length;
        return StatusBufferTooSmall;
    }
    std::memmove(buf, ref.value, ref.length);
    *size = ref.length;
    if (type != nullptr)
        *type = ref.type;
    return StatusSuccess;
}

// Opens a top-level SDO binary for the two reads.
StatusCode OpenBinary(const SDOBinary *bin, SDOLevel *level) {
    if (!SDOIsBinary(bin))
        return StatusInvalidData;
    return SDOLevelOpenTop(bin, level) ? StatusSuccess : StatusInvalidData;
}

// The callbacks and options that stay the same at every depth of a walk. `begin` and `entry` must
// be set; `after` and `end` may be null.
struct Walk {
    void *context;
    SDOWalkBeginFn begin;
    SDOWalkEntryFn entry;
    SDOWalkAfterFn after;
    SDOWalkEndFn end;
    bool recurse;
};

uint32_t SDOBinaryWalkLevel(const Walk &walk, const uint8_t *block, uint32_t avail, void *parent,
                            uint32_t position, bool entriesOn, uint32_t depth) {
    SDOLevel level;
    // The depth limit bounds the recursion on nested blocks. The full level check comes before
    // `begin`, so no callback sees a level whose values or elements reach outside it.
    if (depth > kSDOMaxDepth || !SDOLevelOpen(block, avail, &level) || !SDOLevelCheck(level))
        return StatusInvalidParameter;
    // An empty level is skipped silently: neither `begin` nor `end` is called for it.
    if (level.count == 0)
        return 0;
    const uint16_t isArray = level.isArray ? 1 : 0;
    // A non-zero result stops the whole walk and is handed up through the levels. The `end`
    // callbacks of levels already begun are not called then.
    if (uint32_t r = walk.begin(walk.context, parent, isArray, level.count, position, block))
        return r;
    uint32_t result = 0;
    if (entriesOn && level.isArray) {
        uint32_t offset = kSDOHeaderSize;
        for (uint32_t i = 0; i < level.count; i++) {
            const uint32_t start = offset;
            uint32_t length = 0;
            SDOArrayStep(level, &offset, &length);  // sound: the level was checked
            // Elements get the array's own parent and their index as position. Without recursion
            // they are announced but not opened: two non-empty binaries give begin and end for the
            // array, with a begin and end pair for each element in between.
            if (uint32_t r = SDOBinaryWalkLevel(walk, block + start, length, parent, i,
                                                walk.recurse, depth + 1))
                return r;
        }
    } else if (entriesOn) {
        for (uint32_t i = 0; i < level.count; i++) {
            SDOValueRef ref;
            // The result can be ignored because SDOLevelCheck has already accepted every
            // out-of-line span of this level.
            SDOLevelValue(level, i, &ref);
            // Cleared for each entry, so a callback that sets nothing leaves null. What it stores
            // becomes the parent of an embedded block and is then passed to `after`.
            void *child = nullptr;
            // The type byte is passed on in parts: a type of 0xB0 gives 2 for the top two bits,
            // then 1 for bit 5 and 1 for bit 4, followed by the base type.
            if (uint32_t r =
                    walk.entry(walk.context, &child, ref.id, ref.type >> 6, (ref.type >> 5) & 1,
                               (ref.type >> 4) & 1, SDOBaseType(ref.type), ref.length, ref.value))
                return r;
            if (walk.recurse && SDOBaseType(ref.type) == kSDOBaseEmbedded) {
                if (uint32_t r = SDOBinaryWalkLevel(walk, ref.value, ref.length, child,
                                                    kSDONoPosition, true, depth + 1))
                    return r;
            }
            // A non-zero result does not stop this loop; the next entry's result replaces it. Only
            // the last one can become the level's result, and only when there is no `end`.
            if (walk.after != nullptr)
                result = walk.after(walk.context, child);
        }
    }
    if (walk.end != nullptr)
        return walk.end(walk.context, parent, isArray);
    return level.isArray ? 0 : result;
}

}  // namespace

// Refuses 0, 0xFFFE and 0xFFFF.
uint16_t SDOIsValidID(uint16_t id) {
    return id != 0 && id < 0xFFFE ? 1 : 0;
}

// Reads four bytes of the block, so the caller must have that many. *isArray is cleared first and
// is therefore defined on failure too.
uint16_t SDOBinaryCheckSignature(const void *block, uint16_t *isArray) {
    if (isArray != nullptr)
        *isArray = 0;
    if (block == nullptr)
        return 0;
    if (std::memcmp(block, kSDOSignatureArray, 4) == 0) {
        if (isArray != nullptr)
            *isArray = 1;
        return 1;
    }
    return std::memcmp(block, kSDOSignatureBinary, 4) == 0 ? 1 : 0;
}

bool SDOIsBinary(const void *block) {
    uint16_t isArray = 0;
    return SDOBinaryCheckSignature(block, &isArray) != 0 && isArray == 0;
}

bool SDOIsArray(const void *block) {
    uint16_t isArray = 0;
    return SDOBinaryCheckSignature(block, &isArray) != 0 && isArray != 0;
}

// For bsearch, which passes the key first: the key is a native 16-bit number, the descriptor
// starts with a little-endian one. The search relies on descriptors in ascending ID order.
int SDOBinaryCompareID(const void *key, const void *descriptor) {
    const uint16_t a = *static_cast<const uint16_t *>(key);
    const uint16_t b = LoadLE16(Bytes(descriptor));
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool SDOLevelOpen(const void *block, uint32_t avail, SDOLevel *level) {
    uint16_t isArray = 0;
    // The space is tested before the signature is read, so a remainder shorter than a header is
    // refused without touching it.
    if (avail < kSDOHeaderSize || SDOBinaryCheckSignature(block, &isArray) == 0)
        return false;
    const uint8_t *p = Bytes(block);
    *level = {p, LoadLE16(p + 6), LoadLE16(p + 4), isArray != 0};
    if (level->total < kSDOHeaderSize || level->total > avail)
        return false;
    // A binary's descriptor table must fit in its total. An array's count cannot be tested this
    // way, since its elements vary in size; SDOArrayStep finds a count that is too high.
    return level->isArray || DescriptorOffset(level->count) <= level->total;
}

// The block's own total stands in for the space available, so the caller must really hold as many
// bytes as the header states.
bool SDOLevelOpenTop(const void *block, SDOLevel *level) {
    return SDOBinaryCheckSignature(block, nullptr) != 0 &&
           SDOLevelOpen(block, LoadLE16(Bytes(block) + 6), level);
}

bool SDOLevelCheck(const SDOLevel &level) {
    if (level.isArray) {
        uint32_t offset = kSDOHeaderSize;
        uint32_t length = 0;
        for (uint32_t i = 0; i < level.count; i++) {
            if (!SDOArrayStep(level, &offset, &length))
                return false;
        }
        return true;
    }
    // Out-of-line values must follow the table in descriptor order without overlapping; gaps are
    // allowed. If the table ends at byte T and the first value takes T to T + 5, the next may
    // start at T + 6 or later.
    uint32_t end = DescriptorOffset(level.count);
    for (uint32_t i = 0; i < level.count; i++) {
        if (!IsOutOfLine(level.block + DescriptorOffset(i)))
            continue;
        const OutOfLine span = OutOfLineSpan(level.block, i);
        if (span.start < end || !SpanInside(level, span))
            return false;
        end = span.start + span.length;
    }
    return true;
}

// Fills `ref` with pointers into the block, which live only as long as the block does. The caller
// must keep `index` below the count, and on false must not read through ref->value.
bool SDOLevelValue(const SDOLevel &level, uint32_t index, SDOValueRef *ref) {
    const uint8_t *descriptor = level.block + DescriptorOffset(index);
    ref->id = LoadLE16(descriptor);
    ref->type = descriptor[2];
    if (!IsOutOfLine(descriptor)) {
        // Inline lengths are stored less one, so 0 means one byte and an inline value is never
        // empty.
        ref->length = (descriptor[3] & kSDOFlagInlineLength) + 1u;
        ref->value = descriptor + 4;
        return true;
    }
    const OutOfLine span = OutOfLineSpan(level.block, index);
    ref->length = span.length;
    ref->value = level.block + span.start;
    return SpanInside(level, span);
}

// Moves *offset past the element that starts there and gives its length; on failure both stay as
// they were. The element's signature is not looked at.
bool SDOArrayStep(const SDOLevel &array, uint32_t *offset, uint32_t *length) {
    // 64 bits: the array's total may be a caller's u32 capacity.
    if (uint64_t{*offset} + kSDOHeaderSize > array.total)
        return false;
    const uint32_t total = LoadLE16(array.block + *offset + 6);
    // The lower bound makes each step advance by at least a header, and the upper one keeps the
    // element within the array.
    if (total < kSDOHeaderSize || uint64_t{*offset} + total > array.total)
        return false;
    *length = total;
    *offset += total;
    return true;
}

// A count has 16 bits, so 0xFFFFFFFF cannot be mistaken for one, whereas 0 is the count of an
// empty block.
uint32_t SDOBinaryGetCount(const void *block, uint16_t *isArray) {
    if (SDOBinaryCheckSignature(block, isArray) == 0)
        return 0xFFFFFFFF;
    return LoadLE16(Bytes(block) + 4);
}

uint32_t SDOBinaryGetSize(const void *block, uint16_t *isArray) {
    if (SDOBinaryCheckSignature(block, isArray) == 0)
        return 0;
    return LoadLE16(Bytes(block) + 6);
}

StatusCode SDOBinaryGetDataByID(const SDOBinary *bin, uint16_t id, uint8_t *type, void *buf,
                                uint32_t *size) {
    if (bin == nullptr || SDOIsValidID(id) == 0 || size == nullptr)
        return StatusInvalidParameter;
    SDOLevel level;
    if (StatusCode status = OpenBinary(bin, &level))
        return status;
    const void *found = std::bsearch(&id, level.block + kSDOHeaderSize, level.count,
                                     kSDODescriptorSize, SDOBinaryCompareID);
    if (found == nullptr)
        return StatusNotFound;
    // Turns the descriptor's address back into its index, because the value is located by index.
    const auto index =
        static_cast<uint32_t>(Bytes(found) - level.block - kSDOHeaderSize) / kSDODescriptorSize;
    return CopyValue(level, index, type, buf, size);
}

StatusCode SDOBinaryGetDataByIndex(const SDOBinary *bin, uint32_t index, uint16_t *id,
                                   uint8_t *type, void *buf, uint32_t *size) {
    if (bin == nullptr || id == nullptr || size == nullptr)
        return StatusInvalidParameter;
    if (index >= LoadLE16(Bytes(bin) + 4))
        return StatusNoSuchItem;
    SDOLevel level;
    if (StatusCode status = OpenBinary(bin, &level))
        return status;
    // The ID is written only after a successful copy, so a size query with a null buffer does not
    // deliver it.
    const StatusCode status = CopyValue(level, index, type, buf, size);
    if (status == StatusSuccess)
        *id = LoadLE16(level.block + DescriptorOffset(index));
    return status;
}

uint32_t SDOBinaryWalk(const void *block, void *context, SDOWalkBeginFn begin, SDOWalkEntryFn entry,
                       SDOWalkAfterFn after, SDOWalkEndFn end, uint16_t recurse) {
    if (begin == nullptr || entry == nullptr || SDOBinaryCheckSignature(block, nullptr) == 0)
        return StatusInvalidParameter;
    // Only the value 1 turns recursion on; other non-zero values leave it off.
    const Walk walk{context, begin, entry, after, end, recurse == 1};
    return SDOBinaryWalkLevel(walk, Bytes(block), LoadLE16(Bytes(block) + 6), nullptr,
                              kSDONoPosition, true, 1);
}

// Writes an empty array, which is a header alone with count 0. The capacity is not stored, so it
// has to be given again to SDOBinaryArrayAddData.
StatusCode SDOBinaryArrayInitHeader(SDOBinaryArray *array, uint32_t capacity) {
    if (array == nullptr)
        return StatusInvalidParameter;
    if (capacity < kSDOHeaderSize)
        return StatusBufferTooSmall;
    auto *p = reinterpret_cast<uint8_t *>(array);
    std::memcpy(p, kSDOSignatureArray, 4);
    StoreLE16(p + 4, 0);
    StoreLE16(p + 6, kSDOHeaderSize);
    return StatusSuccess;
}

StatusCode SDOBinaryArrayAddData(SDOBinaryArray *array, uint32_t *size, const SDOBinary *element,
                                 uint32_t elementSize) {
    if (array == nullptr || size == nullptr || element == nullptr)
        return StatusInvalidParameter;
    // Room is needed for the array's header and at least the header of one element. This early
    // refusal leaves *size as it was, unlike the one below.
    if (*size < 2 * kSDOHeaderSize)
        return StatusBufferTooSmall;
    if (!SDOIsArray(array))
        return StatusInvalidParameter;
    // An element shorter than a header would raise the count without adding bytes.
    if (elementSize < kSDOHeaderSize)
        return StatusInvalidParameter;
    auto *p = reinterpret_cast<uint8_t *>(array);
    // The elements already there are stepped over within the capacity, not the header's total.
    const SDOLevel within{p, *size, LoadLE16(p + 4), true};
    // The end of the data is found by walking the elements, since the header's total is not used
    // for it. A step that fails means the count and the elements disagree.
    uint32_t used = kSDOHeaderSize;
    uint32_t length = 0;
    for (uint32_t i = 0; i < within.count; i++) {
        if (!SDOArrayStep(within, &used, &length))
            return StatusInvalidParameter;
    }
    // Summed in 64 bits so that a large elementSize cannot wrap. When the capacity falls short,
    // *size receives the bytes needed, provided they fit 32 bits; on success *size keeps the
    // capacity.
    const uint64_t needed = uint64_t{used} + elementSize;
    if (needed > *size) {
        if (needed <= UINT32_MAX)
            *size = static_cast<uint32_t>(needed);
        return StatusBufferTooSmall;
    }
    // The array's total is stored in 16 bits, so a limit applies whatever the capacity. *size is
    // not changed here, as more room would not help.
    if (needed > kSDOMaxSize)
        return StatusBufferTooSmall;
    // Later steps go by the total in the element's own header, so elementSize has to agree with it
    // for the next element to be found.
    std::memmove(p + used, element, elementSize);
    StoreLE16(p + 4, static_cast<uint16_t>(within.count + 1));
    StoreLE16(p + 6, static_cast<uint16_t>(needed));
    return StatusSuccess;
}

StatusCode SDOBinaryArrayGetByIndex(const SDOBinaryArray *array, uint32_t /*arraySize*/,
                                    uint32_t index, void *buf, uint32_t *size) {
    if (array == nullptr || size == nullptr)
        return StatusInvalidParameter;
    SDOLevel level;
    if (!SDOIsArray(array) || !SDOLevelOpenTop(array, &level))
        return StatusInvalidData;
    if (index >= level.count)
        return StatusNotFound;
    uint32_t offset = kSDOHeaderSize;
    uint32_t length = 0;
    // Elements have no index table, so reaching one means stepping over all those before it, and
    // the cost grows with the index.
    for (uint32_t i = 0; i <= index; i++) {
        if (!SDOArrayStep(level, &offset, &length))
            return StatusInvalidData;
    }
    // The last step left the offset past the wanted element. After elements of 24 and 40 bytes the
    // offset is the header size plus 64, and taking off 40 gives the start of the second.
    const uint8_t *element = level.block + offset - length;
    // An array nested as an element is refused here; the walk can visit it.
    if (!SDOIsBinary(element))
        return StatusInvalidData;
    if (buf == nullptr || *size < length) {
        *size = length;
        return StatusBufferTooSmall;
    }
    std::memmove(buf, element, length);
    *size = length;
    return StatusSuccess;
}

}  // namespace brel

extern "C" {

// The C entry points pass arguments and results through unchanged, so the rules above hold for
// them too.
uint32_t KQSDOBinaryGetCount(const void *block, uint16_t *isArray) {
    return brel::SDOBinaryGetCount(block, isArray);
}

uint32_t KQSDOBinaryGetSize(const void *block, uint16_t *isArray) {
    return brel::SDOBinaryGetSize(block, isArray);
}

StatusCode KQSDOBinaryGetDataByID(const SDOBinary *bin, uint16_t id, uint8_t *type, void *buf,
                                  uint32_t *size) {
    return brel::SDOBinaryGetDataByID(bin, id, type, buf, size);
}

StatusCode KQSDOBinaryGetDataByIndex(const SDOBinary *bin, uint32_t index, uint16_t *id,
                                     uint8_t *type, void *buf, uint32_t *size) {
    return brel::SDOBinaryGetDataByIndex(bin, index, id, type, buf, size);
}

uint32_t KQSDOBinaryWalk(const void *block, void *context, SDOWalkBeginFn begin,
                         SDOWalkEntryFn entry, SDOWalkAfterFn after, SDOWalkEndFn end,
                         uint16_t recurse) {
    return brel::SDOBinaryWalk(block, context, begin, entry, after, end, recurse);
}

StatusCode KQSDOBinaryArrayInitHeader(SDOBinaryArray *array, uint32_t capacity) {
    return brel::SDOBinaryArrayInitHeader(array, capacity);
}

StatusCode KQSDOBinaryArrayAddData(SDOBinaryArray *array, uint32_t *size, const SDOBinary *element,
                                   uint32_t elementSize) {
    return brel::SDOBinaryArrayAddData(array, size, element, elementSize);
}

// `arraySize` is accepted but has no effect: the bounds come from the array's own header.
StatusCode KQSDOBinaryArrayGetByIndex(const SDOBinaryArray *array, uint32_t arraySize,
                                      uint32_t index, void *buf, uint32_t *size) {
    return brel::SDOBinaryArrayGetByIndex(array, arraySize, index, buf, size);
}
}
