// The checksum, three bytes at a time.
//
// Within one byte, while a bit above the current one is left the step applies the polynomial
// whatever the register holds, so only the byte's highest set bit matters: nine classes of
// bytes by bit width. A byte of class k maps the register r to
//     (r >> 8) ^ crc[r & mask(k)] ^ constant(k)
// where crc is the CRC-32 byte table and mask(k) clears the lowest k - 1 bits of the low byte
// (none for the zero byte, class 0).
// The map is affine, so what each register byte contributes after three steps can be looked
// up on its own: one load that waits on the register per three bytes, not one per byte.
//
// Affine maps also compose: the map of a run of bytes B is x -> L_B(x) ^ F_B(0). A long buffer
// is taken as two halves side by side, the first from the starting value and the second from
// 0, and joined by carrying the first half's register through L_B. That carry stops once the
// register is 0, which for most data is within a few bytes: a byte of class k lets only
// 9 - k of the 8 bits it shifts out through. For bytes 0 and 1 alone it never stops, and the
// carry costs what the second half did, so such a buffer takes as long as in one run.
#include "strings/checksum.h"

#include <bit>

#include "qxbrel64/strings.h"

namespace brel {
namespace {

constexpr unsigned kClasses = 9;

struct Tables {
    // The class of each byte value (a table, as a bit scan needs a branch for zero).
    uint8_t classOf[256];
    // The bits of the register's low byte that a byte of each class lets through.
    uint32_t mask[kClasses];
    // [low byte]: the CRC-32 step of one zero byte; for class 0 it is the class's whole step.
    uint32_t crc[256];
    // [class][masked low byte]: a table entry carried on through one more byte of that class.
    uint32_t carry1[kClasses][256];
    // [class][class][masked low byte]: carried on through two more bytes.
    uint32_t carry2[kClasses][kClasses][256];
    // [class]: one byte's steps on a zero register; [class][class][class]: three bytes'.
    uint32_t constant1[kClasses];
    uint32_t constant3[kClasses][kClasses][kClasses];
};

constexpr uint8_t Sample(unsigned k) {
    return static_cast<uint8_t>(k == 0 ? 0 : 1u << (k - 1));
}

constexpr uint32_t Mask(unsigned k) {
    return k == 0 ? 0xFF : (0xFF << (k - 1)) & 0xFF;
}

constexpr Tables MakeTables() {
    Tables t{};
    for (unsigned b = 0; b < 256; b++)
        t.classOf[b] = static_cast<uint8_t>(std::bit_width(b));
    for (unsigned k = 0; k < kClasses; k++) {
        t.mask[k] = Mask(k);
        t.constant1[k] = ChecksumByteBitwise(0, Sample(k));
    }
    for (uint32_t low = 0; low < 256; low++)
        t.crc[low] = ChecksumByteBitwise(low, 0);
    // The linear part of a class-k byte applied to a whole register value.
    const auto carry = [&t](unsigned k, uint32_t value) {
        return (value >> 8) ^ t.crc[value & Mask(k)];
    };
    for (unsigned k1 = 0; k1 < kClasses; k1++)
        for (uint32_t low = 0; low < 256; low++)
            t.carry1[k1][low] = carry(k1, t.crc[low]);
    for (unsigned k1 = 0; k1 < kClasses; k1++)
        for (unsigned k2 = 0; k2 < kClasses; k2++)
            for (uint32_t low = 0; low < 256; low++)
                t.carry2[k1][k2][low] = carry(k2, t.carry1[k1][low]);
    for (unsigned k0 = 0; k0 < kClasses; k0++)
        for (unsigned k1 = 0; k1 < kClasses; k1++)
            for (unsigned k2 = 0; k2 < kClasses; k2++)
                t.constant3[k0][k1][k2] = ChecksumByteBitwise(
                    ChecksumByteBitwise(t.constant1[k0], Sample(k1)), Sample(k2));
    return t;
}

constexpr Tables kTables = MakeTables();

// kAffine: the byte's whole map; otherwise its linear part alone, which carries the
// difference between two registers.
template <bool kAffine = true>
inline uint32_t OneByte(uint32_t reg, uint8_t b) {
    const unsigned k = kTables.classOf[b];
    return (reg >> 8) ^ kTables.crc[reg & kTables.mask[k]] ^ (kAffine ? kTables.constant1[k] : 0);
}

template <bool kAffine = true>
inline uint32_t ThreeBytes(uint32_t reg, const uint8_t *b) {
    const unsigned k0 = kTables.classOf[b[0]], k1 = kTables.classOf[b[1]],
                   k2 = kTables.classOf[b[2]];
    const uint32_t rest = (reg >> 24) ^ (kAffine ? kTables.constant3[k0][k1][k2] : 0);
    return rest ^ kTables.crc[(reg >> 16) & kTables.mask[k2]] ^
           kTables.carry1[k2][(reg >> 8) & kTables.mask[k1]] ^
           kTables.carry2[k1][k2][reg & kTables.mask[k0]];
}

// The bytes' map applied to reg; their linear part alone up to where reg becomes 0.
template <bool kAffine = true>
uint32_t Run(uint32_t reg, const uint8_t *p, size_t n) {
    const uint8_t *end = p + n;
    for (; (kAffine || reg != 0) && end - p >= 3; p += 3)
        reg = ThreeBytes<kAffine>(reg, p);
    for (; (kAffine || reg != 0) && p != end; p++)
        reg = OneByte<kAffine>(reg, *p);
    return reg;
}

// Two halves side by side where the carry pays; a short buffer in one run.
uint32_t Bytes(uint32_t reg, const uint8_t *p, size_t n) {
    constexpr size_t kMin = 96;
    if (n < kMin)
        return Run(reg, p, n);
    const size_t half = n / 6 * 3;
    const uint8_t *a = p, *b = p + half;
    uint32_t ra = reg, rb = 0;
    for (size_t j = 0; j < half; j += 3) {
        ra = ThreeBytes(ra, a + j);
        rb = ThreeBytes(rb, b + j);
    }
    rb = Run(rb, b + half, n - 2 * half);
    return rb ^ Run<false>(ra, b, n - half);
}

}  // namespace

uint32_t GenerateCRC32(const uint8_t *data, uint32_t dataLength, uint32_t totalLength) {
    static constexpr uint8_t kZeros[3] = {};
    const uint32_t read = dataLength < totalLength ? dataLength : totalLength;
    uint32_t reg = Bytes(0xFFFFFFFFu, data, read);
    uint32_t zeros = totalLength - read;
    for (; zeros >= 3; zeros -= 3)
        reg = ThreeBytes(reg, kZeros);
    for (; zeros != 0; zeros--)
        reg = OneByte(reg, 0);
    return reg;
}

}  // namespace brel

extern "C" {

uint32_t KQGenerateCRC32(const uint8_t *data, uint32_t dataLength, uint32_t totalLength) {
    return brel::GenerateCRC32(data, dataLength, totalLength);
}
}
