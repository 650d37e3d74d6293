#include "log/xml.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/alloc.h"
#include "strings/codec.h"
#include "strings/sized.h"
#include "typed/convert.h"
#include "typed/value.h"

namespace brel {

namespace {

// Callers may read an XGBuf as the sized string it begins with.
static_assert(offsetof(XGBuf, text) == offsetof(SSUTF8Str, text));
static_assert(offsetof(XGBuf, capacity) == offsetof(SSUTF8Str, capacity));
static_assert(offsetof(XGBuf, length) == offsetof(SSUTF8Str, length));

constexpr uint32_t kMinCapacity = 64;
// What a whole-text append of a name takes at most.
constexpr uint32_t kNameBound = 256;
constexpr uint32_t kMaxPasses = 16;
constexpr uint8_t kTypeLast = 50;
constexpr uint8_t kTypeUTF8Pointer = 48;
constexpr uint8_t kTypeUCS2Pointer = 49;
constexpr uint8_t kTypeUTF8Pointer2 = 50;

// The first text buffer of each converted type: kRefused for the types the builder refuses
// itself, 0 for a size asked of the conversion first (byte arrays), kBoolText for the boolean.
constexpr int32_t kRefused = -1;
constexpr int32_t kBoolText = -2;
constexpr int32_t FirstText(uint8_t type) {
    switch (type) {
    case 0:
        return kBoolText;
    case 1:
    case 2:
    case 3:
    case 33:
    case 34:
        return 17;
    case 4:
    case 35:
        return 33;
    case 5:
    case 6:
    case 7:
    case 10:
    case 37:
    case 38:
        return 16;
    case 8:
    case 9:
    case 39:
    case 40:
        return 32;
    case 11:
        return 64;
    case 12:
        return 0;
    default:
        return kRefused;
    }
}

StatusCode Stick(XGBuf *buf, StatusCode status) {
    if (buf->status == StatusSuccess)
        buf->status = status;
    return buf->status;
}

// Every piece goes through here: nothing is appended once a piece has been dropped.
StatusCode Put(XGBuf *buf, const char *text, size_t length) {
    if (buf->status != StatusSuccess)
        return buf->status;
    if (buf->text == nullptr || length > UINT32_MAX)
        return Stick(buf, StatusOutOfMemory);
    if (length == 0)
        return StatusSuccess;
    SSUTF8Str s{buf->text, buf->capacity, buf->length};
    StatusCode appended = StatusSuccess;
    SSUTF8StrNCatUTF8Str(&s, text, uint32_t(length), &appended);
    buf->text = s.text;
    buf->capacity = s.capacity;
    buf->length = s.length;
    return appended == StatusSuccess ? StatusSuccess : Stick(buf, StatusOutOfMemory);
}

StatusCode Put(XGBuf *buf, const char *text) {
    return Put(buf, text, std::strlen(text));
}

StatusCode CatTag(XGBuf *buf, const char *name, const XGBuf *attributes, const char *close) {
    if (buf == nullptr || name == nullptr)
        return StatusInvalidParameter;
    // A half-built attribute list would make a half-built tag.
    if (attributes != nullptr && attributes->status != StatusSuccess)
        return Stick(buf, attributes->status);
    Put(buf, "<");
    Put(buf, name, strnlen(name, kNameBound));
    if (attributes != nullptr && attributes->length > 0 && attributes->text != nullptr) {
        Put(buf, " ");
        Put(buf, attributes->text, attributes->length);
    }
    return Put(buf, close);
}

const char *Entity(char c, XGEscape escape) {
    switch (c) {
    case '"':
        return escape == XGEscape::All ? "&quot;" : nullptr;
    case '&':
        return "&amp;";
    case '\'':
        return escape == XGEscape::All ? "&apos;" : nullptr;
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

bool IsXMLChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 character at `p` (no overlong form, no surrogate, at
// most U+10FFFF) with its value, or 0. Reads no byte after a zero byte.
uint32_t DecodeStrict(const unsigned char *p, uint32_t *c) {
    auto cont = [](unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return b >= lo && b <= hi;
    };
    const unsigned char b = p[0];
    if (b < 0x80) {
        *c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF && cont(p[1])) {
        *c = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && cont(p[1], b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) &&
        cont(p[2])) {
        *c = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && cont(p[1], b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) &&
        cont(p[2]) && cont(p[3])) {
        *c = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// Whether the "&" at text[0] begins a well-formed reference that ends before `limit` bytes.
bool IsReference(const char *text, size_t limit) {
    for (const char *name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        size_t n = std::strlen(name);
        if (n <= limit && std::strncmp(text, name, n) == 0)
            return true;
    }
    if (limit < 4 || text[1] != '#')
        return false;
    const bool hex = text[2] == 'x';
    uint32_t value = 0;
    size_t i = hex ? 3 : 2;
    const size_t first = i;
    // Seven digits hold every code point in either base.
    for (; i < limit && i < first + 7; ++i) {
        char d = text[i];
        uint32_t digit = d >= '0' && d <= '9'          ? uint32_t(d - '0')
                         : hex && d >= 'a' && d <= 'f' ? uint32_t(d - 'a' + 10)
                         : hex && d >= 'A' && d <= 'F' ? uint32_t(d - 'A' + 10)
                                                       : 16;
        if (digit == 16)
            break;
        value = value * (hex ? 16 : 10) + digit;
    }
    return i > first && i < limit && text[i] == ';' && IsXMLChar(value);
}

// One pass of the escaping over `text` up to its terminator, appended to `out`.
bool EscapeInto(SSUTF8Str *out, const char *text) {
    StatusCode status = StatusSuccess;
    const char *run = text;
    for (const char *p = text;; ++p) {
        const char *entity = *p != '\0' ? Entity(*p, XGEscape::All) : nullptr;
        if (*p != '\0' && entity == nullptr)
            continue;
        if (p > run)
            SSUTF8StrNCatUTF8Str(out, run, uint32_t(p - run), &status);
        if (status != StatusSuccess || *p == '\0')
            return status == StatusSuccess;
        SSUTF8StrNCatUTF8Str(out, entity, 0, &status);
        run = p + 1;
    }
}

// The text of a UTF-8 value: `size` - 1 bytes, no further than a zero byte within them; size
// 0 or 1 takes the text up to its terminator, at most 256 bytes.
size_t TextLength(const char *text, uint32_t size) {
    if (size <= 1)
        return strnlen(text, kNameBound);
    const void *zero = std::memchr(text, '\0', size - 1);
    return zero != nullptr ? size_t(static_cast<const char *>(zero) - text) : size - 1;
}

StatusCode CatText(XGBuf *buf, const char *text, uint32_t size, uint32_t passes) {
    const size_t length = TextLength(text, size);
    if (passes == 0 || length == 0)
        return Put(buf, text, length);
    uint32_t escapedLength = uint32_t(std::min<size_t>(length, UINT32_MAX));
    char *escaped = XGEscapeXMLUTF8Str(text, &escapedLength, passes);
    // Escaping was asked for: the raw text never stands in for it.
    if (escaped == nullptr)
        return Stick(buf, StatusOutOfMemory);
    StatusCode status = Put(buf, escaped, escapedLength);
    MemFree(escaped);
    return status;
}

StatusCode CatUCS2(XGBuf *buf, const char16_t *units, uint32_t passes) {
    uint32_t size = 0;
    if (UCS2StrToUTF8Str(nullptr, &size, units) != StatusSuccess || size == 0)
        return StatusFailure;
    auto *text = static_cast<char *>(MemAlloc(size));
    if (text == nullptr)
        return StatusFailure;
    StatusCode status = StatusFailure;
    if (UCS2StrToUTF8Str(text, &size, units) == StatusSuccess)
        status = CatText(buf, text, uint32_t(std::strlen(text)) + 1, passes);
    MemFree(text);
    return status;
}

StatusCode CatConverted(XGBuf *buf, const void *value, uint32_t size, XLTType word, int32_t first) {
    uint32_t room = 0;
    if (first == kBoolText) {
        uint16_t flag;
        std::memcpy(&flag, value, sizeof flag);
        room = flag == 1 ? 5 : 6;
    } else {
        room = uint32_t(first);
    }
    char *text = room > 0 ? static_cast<char *>(MemAlloc(room)) : nullptr;
    if (room > 0 && text == nullptr)
        return Stick(buf, StatusOutOfMemory);
    StatusCode status = XLTTypeValueToUTF8(value, size, text, &room, word);
    if (status == StatusBufferTooSmall) {
        MemFree(text);
        text = static_cast<char *>(MemAlloc(room));
        if (text == nullptr)
            return Stick(buf, StatusOutOfMemory);
        status = XLTTypeValueToUTF8(value, size, text, &room, word);
    }
    // The text's own length, never a bounded whole-text append: a byte list may be long.
    if (status == StatusSuccess)
        status = Put(buf, text, strnlen(text, room));
    MemFree(text);
    return status;
}

template <class T>
const T *LoadPointer(const void *value) {
    const T *pointer;
    std::memcpy(&pointer, value, sizeof pointer);
    return pointer;
}

}  // namespace

XGBuf *XGBufAlloc(uint32_t capacity, uint16_t declaration) {
    auto *buf = static_cast<XGBuf *>(MemAlloc(sizeof(XGBuf)));
    if (buf == nullptr)
        return nullptr;
    SSUTF8Str s;
    if (SSUTF8StrAlloc(&s, std::max(kMinCapacity, capacity)) == nullptr) {
        MemFree(buf);
        return nullptr;
    }
    *buf = XGBuf{s.text, s.capacity, s.length, StatusSuccess};
    if (declaration == 1)
        Put(buf, kXGDeclaration);
    return buf;
}

char *XGBufReAllocContent(XGBuf *buf, uint32_t capacity, uint16_t declaration) {
    if (buf == nullptr)
        return nullptr;
    SSUTF8Str s{buf->text, buf->capacity, buf->length};
    SSUTF8StrFree(&s);
    *buf = XGBuf{nullptr, 0, 0, StatusOutOfMemory};
    if (SSUTF8StrAlloc(&s, capacity) == nullptr)
        return nullptr;
    *buf = XGBuf{s.text, s.capacity, s.length, StatusSuccess};
    if (declaration == 1)
        Put(buf, kXGDeclaration);
    return buf->text;
}

char *XGBufDestroy(XGBuf *buf, uint16_t keep) {
    if (buf == nullptr)
        return nullptr;
    char *text = buf->text;
    if (keep != 1) {
        MemFree(text);
        text = nullptr;
    }
    *buf = XGBuf{nullptr, 0, 0, StatusSuccess};
    MemFree(buf);
    return text;
}

void XGBufFreeContent(char *text) {
    MemFree(text);
}

StatusCode XGBufCatBeginNode(XGBuf *buf, const char *name, const XGBuf *attributes) {
    return CatTag(buf, name, attributes, ">");
}

StatusCode XGBufCatEmptyNode(XGBuf *buf, const char *name, const XGBuf *attributes) {
    return CatTag(buf, name, attributes, " />");
}

StatusCode XGBufCatEndNode(XGBuf *buf, const char *name) {
    if (buf == nullptr || name == nullptr)
        return StatusInvalidParameter;
    Put(buf, "</");
    Put(buf, name, strnlen(name, kNameBound));
    return Put(buf, ">");
}

StatusCode XGBufCatAttribute(XGBuf *attributes, const char *name, const void *value, uint32_t size,
                             uint8_t type, const XGValueFormat *format) {
    if (attributes == nullptr || name == nullptr || value == nullptr)
        return StatusInvalidParameter;
    if (attributes->length > 0)
        Put(attributes, " ");
    Put(attributes, name, strnlen(name, kNameBound));
    Put(attributes, "=\"");
    StatusCode status = XGBufCatNodeValue(attributes, value, size, type, format);
    StatusCode closed = Put(attributes, "\"");
    return status != StatusSuccess ? status : closed;
}

StatusCode XGBufCatNodeValue(XGBuf *buf, const void *value, uint32_t size, uint8_t type,
                             const XGValueFormat *format) {
    if (buf == nullptr)
        return StatusInvalidParameter;
    if (value == nullptr)
        return StatusNotFound;
    if (buf->status != StatusSuccess)
        return buf->status;
    // Only the text format may come from the flags: a low byte there would change the type
    // the value is read as behind this dispatch.
    const XLTType word = type | (format != nullptr ? format->flags & kXLTFormatMask : 0);
    const uint32_t passes =
        format != nullptr ? std::min<uint32_t>(format->escapePasses, kMaxPasses) : 0;
    if (type > kTypeLast)
        return StatusFailure;
    switch (type) {
    case XLTTypeUTF8:
        return CatText(buf, static_cast<const char *>(value), size, passes);
    case kTypeUTF8Pointer:
    case kTypeUTF8Pointer2: {
        const char *text = LoadPointer<char>(value);
        return text != nullptr ? CatText(buf, text, size, passes) : StatusNotFound;
    }
    case XLTTypeUCS2:
        return CatUCS2(buf, static_cast<const char16_t *>(value), passes);
    case kTypeUCS2Pointer: {
        const char16_t *units = LoadPointer<char16_t>(value);
        return units != nullptr ? CatUCS2(buf, units, passes) : StatusNotFound;
    }
    default:
        if (FirstText(type) == kRefused)
            return StatusFailure;
        return CatConverted(buf, value, size, word, FirstText(type));
    }
}

StatusCode XGBufCatNode(XGBuf *buf, const char *name, const XGBuf *attributes, const void *value,
                        uint32_t size, uint8_t type, const XGValueFormat *format) {
    if (StatusCode status = XGBufCatBeginNode(buf, name, attributes); status != StatusSuccess)
        return status;
    StatusCode status = XGBufCatNodeValue(buf, value, size, type, format);
    if (status != StatusSuccess && status != StatusNotFound)
        return status;
    return XGBufCatEndNode(buf, name);
}

StatusCode XGBufCatRaw(XGBuf *buf, const char *text, uint32_t length) {
    return Put(buf, text, length);
}

char *XGEscapeXMLUTF8Str(const char *text, uint32_t *length, uint32_t passes) {
    if (text == nullptr || length == nullptr || passes == 0)
        return nullptr;
    passes = std::min(passes, kMaxPasses);
    char *current = nullptr;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        SSUTF8Str out;
        // Each pass starts at the length of what it escapes: 0 gives no buffer and no result.
        if (SSUTF8StrAlloc(&out, *length) == nullptr ||
            !EscapeInto(&out, current ? current : text)) {
            SSUTF8StrFree(&out);
            MemFree(current);
            *length = 0;
            return nullptr;
        }
        MemFree(current);
        current = out.text;
        *length = out.length;
    }
    return current;
}

char *XGCharData(const char *text, uint32_t bound, XGEscape escape, uint32_t *length) {
    const size_t limit = bound != 0 ? strnlen(text, bound) : std::strlen(text);
    SSUTF8Str out;
    if (limit >= UINT32_MAX / 2 ||
        SSUTF8StrAlloc(&out, uint32_t(limit + limit / 2 + 16)) == nullptr)
        return nullptr;
    StatusCode status = StatusSuccess;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t at = 0; at < limit && status == StatusSuccess;) {
        uint32_t c = 0;
        uint32_t n = DecodeStrict(p + at, &c);
        // A character the cut would split is left out whole.
        if (n > 0 && at + n > limit)
            break;
        const char *piece = text + at;
        uint32_t pieceLength = n;
        if (n == 0 || !IsXMLChar(c)) {
            piece = "\xEF\xBF\xBD";
            pieceLength = 3;
            n = n == 0 ? 1 : n;
        } else if (const char *entity = Entity(char(c), escape);
                   n == 1 && entity != nullptr &&
                   !(escape == XGEscape::KeepReferences && c == '&' &&
                     IsReference(piece, limit - at))) {
            piece = entity;
            pieceLength = uint32_t(std::strlen(entity));
        }
        SSUTF8StrNCatUTF8Str(&out, piece, pieceLength, &status);
        at += n;
    }
    if (status != StatusSuccess) {
        SSUTF8StrFree(&out);
        return nullptr;
    }
    *length = out.length;
    return out.text;
}

}  // namespace brel

extern "C" {

XGBuf *KQXGBufAlloc(uint32_t capacity, uint16_t declaration) {
    return brel::XGBufAlloc(capacity, declaration);
}

char *KQXGBufReAllocContent(XGBuf *buf, uint32_t capacity, uint16_t declaration) {
    return brel::XGBufReAllocContent(buf, capacity, declaration);
}

char *KQXGBufFree(XGBuf *buf) {
    return brel::XGBufDestroy(buf, 0);
}

char *KQXGBufFreeGetContent(XGBuf *buf) {
    return brel::XGBufDestroy(buf, 1);
}

void KQXGBufFreeContent(char *text) {
    brel::XGBufFreeContent(text);
}

StatusCode KQXGBufCatBeginNode(XGBuf *buf, const char *name, const XGBuf *attributes) {
    return brel::XGBufCatBeginNode(buf, name, attributes);
}

StatusCode KQXGBufCatEmptyNode(XGBuf *buf, const char *name, const XGBuf *attributes) {
    return brel::XGBufCatEmptyNode(buf, name, attributes);
}

StatusCode KQXGBufCatEndNode(XGBuf *buf, const char *name) {
    return brel::XGBufCatEndNode(buf, name);
}

StatusCode KQXGBufCatAttribute(XGBuf *attributes, const char *name, const void *value,
                               uint32_t size, uint8_t type, const XGValueFormat *format) {
    return brel::XGBufCatAttribute(attributes, name, value, size, type, format);
}

StatusCode KQXGBufCatNodeValue(XGBuf *buf, const void *value, uint32_t size, uint8_t type,
                               const XGValueFormat *format) {
    return brel::XGBufCatNodeValue(buf, value, size, type, format);
}

StatusCode KQXGBufCatNode(XGBuf *buf, const char *name, const XGBuf *attributes, const void *value,
                          uint32_t size, uint8_t type, const XGValueFormat *format) {
    return brel::XGBufCatNode(buf, name, attributes, value, size, type, format);
}

char *KQXGEscapeXMLUTF8Str(const char *text, uint32_t *length, uint32_t passes) {
    return brel::XGEscapeXMLUTF8Str(text, length, passes);
}

}  // extern "C"
