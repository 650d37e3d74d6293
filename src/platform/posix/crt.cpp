/*
 * Provides bounded copies, case folding, comparison, searching and tokenising for narrow strings
 * and strings of 16-bit units. The public functions are thin fronts over a few shared helpers that
 * measure, copy, fold and span. The functions that take a destination size return 0 or an error
 * code, and a failure with a usable destination leaves it an empty string, so a caller that
 * ignores the code never sees a partial result.
 */
#include "platform/crt.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace brel {

namespace {

// Units before the terminator, looking at no more than `bound` of them.
template <class Char>
size_t Length(const Char *text, size_t bound = SIZE_MAX) {
    size_t n = 0;
    while (n < bound && text[n] != 0)
        ++n;
    return n;
}

template <class Char>
int CopyS(Char *dest, size_t size, const Char *source) {
    // Without a destination of at least one unit there is nowhere to put even a terminator, so
    // nothing is written.
    if (dest == nullptr || size == 0)
        return kCrtEINVAL;
    if (source == nullptr) {
        dest[0] = 0;
        return kCrtEINVAL;
    }
    // A source that does not fit is not read past the destination's size.
    size_t length = Length(source, size);
    // Length stops at the size, so reaching it means no terminator was seen in time: "abc" with
    // size 3 fails, with size 4 it fits.
    if (length == size) {
        dest[0] = 0;
        return kCrtERANGE;
    }
    std::memcpy(dest, source, (length + 1) * sizeof(Char));
    return 0;
}

template <class Char, class Fold>
Char *FoldInPlace(Char *text, Fold fold) {
    if (text != nullptr)
        for (Char *p = text; *p != 0; ++p)
            *p = fold(*p);
    return text;
}

template <class Char>
Char *Reverse(Char *text) {
    if (text != nullptr)
        std::reverse(text, text + Length(text));
    return text;
}

}  // namespace

size_t StrLen(const char16_t *text) {
    return Length(text);
}

int StrCpyS(char *dest, size_t size, const char *source) {
    return CopyS(dest, size, source);
}
int StrCpyS(char16_t *dest, size_t size, const char16_t *source) {
    return CopyS(dest, size, source);
}

char *StrLwr(char *text) {
    return FoldInPlace(text, [](char c) { return AsciiToLower(c); });
}
char16_t *StrLwr(char16_t *text) {
    return FoldInPlace(text, [](char16_t c) { return AsciiToLower(c); });
}
char *StrUpr(char *text) {
    return FoldInPlace(text, [](char c) { return AsciiToUpper(c); });
}
char16_t *StrUpr(char16_t *text) {
    return FoldInPlace(text, [](char16_t c) { return AsciiToUpper(c); });
}
char *StrRev(char *text) {
    return Reverse(text);
}
char16_t *StrRev(char16_t *text) {
    return Reverse(text);
}

