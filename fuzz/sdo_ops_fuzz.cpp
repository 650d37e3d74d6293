// Clone, compare and the in-place change over any block. The block is held in exactly the
// bytes its header claims; the bytes after it give the change: u16 ID, type byte, a byte
// whose low bit adds 64 bytes of capacity, then the new value. The oracle for a change is the
// config model: the changed block parses to what the parsed block gives with the value
// replaced, and a failed change leaves every byte of the buffer as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qxbrel64/typed.h"
#include "sdo_fuzz.h"

namespace {

using sdo_fuzz::Check;
using sdo_fuzz::Load16;

struct Change {
    uint16_t id;
    uint8_t type;
    uint32_t extra;
    std::vector<uint8_t> data;
};

// The change the tail asks for; without one, the first descriptor's value made one byte
// longer.
Change ReadChange(const uint8_t *block, uint32_t total, const uint8_t *tail, size_t n) {
    if (n >= 4)
        return {Load16(tail), tail[2], (tail[3] & 1) != 0 ? 64u : 0u, {tail + 4, tail + n}};
    const uint16_t id = total >= 16 ? Load16(block + 8) : 1;
    const uint8_t type = total >= 16 ? block[10] : 1;
    return {id, type, 64, std::vector<uint8_t>(6, 0x5A)};
}

void CloneAndCompare(SDOConfig *cfg) {
    SDOConfig *clone = KQSDOConfigClone(cfg);
    Check(clone != nullptr && KQSDOConfigCompareByValue(cfg, clone) == 1 &&
          KQSDOConfigCompareByValue(clone, cfg) == 1);
    KQSDOConfigFree(clone);
}

void SetData(const uint8_t *block, uint32_t total, SDOConfig *cfg, const Change &change) {
    const uint32_t capacity = total + change.extra;
    auto buffer = std::make_unique<uint8_t[]>(capacity);
    std::memset(buffer.get(), 0xEE, capacity);
    std::memcpy(buffer.get(), block, total);
    const std::vector<uint8_t> before(buffer.get(), buffer.get() + capacity);
    auto *bin = reinterpret_cast<SDOBinary *>(buffer.get());
    uint32_t size = capacity;
    const StatusCode status = KQSDOBinarySetData(bin, &size, change.id, change.type,
                                                 change.data.data(), uint32_t(change.data.size()));
    if (status != StatusSuccess) {
        Check(std::memcmp(buffer.get(), before.data(), capacity) == 0);
        Check(size == capacity || (status == StatusBufferTooSmall && size > capacity));
        return;
    }
    Check(size <= capacity && KQSDOBinaryGetSize(bin, nullptr) == size);
    std::vector<uint8_t> value(0xFFFF);
    uint32_t length = uint32_t(value.size());
    uint8_t type = 0;
    Check(KQSDOBinaryGetDataByID(bin, change.id, &type, value.data(), &length) == 0);
    // An embedded value comes back as its config writes it, its type flagged by its form.
    const bool embedded = (change.type & 0x0F) == 12;
    Check(embedded || (type == change.type && length == change.data.size()));
    if (cfg == nullptr)
        return;
    SDOConfig *expected = KQSDOConfigClone(cfg);
    Check(expected != nullptr);
    if (KQSDOConfigAddData(expected, change.id, change.type, change.data.data(),
                           uint32_t(change.data.size()), 1) == StatusSuccess) {
        // Held exactly, as any block is.
        auto exact = std::make_unique<uint8_t[]>(size);
        std::memcpy(exact.get(), buffer.get(), size);
        SDOConfig *changed = KQSDOBinaryToConfig(reinterpret_cast<const SDOBinary *>(exact.get()));
        Check(changed != nullptr && KQSDOConfigCompareByValue(changed, expected) == 1);
        KQSDOConfigFree(changed);
    }
    KQSDOConfigFree(expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const sdo_fuzz::HeldBlock held = sdo_fuzz::HoldExactly(data, size);
    const uint8_t *block = held.bytes.get();
    const uint32_t total = held.total;
    const Change change = size > total ? ReadChange(block, total, data + total, size - total)
                                       : ReadChange(block, total, nullptr, 0);

    SDOConfig *cfg = KQSDOBinaryToConfig(reinterpret_cast<const SDOBinary *>(block));
    if (cfg != nullptr)
        CloneAndCompare(cfg);
    SetData(block, total, cfg, change);
    KQSDOConfigFree(cfg);
    return 0;
}
