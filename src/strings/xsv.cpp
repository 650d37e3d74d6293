#include "strings/xsv.h"

#include <cstring>

#include "platform/alloc.h"
#include "qxbrel64/strings.h"
#include "strings/utf8.h"

namespace brel {

namespace {

char *Result(char *text, uint32_t items, uint32_t bytes, uint32_t *count, uint32_t *size) {
    if (count != nullptr)
        *count = text != nullptr ? items : 0;
    if (size != nullptr)
        *size = text != nullptr ? bytes : 0;
    return text;
}

}  // namespace

char *UTF8ConvertXSVToYSV(const char *text, char xSep, char ySep, uint32_t *count, uint32_t *size) {
    if (xSep == 0)
        return UTF8MultiStringToYSV(text, ySep, count, size);
    if (text == nullptr)
        return Result(nullptr, 0, 0, count, size);
    // The copy's bound also bounds the result: items and their separators take at most the
    // text's length and one byte more.
    char *copy = UTF8Strdup(text);
    char *result = copy != nullptr
                       ? static_cast<char *>(MemAlloc(strnlen(text, kUTF8CopyBound) + 2))
                       : nullptr;
    if (result == nullptr) {
        MemFree(copy);
        return Result(nullptr, 0, 0, count, size);
    }
    const char delimiters[] = {xSep, 0};
    uint32_t items = 0;
    size_t used = 0;
    char *context = nullptr;
    for (char *piece = strtok_r(copy, delimiters, &context); piece != nullptr;
         piece = strtok_r(nullptr, delimiters, &context)) {
        piece = UTF8rtrim(UTF8ltrim(piece));
        size_t length = std::strlen(piece);
        if (length == 0)
            continue;
        std::memcpy(result + used, piece, length);
        used += length;
        result[used++] = ySep;
        ++items;
    }
    result[used++] = 0;
    MemFree(copy);
    return Result(result, items, uint32_t(used), count, size);
}

char *UTF8MultiStringToYSV(const char *list, char ySep, uint32_t *count, uint32_t *size) {
    if (list == nullptr || list[0] == 0)
        return Result(nullptr, 0, 0, count, size);
    size_t listSize = 0;
    while (list[listSize] != 0)
        listSize += std::strlen(list + listSize) + 1;
    char *joined = static_cast<char *>(MemAlloc(++listSize));
    if (joined == nullptr)
        return Result(nullptr, 0, 0, count, size);
    std::memcpy(joined, list, listSize);
    // Each item's zero byte becomes the separator, the last one's back a terminator.
    uint32_t items = 0;
    size_t end = 0;
    for (; joined[end] != 0; ++items) {
        end += std::strlen(joined + end);
        joined[end++] = ySep;
    }
    joined[end - 1] = 0;
    return Result(joined, items - 1, uint32_t(end), count, size);
}

}  // namespace brel

extern "C" {

char *KQUTF8ConvertXSVToYSV(const char *text, char xSep, char ySep, uint32_t *count,
                            uint32_t *size) {
    return brel::UTF8ConvertXSVToYSV(text, xSep, ySep, count, size);
}
}
