#include "typed/convert.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "format/print.h"
#include "platform/alloc.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/locale.h"
#include "qxbrel64/typed.h"
#include "strings/codec.h"
#include "strings/sized.h"

namespace brel {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The value of an ASCII digit or letter (a is 10, z is 35); 36, above every base, for others.
int DigitValue(char c) {
    if (AsciiIsDigit(c))
        return c - '0';
    if (AsciiIsAlpha(c))
        return AsciiToLower(c) - 'a' + 10;
    return 36;
}

// A number as strtol reads it, before it is fitted to a type.
struct Scanned {
    uint64_t magnitude;
    bool overflow;  // past 64 bits
    bool negative;
    const char *end;  // past the last digit; the text's start when there was none
};

// White space, a sign, a base prefix, digits: the grammar of strtol for every integer reader.
Scanned ScanInteger(const char *text, int base) {
    Scanned s{0, false, false, text};
    if (text == nullptr || base < 0 || base == 1 || base > 36)
        return s;
    const char *p = text;
    while (AsciiIsSpace(*p))
        p++;
    if (*p == '+' || *p == '-')
        s.negative = *p++ == '-';
    // The "0x" counts only with a hex digit after it; otherwise the "0" is the number.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    const char *digits = p;
    for (int d; (d = DigitValue(*p)) < base; p++) {
        if (s.magnitude > (UINT64_MAX - uint64_t(d)) / uint64_t(base))
            s.overflow = true;
        else
            s.magnitude = s.magnitude * uint64_t(base) + uint64_t(d);
    }
    if (p == digits)
        return Scanned{0, false, false, text};
    s.end = p;
    return s;
}

template <typename T>
bool Fits(const Scanned &s) {
    constexpr uint64_t max = std::numeric_limits<T>::max();
    const uint64_t limit = std::is_signed_v<T> && s.negative ? max + 1 : max;
    return !s.overflow && s.magnitude <= limit;
}

// The number in T: the nearest limit past the range, and a minus sign on an unsigned type
// taken modulo 2^bits, as the C readers do.
template <typename T>
T FitTo(const Scanned &s) {
    if (!Fits<T>(s))
        return std::is_signed_v<T> && s.negative ? std::numeric_limits<T>::min()
                                                 : std::numeric_limits<T>::max();
    using U = std::make_unsigned_t<T>;
    return T(s.negative ? U(0 - s.magnitude) : U(s.magnitude));
}

template <typename T>
T ReadInteger(const char *text, const char **end, int base) {
    const Scanned s = ScanInteger(text, base);
    if (end != nullptr)
        *end = s.end;
    return FitTo<T>(s);
}

// True when `text` is not empty and every character passes `allowed`.
template <typename Allowed>
bool AllOf(const char *text, Allowed allowed) {
    if (*text == '\0')
        return false;
    for (; *text != '\0'; text++)
        if (!allowed(*text))
            return false;
    return true;
}

StatusCode Check(bool passes) {
    return passes ? StatusSuccess : StatusInvalidParameter;
}

bool IsDecimal(uint32_t format) {
    format &= kXLTFormatMask;
    return format == kXLTFormatDefault || format == kXLTFormatDecimal;
}

// The check of the 32-bit parsers for `format`, and the base it reads the text in.
StatusCode CheckLong(const char *text, uint32_t format, int *base) {
    if (IsDecimal(format)) {
        *base = 10;
        return XLTIsDecStr(text, 1);
    }
    switch (format & kXLTFormatMask) {
    case kXLTFormatOctal:
        *base = 8;
        return XLTIsOctStr(text);
    case kXLTFormatHex:
        *base = 16;
        return XLTIsHexStr(text, 8);
    default:
        return StatusInvalidParameter;
    }
}

template <typename T>
T ParseLong(const char *text, uint32_t format, StatusCode *status) {
    int base = 10;
    *status = CheckLong(text, format, &base);
    return *status == StatusSuccess ? ReadInteger<T>(text, nullptr, base) : 0;
}

enum class Unit { Number, NoNumber, TooLarge };

// A byte as "%x" reads it from [p, end), a zero byte ending it sooner: white space, a sign,
// "0x", hex digits. Bounded: a value past 255 or negative is refused, never wrapped.
Unit ScanHexUnit(const char *p, const char *end, uint8_t *byte) {
    while (p < end && AsciiIsSpace(*p))
        p++;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && AsciiIsXDigit(p[2]))
        p += 2;
    const char *digits = p;
    uint32_t value = 0;
    for (; p < end && AsciiIsXDigit(*p); p++)
        if (value <= 0xFF)
            value = value * 16 + uint32_t(DigitValue(*p));
    if (p == digits)
        return Unit::NoNumber;
    if (value > 0xFF || (negative && value != 0))
        return Unit::TooLarge;
    *byte = uint8_t(value);
    return Unit::Number;
}

