#include "strings/sized.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/alloc.h"
#include "platform/crt.h"
#include "strings/codec.h"

namespace brel {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kMaxCapacity = 0xFFFFFFFFu;
constexpr size_t kCatBound = 256;

template <class Str>
using UnitOf = std::remove_pointer_t<decltype(Str::text)>;

StatusCode Report(StatusCode *status, StatusCode result) {
    if (status != nullptr)
        *status = result;
    return result;
}

// Appends `units` units that `fill` writes, with a terminator after them, at the end of the
// text. When the block grows, `fill` runs before the old block is freed, so a source that
// lies in the record's own text is still readable.
template <class Str, class Fill>
StatusCode Append(Str *s, size_t units, Fill fill) {
    using Unit = UnitOf<Str>;
    uint64_t needed = (uint64_t(s->length) + units + 1) * sizeof(Unit);
    if (needed > kMaxCapacity)
        return StatusOutOfMemory;
    Unit *block = s->text;
    uint32_t capacity = s->capacity;
    if (needed > capacity) {
        capacity = SSGrowCapacity(capacity, needed);
        block = static_cast<Unit *>(MemAlloc(capacity));
        if (block == nullptr)
            return StatusOutOfMemory;
        std::memcpy(block, s->text, s->length * sizeof(Unit));
    }
    StatusCode result = fill(block + s->length, units);
    if (result != StatusSuccess) {
        if (block != s->text)
            MemFree(block);
        else
            block[s->length] = 0;
        return result;
    }
    if (block != s->text) {
        MemFree(s->text);
        s->text = block;
        s->capacity = capacity;
    }
    s->length += uint32_t(units);
    s->text[s->length] = 0;
    return StatusSuccess;
}

template <class Str>
StatusCode AppendCopy(Str *s, const UnitOf<Str> *source, size_t count) {
    return Append(s, count, [source](UnitOf<Str> *to, size_t units) {
        // The source may overlap the free part of the block when a count runs past its text.
        std::memmove(to, source, units * sizeof(*to));
        return StatusSuccess;
    });
}

// Appends `source` converted by `convert` (a counted conversion of the codec), sized first
// by a query so that nothing changes when it fails.
template <class Str, class Source, class Convert>
StatusCode AppendConverted(Str *s, const Source *source, size_t count, Convert convert) {
    using Unit = UnitOf<Str>;
    uint32_t size = 0;
    StatusCode result = convert(nullptr, &size, source, count);
    if (result != StatusSuccess)
        return result == StatusBufferTooSmall ? StatusOutOfMemory : result;
    return Append(s, size / sizeof(Unit) - 1, [&](Unit *to, size_t) {
        uint32_t room = size;
        return convert(to, &room, source, count);
    });
}

template <class Str>
UnitOf<Str> *Alloc(Str *s, uint32_t capacity) {
    using Unit = UnitOf<Str>;
    s->text = nullptr;
    if (capacity == 0)
        return nullptr;
    capacity = std::max<uint32_t>(capacity, sizeof(Unit));
    auto *block = static_cast<Unit *>(MemAlloc(capacity));
    if (block == nullptr)
        return nullptr;
    block[0] = 0;
    s->text = block;
    s->capacity = capacity;
    s->length = 0;
    return block;
}

template <class Str>
void Free(Str *s) {
    MemFree(s->text);
    s->text = nullptr;
    s->capacity = 0;
    s->length = 0;
}

// Runs an append on a record that has text and a source, and reports its result.
template <class Str, class Source, class Op>
UnitOf<Str> *Cat(Str *s, const Source *source, StatusCode *status, Op op) {
    if (s->text == nullptr || source == nullptr) {
        Report(status, StatusInvalidParameter);
        return s->text;
    }
    Report(status, op());
    return s->text;
}

}  // namespace

uint32_t SSGrowCapacity(uint32_t capacity, uint64_t needed) {
    uint64_t grown = capacity < kMiB ? uint64_t(capacity) * 2 : uint64_t(capacity) * 5 / 4;
    return uint32_t(std::min(std::max(grown, needed), kMaxCapacity));
}

char *SSUTF8StrAlloc(SSUTF8Str *s, uint32_t capacity) {
    return Alloc(s, capacity);
}
char16_t *SSUCS2StrAlloc(SSUCS2Str *s, uint32_t capacity) {
    return Alloc(s, capacity);
}
void SSUTF8StrFree(SSUTF8Str *s) {
    Free(s);
}
void SSUCS2StrFree(SSUCS2Str *s) {
    Free(s);
}

