// MD5 (RFC 1321). The step constants are the RFC's table of trunc(|sin(i)| * 2^32); a test
// recomputes them from the sine, so the table and the formula cannot drift apart.
#include "strings/md5.h"

#include <bit>
#include <cstring>
#include <utility>

namespace brel {
namespace {

constexpr uint32_t kInitialState[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

constexpr uint32_t kSineConstants[64] = {
    0xD76AA478u, 0xE8C7B756u, 0x242070DBu, 0xC1BDCEEEu, 0xF57C0FAFu, 0x4787C62Au, 0xA8304613u,
    0xFD469501u, 0x698098D8u, 0x8B44F7AFu, 0xFFFF5BB1u, 0x895CD7BEu, 0x6B901122u, 0xFD987193u,
    0xA679438Eu, 0x49B40821u, 0xF61E2562u, 0xC040B340u, 0x265E5A51u, 0xE9B6C7AAu, 0xD62F105Du,
    0x02441453u, 0xD8A1E681u, 0xE7D3FBC8u, 0x21E1CDE6u, 0xC33707D6u, 0xF4D50D87u, 0x455A14EDu,
    0xA9E3E905u, 0xFCEFA3F8u, 0x676F02D9u, 0x8D2A4C8Au, 0xFFFA3942u, 0x8771F681u, 0x6D9D6122u,
    0xFDE5380Cu, 0xA4BEEA44u, 0x4BDECFA9u, 0xF6BB4B60u, 0xBEBFBC70u, 0x289B7EC6u, 0xEAA127FAu,
    0xD4EF3085u, 0x04881D05u, 0xD9D4D039u, 0xE6DB99E5u, 0x1FA27CF8u, 0xC4AC5665u, 0xF4292244u,
    0x432AFF97u, 0xAB9423A7u, 0xFC93A039u, 0x655B59C3u, 0x8F0CCC92u, 0xFFEFF47Du, 0x85845DD1u,
    0x6FA87E4Fu, 0xFE2CE6E0u, 0xA3014314u, 0x4E0811A1u, 0xF7537E82u, 0xBD3AF235u, 0x2AD7D2BBu,
    0xEB86D391u,
};

constexpr unsigned kRotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t MD5RotateLeft(uint32_t x, unsigned n) {
    return std::rotl(x, static_cast<int>(n));
}
constexpr uint32_t MD5StepF(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z));
}
// The two terms share no bit, so + equals |, and the compiler may add them one at a time.
constexpr uint32_t MD5StepG(uint32_t x, uint32_t y, uint32_t z) {
    return (x & z) + (y & ~z);
}
constexpr uint32_t MD5StepH(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
constexpr uint32_t MD5StepI(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (x | ~z);
}

inline uint32_t LoadLE32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

inline void StoreLE32(uint8_t *p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

// Step I (0-based) of the compression. The roles of A, B, C, D turn by one each step, so the
// registers stay in v and only the indices move.
template <size_t I>
[[gnu::always_inline]] inline void MD5Step(uint32_t (&v)[4], const uint8_t *block) {
    constexpr size_t a = (4 - I % 4) % 4, b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
    constexpr size_t round = I / 16;
    constexpr size_t word = round == 0   ? I % 16
                            : round == 1 ? (5 * I + 1) % 16
                            : round == 2 ? (3 * I + 5) % 16
                                         : (7 * I) % 16;
    uint32_t f;
    if constexpr (round == 0)
        f = MD5StepF(v[b], v[c], v[d]);
    else if constexpr (round == 1)
        f = MD5StepG(v[b], v[c], v[d]);
    else if constexpr (round == 2)
        f = MD5StepH(v[b], v[c], v[d]);
    else
        f = MD5StepI(v[b], v[c], v[d]);
    v[a] = v[b] + MD5RotateLeft(v[a] + LoadLE32(block + 4 * word) + kSineConstants[I] + f,
                                kRotations[round][I % 4]);
}

template <size_t... I>
[[gnu::always_inline]] inline void MD5Steps(uint32_t (&v)[4], const uint8_t *block,
                                            std::index_sequence<I...>) {
    (MD5Step<I>(v, block), ...);
}

void MD5Compress(uint32_t (&state)[4], const uint8_t *data, size_t blocks) {
    uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    for (; blocks != 0; --blocks, data += 64) {
        const uint32_t before[4] = {v[0], v[1], v[2], v[3]};
        MD5Steps(v, data, std::make_index_sequence<64>{});
        for (size_t i = 0; i < 4; i++)
            v[i] += before[i];
    }
    for (size_t i = 0; i < 4; i++)
        state[i] = v[i];
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

uint32_t MD5SineConstant(unsigned step) {
    return kSineConstants[step - 1];
}

void MD5Transform(RFC1321Context *context, const uint8_t *block) {
    MD5Compress(context->state, block, 1);
}

uint32_t RFC1321Load(RFC1321Context *context) {
    context->bitCount = 0;
    std::memcpy(context->state, kInitialState, sizeof kInitialState);
    context->blockUsed = 0;
    std::memset(context->digest, 0, sizeof context->digest);
    return 0;
}

void RFC1321AddMsg(RFC1321Context *context, const void *data, uint32_t length) {
    if (length == 0)
        return;
    auto *bytes = static_cast<const uint8_t *>(data);
    context->bitCount += uint64_t{length} * 8;
    if (context->blockUsed != 0) {
        const uint32_t room = 64 - context->blockUsed;
        if (length < room) {
            std::memcpy(context->block + context->blockUsed, bytes, length);
            context->blockUsed += length;
            return;
        }
        std::memcpy(context->block + context->blockUsed, bytes, room);
        MD5Transform(context, context->block);
        context->blockUsed = 0;
        bytes += room;
        length -= room;
    }
    // Whole blocks are compressed where they lie; only the tail is buffered.
    MD5Compress(context->state, bytes, length / 64);
    const uint32_t tail = length % 64;
    std::memcpy(context->block, bytes + (length - tail), tail);
    context->blockUsed = tail;
}

void RFC1321ComputeMsgDigest(RFC1321Context *context) {
    context->block[context->blockUsed++] = 0x80;
    // The 8-byte length fits behind the 0x80 only when it ends at byte 56 or earlier.
    if (context->blockUsed > 56) {
        std::memset(context->block + context->blockUsed, 0, 64 - context->blockUsed);
        MD5Transform(context, context->block);
        context->blockUsed = 0;
    }
    std::memset(context->block + context->blockUsed, 0, 56 - context->blockUsed);
    context->blockUsed = 56;
    StoreLE32(context->block + 56, static_cast<uint32_t>(context->bitCount));
    StoreLE32(context->block + 60, static_cast<uint32_t>(context->bitCount >> 32));
    MD5Transform(context, context->block);
    for (size_t i = 0; i < 4; i++)
        StoreLE32(context->digest + 4 * i, context->state[i]);
}

uint32_t RFC1321UnLoad(RFC1321Context *context) {
    // Through a volatile pointer, so the wipe of a record about to die is not left out.
    auto *bytes = reinterpret_cast<volatile uint8_t *>(context);
    for (size_t i = 0; i < sizeof *context; i++)
        bytes[i] = 0;
    return 0;
}

StatusCode MD5HexDigestOfString(const char *text, char *out, uint32_t *size) {
    if (text == nullptr || out == nullptr || size == nullptr)
        return StatusInvalidParameter;
    if (*size < MD5HexDigestSize) {
        *size = MD5HexDigestSize;
        return StatusBufferTooSmall;
    }
    RFC1321Context context;
    RFC1321Load(&context);
    RFC1321AddMsg(&context, text, static_cast<uint32_t>(strnlen(text, MD5NameBound)) + 1);
    RFC1321ComputeMsgDigest(&context);
    for (size_t i = 0; i < sizeof context.digest; i++) {
        out[2 * i] = kHexDigits[context.digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[context.digest[i] & 15];
    }
    out[32] = '\0';
    RFC1321UnLoad(&context);
    *size = MD5HexDigestSize;
    return StatusSuccess;
}

}  // namespace brel

extern "C" {

uint32_t KQRFC1321Load(RFC1321Context *context) {
    return brel::RFC1321Load(context);
}

void KQRFC1321AddMsg(RFC1321Context *context, const void *data, uint32_t length) {
    brel::RFC1321AddMsg(context, data, length);
}

void KQRFC1321ComputeMsgDigest(RFC1321Context *context) {
    brel::RFC1321ComputeMsgDigest(context);
}

uint32_t KQRFC1321UnLoad(RFC1321Context *context) {
    return brel::RFC1321UnLoad(context);
}
}