uint8_t *Refuse(uint8_t *bytes, uint32_t *count) {
    MemFree(bytes);
    *count = 0;
    return nullptr;
}

char *PutHex2(char *p, uint8_t byte) {
    p[0] = kUpperHex[byte >> 4];
    p[1] = kUpperHex[byte & 15];
    return p + 2;
}

// A heap text of `perByte` characters for each of `*count` bytes and its terminator.
char *AllocText(const uint8_t *data, const uint32_t *count, uint64_t perByte) {
    if (data == nullptr || count == nullptr || *count == 0)
        return nullptr;
    const uint64_t size = uint64_t(*count) * perByte + 1;
    return size <= UINT32_MAX ? static_cast<char *>(MemAlloc(size)) : nullptr;
}

constexpr uint32_t kLineBytes = 16;

void HexDumpLine(char *line, const uint8_t *bytes, uint32_t n, uint32_t label) {
    std::memset(line, ' ', kXLTHexDumpLineLength);
    line[0] = '0';
    line[1] = 'x';
    for (int i = 0; i < 4; i++)
        PutHex2(line + 2 + 2 * i, uint8_t(label >> (24 - 8 * i)));
    line[10] = ':';
    for (uint32_t i = 0; i < n; i++) {
        PutHex2(line + 12 + 3 * i, bytes[i]);
        if (i % 4 == 0 && i != 0)
            line[11 + 3 * i] = ':';
        line[62 + i] = bytes[i] >= 0x20 && bytes[i] <= 0x7A ? char(bytes[i]) : '.';
    }
    line[79] = '\r';
    line[80] = '\n';
}

StatusCode ToUCS2(StatusCode made, const char *text, char16_t *out, uint32_t *size) {
    return made == StatusSuccess ? UTF8StrToUCS2Str(out, size, text) : made;
}

struct LangCode {
    const char *code;
    uint32_t id;
};
// Korean is 2066 here, not the system's 1042: a Korean system's code is therefore "en_US".
constexpr LangCode kLangCodes[] = {
    {"es", 1034}, {"de", 1031}, {"en_US", 1033}, {"en_GB", 2057}, {"fr", 1036},
    {"ja", 1041}, {"ko", 2066}, {"pt_BR", 1046}, {"zh", 2052},    {"zh_TW", 1028},
};
constexpr uint32_t kDefaultLangID = 1033;
constexpr const char *kDefaultLangCode = "en_US";

}  // namespace

int32_t XLTStrtol(const char *text, const char **end, int base) {
    return ReadInteger<int32_t>(text, end, base);
}

uint32_t XLTStrtoul(const char *text, const char **end, int base) {
    return ReadInteger<uint32_t>(text, end, base);
}

StatusCode XLTIsDecStr(const char *text, uint16_t signAllowed) {
    if (text == nullptr || *text == '\0')
        return StatusInvalidParameter;
    if (signAllowed != 0 && (*text == '+' || *text == '-') && *++text == '\0')
        return StatusSuccess;
    return Check(AllOf(text, [](char c) { return AsciiIsDigit(c); }));
}

