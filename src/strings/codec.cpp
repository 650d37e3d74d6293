#include "strings/codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qxbrel64/strings.h"

namespace brel {

namespace {

// Sizes are u32 at the interface; they are counted in 64 bits so that they cannot wrap.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;
constexpr uint32_t kMaxUTF8CodePoint = 0x7FFFFFFFu;
constexpr uint32_t kMaxUTF16CodePoint = 0x10FFFFu;
constexpr size_t kMaxUTF8Sequence = 6;

// Length of a UTF-8 sequence from its lead byte alone; 0 for a byte that cannot lead.
constexpr std::array<uint8_t, 256> kSequenceLength = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = b < 0x80   ? 1
                   : b < 0xC0 ? 0
                   : b < 0xE0 ? 2
                   : b < 0xF0 ? 3
                   : b < 0xF8 ? 4
                   : b < 0xFC ? 5
                   : b < 0xFE ? 6
                              : 0;
    }
    return table;
}();

constexpr bool IsSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
constexpr bool IsHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The careful decoders below read a text whose first `avail` bytes or units (at least one)
// hold no zero, and nothing beyond them: the end of `avail` stands for the terminator.

// The lead's payload bits, then six bits of each following byte whatever its high bits are.
inline uint32_t Gather(const uint8_t *text, uint32_t length) {
    uint32_t value = length == 1 ? text[0] : text[0] & (0x7Fu >> length);
    for (uint32_t i = 1; i < length; ++i)
        value = (value << 6) | (text[i] & 0x3Fu);
    return value;
}

// Returns the bytes consumed, or 0 for a bad lead byte or a sequence cut by the end.
inline uint32_t DecodeUTF8(const uint8_t *text, size_t avail, uint32_t *codePoint) {
    uint32_t length = kSequenceLength[text[0]];
    if (length == 0 || length > avail)
        return 0;
    *codePoint = Gather(text, length);
    return length;
}

constexpr uint32_t UTF8Length(uint32_t codePoint) {
    return codePoint < 0x80        ? 1
           : codePoint < 0x800     ? 2
           : codePoint < 0x10000   ? 3
           : codePoint < 0x200000  ? 4
           : codePoint < 0x4000000 ? 5
                                   : 6;
}

// Writes the `length`-byte sequence of a code point up to 0x7FFFFFFF.
inline void EncodeUTF8(uint8_t *out, uint32_t codePoint, uint32_t length) {
    if (length == 1) {
        out[0] = uint8_t(codePoint);
        return;
    }
    for (uint32_t i = length - 1; i > 0; --i) {
        out[i] = uint8_t(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = uint8_t((0xFF00u >> length) | codePoint);
}

// A unit, or the pair that begins with a high surrogate. Returns the units consumed, or 0
// for an unpaired surrogate (with `*codePoint` set to the first unit).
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

// One unit, or a surrogate pair for a code point of 0x10000 to 0x10FFFF.
inline void EncodeUTF16(char16_t *out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out[0] = char16_t(codePoint);
        return;
    }
    codePoint -= 0x10000;
    out[0] = char16_t(0xD800 | (codePoint >> 10));
    out[1] = char16_t(0xDC00 | (codePoint & 0x3FF));
}

// Sixteen bytes of input at a time: whether they are all ASCII, and their units widened or
// narrowed into the target; for UCS-2, also eight units of any kind up to a surrogate.
// Plain loops stand in where SSE2 is missing.
#if defined(__SSE2__)
inline bool AsciiBlock(const uint8_t *in) {
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in))) == 0;
}

inline bool AsciiBlock(const char16_t *in) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    __m128i high = _mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}

inline void CopyBlock(char16_t *out, const uint8_t *in) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8),
                     _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
}

inline void CopyBlock(uint8_t *out, const char16_t *in) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
}

// Up to the first zero unit or `count`. Eight units a look, like the C library's own string
// scans: a look may read past the zero, but never past the count, nor across a page
// boundary, so it never touches memory that the text does not share a page with. Hence no
// address checks here.
__attribute__((no_sanitize_address)) inline size_t UCS2Length(const char16_t *text, size_t count) {
    constexpr uintptr_t kPage = 4096;
    size_t n = 0;
    while (n < count) {
        const char16_t *p = text + n;
        if (count - n >= 8 && (reinterpret_cast<uintptr_t>(p) & (kPage - 1)) <= kPage - 16) {
            __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            uint32_t zeros =
                uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_setzero_si128())));
            if (zeros != 0)
                return n + uint32_t(__builtin_ctz(zeros)) / 2;
            n += 8;
        } else if (*p != 0) {
            ++n;
        } else {
            break;
        }
    }
    return n;
}

