// Byte-wise helpers for 8-bit (UTF-8) text: only the ASCII letters have a case, and multi-byte
// sequences are neither recognised nor protected.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brel {

// Copies measure their text with this bound; a longer text is refused, never cut, so that a
// path or name is not silently shortened into another one.
constexpr size_t kUTF8CopyBound = 1024;

// A heap copy that callers free with KQFreeMem; NULL for a NULL, too long or unallocatable text.
char *UTF8Strdup(const char *text);
// The same, with the size of the copy (terminator included), 0 on failure.
char *UTF8StrdupSize(const char *text, uint32_t *size);

// Case-insensitive compare of at most n bytes: the difference of the first differing pair.
int32_t UTF8Strnicmp(const char *a, const char *b, uint32_t n);
// First case-insensitive match of `needle`, sought only within the first 256 bytes of
// `haystack` and on the first 256 bytes of `needle`: not a filter for outside input.
char *UTF8Strstri(const char *haystack, const char *needle);

// Trims of tab, line feed, carriage return and space, writing zero bytes in their place.
char *UTF8ltrim(char *text);
char *UTF8rtrim(char *text);

}  // namespace brel