StatusCode XLTIsOctStr(const char *text) {
    return Check(text != nullptr && AllOf(text, [](char c) { return c >= '0' && c <= '7'; }));
}

StatusCode XLTIsHexStr(const char *text, uint32_t maxDigits) {
    if (text == nullptr)
        return StatusInvalidParameter;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    return Check(AllOf(text, [](char c) { return AsciiIsXDigit(c); }) &&
                 std::strlen(text) <= maxDigits);
}

uint16_t XLTParseBool(const char *text, StatusCode *status) {
    *status = StatusSuccess;
    if (text != nullptr && AsciiStrICmp(text, "true") == 0)
        return 1;
    if (text == nullptr || AsciiStrICmp(text, "false") != 0)
        *status = StatusInvalidParameter;
    return 0;
}

int32_t XLTParseS32(const char *text, uint32_t format, StatusCode *status) {
    return ParseLong<int32_t>(text, format, status);
}

uint32_t XLTParseU32(const char *text, uint32_t format, StatusCode *status) {
    return ParseLong<uint32_t>(text, format, status);
}

int64_t XLTParseS64(const char *text, uint32_t format, StatusCode *status) {
    if (!IsDecimal(format)) {
        const uint32_t f = format & kXLTFormatMask;
        *status = f == kXLTFormatOctal || f == kXLTFormatHex ? StatusNotSupported
                                                             : StatusInvalidParameter;
        return 0;
    }
    *status = XLTIsDecStr(text, 1);
    return *status == StatusSuccess ? XLTDecStrToS64(text) : 0;
}

uint64_t XLTParseU64(const char *text, uint32_t format, StatusCode *status) {
    switch (IsDecimal(format) ? kXLTFormatDecimal : format & kXLTFormatMask) {
    case kXLTFormatDecimal:
        *status = XLTIsDecStr(text, 1);
        return *status == StatusSuccess ? XLTDecStrToU64(text) : 0;
    case kXLTFormatHex:
        // At most 16 digits, so the magnitude is exact.
        *status = XLTIsHexStr(text, 16);
        return *status == StatusSuccess ? ScanInteger(text, 16).magnitude : 0;
    case kXLTFormatOctal:
        *status = StatusNotSupported;
        return 0;
    default:
        *status = StatusInvalidParameter;
        return 0;
    }
}

double XLTParseDouble(const char *text, uint32_t format, StatusCode *status) {
    if (text == nullptr) {
        *status = StatusInvalidParameter;
        return 0.0;
    }
    *status = StatusSuccess;
    // An integer past 64 bits would wrap, so it goes to strtod as any other text.
    if (IsDecimal(format) && XLTIsDecStr(text, 1) == StatusSuccess) {
        const Scanned s = ScanInteger(text, 10);
        if (Fits<int64_t>(s))
            return double(FitTo<int64_t>(s));
    }
    return LocaleStrtod(text, nullptr);
}

int64_t XLTDecStrToS64(const char *text) {
    return ReadInteger<int64_t>(text, nullptr, 10);
}

uint64_t XLTDecStrToU64(const char *text) {
    const Scanned s = ScanInteger(text, 10);
    return s.negative ? 0 : FitTo<uint64_t>(s);
}

uint8_t *XLTParseHexPairs(const char *text, uint32_t *count) {
    if (text == nullptr || count == nullptr)
        return nullptr;
    const uint32_t length = *count != 0 ? *count - 1 : 0;
    auto *bytes = static_cast<uint8_t *>(MemAlloc(*count / 2 + 1));
    if (bytes == nullptr)
        return nullptr;
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; i += 2) {
        // Never a character after a zero byte or past the count.
        uint32_t width = 0;
        while (width < 2 && i + width < length && text[i + width] != '\0')
            width++;
        uint8_t byte = 0;
        const Unit unit =
            width != 0 ? ScanHexUnit(text + i, text + i + width, &byte) : Unit::NoNumber;
        if (unit == Unit::NoNumber)
            break;
        if (unit == Unit::TooLarge)
            return Refuse(bytes, count);
        bytes[n++] = byte;
        if (width < 2)
            break;
    }
    *count = n;
    return bytes;
}

