// UCS-2 text functions: the runtime's wide-string family over 16-bit units, the escaped 7-bit
// form of a text, and the UCS-2 texts of a time and a number for the text log.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// The forms without a size take the destination as this many units long.
constexpr uint32_t kUCS2FixedSize = 1024;

// Copies and appends: the forms without a size return the runtime's error number (0, 22, 34);
// the sized ones return the destination, emptied on failure.
int32_t UCS2Strcpy(char16_t *dest, const char16_t *source);
char16_t *UCS2Strcpy_s(char16_t *dest, uint32_t size, const char16_t *source);
int32_t UCS2Strcat(char16_t *dest, const char16_t *source);
char16_t *UCS2Strcat_s(char16_t *dest, uint32_t size, const char16_t *source);
int32_t UCS2Strncpy(char16_t *dest, const char16_t *source, uint32_t count);
char16_t *UCS2Strncpy_s(char16_t *dest, uint32_t size, const char16_t *source, uint32_t count);
int32_t UCS2Strncat(char16_t *dest, const char16_t *source, uint32_t count);
char16_t *UCS2Strncat_s(char16_t *dest, uint32_t size, const char16_t *source, uint32_t count);

// Fills, each returning the text.
char16_t *UCS2Strnset(char16_t *text, char16_t value, uint32_t count);
char16_t *UCS2Strnset_s(char16_t *text, uint32_t size, char16_t value, uint32_t count);
char16_t *UCS2Strset_s(char16_t *text, uint32_t size, char16_t value);

// The tokenizer over the caller's context.
char16_t *UCS2Strtok_s(char16_t *text, const char16_t *delimiters, char16_t **context);

// Units before the zero unit; `text` must not be NULL.
uint64_t UCS2Strlen(const char16_t *text);

// The 7-bit escaped form: StatusSuccess, StatusBadArgument (NULL text), StatusBufferTooSmall
// (a given buffer below the need, stored in `*size`) or StatusFailure (no memory: nothing is
// stored). With `out` NULL the call only asks for the size.
StatusCode UCS2ToEscape(char *out, uint32_t *size, const char16_t *text);

// The UCS-2 texts of a time (the typed-value time text, local time) and of a number's digits in
// a radix from 2 to 36, for the text log. `*size` is the in/out size in bytes of the codec's
// conversion, terminator included. 0, or -1 for any failure: a bad time or radix, or a buffer
// too small, which leaves `*size` as it was.
int32_t UCS2FormatTime(const int64_t *time, char16_t *out, uint32_t *size);
int32_t UCS2FormatU32(uint32_t value, uint32_t radix, char16_t *out, uint32_t *size);

}  // namespace brel
