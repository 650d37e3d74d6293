#include "strings/utf8.h"

#include <cstring>

#include "platform/alloc.h"
#include "platform/crt.h"
#include "qxbrel64/strings.h"

namespace brel {

namespace {

constexpr size_t kSearchBound = 256;

constexpr bool IsTrimSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

char *UTF8Strdup(const char *text) {
    return UTF8StrdupSize(text, nullptr);
}

char *UTF8StrdupSize(const char *text, uint32_t *size) {
    char *copy = nullptr;
    uint32_t copySize = 0;
    size_t length = text != nullptr ? strnlen(text, kUTF8CopyBound) : 0;
    bool fits = text != nullptr && (length < kUTF8CopyBound || text[kUTF8CopyBound] == 0);
    if (fits) {
        copy = static_cast<char *>(MemAlloc(length + 1));
        if (copy != nullptr) {
            copySize = uint32_t(length + 1);
            StrCpyS(copy, copySize, text);
        }
    }
    if (size != nullptr)
        *size = copySize;
    return copy;
}

int32_t UTF8Strnicmp(const char *a, const char *b, uint32_t n) {
    return AsciiStrNICmp(a, b, n);
}

char *UTF8Strstri(const char *haystack, const char *needle) {
    if (haystack == nullptr || needle == nullptr)
        return nullptr;
    size_t needleLength = strnlen(needle, kSearchBound);
    if (needleLength == 0)
        return const_cast<char *>(haystack);
    size_t left = strnlen(haystack, kSearchBound);
    for (const char *at = haystack; left >= needleLength; ++at, --left) {
        if (AsciiStrNICmp(at, needle, needleLength) == 0)
            return const_cast<char *>(at);
    }
    return nullptr;
}

char *UTF8ltrim(char *text) {
    if (text == nullptr)
        return nullptr;
    while (IsTrimSpace(*text))
        *text++ = 0;
    return text;
}

char *UTF8rtrim(char *text) {
    if (text == nullptr)
        return nullptr;
    for (size_t end = std::strlen(text); end > 0 && IsTrimSpace(text[end - 1]); --end)
        text[end - 1] = 0;
    return text;
}

}  // namespace brel

extern "C" {

char *KQUTF8Strdup(const char *text) {
    return brel::UTF8Strdup(text);
}

int32_t KQUTF8Strnicmp(const char *a, const char *b, uint32_t n) {
    return brel::UTF8Strnicmp(a, b, n);
}

char *KQUTF8Strstri(const char *haystack, const char *needle) {
    return brel::UTF8Strstri(haystack, needle);
}

char *KQUTF8ltrim(char *text) {
    return brel::UTF8ltrim(text);
}

char *KQUTF8rtrim(char *text) {
    return brel::UTF8rtrim(text);
}

char *KQUTF8trim(char *text) {
    return brel::UTF8rtrim(brel::UTF8ltrim(text));
}

char *KQUTF8StrLowerCase(char *text) {
    return brel::StrLwr(text);
}

char *KQUTF8StrUpperCase(char *text) {
    return brel::StrUpr(text);
}

char *KQUTF8Strrev(char *text) {
    return brel::StrRev(text);
}
}
