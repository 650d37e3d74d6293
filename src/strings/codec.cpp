#include "strings/codec.h"

#include <array>

#include "qxbrel64/strings.h"

namespace brel {

namespace {

// Sizes are u32 at the interface; they are counted in 64 bits so that they cannot wrap.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;
constexpr uint32_t kMaxUTF8CodePoint = 0x7FFFFFFFu;
constexpr uint32_t kMaxUTF16CodePoint = 0x10FFFFu;
constexpr size_t kUnbounded = SIZE_MAX;

// Length of a UTF-8 sequence from its lead byte alone; 0 for a byte that cannot lead.
constexpr std::array<uint8_t, 256> kSequenceLength = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3
                 : b < 0xF8 ? 4 : b < 0xFC ? 5 : b < 0xFE ? 6 : 0;
    }
    return table;
}();

constexpr bool IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the sequence that begins with a non-zero lead byte, of which at most `avail`
// bytes may be read. Following bytes give their low six bits whatever their high bits are.
// Returns the bytes consumed, or 0 for a bad sequence.
inline uint32_t DecodeUTF8(const uint8_t *text, size_t avail, uint32_t *codePoint) {
    uint32_t length = kSequenceLength[text[0]];
    if (length <= 1) {
        *codePoint = text[0];
        return length;
    }
    uint32_t value = text[0] & (0x7Fu >> length);
    for (uint32_t i = 1; i < length; ++i) {
        if (i >= avail || text[i] == 0)
            return 0;
        value = (value << 6) | (text[i] & 0x3Fu);
    }
    *codePoint = value;
    return length;
}

constexpr uint32_t UTF8Length(uint32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3
         : codePoint < 0x200000 ? 4 : codePoint < 0x4000000 ? 5 : 6;
}