// Four 32-bit lanes of three bytes each, packed into the low twelve bytes.
inline __m128i PackThreeBytes(__m128i words) {
    __m128i six =
        _mm_or_si128(_mm_and_si128(words, _mm_set1_epi64x(0xFFFFFF)),
                     _mm_and_si128(_mm_srli_epi64(words, 8), _mm_set1_epi64x(0xFFFFFF000000)));
    return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
}

// Eight units that all take three bytes in UTF-8 (0x800 to 0xFFFF, no surrogate), the run
// of CJK text.
inline bool ThreeByteBlock(const char16_t *in) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    __m128i top = _mm_and_si128(units, _mm_set1_epi16(int16_t(0xF800)));
    __m128i other = _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                                 _mm_cmpeq_epi16(top, _mm_set1_epi16(int16_t(0xD800))));
    return _mm_movemask_epi8(other) == 0;
}

// Their 24 bytes, and nothing after them.
inline void EncodeThreeByteBlock(uint8_t *out, const char16_t *in) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    __m128i low6 = _mm_set1_epi16(0x3F);
    __m128i follow = _mm_set1_epi16(0x80);
    __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0));
    __m128i mid = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), low6), follow);
    __m128i last = _mm_or_si128(_mm_and_si128(units, low6), follow);
    __m128i first2 = _mm_or_si128(lead, _mm_slli_epi16(mid, 8));
    __m128i first = PackThreeBytes(_mm_unpacklo_epi16(first2, last));
    __m128i second = PackThreeBytes(_mm_unpackhi_epi16(first2, last));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_or_si128(first, _mm_slli_si128(second, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm_srli_si128(second, 4));
}
#else
template <class In>
inline bool AsciiBlock(const In *in) {
    for (size_t k = 0; k < 16 / sizeof(In); ++k)
        if (in[k] >= 0x80)
            return false;
    return true;
}

template <class Out, class In>
inline void CopyBlock(Out *out, const In *in) {
    for (size_t k = 0; k < 16 / sizeof(In); ++k)
        out[k] = Out(in[k]);
}

inline size_t UCS2Length(const char16_t *text, size_t count) {
    size_t n = 0;
    while (n < count && text[n] != 0)
        ++n;
    return n;
}

inline bool ThreeByteBlock(const char16_t *in) {
    for (size_t k = 0; k < 8; ++k)
        if (in[k] < 0x800 || IsSurrogate(in[k]))
            return false;
    return true;
}

inline void EncodeThreeByteBlock(uint8_t *out, const char16_t *in) {
    for (size_t k = 0; k < 8; ++k)
        EncodeUTF8(out + 3 * k, in[k], 3);
}
#endif

// The two directions of a string conversion. Each gives how the source's length is found;
// the careful path for one code point (Decode, Size, Encode); and Step, the fast path for
// the common code points where kStepIn source units are readable and kStepOut target units
// are free, so that it tests no bound; no step writes more than kStepRatio target units for
// each source unit it takes. Step advances the source by a constant on each branch, so that
// the next code point's load does not wait for this one's. Like every path it writes only
// the units of the code points it takes, so that a caller's data after the text stays, on a
// failure too. It returns 0 for a code point it leaves to the careful path.
struct UTF8ToUCS2 {
    using In = uint8_t;
    using Out = char16_t;
    static size_t Length(const In *text, size_t count) {
        const char *chars = reinterpret_cast<const char *>(text);
        return count == SIZE_MAX ? std::strlen(chars) : strnlen(chars, count);
    }
    static uint32_t Decode(const In *text, size_t avail, uint32_t *codePoint) {
        uint32_t consumed = DecodeUTF8(text, avail, codePoint);
        return consumed != 0 && *codePoint <= kMaxUTF16CodePoint ? consumed : 0;
    }
    static uint32_t Size(uint32_t codePoint) { return codePoint >= 0x10000 ? 4 : 2; }
    static void Encode(Out *out, uint32_t codePoint, uint32_t) { EncodeUTF16(out, codePoint); }

    static constexpr size_t kStepIn = 12;
    static constexpr size_t kStepOut = 4;
    static constexpr size_t kStepRatio = 1;
    template <bool kWrite>
    static uint32_t Step(Out *out, const In *text, uint32_t *units) {
        if (text[0] < 0x80) {
            if constexpr (kWrite)
                out[0] = text[0];
            *units = 1;
            return 1;
        }
        uint32_t value;
        uint32_t length;
        switch (kSequenceLength[text[0]]) {
        case 2:
            value = Gather(text, 2);
            length = 2;
            break;
        case 3:
            // Four in a row, the run of CJK text.
            if ((((text[3] ^ 0xE0) | (text[6] ^ 0xE0) | (text[9] ^ 0xE0)) & 0xF0) == 0) {
                if constexpr (kWrite)
                    for (uint32_t k = 0; k < 4; ++k)
                        out[k] = char16_t(Gather(text + 3 * k, 3));
                *units = 4;
                return 12;
            }
            value = Gather(text, 3);
            length = 3;
            break;
        case 4:
            value = Gather(text, 4);
            length = 4;
            break;
        default:
            return 0;
        }
        if (value > kMaxUTF16CodePoint)
            return 0;
        bool pair = value >= 0x10000;
        if constexpr (kWrite) {
            out[0] = char16_t(pair ? 0xD800 | ((value - 0x10000) >> 10) : value);
            if (pair)
                out[1] = char16_t(0xDC00 | (value & 0x3FF));
        }
        *units = pair ? 2 : 1;
        return length;
    }
};

