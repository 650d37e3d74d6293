// Correctly rounded decimal digits of doubles, by big-integer arithmetic, for the formatting
// engine's floating-point conversions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brel {

// Modes of FmtDtoa: a number of significant digits, or of digits after the decimal point.
inline constexpr int32_t kFmtModeDigits = 2;
inline constexpr int32_t kFmtModeDecimals = 3;

// Flag of FmtFloatToDigits: the alternate form, which keeps trailing zeros.
inline constexpr uint32_t kFmtFlagAlternate = 1;

// Digits of a finite value, without leading or trailing zeros; the value is 0.d1d2... times
// 10^decpt. The text stays valid until this thread's next call. Returns null when no block
// for the digits can be had (heap exhausted, or more digits than the largest block holds).
// ndigits is 64-bit so that a caller's precision plus one cannot wrap.
char *FmtDtoa(double value, int32_t mode, int64_t ndigits, int32_t *decpt, int32_t *sign,
              char **end);

// The digits of one conversion character: mode 3 for 'f', else mode 2; under the alternate
// form filled with zeros up to the digits asked for. signOut is '-' for a value below 0,
// else 0. Null as FmtDtoa.
char *FmtFloatToDigits(double value, int64_t ndigits, uint32_t flags, char *signOut, int64_t *decpt,
                       int32_t conversion, int64_t *length);

// "00" to "99", for digits two at a time.
inline constexpr std::array<char, 200> kFmtDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; i++) {
        pairs[std::size_t(2 * i)] = char('0' + i / 10);
        pairs[std::size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// Writes the exponent text ("e+05", "E-300"), no terminator; returns its length.
int32_t FmtExponent(char *out, int32_t exponent, int32_t letter);

// Test statistic: heap blocks of size class k that this thread's conversions have taken.
uint64_t FmtDtoaHeapBlocks(int32_t k);

}  // namespace brel
