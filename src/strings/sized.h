// Sized strings: growable UTF-8 and UCS-2 text in a heap block owned by a caller's record.
#pragma once

#include <cstdint>

#include "qxbrel64/strings.h"

namespace brel {

// The one growth rule of every append: for a need above `capacity`, twice the capacity below
// 1 MiB and a quarter more from 1 MiB on, at least the need, never past what a u32 holds.
uint32_t SSGrowCapacity(uint32_t capacity, uint64_t needed);

// NULL (and no block) for capacity 0 or no memory. A UCS-2 capacity of 1 is taken as 2, so
// that the block holds its zero unit.
char *SSUTF8StrAlloc(SSUTF8Str *s, uint32_t capacity);
char16_t *SSUCS2StrAlloc(SSUCS2Str *s, uint32_t capacity);
void SSUTF8StrFree(SSUTF8Str *s);
void SSUCS2StrFree(SSUCS2Str *s);

// Appends return the record's text after the call. A caller that must know whether the
// source was appended passes `status`: StatusSuccess; StatusInvalidParameter (no text or no
// source); StatusOutOfMemory (no memory, or a size past what a u32 holds); StatusInvalidData
// (a source that does not convert, a sequence or pair cut by the count included).
// A count of 0 takes the source's length: bounded by 256 bytes for UTF-8, whole for UCS-2.
char *SSUTF8StrNCatUTF8Str(SSUTF8Str *s, const char *source, uint32_t count,
                           StatusCode *status = nullptr);
char *SSUTF8StrNCatUCS2Str(SSUTF8Str *s, const char16_t *source, uint32_t count,
                           StatusCode *status = nullptr);
char16_t *SSUCS2StrNCatUCS2Str(SSUCS2Str *s, const char16_t *source, uint32_t count,
                               StatusCode *status = nullptr);
char16_t *SSUCS2StrNCatUTF8Str(SSUCS2Str *s, const char *source, uint32_t count,
                               StatusCode *status = nullptr);
// Appends the whole text of `source` (which may be NULL), converted to UCS-2.
char16_t *SSUCS2StrCatSSUTF8Str(SSUCS2Str *s, const SSUTF8Str *source,
                                StatusCode *status = nullptr);

}  // namespace brel