// Writes the `length`-byte sequence of a code point up to 0x7FFFFFFF.
inline void EncodeUTF8(uint8_t *out, uint32_t codePoint, uint32_t length) {
    static constexpr uint8_t kLeadMark[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (length == 1) {
        out[0] = uint8_t(codePoint);
        return;
    }
    for (uint32_t i = length - 1; i > 0; --i) {
        out[i] = uint8_t(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = uint8_t(kLeadMark[length] | codePoint);
}

// Decodes a unit, or the pair that begins with a high surrogate, reading the second unit
// only when `avail` allows. Returns the units consumed, or 0 for an unpaired surrogate
// (with `*codePoint` set to the first unit).
inline uint32_t DecodeUTF16(const char16_t *text, size_t avail, uint32_t *codePoint) {
    uint32_t first = text[0];
    *codePoint = first;
    if (!IsSurrogate(first))
        return 1;
    if (!IsHighSurrogate(first) || avail < 2 || !IsLowSurrogate(text[1]))
        return 0;
    *codePoint = 0x10000 + (((first & 0x3FF) << 10) | (text[1] & 0x3FFu));
    return 2;
}

// Writes one unit, or a surrogate pair for a code point of 0x10000 to 0x10FFFF.
inline uint32_t EncodeUTF16(char16_t *out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out[0] = char16_t(codePoint);
        return 1;
    }
    codePoint -= 0x10000;
    out[0] = char16_t(0xD800 | (codePoint >> 10));
    out[1] = char16_t(0xDC00 | (codePoint & 0x3FF));
    return 2;
}

// The two directions of a string conversion: how a code point is read from the source and
// how many bytes it takes, and is written, in the target.
struct UTF8ToUCS2 {
    using In = uint8_t;
    using Out = char16_t;
    static uint32_t Decode(const In *text, size_t avail, uint32_t *codePoint) {
        uint32_t consumed = DecodeUTF8(text, avail, codePoint);
        return consumed != 0 && *codePoint <= kMaxUTF16CodePoint ? consumed : 0;
    }
    static uint32_t Size(uint32_t codePoint) { return codePoint >= 0x10000 ? 4 : 2; }
    static void Encode(Out *out, uint32_t codePoint, uint32_t) { EncodeUTF16(out, codePoint); }
};

struct UCS2ToUTF8 {
    using In = char16_t;
    using Out = uint8_t;
    static uint32_t Decode(const In *text, size_t avail, uint32_t *codePoint) {
        return DecodeUTF16(text, avail, codePoint);
    }
    static uint32_t Size(uint32_t codePoint) { return UTF8Length(codePoint); }
    static void Encode(Out *out, uint32_t codePoint, uint32_t size) { EncodeUTF8(out, codePoint, size); }
};

// One loop serves the size query and the conversion; `out` NULL asks for the size only.
// `capacity` bounds every write, so the room never goes above what the caller gave.
template <class Form>
StatusCode Convert(typename Form::Out *out, uint32_t *size, const typename Form::In *text,
                   size_t count) {
    using Out = typename Form::Out;
    if (text == nullptr || size == nullptr)
        return StatusInvalidParameter;
    const uint64_t capacity = out != nullptr ? *size : 0;
    uint64_t used = 0;
    size_t i = 0;
    while (i < count && text[i] != 0) {
        uint32_t codePoint;
        uint32_t consumed = Form::Decode(text + i, count - i, &codePoint);
        if (consumed == 0)
            return StatusInvalidData;
        uint32_t need = Form::Size(codePoint);
        if (out != nullptr) {
            if (used + need > capacity)
                return StatusBufferTooSmall;
            Form::Encode(out + used / sizeof(Out), codePoint, need);
        }
        used += need;
        i += consumed;
    }
    used += sizeof(Out);
    if (used > kMaxSize)
        return StatusBufferTooSmall;
    if (out != nullptr) {
        if (used > capacity)
            return StatusBufferTooSmall;
        out[used / sizeof(Out) - 1] = 0;
    }
    *size = uint32_t(used);
    return StatusSuccess;
}

}  // namespace

StatusCode UTF8DecodeCodePoint(uint32_t *codePoint, const uint8_t *text, uint32_t *consumed) {
    *codePoint = 0;
    uint32_t value;
    uint32_t length = text[0] == 0 ? 1 : DecodeUTF8(text, kUnbounded, &value);
    if (length == 0)
        return StatusInvalidData;
    if (text[0] != 0)
        *codePoint = value;
    *consumed = length;
    return StatusSuccess;
}

StatusCode UTF8EncodeCodePoint(uint8_t *out, uint32_t *count, uint32_t codePoint) {
    if (codePoint > kMaxUTF8CodePoint)
        return StatusInvalidData;
    uint32_t length = UTF8Length(codePoint);
    if (out != nullptr) {
        if (*count < length)
            return StatusBufferTooSmall;
        EncodeUTF8(out, codePoint, length);
    }
    *count = length;
    return StatusSuccess;
}

StatusCode UCS2DecodeCodePoint(uint32_t *codePoint, const char16_t *text) {
    // A zero second unit ends the text, so reading it is as far as the decoder goes.
    return DecodeUTF16(text, kUnbounded, codePoint) != 0 ? StatusSuccess : StatusInvalidData;
}

StatusCode UCS2EncodeCodePoint(char16_t *out, uint32_t *count, uint32_t codePoint) {
    if (codePoint > kMaxUTF16CodePoint)
        return StatusInvalidData;
    uint32_t units = codePoint >= 0x10000 ? 2 : 1;
    if (out != nullptr) {
        if (*count < units)
            return StatusBufferTooSmall;
        EncodeUTF16(out, codePoint);
    }
    *count = units;
    return StatusSuccess;
}

StatusCode UTF8StrToUCS2Str(char16_t *out, uint32_t *size, const char *text) {
    return UTF8StrNToUCS2Str(out, size, text, kUnbounded);
}

StatusCode UCS2StrToUTF8Str(char *out, uint32_t *size, const char16_t *text) {
    return UCS2StrNToUTF8Str(out, size, text, kUnbounded);
}

StatusCode UTF8StrNToUCS2Str(char16_t *out, uint32_t *size, const char *text, size_t count) {
    return Convert<UTF8ToUCS2>(out, size, reinterpret_cast<const uint8_t *>(text), count);
}

StatusCode UCS2StrNToUTF8Str(char *out, uint32_t *size, const char16_t *text, size_t count) {
    return Convert<UCS2ToUTF8>(reinterpret_cast<uint8_t *>(out), size, text, count);
}

}  // namespace brel

extern "C" {

StatusCode KQUTF8StrToUCS2Str(char16_t *out, uint32_t *size, const char *text) {
    return brel::UTF8StrToUCS2Str(out, size, text);
}

StatusCode KQUCS2StrToUTF8Str(char *out, uint32_t *size, const char16_t *text) {
    return brel::UCS2StrToUTF8Str(out, size, text);
}

}
