// The formatting engine: one pass over the format, each conversion built as a few pieces of
// text and laid out with its sign, prefix and fill. Widths, precisions and counts are kept
// in 64 bits so that no field arithmetic can wrap; output that does not fit is counted, not
// stored.
#include "format/print.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "format/dtoa.h"
#include "os/mutex.h"
#include "platform/alloc.h"
#include "qxbrel64/format.h"
#include "strings/codec.h"

namespace brel {
namespace {

struct Output {
    char *buffer;
    int64_t stored;
    int64_t room;
    bool store;
    uint64_t count;  // every character the format generated, cut off or not
};

// The one routine that stores output: `length` characters of the text, or of `fill` when
// there is no text.
void FmtPrint(Output &out, const char *text, int64_t length, char fill = '\0') {
    int64_t n = std::min(length, out.room);
    if (n <= 0)
        return;
    if (out.store && text != nullptr)
        std::memcpy(out.buffer + out.stored, text, size_t(n));
    else if (out.store)
        std::memset(out.buffer + out.stored, fill, size_t(n));
    out.stored += n;
    out.room -= n;
}

void FmtFill(Output &out, char c, int64_t length) {
    FmtPrint(out, nullptr, length, c);
}

struct FieldFormat {
    bool alternate = false;
    bool left = false;
    bool zeroFill = false;
    bool shortArg = false;
    bool longArg = false;
    int32_t width = 0;
    int32_t precision = -1;  // -1: none
    char sign = '\0';        // '\0', '+', ' ' or '-'
};

// The text proper of one conversion: up to four runs, each stored text or a run of zeros.
struct Text {
    struct Piece {
        const char *text;  // null: `length` zeros
        int64_t length;
    };
    Piece pieces[4];
    int32_t count = 0;
    int64_t size = 0;

