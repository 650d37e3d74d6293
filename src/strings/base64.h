// Base64 without line breaks, into buffers the caller sizes.
#pragma once

#include <cstdint>

namespace brel {

// 4 * ceil(length / 3) characters of `alphabet` (64 characters, NULL for the standard one),
// padded with "=", and a zero byte. Returns 0.
int32_t Base64Encode(char *out, const uint8_t *data, int32_t length, const char *alphabet);

// Decodes length / 4 whole groups of the standard alphabet into at most 3 * (length / 4)
// bytes and a zero byte. Any text is accepted: characters outside the alphabet count as 255,
// a padded group ends only itself. Returns 0.
int32_t Base64Decode(uint8_t *out, const char *text, int32_t length);

}  // namespace brel
