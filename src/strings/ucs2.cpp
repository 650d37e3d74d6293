#include "strings/ucs2.h"

#include <cstring>

#include "platform/crt.h"
#include "qxbrel64/strings.h"
#include "strings/sized.h"
#include "typed/convert.h"

namespace brel {

namespace {

constexpr uint32_t kEscapeCapacity = 6144;
constexpr char kHexDigits[] = "0123456789abcdef";

// Each thread has its own: a continuation on one thread can then never write into the text
// another thread is tokenizing, nor into memory that thread has freed.
constinit thread_local char16_t *tTokenContext = nullptr;

// The escaped piece of one unit and its length.
uint32_t EscapeUnit(char16_t unit, char *piece) {
    char named = unit == u'\t' ? 't' : unit == u'\n' ? 'n' : unit == u'\r' ? 'r' : 0;
    if (unit == u'\\')
        named = '\\';
    if (named != 0) {
        piece[0] = '\\';
        piece[1] = named;
        return 2;
    }
    if (unit >= 0x20 && unit <= 0x7F) {
        piece[0] = char(unit);
        return 1;
    }
    piece[0] = '\\';
    piece[1] = 'u';
    for (int i = 0; i < 4; ++i)
        piece[2 + i] = kHexDigits[(unit >> (12 - 4 * i)) & 0xF];
    return 6;
}

}  // namespace

int32_t UCS2Strcpy(char16_t *dest, const char16_t *source) {
    return StrCpyS(dest, kUCS2FixedSize, source);
}

char16_t *UCS2Strcpy_s(char16_t *dest, uint32_t size, const char16_t *source) {
    StrCpyS(dest, size, source);
    return dest;
}

int32_t UCS2Strcat(char16_t *dest, const char16_t *source) {
    return StrCatS(dest, kUCS2FixedSize, source);
}

char16_t *UCS2Strcat_s(char16_t *dest, uint32_t size, const char16_t *source) {
    StrCatS(dest, size, source);
    return dest;
}

int32_t UCS2Strncpy(char16_t *dest, const char16_t *source, uint32_t count) {
    return StrNCpyS(dest, kUCS2FixedSize, source, count);
}

char16_t *UCS2Strncpy_s(char16_t *dest, uint32_t size, const char16_t *source, uint32_t count) {
    StrNCpyS(dest, size, source, count);
    return dest;
}

int32_t UCS2Strncat(char16_t *dest, const char16_t *source, uint32_t count) {
    return StrNCatS(dest, kUCS2FixedSize, source, count);
}

char16_t *UCS2Strncat_s(char16_t *dest, uint32_t size, const char16_t *source, uint32_t count) {
    StrNCatS(dest, size, source, count);
    return dest;
}

char16_t *UCS2Strnset(char16_t *text, char16_t value, uint32_t count) {
    return StrNSet(text, value, count);
}

char16_t *UCS2Strnset_s(char16_t *text, uint32_t size, char16_t value, uint32_t count) {
    StrNSetS(text, size, value, count);
    return text;
}

char16_t *UCS2Strset_s(char16_t *text, uint32_t size, char16_t value) {
    StrSetS(text, size, value);
    return text;
}

char16_t *UCS2Strtok_s(char16_t *text, const char16_t *delimiters, char16_t **context) {
    return StrTokS(text, delimiters, context);
}

uint64_t UCS2Strlen(const char16_t *text) {
    return StrLen(text);
}

StatusCode UCS2ToEscape(char *out, uint32_t *size, const char16_t *text) {
    if (text == nullptr)
        return StatusBadArgument;
    SSUTF8Str escaped;
    if (SSUTF8StrAlloc(&escaped, kEscapeCapacity) == nullptr)
        return StatusFailure;
    // A piece that cannot be appended fails the whole call: a shortened escape would read as
    // another text.
    StatusCode status = StatusSuccess;
    for (const char16_t *unit = text; *unit != 0 && status == StatusSuccess; ++unit) {
        char piece[6];
        SSUTF8StrNCatUTF8Str(&escaped, piece, EscapeUnit(*unit, piece), &status);
    }
    if (status != StatusSuccess) {
        SSUTF8StrFree(&escaped);
        return StatusFailure;
    }
    uint32_t needed = escaped.length + 1;
    if (size != nullptr) {
        uint32_t capacity = *size;
        *size = needed;
        // A NULL buffer asks for the size, whatever the capacity given with it.
        if (out != nullptr && capacity < needed)
            status = StatusBufferTooSmall;
    }
    if (out != nullptr && status == StatusSuccess)
        std::memcpy(out, escaped.text, needed);
    SSUTF8StrFree(&escaped);
    return status;
}

int32_t UCS2FormatTime(const int64_t *time, char16_t *out, uint32_t *size) {
    return XLTTimeToUCS2Str(time, out, size) == StatusSuccess ? 0 : -1;
}

int32_t UCS2FormatU32(uint32_t value, uint32_t radix, char16_t *out, uint32_t *size) {
    return XLTU32ToUCS2Str(value, radix, out, size) == StatusSuccess ? 0 : -1;
}

}  // namespace brel