uint8_t *XLTParseHexByteList(const char *text, uint32_t *count) {
    if (text == nullptr || count == nullptr || *count == 0 || *count % 5 != 0)
        return nullptr;
    const uint32_t slots = *count / 5;
    auto *bytes = static_cast<uint8_t *>(MemAlloc(slots));
    if (bytes == nullptr)
        return nullptr;
    const char *end = text + strnlen(text, *count - 1);
    uint32_t n = 0;
    // Items as a tokenizer splits them: runs of "," separate, empty items do not count.
    for (const char *p = text; p < end;) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(end - p)));
        const char *itemEnd = comma != nullptr ? comma : end;
        if (itemEnd != p) {
            uint8_t byte = 0;
            const Unit unit = ScanHexUnit(p, itemEnd, &byte);
            if (unit == Unit::NoNumber)
                break;
            if (unit == Unit::TooLarge || n == slots)
                return Refuse(bytes, count);
            bytes[n++] = byte;
        }
        p = itemEnd + (comma != nullptr ? 1 : 0);
    }
    *count = n;
    return bytes;
}

uint32_t XLTU64ToDecStr(char *out, uint64_t value) {
    const auto result = std::to_chars(out, out + 20, value);
    *result.ptr = '\0';
    return uint32_t(result.ptr - out);
}

uint32_t XLTS64ToDecStr(char *out, int64_t value) {
    if (value >= 0)
        return XLTU64ToDecStr(out, uint64_t(value));
    out[0] = '-';
    return 1 + XLTU64ToDecStr(out + 1, 0 - uint64_t(value));
}

uint32_t XLTDoubleToStr(char *out, uint32_t size, double value) {
    return FmtSnprintf(out, size, "%.3f", value);
}

StatusCode XLTU32ToRadixStr(char *out, uint32_t size, uint32_t value, uint32_t radix) {
    if (out == nullptr || radix < 2 || radix > 36) {
        if (out != nullptr && size != 0)
            out[0] = '\0';
        return StatusInvalidParameter;
    }
    char digits[32];
    uint32_t n = 0;
    do {
        digits[n++] = kDigits[value % radix];
        value /= radix;
    } while (value != 0);
    if (n >= size) {
        if (size != 0)
            out[0] = '\0';
        return StatusBufferTooSmall;
    }
    for (uint32_t i = 0; i < n; i++)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
    return StatusSuccess;
}

StatusCode XLTTimeToStr(const int64_t *time, char *out, uint32_t size) {
    constexpr char kDays[] = "SunMonTueWedThuFriSat";
    constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    ClockLocalTime t;
    if (time == nullptr || out == nullptr || *time < 0 || *time > kXLTTimeMax ||
        !ClockToLocal(*time, &t))
        return StatusFailure;
    char text[40];
    const int length = std::snprintf(
        text, sizeof text, "%.3s %.3s %02u %02u:%02u:%02u %" PRId64, kDays + 3 * (t.weekday % 7),
        kMonths + 3 * ((t.month + 11) % 12), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
        unsigned(t.second), t.year);
    if (length < 0 || uint32_t(length) >= size)
        return StatusFailure;
    std::memcpy(out, text, size_t(length) + 1);
    return StatusSuccess;
}

StatusCode XLTTimeToUCS2Str(const int64_t *time, char16_t *out, uint32_t *size) {
    char text[kXLTTimeTextSize];
    return ToUCS2(XLTTimeToStr(time, text, sizeof text), text, out, size);
}

StatusCode XLTU32ToUCS2Str(uint32_t value, uint32_t radix, char16_t *out, uint32_t *size) {
    char text[33];
    return ToUCS2(XLTU32ToRadixStr(text, sizeof text, value, radix), text, out, size);
}

char *XLTBinToHexStr(const uint8_t *data, uint32_t *count) {
    char *text = AllocText(data, count, 2);
    if (text == nullptr)
        return nullptr;
    char *p = text;
    for (uint32_t i = 0; i < *count; i++)
        p = PutHex2(p, data[i]);
    *p = '\0';
    *count = uint32_t(p - text) + 1;
    return text;
}

