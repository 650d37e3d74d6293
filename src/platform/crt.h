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

// ---- Wide-string functions over 16-bit units ----
// The runtime's bounded wide-string functions with its results: 0, 22 or 34, the destination
// emptied (first unit 0) on failure wherever it has room, never an abort and never a fill of
// the unused tail. Sizes count units, the terminator included. There is no truncation mode:
// every count is a count, SIZE_MAX meaning the whole source.

// wcscat_s: 22 for a NULL destination or source, a zero size or a destination not terminated
// within its size; 34 when the result and its terminator do not fit.
int StrCatS(char16_t *dest, size_t size, const char16_t *source);
// wcsncpy_s: copies the first `count` units of the source (fewer at its terminator) and a
// terminator. Count 0 empties the destination with no source needed, and with no destination
// either is a success.
int StrNCpyS(char16_t *dest, size_t size, const char16_t *source, size_t count);
// wcsncat_s: appends the first `count` units of the source; count 0 needs no source, and with
// no destination either is a success.
int StrNCatS(char16_t *dest, size_t size, const char16_t *source, size_t count);
// _wcsnset_s and _wcsset_s: set up to `count` units (all of them) before the terminator;
// 22 for no destination, a zero size or a text not terminated within the size.
int StrNSetS(char16_t *text, size_t size, char16_t value, size_t count);
int StrSetS(char16_t *text, size_t size, char16_t value);
// _wcsnset: sets up to `count` units, stopping at the terminator; NULL gives NULL.
char16_t *StrNSet(char16_t *text, char16_t value, size_t count);

// wcstok_s: a text starts a tokenization, NULL continues from `*context`. Leading runs of
// delimiters are skipped and a zero unit is written after each token. NULL when no token is
// left, for a NULL context or delimiters, and for NULL with no tokenization to continue.
char16_t *StrTokS(char16_t *text, const char16_t *delimiters, char16_t **context);

// wcschr, wcsstr, wcscmp, wcsspn, wcscspn; texts must not be NULL. A zero unit finds the
// terminator, an empty pattern the text itself; units compare as unsigned, giving -1, 0 or 1.
char16_t *StrChr(const char16_t *text, char16_t unit);
char16_t *StrStr(const char16_t *text, const char16_t *pattern);
int StrCmp(const char16_t *a, const char16_t *b);
size_t StrSpn(const char16_t *text, const char16_t *set);
size_t StrCSpn(const char16_t *text, const char16_t *set);

// ---- end wide-string functions ----

}  // namespace brel
