// ASCII-only character helpers, so the host's locale can never change a result, and the
// C-runtime shims the library relies on, with the results it expects.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brel {

constexpr char AsciiToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
constexpr char AsciiToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}
constexpr char16_t AsciiToLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
constexpr char16_t AsciiToUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
constexpr bool AsciiIsDigit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool AsciiIsAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool AsciiIsAlnum(int c) {
    return AsciiIsDigit(c) || AsciiIsAlpha(c);
}
constexpr bool AsciiIsXDigit(int c) {
    return AsciiIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The C locale's white space: space, \t, \n, \v, \f, \r.
constexpr bool AsciiIsSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Case-insensitive compares over ASCII letters; results <0, 0, >0 as strcmp.
int AsciiStrICmp(const char *a, const char *b);
int AsciiStrNICmp(const char *a, const char *b, size_t n);

// The runtime's error numbers, as literal values: the library's results carry them.
constexpr int kCrtEINVAL = 22;
constexpr int kCrtERANGE = 34;

// Length in units of a zero-ended 16-bit text.
size_t StrLen(const char16_t *text);

// strcpy_s: 0, 22 for a NULL destination or source or a zero size, 34 when the source and
// its terminator do not fit. The destination is emptied on failure wherever it can be; the
// call never aborts.
int StrCpyS(char *dest, size_t size, const char *source);
int StrCpyS(char16_t *dest, size_t size, const char16_t *source);

// _strlwr, _strupr and _strrev: in place, ASCII letters only; NULL gives NULL.
char *StrLwr(char *text);
char16_t *StrLwr(char16_t *text);
char *StrUpr(char *text);
char16_t *StrUpr(char16_t *text);
char *StrRev(char *text);
char16_t *StrRev(char16_t *text);

}  // namespace brel