char *XLTBinToCArrayStr(const uint8_t *data, uint32_t *count) {
    char *text = AllocText(data, count, 5);
    if (text == nullptr)
        return nullptr;
    char *p = text;
    for (uint32_t i = 0; i < *count; i++) {
        *p++ = '0';
        *p++ = 'x';
        p = PutHex2(p, data[i]);
        *p++ = ',';
    }
    p[-1] = '\0';
    *count = uint32_t(p - text);
    return text;
}

char *XLTBinToHexDump(const uint8_t *data, uint32_t *count, uint32_t labelBase) {
    SSUTF8Str dump{};
    if (count == nullptr || SSUTF8StrAlloc(&dump, 2048) == nullptr)
        return nullptr;
    if (XLTHexDumpAppend(&dump, data, *count, labelBase) != StatusSuccess) {
        SSUTF8StrFree(&dump);
        return nullptr;
    }
    // The sized string's block is a MemAlloc block already: it is handed over, not copied.
    *count = dump.length + 1;
    return dump.text;
}

StatusCode XLTHexDumpAppend(SSUTF8Str *out, const uint8_t *data, uint32_t size,
                            uint32_t labelBase) {
    if (data == nullptr || size == 0)
        return StatusSuccess;
    if (out == nullptr || out->text == nullptr)
        return StatusFailure;
    const uint64_t lines = (uint64_t(size) + kLineBytes - 1) / kLineBytes;
    if (uint64_t(out->length) + lines * kXLTHexDumpLineLength + 1 > UINT32_MAX)
        return StatusOutOfMemory;
    char line[kXLTHexDumpLineLength];
    for (uint64_t offset = 0; offset < size; offset += kLineBytes) {
        const auto n = uint32_t(std::min<uint64_t>(kLineBytes, size - offset));
        HexDumpLine(line, data + offset, n, labelBase + uint32_t(offset));
        StatusCode appended = StatusSuccess;
        SSUTF8StrNCatUTF8Str(out, line, kXLTHexDumpLineLength, &appended);
        if (appended != StatusSuccess)
            return StatusOutOfMemory;
    }
    return StatusSuccess;
}

StatusCode XLTBinToHexDumpUCS2(SSUCS2Str *out, const uint8_t *data, uint32_t size,
                               uint32_t labelBase) {
    if (out == nullptr || out->text == nullptr)
        return StatusFailure;
    SSUTF8Str dump{};
    if (SSUTF8StrAlloc(&dump, 2048) == nullptr)
        return StatusOutOfMemory;
    StatusCode status = XLTHexDumpAppend(&dump, data, size, labelBase);
    if (status == StatusSuccess)
        SSUCS2StrCatSSUTF8Str(out, &dump, &status);
    SSUTF8StrFree(&dump);
    return status;
}

uint32_t XLTLangCodeToLangID(const char *code, StatusCode *status) {
    *status = StatusSuccess;
    for (const LangCode &row : kLangCodes)
        if (code != nullptr && std::strcmp(code, row.code) == 0)
            return row.id;
    *status = StatusFailure;
    return kDefaultLangID;
}

const char *XLTLangIDToLangCode(uint32_t id) {
    for (const LangCode &row : kLangCodes)
        if (row.id == id)
            return row.code;
    return kDefaultLangCode;
}

uint32_t GetLocalLanguageID() {
    return LocaleSystemLanguageID();
}

char *XLTGetSystemLangCode() {
    const char *code = XLTLangIDToLangCode(GetLocalLanguageID());
    const size_t size = std::strlen(code) + 1;
    auto *copy = static_cast<char *>(MemAlloc(size));
    if (copy != nullptr)
        std::memcpy(copy, code, size);
    return copy;
}

}  // namespace brel

extern "C" {

uint32_t KQGetLocalLanguageID(void) {
    return brel::GetLocalLanguageID();
}
}