struct UCS2ToUTF8 {
    using In = char16_t;
    using Out = uint8_t;
    static size_t Length(const In *text, size_t count) { return UCS2Length(text, count); }
    static uint32_t Decode(const In *text, size_t avail, uint32_t *codePoint) {
        return DecodeUTF16(text, avail, codePoint);
    }
    static uint32_t Size(uint32_t codePoint) { return UTF8Length(codePoint); }
    static void Encode(Out *out, uint32_t codePoint, uint32_t size) {
        EncodeUTF8(out, codePoint, size);
    }

    static constexpr size_t kStepIn = 8;
    static constexpr size_t kStepOut = 24;
    static constexpr size_t kStepRatio = 3;
    template <bool kWrite>
    static uint32_t Step(Out *out, const In *text, uint32_t *bytes) {
        uint32_t unit = text[0];
        // Two units a step, of whatever lengths, unless the second begins a pair: text that
        // changes length every unit or two then turns the loop half as often.
        uint32_t next = text[1];
        if (unit < 0x80) {
            if (next < 0x80)
                return Pair<kWrite, 1, 1>(out, unit, next, bytes);
            if (!IsSurrogate(next))
                return next < 0x800 ? Pair<kWrite, 1, 2>(out, unit, next, bytes)
                                    : Pair<kWrite, 1, 3>(out, unit, next, bytes);
            if constexpr (kWrite)
                out[0] = uint8_t(unit);
            *bytes = 1;
            return 1;
        }
        if (IsSurrogate(unit)) {
            uint32_t codePoint;
            if (DecodeUTF16(text, kStepIn, &codePoint) == 0)
                return 0;
            if constexpr (kWrite)
                EncodeUTF8(out, codePoint, 4);
            // With the ASCII unit after it: the space between the pictures.
            if (text[2] < 0x80) {
                if constexpr (kWrite)
                    out[4] = uint8_t(text[2]);
                *bytes = 5;
                return 3;
            }
            *bytes = 4;
            return 2;
        }
        if (IsSurrogate(next)) {
            uint32_t length = UTF8Length(unit);
            if constexpr (kWrite)
                EncodeUTF8(out, unit, length);
            *bytes = length;
            return 1;
        }
        // The lengths of both pick the code, so that each writes its bytes straight; eight
        // three-byte units at once, the run of CJK text, are looked for only after two.
        switch (3 * UTF8Length(unit) + UTF8Length(next)) {
        case 3 * 2 + 1:
            return Pair<kWrite, 2, 1>(out, unit, next, bytes);
        case 3 * 2 + 2:
            return Pair<kWrite, 2, 2>(out, unit, next, bytes);
        case 3 * 2 + 3:
            return Pair<kWrite, 2, 3>(out, unit, next, bytes);
        case 3 * 3 + 1:
            return Pair<kWrite, 3, 1>(out, unit, next, bytes);
        case 3 * 3 + 2:
            return Pair<kWrite, 3, 2>(out, unit, next, bytes);
        default:
            if (ThreeByteBlock(text)) {
                if constexpr (kWrite)
                    EncodeThreeByteBlock(out, text);
                *bytes = 24;
                return 8;
            }
            return Pair<kWrite, 3, 3>(out, unit, next, bytes);
        }
    }

private:
    // Two units below the surrogates, of `kFirst` and `kNext` bytes.
    template <bool kWrite, uint32_t kFirst, uint32_t kNext>
    static uint32_t Pair(Out *out, uint32_t unit, uint32_t next, uint32_t *bytes) {
        if constexpr (kWrite) {
            EncodeUTF8(out, unit, kFirst);
            EncodeUTF8(out + kFirst, next, kNext);
        }
        *bytes = kFirst + kNext;
        return 2;
    }
};

// Copies the whole ASCII blocks at the start of `in`, at most `limit` units, one unit for
// one unit: the common case of names and log texts. Returns the units copied.
template <bool kWrite, class Out, class In>
inline size_t CopyAsciiBlocks(Out *out, const In *in, size_t limit) {
    constexpr size_t kBlock = 16 / sizeof(In);
    size_t n = 0;
    for (; n + kBlock <= limit && AsciiBlock(in + n); n += kBlock)
        if constexpr (kWrite)
            CopyBlock(out + n, in + n);
    return n;
}

