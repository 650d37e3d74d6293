// What the flat-form fuzz targets share: how an input becomes a block held in exactly the
// bytes its header claims, the one contract the readers have, so that any access past them
// is a sanitizer report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sdo_fuzz {

inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

inline uint16_t Load16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

struct HeldBlock {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t total;  // the header's total, at least 8
};

// A short input is zero-padded to a header first, and its total read from that; the input's
// bytes past the total are the target's own.
inline HeldBlock HoldExactly(const uint8_t *data, size_t size) {
    uint8_t header[8] = {};
    std::memcpy(header, data, std::min<size_t>(size, sizeof header));
    const uint32_t total = std::max<uint32_t>(Load16(header + 6), sizeof header);
    HeldBlock held{std::make_unique<uint8_t[]>(total), total};
    std::memset(held.bytes.get(), 0, total);
    std::memcpy(held.bytes.get(), data, std::min<size_t>(size, total));
    return held;
}

}  // namespace sdo_fuzz