    void Add(const char *text, int64_t length) {
        if (length <= 0)
            return;
        pieces[count++] = {text, length};
        size += length;
    }
    void Zeros(int64_t length) { Add(nullptr, length); }
};

// The one argument list every helper reads on from: a va_list may be an array type, so it
// travels inside a struct, by reference.
struct Args {
    va_list list;
};

// Sign and prefix count against the integer precision: -5 under precision 3 is "-05". The
// integer precision is -1 when there is none, and an integer conversion that has one is
// never zero-filled.
void Layout(Output &out, const FieldFormat &field, char sign, const char *prefix,
            int64_t intPrecision, const Text &text) {
    int64_t length = text.size + (sign != '\0' ? 1 : prefix != nullptr ? 2 : 0);
    int64_t real = std::max(intPrecision, length);
    int64_t pad = field.width - real;
    bool zeroFill = field.zeroFill && intPrecision < 0;
    if (!field.left && !zeroFill)
        FmtFill(out, ' ', pad);
    if (sign != '\0')
        FmtPrint(out, &sign, 1);
    else if (prefix != nullptr)
        FmtPrint(out, prefix, 2);
    if (zeroFill && !field.left)
        FmtFill(out, '0', pad);
    FmtFill(out, '0', intPrecision - length);
    for (int32_t i = 0; i < text.count; i++)
        FmtPrint(out, text.pieces[i].text, text.pieces[i].length, '0');
    if (field.left)
        FmtFill(out, ' ', pad);
    out.count += uint64_t(std::max<int64_t>(field.width, real));
}

void LayoutText(Output &out, const FieldFormat &field, const char *text, int64_t length) {
    Text t;
    t.Add(text, length);
    Layout(out, field, '\0', nullptr, -1, t);
}

// Writes the digits of value from the right, ending just before `end`; returns the first.
char *FmtUlongToText(uint32_t value, char *end, uint32_t base, bool octalZero, const char *table) {
    char *p = end;
    switch (base) {
    case 8:
        do {
            *--p = char('0' + (value & 7));
            value >>= 3;
        } while (value != 0);
        if (octalZero && *p != '0')
            *--p = '0';
        return p;
    case 10:
        // Two digits a step: half the divisions.
        for (; value >= 100; value /= 100) {
            p -= 2;
            std::memcpy(p, kFmtDigitPairs.data() + 2 * (value % 100), 2);
        }
        if (value >= 10) {
            p -= 2;
            std::memcpy(p, kFmtDigitPairs.data() + 2 * value, 2);
        } else {
            *--p = char('0' + value);
        }
        return p;
    case 16:
        do {
            *--p = table[value & 15];
            value >>= 4;
        } while (value != 0);
        return p;
    default:
        std::abort();
    }
}

void ConvertInteger(Output &out, const FieldFormat &field, char conv, Args &args) {
    bool narrow = field.shortArg && !field.longArg;
    uint32_t value = 0;
    char sign = '\0';
    const char *prefix = nullptr;
    uint32_t base = 10;
    const char *table = "0123456789abcdef";
    switch (conv) {
    case 'd':
    case 'i':
    case 'D': {
        int32_t v = va_arg(args.list, int32_t);
        if (narrow && conv != 'D')
            v = int16_t(v);
        sign = field.sign;
        if (v < 0)
            sign = '-';
        value = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        break;
    }
    case 'p':
        value = uint32_t(reinterpret_cast<uintptr_t>(va_arg(args.list, void *)));
        prefix = "0x";
        base = 16;
        break;
    default:  // u U o O x X
        value = va_arg(args.list, uint32_t);
        if (narrow && conv != 'U' && conv != 'O')
            value = uint16_t(value);
        if (conv == 'o' || conv == 'O')
            base = 8;
        if (conv == 'x' || conv == 'X') {
            base = 16;
            if (conv == 'X')
                table = "0123456789ABCDEF";
            if (field.alternate && value != 0)
                prefix = conv == 'x' ? "0x" : "0X";
        }
        break;
    }
    char digits[12];
    char *end = digits + sizeof digits;
    char *first = end;
    if (value != 0 || field.precision != 0)
        first = FmtUlongToText(value, end, base, field.alternate, table);
    Text t;
    t.Add(first, end - first);
    Layout(out, field, sign, prefix, field.precision, t);
}

void ConvertString(Output &out, const FieldFormat &field, const char *text) {
    if (text == nullptr)
        text = "(null)";
    int64_t length;
    if (field.precision >= 0) {
        // The text need not be terminated within the precision.
        const void *zero = std::memchr(text, 0, size_t(field.precision));
        length = zero != nullptr ? static_cast<const char *>(zero) - text : field.precision;
    } else {
        length = int64_t(std::strlen(text));
    }
    LayoutText(out, field, text, length);
}

// False when the text cannot be converted or its block had: the print stops there.
bool ConvertWide(Output &out, const FieldFormat &field, const char16_t *text) {
    if (text == nullptr) {
        ConvertString(out, field, nullptr);
        return true;
    }
    uint32_t size = 0;
    if (UCS2StrToUTF8Str(nullptr, &size, text) != StatusSuccess)
        return false;
    char *block = static_cast<char *>(MemAlloc(size));
    bool converted = block != nullptr && UCS2StrToUTF8Str(block, &size, text) == StatusSuccess;
    if (converted)
        ConvertString(out, field, block);
    MemFree(block);
    return converted;
}

void StoreCount(const Output &out, const FieldFormat &field, void *target) {
    // A count beyond 32 bits is stored as the largest one rather than wrapped.
    uint32_t count = uint32_t(std::min<uint64_t>(out.count, UINT32_MAX));
    if (field.shortArg && !field.longArg)
        *static_cast<uint16_t *>(target) = uint16_t(count);
    else
        *static_cast<uint32_t *>(target) = count;
}

// `f` and the fixed style of `g`.
void FixedText(Text &t, const char *digits, int64_t ndig, int64_t expt, bool alternate, bool zero) {
    if (zero) {
        t.Add(alternate ? "0." : "0", alternate ? 2 : 1);
        if (alternate)
            t.Zeros(ndig - 1);
    } else if (expt <= 0) {
        t.Add("0.", 2);
        t.Zeros(-expt);
        t.Add(digits, ndig);
    } else if (expt >= ndig) {
        t.Add(digits, ndig);
        t.Zeros(expt - ndig);
        if (alternate)
            t.Add(".", 1);
    } else {
        t.Add(digits, expt);
        t.Add(".", 1);
        t.Add(digits + expt, ndig - expt);
    }
}

// False when no block for the digits can be had: the print stops there.
bool ConvertFloat(Output &out, const FieldFormat &field, char conv, double value) {
    char sign = field.sign;
    if (!std::isfinite(value)) {
        if (value < 0)
            sign = '-';
        Text t;
        t.Add(std::isnan(value) ? "NaN" : "Inf", 3);
        Layout(out, field, sign, nullptr, -1, t);
        return true;
    }
    bool alternate = field.alternate;
    int64_t precision = field.precision < 0 ? 6 : field.precision;
    int64_t ndigits = precision;
    if (conv == 'e' || conv == 'E')
        ndigits = precision + 1;
    if (conv == 'f' && field.precision != 0)
        alternate = true;
    char valueSign = '\0';
    int64_t expt = 0;
    int64_t ndig = 0;
    const char *digits = FmtFloatToDigits(value, ndigits, alternate ? kFmtFlagAlternate : 0,
                                          &valueSign, &expt, conv, &ndig);
    if (digits == nullptr)
        return false;
    if (valueSign != '\0')
        sign = valueSign;
    bool general = conv == 'g' || conv == 'G';
    Text t;
    char exponent[8];
    if (conv == 'e' || conv == 'E' || (general && (expt <= -4 || expt > precision))) {
        char letter = conv == 'E' || conv == 'G' ? 'E' : 'e';
        int32_t length = FmtExponent(exponent, int32_t(expt - 1), letter);
        t.Add(digits, 1);
        if (ndig > 1 || alternate) {
            t.Add(".", 1);
            if (value == 0)
                t.Zeros(ndig - 1);
            else
                t.Add(digits + 1, ndig - 1);
        }
        t.Add(exponent, length);
    } else {
        FixedText(t, digits, ndig, expt, alternate, value == 0);
    }
    Layout(out, field, sign, nullptr, -1, t);
    return true;
}

// A decimal number, saturated at the largest 32-bit value rather than wrapped.
int32_t ParseNumber(const char *&p) {
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        n = std::min<int64_t>(n * 10 + (*p - '0'), INT32_MAX);
    return int32_t(n);
}

// Reads flags, width, precision and length up to the conversion character, which it
// returns with p past it; '\0' when the format ended before a conversion character.
char ParseFieldFormat(const char *&p, FieldFormat &field, Args &args) {
    for (;;) {
        char c = *p;
        if (c >= '1' && c <= '9') {
            field.width = ParseNumber(p);
            continue;
        }
        if (c == '\0')
            return c;
        p++;
        switch (c) {
        case '#':
            field.alternate = true;
            break;
        case '-':
            field.left = true;
            break;
        case '+':
            field.sign = '+';
            break;
        case ' ':
            if (field.sign == '\0')
                field.sign = ' ';
            break;
        case '0':
            field.zeroFill = true;
            break;
        case '*': {
            int32_t width = va_arg(args.list, int32_t);
            if (width < 0) {
                field.left = true;
                width = width == INT32_MIN ? INT32_MAX : -width;
            }
            field.width = width;
            break;
        }
        case '.':
            if (*p == '*') {
                p++;
                field.precision = std::max(va_arg(args.list, int32_t), -1);
            } else {
                field.precision = ParseNumber(p);
            }
            break;
        case 'h':
            field.shortArg = true;
            break;
        case 'l':
            field.longArg = true;
            break;
        case 'L':
            break;
        default:
            return c;
        }
    }
}

// One conversion; false when the print must stop.
bool Convert(Output &out, const FieldFormat &field, char conv, Args &args) {
    switch (conv) {
    case 'd':
    case 'i':
    case 'D':
    case 'u':
    case 'U':
    case 'o':
    case 'O':
    case 'x':
    case 'X':
    case 'p':
        ConvertInteger(out, field, conv, args);
        return true;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        return ConvertFloat(out, field, conv, va_arg(args.list, double));
    case 'n':
        StoreCount(out, field, va_arg(args.list, void *));
        return true;
    case 's':
        ConvertString(out, field, va_arg(args.list, const char *));
        return true;
    case 'S':
        return ConvertWide(out, field, va_arg(args.list, const char16_t *));
    case 'c': {
        char c = char(va_arg(args.list, int32_t));
        LayoutText(out, field, &c, 1);
        return true;
    }
    default:  // any other character prints itself, "%%" among them
        LayoutText(out, field, &conv, 1);
        return true;
    }
}

void FormatAll(Output &out, const char *p, Args &args) {
    for (;;) {
        const char *run = p;
        while (*p != '\0' && *p != '%')
            p++;
        FmtPrint(out, run, p - run);
        out.count += uint64_t(p - run);
        if (*p == '\0')
            return;
        p++;
        FieldFormat field;
        char conv = ParseFieldFormat(p, field, args);
        if (conv == '\0' || !Convert(out, field, conv, args))
            return;
    }
}

// Created by load step 7 and destroyed by its unload step; only the loader's thread touches
// it. A print takes it only around state that threads share, and the engine has none: the
// digit state is per thread.
constinit OSMutex *gFmtLock = nullptr;

}  // namespace

uint32_t FmtFormat(char *buffer, uint32_t size, const char *format, va_list args) {
    // The room is size - 1 read as a signed 32-bit count: a size of 0 or above 2^31 has none.
    Output out{buffer, 0, int64_t(int32_t(size - 1u)), buffer != nullptr, 0};
    Args copy;
    va_copy(copy.list, args);
    FormatAll(out, format != nullptr ? format : "", copy);
    va_end(copy.list);
    if (buffer != nullptr && size >= 1)
        buffer[out.stored] = '\0';
    return uint32_t(out.stored);
}

uint32_t FmtSnprintf(char *buffer, uint32_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t count = FmtFormat(buffer, size, format, args);
    va_end(args);
    return count;
}

uint32_t FmtLockAttach() {
    // The lock is the step's once-flag: a failed create leaves nothing, so a later load tries
    // again and cannot find an old success.
    if (gFmtLock != nullptr)
        return 1;
    gFmtLock = MutexCreate(nullptr, 0);
    return gFmtLock != nullptr ? 1 : 0;
}

void FmtLockDetach() {
    MutexDestroy(std::exchange(gFmtLock, nullptr));
}

}  // namespace brel

extern "C" {

uint32_t KQsnprintf(char *buffer, uint32_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t count = brel::FmtFormat(buffer, size, format, args);
    va_end(args);
    return count;
}

uint32_t KQvsnprintf(char *buffer, uint32_t size, const char *format, va_list args) {
    return brel::FmtFormat(buffer, size, format, args);
}

}  // extern "C"
