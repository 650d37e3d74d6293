#include "platform/crt.h"

#include <algorithm>
#include <cstring>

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
    if (dest == nullptr || size == 0)
        return kCrtEINVAL;
    if (source == nullptr) {
        dest[0] = 0;
        return kCrtEINVAL;
    }
    // A source that does not fit is not read past the destination's size.
    size_t length = Length(source, size);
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
        int ca = (unsigned char)AsciiToLower(*a);
        int cb = (unsigned char)AsciiToLower(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

int AsciiStrICmp(const char *a, const char *b) {
    return AsciiStrNICmp(a, b, SIZE_MAX);
}

}  // namespace brel
