// MD5 digests: the caller's context record, and the hex digest that names kernel objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxbrel64/strings.h"

namespace brel {

uint32_t RFC1321Load(RFC1321Context *context);
void RFC1321AddMsg(RFC1321Context *context, const void *data, uint32_t length);
void RFC1321ComputeMsgDigest(RFC1321Context *context);
uint32_t RFC1321UnLoad(RFC1321Context *context);

// One compression of a 64-byte block into context->state.
void MD5Transform(RFC1321Context *context, const uint8_t *block);

// The additive constant of MD5 step `step` (1 to 64).
uint32_t MD5SineConstant(unsigned step);

// 32 upper-case hex digits and a zero byte.
constexpr uint32_t MD5HexDigestSize = 33;

// The hex digest of a name as other processes compute it: the text with its zero byte when it
// is at most MD5NameBound bytes long, else its first MD5NameBound + 1 bytes.
constexpr size_t MD5NameBound = 256;
StatusCode MD5HexDigestOfString(const char *text, char *out, uint32_t *size);

}  // namespace brel