extern "C" {

int32_t KQUCS2Strcpy(char16_t *dest, const char16_t *source) {
    return brel::UCS2Strcpy(dest, source);
}

char16_t *KQUCS2Strcpy_s(char16_t *dest, uint32_t size, const char16_t *source) {
    return brel::UCS2Strcpy_s(dest, size, source);
}

int32_t KQUCS2Strcat(char16_t *dest, const char16_t *source) {
    return brel::UCS2Strcat(dest, source);
}

char16_t *KQUCS2Strcat_s(char16_t *dest, uint32_t size, const char16_t *source) {
    return brel::UCS2Strcat_s(dest, size, source);
}

int32_t KQUCS2Strncpy(char16_t *dest, const char16_t *source, uint32_t count) {
    return brel::UCS2Strncpy(dest, source, count);
}

char16_t *KQUCS2Strncpy_s(char16_t *dest, uint32_t size, const char16_t *source, uint32_t count) {
    return brel::UCS2Strncpy_s(dest, size, source, count);
}

int32_t KQUCS2Strncat(char16_t *dest, const char16_t *source, uint32_t count) {
    return brel::UCS2Strncat(dest, source, count);
}

char16_t *KQUCS2Strncat_s(char16_t *dest, uint32_t size, const char16_t *source, uint32_t count) {
    return brel::UCS2Strncat_s(dest, size, source, count);
}

char16_t *KQUCS2Strnset(char16_t *text, char16_t value, uint32_t count) {
    return brel::UCS2Strnset(text, value, count);
}

char16_t *KQUCS2Strnset_s(char16_t *text, uint32_t size, char16_t value, uint32_t count) {
    return brel::UCS2Strnset_s(text, size, value, count);
}

char16_t *KQUCS2Strset(char16_t *text, char16_t value) {
    return brel::StrNSet(text, value, SIZE_MAX);
}

char16_t *KQUCS2Strset_s(char16_t *text, uint32_t size, char16_t value) {
    return brel::UCS2Strset_s(text, size, value);
}

char16_t *KQUCS2Strchr(const char16_t *text, char16_t unit) {
    return brel::StrChr(text, unit);
}

char16_t *KQUCS2Strstr(const char16_t *text, const char16_t *pattern) {
    return brel::StrStr(text, pattern);
}

int32_t KQUCS2Strcmp(const char16_t *a, const char16_t *b) {
    return brel::StrCmp(a, b);
}

uint64_t KQUCS2Strspn(const char16_t *text, const char16_t *set) {
    return brel::StrSpn(text, set);
}

uint64_t KQUCS2Strcspn(const char16_t *text, const char16_t *set) {
    return brel::StrCSpn(text, set);
}

char16_t *KQUCS2Strrev(char16_t *text) {
    return brel::StrRev(text);
}

char16_t *KQUCS2Strtok(char16_t *text, const char16_t *delimiters) {
    return brel::UCS2Strtok_s(text, delimiters, &brel::tTokenContext);
}

char16_t *KQUCS2Strtok_s(char16_t *text, const char16_t *delimiters, char16_t **context) {
    return brel::UCS2Strtok_s(text, delimiters, context);
}

uint64_t KQUCS2Strlen(const char16_t *text) {
    return brel::UCS2Strlen(text);
}

StatusCode KQUCS2ToEscape(char *out, uint32_t *size, const char16_t *text) {
    return brel::UCS2ToEscape(out, size, text);
}
}
