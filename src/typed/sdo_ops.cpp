#include "typed/sdo_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/alloc.h"
#include "typed/sdo_binary.h"
#include "typed/sdo_config.h"

namespace brel {
namespace {

// A heap block holding the config's SDO binary, of exactly its stored size; null when the
// size is outside the flat form's range, memory runs out or the config cannot be written
// (a nested config changed since it was counted).
uint8_t *FlatCopy(SDOConfig *cfg, uint32_t *size) {
    *size = SDOConfigGetBinarySize(cfg);
    if (*size < kSDOHeaderSize || *size > kSDOMaxSize)
        return nullptr;
    auto *block = static_cast<uint8_t *>(MemAlloc(*size));
    if (block != nullptr &&
        SDOConfigToBinary(cfg, reinterpret_cast<SDOBinary *>(block), size) != StatusSuccess) {
        MemFree(block);
        return nullptr;
    }
    return block;
}

// A new embedded value must be a sound level within the bytes given, since the add and the
// readers after it take its extent from its own header.
bool EmbeddedValueSound(const void *data, uint32_t dataSize) {
    SDOLevel level;
    return SDOLevelOpen(data, dataSize, &level) && SDOLevelCheck(level);
}

// The block made again through a config. The caller's block is written only once the new form
// is complete, so every failure leaves it as it was.
StatusCode Rebuild(const SDOLevel &level, SDOBinary *bin, uint32_t *size, uint16_t id, uint8_t type,
                   const void *data, uint32_t dataSize) {
    SDOConfig *cfg = SDOConfigFromLevel(level.block, level.total, 1);
    if (cfg == nullptr)
        return StatusBufferTooSmall;
    StatusCode status = SDOConfigAddData(cfg, id, type, data, dataSize, 1);
    if (status == StatusSuccess && SDOConfigGetBinarySize(cfg) > *size) {
        *size = SDOConfigGetBinarySize(cfg);
        status = StatusBufferTooSmall;
    } else if (status == StatusSuccess) {
        uint32_t total = 0;
        uint8_t *block = FlatCopy(cfg, &total);
        if (block != nullptr) {
            std::memcpy(bin, block, total);
            *size = total;
        }
        status = block != nullptr ? StatusSuccess : StatusFailure;
        MemFree(block);
    }
    SDOConfigFree(cfg);
    return status;
}

}  // namespace

SDOConfig *SDOConfigClone(SDOConfig *cfg) {
    if (cfg == nullptr)
        return nullptr;
    uint32_t size = 0;
    uint8_t *block = FlatCopy(cfg, &size);
    if (block == nullptr)
        return nullptr;
    SDOConfig *clone = SDOConfigFromLevel(block, size, 1);
    MemFree(block);
    return clone;
}

uint16_t SDOConfigCompareByValue(SDOConfig *a, SDOConfig *b) {
    if (a == nullptr || b == nullptr)
        return a == b ? 1 : 0;
    if (SDOConfigGetBinarySize(a) != SDOConfigGetBinarySize(b))
        return 0;
    uint32_t sizeA = 0;
    uint32_t sizeB = 0;
    uint8_t *flatA = FlatCopy(a, &sizeA);
    uint8_t *flatB = flatA != nullptr ? FlatCopy(b, &sizeB) : nullptr;
    const bool equal = flatB != nullptr && sizeA == sizeB && std::memcmp(flatA, flatB, sizeA) == 0;
    MemFree(flatA);
    MemFree(flatB);
    return equal ? 1 : 0;
}

StatusCode SDOBinarySetData(SDOBinary *bin, uint32_t *size, uint16_t id, uint8_t type,
                            const void *data, uint32_t dataSize) {
    if (bin == nullptr || size == nullptr || SDOIsValidID(id) == 0 || type == 0 ||
        data == nullptr || dataSize == 0)
        return StatusInvalidParameter;
    if (*size < kSDOHeaderSize + kSDODescriptorSize)
        return StatusBufferTooSmall;
    // The block is read and written only within both its own total and the caller's size.
    SDOLevel level;
    if (!SDOIsBinary(bin) || !SDOLevelOpen(bin, *size, &level) || !SDOLevelCheck(level))
        return StatusInvalidParameter;
    const void *found = std::bsearch(&id, level.block + kSDOHeaderSize, level.count,
                                     kSDODescriptorSize, SDOBinaryCompareID);
    if (found == nullptr)
        return StatusNotFound;
    auto *bytes = reinterpret_cast<uint8_t *>(bin);
    const auto at = static_cast<uint32_t>(static_cast<const uint8_t *>(found) - level.block);
    SDOValueRef ref;
    SDOLevelValue(level, (at - kSDOHeaderSize) / kSDODescriptorSize, &ref);  // checked above
    if (ref.type != type)
        return StatusNotFound;
    if (SDOBaseType(type) == kSDOBaseEmbedded && !EmbeddedValueSound(data, dataSize))
        return StatusInvalidParameter;
    uint8_t *descriptor = bytes + at;
    const bool outOfLine = (descriptor[3] & kSDOFlagOutOfLine) != 0;
    if (outOfLine ? dataSize != ref.length : dataSize > kSDOInlineMax)
        return Rebuild(level, bin, size, id, type, data, dataSize);
    // memmove: the new bytes may lie inside the block.
    std::memmove(bytes + (ref.value - level.block), data, dataSize);
    if (!outOfLine)
        descriptor[3] = static_cast<uint8_t>(dataSize - 1);
    *size = level.total;
    return StatusSuccess;
}

}  // namespace brel

extern "C" {

SDOConfig *KQSDOConfigClone(SDOConfig *cfg) {
    return brel::SDOConfigClone(cfg);
}

uint16_t KQSDOConfigCompareByValue(SDOConfig *a, SDOConfig *b) {
    return brel::SDOConfigCompareByValue(a, b);
}

StatusCode KQSDOBinarySetData(SDOBinary *bin, uint32_t *size, uint16_t id, uint8_t type,
                              const void *data, uint32_t dataSize) {
    return brel::SDOBinarySetData(bin, size, id, type, data, dataSize);
}
}
