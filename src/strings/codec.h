// The library's own UTF-8/UTF-16 codec. It accepts the older, wider UTF-8 (up to six bytes,
// values up to 0x7FFFFFFF, overlong forms and surrogate values as decoded) because names and
// texts shared with other processes depend on it: check a name or path on the form that is
// actually used, never on the other one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// One code point. The decoders read no byte or unit after a terminator.
StatusCode UTF8DecodeCodePoint(uint32_t *codePoint, const uint8_t *text, uint32_t *consumed);
StatusCode UTF8EncodeCodePoint(uint8_t *out, uint32_t *count, uint32_t codePoint);
// A result of 0x10000 or more means that two units were read.
StatusCode UCS2DecodeCodePoint(uint32_t *codePoint, const char16_t *text);
StatusCode UCS2EncodeCodePoint(char16_t *out, uint32_t *count, uint32_t codePoint);

// Whole texts. Sizes are bytes on both sides, terminator included. With `out` NULL the call
// asks for the size; otherwise `*size` is the capacity on entry and the size used on success.
// On failure `*size` is left as it was, and `out` holds the part converted so far without a
// terminator. Nothing after the terminator, or after that part, is written.
StatusCode UTF8StrToUCS2Str(char16_t *out, uint32_t *size, const char *text);
StatusCode UCS2StrToUTF8Str(char *out, uint32_t *size, const char16_t *text);

// The same over the first `count` bytes or units of `text`: the end of the count reads as a
// terminator, so a sequence or pair cut by it is bad data, and an earlier zero still ends it.
StatusCode UTF8StrNToUCS2Str(char16_t *out, uint32_t *size, const char *text, size_t count);
StatusCode UCS2StrNToUTF8Str(char *out, uint32_t *size, const char16_t *text, size_t count);

}  // namespace brel