int AsciiStrNICmp(const char *a, const char *b, size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        // The casts compare bytes as 0 to 255, whatever the sign of char on the platform.
        int ca = (unsigned char)AsciiToLower(*a);
        int cb = (unsigned char)AsciiToLower(*b);
        // When both strings end together ca is 0 and the difference is 0; the test also stops the
        // loop from running past the terminators.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

int AsciiStrICmp(const char *a, const char *b) {
    return AsciiStrNICmp(a, b, SIZE_MAX);
}

// ---- Wide-string functions over 16-bit units ----

namespace {

// Writes the first `count` units of `source` (fewer at its terminator) and a terminator at
// dest[at], which lies within `size`; a result that does not fit empties the destination.
// The source is read no further than the room left.
int PutS(char16_t *dest, size_t size, size_t at, const char16_t *source, size_t count) {
    // With size 8 and at 5 the room is 3: two units and the terminator fit, while three units
    // equal the room and fail. A count below the room cuts a longer source without an error.
    size_t room = size - at;
    size_t length = Length(source, std::min(count, room));
    if (length == room) {
        dest[0] = 0;
        return kCrtERANGE;
    }
    // memmove allows the source to overlap the destination.
    std::memmove(dest + at, source, length * sizeof(char16_t));
    dest[at + length] = 0;
    return 0;
}

bool InSet(char16_t unit, const char16_t *set) {
    for (; *set != 0; ++set)
        if (*set == unit)
            return true;
    return false;
}

// Units from the start of `text` while InSet gives `inside`.
size_t SpanOf(const char16_t *text, const char16_t *set, bool inside) {
    size_t n = 0;
    // The terminator is tested apart because InSet never reports it as a member; without that test
    // a span with `inside` false would run off the end.
    while (text[n] != 0 && InSet(text[n], set) == inside)
        ++n;
    return n;
}

}  // namespace

int StrCatS(char16_t *dest, size_t size, const char16_t *source) {
    return StrNCatS(dest, size, source, SIZE_MAX);
}

int StrNCpyS(char16_t *dest, size_t size, const char16_t *source, size_t count) {
    // Nothing to copy into nothing is a success; any other call needs a real destination.
    if (count == 0 && dest == nullptr && size == 0)
        return 0;
    if (dest == nullptr || size == 0)
        return kCrtEINVAL;
    // A zero count empties the destination and succeeds even with a null source; a null source
    // with a count is an error.
    if (count == 0 || source == nullptr) {
        dest[0] = 0;
        return count == 0 ? 0 : kCrtEINVAL;
    }
    return PutS(dest, size, 0, source, count);
}

int StrNCatS(char16_t *dest, size_t size, const char16_t *source, size_t count) {
    if (count == 0 && dest == nullptr && size == 0)
        return 0;
    if (dest == nullptr || size == 0)
        return kCrtEINVAL;
    size_t at = Length(dest, size);
    // Finding no terminator within the size means the destination holds no string to append to.
    if ((source == nullptr && count != 0) || at == size) {
        dest[0] = 0;
        return kCrtEINVAL;
    }
    return count == 0 ? 0 : PutS(dest, size, at, source, count);
}

int StrNSetS(char16_t *text, size_t size, char16_t value, size_t count) {
    if (count == 0 && text == nullptr && size == 0)
        return 0;
    if (text == nullptr || size == 0)
        return kCrtEINVAL;
    size_t length = Length(text, size);
    if (length == size) {
        text[0] = 0;
        return kCrtEINVAL;
    }
    // Only units before the terminator are overwritten, so the string keeps its length even when
    // the count is larger.
    std::fill_n(text, std::min(count, length), value);
    return 0;
}

int StrSetS(char16_t *text, size_t size, char16_t value) {
    return StrNSetS(text, size, value, SIZE_MAX);
}

char16_t *StrNSet(char16_t *text, char16_t value, size_t count) {
    if (text != nullptr)
        std::fill_n(text, Length(text, count), value);
    return text;
}

// Splits the string in place and keeps its progress in `context`; pass the text first, then null.
// For ",,ab,c" split at "," the calls give "ab", "c" and null.
char16_t *StrTokS(char16_t *text, const char16_t *delimiters, char16_t **context) {
    if (context == nullptr || delimiters == nullptr || (text == nullptr && *context == nullptr))
        return nullptr;
    char16_t *token = text != nullptr ? text : *context;
    token += SpanOf(token, delimiters, true);
    char16_t *end = token + SpanOf(token, delimiters, false);
    // The delimiter is overwritten and stepped over, but a terminator is not, so the next call
    // starts inside the string and finds it empty.
    if (*end != 0)
        *end++ = 0;
    *context = end;
    return end == token ? nullptr : token;
}

char16_t *StrChr(const char16_t *text, char16_t unit) {
    for (;; ++text) {
        // Testing for a match before the end lets a search for 0 return the terminator's position.
        if (*text == unit)
            return const_cast<char16_t *>(text);
        if (*text == 0)
            return nullptr;
    }
}

char16_t *StrStr(const char16_t *text, const char16_t *pattern) {
    std::u16string_view haystack(text);
    size_t at = haystack.find(pattern);
    return at == haystack.npos ? nullptr : const_cast<char16_t *>(text + at);
}

int StrCmp(const char16_t *a, const char16_t *b) {
    int order = std::u16string_view(a).compare(b);
    // Reduces the order to -1, 0 or 1, so callers cannot depend on the size of a difference.
    return (order > 0) - (order < 0);
}

size_t StrSpn(const char16_t *text, const char16_t *set) {
    return SpanOf(text, set, true);
}

size_t StrCSpn(const char16_t *text, const char16_t *set) {
    return SpanOf(text, set, false);
}

// ---- end wide-string functions ----

}  // namespace brel
