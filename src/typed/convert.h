// The parsers and formatters behind the typed values: number, boolean and byte-list texts to
// values, 64-bit integers, doubles, times and bytes to text, the hex-dump lines, and the table
// between language codes and Windows language IDs. Nothing here keeps state; heap results
// come from MemAlloc and are freed by the caller (KQFreeMem).
#pragma once

#include <cstdint>

#include "qxbrel64/strings.h"
#include "qxbrel64/types.h"

namespace brel {

// Text formats of the parsers: the XLTType word masked with 0xFF00.
constexpr uint32_t kXLTFormatMask = 0xFF00;
constexpr uint32_t kXLTFormatDefault = 0x000;
constexpr uint32_t kXLTFormatBinary = 0x100;
constexpr uint32_t kXLTFormatOctal = 0x200;
constexpr uint32_t kXLTFormatDecimal = 0x300;
constexpr uint32_t kXLTFormatHex = 0x400;

// strtol and strtoul of the platform the library was written for, whose long is 32 bits: the
// one number reader of every "long" text. Leading white space, a sign, then digits of `base`
// (2 to 36; 0 picks 16 after "0x", 8 after "0", else 10; base 16 takes an optional "0x").
// XLTStrtol clamps to [-2^31, 2^31-1]; XLTStrtoul gives 0xFFFFFFFF for a magnitude past 32
// bits, a minus sign included, and otherwise negates modulo 2^32 ("-1" gives 0xFFFFFFFF).
// `*end` (when `end` is not NULL) is past the last digit, or `text` when there was no number.
// A NULL text or a bad base gives 0.
int32_t XLTStrtol(const char *text, const char **end, int base);
uint32_t XLTStrtoul(const char *text, const char **end, int base);

// Checks: StatusSuccess or StatusInvalidParameter. No white space is allowed anywhere.
// One leading sign when `signAllowed` (the sign alone passes).
StatusCode XLTIsDecStr(const char *text, uint16_t signAllowed);
StatusCode XLTIsOctStr(const char *text);
// An optional "0x" or "0X", then 1 to `maxDigits` hex digits.
StatusCode XLTIsHexStr(const char *text, uint32_t maxDigits);

// Parsers: `*status` is StatusSuccess, StatusNotSupported (a format the type has not) or
// StatusInvalidParameter (text not of the format, unknown format); the value is 0 unless the
// status is StatusSuccess. Formats: decimal (default), octal, hex.
uint16_t XLTParseBool(const char *text, StatusCode *status);
int32_t XLTParseS32(const char *text, uint32_t format, StatusCode *status);
uint32_t XLTParseU32(const char *text, uint32_t format, StatusCode *status);
// Decimal only.
int64_t XLTParseS64(const char *text, uint32_t format, StatusCode *status);
// Decimal or hex (up to 16 digits).
uint64_t XLTParseU64(const char *text, uint32_t format, StatusCode *status);
// A decimal integer text that fits 64 bits is read exactly; any other text as strtod reads it
// in the C locale (0.0 when nothing). Fails only for a NULL text.
double XLTParseDouble(const char *text, uint32_t format, StatusCode *status);

// Leading white space, one optional sign ("+" only for the unsigned one: "-" gives 0), then
// decimal digits up to the first other character. A value past the type's range gives its
// nearest limit, as strtoll and strtoull do. No digit, or a NULL text, gives 0.
int64_t XLTDecStrToS64(const char *text);
uint64_t XLTDecStrToU64(const char *text);

// Byte texts. `*count` holds the text's length plus 1 on entry and the number of bytes on
// return. No more than count - 1 characters are read. Each unit (a pair of characters, or an
// item between "," separators) is white space, an optional sign, an optional "0x", then hex
// digits; the first unit without a number ends the parse. A unit above 255 or negative gives
// NULL with count 0. NULL for a NULL argument or no memory.
uint8_t *XLTParseHexPairs(const char *text, uint32_t *count);
// The count must be a multiple of 5 (else NULL, count unchanged): a text of count / 5 items
// "0xHH"; more items than that gives NULL with count 0.
uint8_t *XLTParseHexByteList(const char *text, uint32_t *count);

// Decimal digits, "-" first for a negative value; `out` holds 21 bytes. Return the length.
uint32_t XLTS64ToDecStr(char *out, int64_t value);
uint32_t XLTU64ToDecStr(char *out, uint64_t value);
// "%.3f" through the library's formatter (under its lock); returns the bytes stored.
uint32_t XLTDoubleToStr(char *out, uint32_t size, double value);
// Digits of `value` in `radix` (2 to 36, lower-case letters), as _ultoa_s writes them.
// StatusInvalidParameter for a bad radix or NULL `out`, StatusBufferTooSmall when the digits
// and the terminator pass `size`.
StatusCode XLTU32ToRadixStr(char *out, uint32_t size, uint32_t value, uint32_t radix);

// Local time as "Www Mmm dd hh:mm:ss yyyy" (24 characters, a two-digit day). StatusFailure for
// a NULL argument, a time below 0 or above 32535215999, or a size below 25.
constexpr int64_t kXLTTimeMax = 32535215999;
constexpr uint32_t kXLTTimeTextSize = 25;
StatusCode XLTTimeToStr(const int64_t *time, char *out, uint32_t size);

// The same texts as UCS-2, with `*size` the in/out size in bytes of UTF8StrToUCS2Str (its
// status passes through: StatusBufferTooSmall leaves `*size` as it was).
StatusCode XLTTimeToUCS2Str(const int64_t *time, char16_t *out, uint32_t *size);
StatusCode XLTU32ToUCS2Str(uint32_t value, uint32_t radix, char16_t *out, uint32_t *size);

// Heap texts of `*count` bytes; `*count` becomes the text's length plus 1. NULL for NULL
// arguments, no bytes, a text past what a u32 counts, or no memory.
// Two upper-case hex digits per byte.
char *XLTBinToHexStr(const uint8_t *data, uint32_t *count);
// "0xHH" items separated by ",".
char *XLTBinToCArrayStr(const uint8_t *data, uint32_t *count);
// Hex-dump lines with labels from `labelBase`; no bytes give the empty text.
char *XLTBinToHexDump(const uint8_t *data, uint32_t *count, uint32_t labelBase);

// One 81-character line per 16 bytes (the last one padded with spaces to the same length):
// "0xLLLLLLLL: ", the bytes in hex with ":" before bytes 4, 8 and 12, three spaces, the bytes
// 0x20 to 0x7A as themselves and others as ".", a space, CR LF.
constexpr uint32_t kXLTHexDumpLineLength = 81;
// StatusSuccess (nothing for NULL data or size 0), StatusFailure when `out` holds no text,
// StatusOutOfMemory when the string cannot grow (the lines before stay).
StatusCode XLTHexDumpAppend(SSUTF8Str *out, const uint8_t *data, uint32_t size, uint32_t labelBase);
// The dump appended to a UCS-2 string: the statuses above.
StatusCode XLTBinToHexDumpUCS2(SSUCS2Str *out, const uint8_t *data, uint32_t size,
                               uint32_t labelBase);

// Language codes ("en_US", "de", ...) and Windows language IDs. An unknown code gives 1033
// and StatusFailure; an unknown ID, the system's Korean 1042 included, gives "en_US".
uint32_t XLTLangCodeToLangID(const char *code, StatusCode *status);
const char *XLTLangIDToLangCode(uint32_t id);
// The system's default language ID, zero-extended.
uint32_t GetLocalLanguageID();
// A heap copy of the system language's code, NULL without memory.
char *XLTGetSystemLangCode();

}  // namespace brel
