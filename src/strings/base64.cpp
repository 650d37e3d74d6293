#include "strings/base64.h"

#include <array>
#include <bit>
#include <cstring>

#include "qxbrel64/strings.h"

namespace brel {
namespace {

constexpr char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr uint8_t kNotInAlphabet = 255;

// Every byte value, so that text with bytes of 0x80 and above needs no extra test.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> table{};
    table.fill(kNotInAlphabet);
    for (uint8_t v = 0; v < 64; v++)
        table[static_cast<uint8_t>(kStandardAlphabet[v])] = v;
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

// [position in the group][character]: the value already in its place among the group's 24
// bits, or a top byte set for a character outside the alphabet, so that one OR of four
// look-ups both assembles a group and tells whether it needs the general road.
constexpr std::array<std::array<uint32_t, 256>, 4> MakePlacedTable() {
    std::array<std::array<uint32_t, 256>, 4> table{};
    for (unsigned position = 0; position < 4; position++)
        for (unsigned c = 0; c < 256; c++)
            table[position][c] = kDecodeTable[c] == kNotInAlphabet
                                     ? 0xFF000000u
                                     : uint32_t{kDecodeTable[c]} << (18 - 6 * position);
    return table;
}

constexpr auto kPlacedTable = MakePlacedTable();

inline uint64_t LoadBE64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

inline uint32_t StoreOrderBE32(uint32_t v) {
    return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
}

}  // namespace

int32_t Base64Encode(char *out, const uint8_t *data, int32_t length, const char *alphabet) {
    // A copy the output cannot alias, so the compiler keeps it in place across the stores.
    char a[64];
    std::memcpy(a, alphabet != nullptr ? alphabet : kStandardAlphabet, sizeof a);
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    size_t i = 0;
    // Six bytes from one load while eight can be read without passing the end.
    for (; n - i >= 8; i += 6, out += 8) {
        const uint64_t v = LoadBE64(data + i);
        const char group[8] = {a[v >> 58],        a[(v >> 52) & 63], a[(v >> 46) & 63],
                               a[(v >> 40) & 63], a[(v >> 34) & 63], a[(v >> 28) & 63],
                               a[(v >> 22) & 63], a[(v >> 16) & 63]};
        std::memcpy(out, group, sizeof group);
    }
    for (; n - i >= 3; i += 3, out += 4) {
        const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        const char group[4] = {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
        std::memcpy(out, group, sizeof group);
    }
    if (i < n) {
        const bool two = n - i == 2;
        const uint32_t v = uint32_t{data[i]} << 16 | (two ? uint32_t{data[i + 1]} << 8 : 0);
        out[0] = a[v >> 18];
        out[1] = a[(v >> 12) & 63];
        out[2] = two ? a[(v >> 6) & 63] : kPad;
        out[3] = kPad;
        out += 4;
    }
    *out = '\0';
    return 0;
}

int32_t Base64Decode(uint8_t *out, const char *text, int32_t length) {
    const size_t groups = length >= 4 ? static_cast<size_t>(length) / 4 : 0;
    const auto *t = reinterpret_cast<const uint8_t *>(text);
    for (size_t g = 0; g < groups; g++, t += 4) {
        const uint32_t placed = kPlacedTable[0][t[0]] | kPlacedTable[1][t[1]] |
                                kPlacedTable[2][t[2]] | kPlacedTable[3][t[3]];
        if (placed < (1u << 24)) {
            // One store of four bytes. The fourth lands where the next byte or the terminator
            // goes, so nothing is written that the byte-by-byte decoder would not write.
            const uint32_t bytes = StoreOrderBE32(placed << 8);
            std::memcpy(out, &bytes, sizeof bytes);
            out += 3;
            continue;
        }
        // Padding or characters outside the alphabet: the group byte by byte, 255 and all.
        const uint32_t v0 = kDecodeTable[t[0]], v1 = kDecodeTable[t[1]];
        const uint32_t v2 = kDecodeTable[t[2]], v3 = kDecodeTable[t[3]];
        if (t[0] == kPad || t[1] == kPad)
            continue;
        *out++ = static_cast<uint8_t>(v0 << 2 | ((v1 >> 4) & 3));
        if (t[2] == kPad)
            continue;
        *out++ = static_cast<uint8_t>(v1 << 4 | ((v2 >> 2) & 15));
        if (t[3] == kPad)
            continue;
        *out++ = static_cast<uint8_t>(v2 << 6 | v3);
    }
    *out = 0;
    return 0;
}

}  // namespace brel

extern "C" {

int32_t KQBase64Encode(char *out, const uint8_t *data, int32_t length, const char *alphabet) {
    return brel::Base64Encode(out, data, length, alphabet);
}

int32_t KQBase64Decode(uint8_t *out, const char *text, int32_t length) {
    return brel::Base64Decode(out, text, length);
}
}