// The loop over the `length` units of a text that hold no zero, without its terminator.
// Without kWrite it only counts; with it, `capacity` bounds every write, so the room never
// goes above what the caller gave.
template <class Form, bool kWrite>
StatusCode ConvertText(typename Form::Out *out, uint64_t capacity, const typename Form::In *text,
                       size_t length, uint64_t *used) {
    using Out = typename Form::Out;
    // Source units between two looks for ASCII blocks.
    constexpr size_t kStretch = 32;
    uint64_t bytes = 0;
    size_t i = 0;
    while (i < length) {
        Out *to = kWrite ? out + bytes / sizeof(Out) : nullptr;
        size_t room = kWrite ? size_t((capacity - bytes) / sizeof(Out)) : SIZE_MAX;
        size_t run = CopyAsciiBlocks<kWrite>(to, text + i, std::min(length - i, room));
        i += run;
        bytes += run * sizeof(Out);
        room -= run;
        if constexpr (kWrite)
            to += run;
        // A stretch where every step starts with its widest input and output in bounds, so
        // that no step tests one: a step starting before `end` has written at most
        // kStepRatio target units for each source unit before it.
        size_t end = i;
        if (length - i >= Form::kStepIn && room >= Form::kStepOut)
            end += std::min({kStretch, length - i - Form::kStepIn + 1,
                             (room - Form::kStepOut) / Form::kStepRatio + 1});
        const size_t start = i;
        while (i < end) {
            uint32_t written;
            uint32_t consumed = Form::template Step<kWrite>(to, text + i, &written);
            if (consumed == 0)
                break;
            i += consumed;
            if constexpr (kWrite)
                to += written;
            else
                bytes += written * sizeof(Out);
        }
        if constexpr (kWrite)
            bytes = uint64_t(to - out) * sizeof(Out);
        if ((i >= end && end > start) || i == length)
            continue;
        // One code point the careful way: near either end, or one that Step leaves.
        uint32_t codePoint;
        uint32_t consumed = Form::Decode(text + i, length - i, &codePoint);
        if (consumed == 0)
            return StatusInvalidData;
        uint32_t need = Form::Size(codePoint);
        if constexpr (kWrite) {
            if (bytes + need > capacity)
                return StatusBufferTooSmall;
            Form::Encode(to, codePoint, need);
        }
        bytes += need;
        i += consumed;
    }
    *used = bytes;
    return StatusSuccess;
}

// A string conversion or its size query (`out` NULL), terminator included. The text ends at
// its first zero or after `count` units, whichever comes first; a scan finds that end
// first, so the loop itself tests no zero.
template <class Form>
StatusCode Convert(typename Form::Out *out, uint32_t *size, const typename Form::In *text,
                   size_t count) {
    using Out = typename Form::Out;
    if (text == nullptr || size == nullptr)
        return StatusInvalidParameter;
    const size_t length = Form::Length(text, count);
    uint64_t used = 0;
    StatusCode result = out != nullptr ? ConvertText<Form, true>(out, *size, text, length, &used)
                                       : ConvertText<Form, false>(nullptr, 0, text, length, &used);
    if (result != StatusSuccess)
        return result;
    used += sizeof(Out);
    if (used > kMaxSize || (out != nullptr && used > *size))
        return StatusBufferTooSmall;
    if (out != nullptr)
        out[used / sizeof(Out) - 1] = 0;
    *size = uint32_t(used);
    return StatusSuccess;
}

}  // namespace

StatusCode UTF8DecodeCodePoint(uint32_t *codePoint, const uint8_t *text, uint32_t *consumed) {
    *codePoint = 0;
    if (text[0] == 0) {
        *consumed = 1;
        return StatusSuccess;
    }
    // No byte after a zero is read: a zero inside the sequence cuts it.
    size_t avail = strnlen(reinterpret_cast<const char *>(text), kMaxUTF8Sequence);
    uint32_t value;
    uint32_t length = DecodeUTF8(text, avail, &value);
    if (length == 0)
        return StatusInvalidData;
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
    // The second unit is read only after a non-zero first one.
    size_t avail = text[0] != 0 && text[1] != 0 ? 2 : 1;
    return DecodeUTF16(text, avail, codePoint) != 0 ? StatusSuccess : StatusInvalidData;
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
    return UTF8StrNToUCS2Str(out, size, text, SIZE_MAX);
}

StatusCode UCS2StrToUTF8Str(char *out, uint32_t *size, const char16_t *text) {
    return UCS2StrNToUTF8Str(out, size, text, SIZE_MAX);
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
