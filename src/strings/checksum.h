// The library's 32-bit checksum of a zero-padded buffer. It uses the CRC-32 polynomial and
// starting value but is not CRC-32, and callers rely on its exact values.
#pragma once

#include <cstdint>

namespace brel {

constexpr uint32_t ChecksumPolynomial = 0xEDB88320u;

// Eight register steps over one byte, as the checksum defines them: unlike CRC-32 the
// polynomial is applied whenever the whole remaining byte is non-zero, not only its low bit.
constexpr uint32_t ChecksumByteBitwise(uint32_t reg, uint8_t b) {
    for (int i = 0; i < 8; i++) {
        const uint32_t bit = reg & 1;
        reg >>= 1;
        b = static_cast<uint8_t>(b ^ bit);
        if (b != 0)
            reg ^= ChecksumPolynomial;
        b >>= 1;
    }
    return reg;
}

// The first totalLength bytes of data followed by zero bytes; data is read only below
// dataLength. Not a security check.
uint32_t GenerateCRC32(const uint8_t *data, uint32_t dataLength, uint32_t totalLength);

}  // namespace brel