char *SSUTF8StrNCatUTF8Str(SSUTF8Str *s, const char *source, uint32_t count, StatusCode *status) {
    return Cat(s, source, status, [&] {
        return AppendCopy(s, source, count != 0 ? count : strnlen(source, kCatBound));
    });
}

char16_t *SSUCS2StrNCatUCS2Str(SSUCS2Str *s, const char16_t *source, uint32_t count,
                               StatusCode *status) {
    return Cat(s, source, status,
               [&] { return AppendCopy(s, source, count != 0 ? count : StrLen(source)); });
}

char *SSUTF8StrNCatUCS2Str(SSUTF8Str *s, const char16_t *source, uint32_t count,
                           StatusCode *status) {
    return Cat(s, source, status, [&] {
        return AppendConverted(s, source, count != 0 ? count : StrLen(source), UCS2StrNToUTF8Str);
    });
}

char16_t *SSUCS2StrNCatUTF8Str(SSUCS2Str *s, const char *source, uint32_t count,
                               StatusCode *status) {
    return Cat(s, source, status, [&] {
        return AppendConverted(s, source, count != 0 ? count : strnlen(source, kCatBound),
                               UTF8StrNToUCS2Str);
    });
}

char16_t *SSUCS2StrCatSSUTF8Str(SSUCS2Str *s, const SSUTF8Str *source, StatusCode *status) {
    const char *text = source != nullptr ? source->text : nullptr;
    return Cat(s, text, status, [&] {
        // Converted in a block of its own and appended as a whole UCS-2 text, so up to the
        // first zero unit (an overlong C0 80 gives one).
        uint64_t size = uint64_t(source->length) * 2 + 2;
        if (size > kMaxCapacity)
            return StatusOutOfMemory;
        auto *units = static_cast<char16_t *>(MemAlloc(size));
        if (units == nullptr)
            return StatusOutOfMemory;
        uint32_t room = uint32_t(size);
        StatusCode result = UTF8StrToUCS2Str(units, &room, text);
        if (result == StatusSuccess)
            result = AppendCopy(s, units, StrLen(units));
        MemFree(units);
        return result;
    });
}

}  // namespace brel

extern "C" {

char *KQSSUTF8StrAlloc(SSUTF8Str *s, uint32_t capacity) {
    return brel::SSUTF8StrAlloc(s, capacity);
}

void KQSSUTF8StrFree(SSUTF8Str *s) {
    brel::SSUTF8StrFree(s);
}

char *KQSSUTF8StrCatUTF8Str(SSUTF8Str *s, const char *source) {
    return brel::SSUTF8StrNCatUTF8Str(s, source, 0);
}

char *KQSSUTF8StrNCatUTF8Str(SSUTF8Str *s, const char *source, uint32_t count) {
    return brel::SSUTF8StrNCatUTF8Str(s, source, count);
}

char *KQSSUTF8StrCatUCS2Str(SSUTF8Str *s, const char16_t *source) {
    return brel::SSUTF8StrNCatUCS2Str(s, source, 0);
}

char *KQSSUTF8StrNCatUCS2Str(SSUTF8Str *s, const char16_t *source, uint32_t count) {
    return brel::SSUTF8StrNCatUCS2Str(s, source, count);
}

char16_t *KQSSUCS2StrAlloc(SSUCS2Str *s, uint32_t capacity) {
    return brel::SSUCS2StrAlloc(s, capacity);
}

void KQSSUCS2StrFree(SSUCS2Str *s) {
    brel::SSUCS2StrFree(s);
}

char16_t *KQSSUCS2StrCatUCS2Str(SSUCS2Str *s, const char16_t *source) {
    return brel::SSUCS2StrNCatUCS2Str(s, source, 0);
}

char16_t *KQSSUCS2StrNCatUCS2Str(SSUCS2Str *s, const char16_t *source, uint32_t count) {
    return brel::SSUCS2StrNCatUCS2Str(s, source, count);
}

char16_t *KQSSUCS2StrCatUTF8Str(SSUCS2Str *s, const char *source) {
    return brel::SSUCS2StrNCatUTF8Str(s, source, 0);
}

char16_t *KQSSUCS2StrNCatUTF8Str(SSUCS2Str *s, const char *source, uint32_t count) {
    return brel::SSUCS2StrNCatUTF8Str(s, source, count);
}
}
