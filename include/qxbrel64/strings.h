/* UCS-2 and UTF-8 text, sized strings, separated values, Base64, checksum and MD5. */
#ifndef QXBREL64_STRINGS_H
#define QXBREL64_STRINGS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- text: codec, UTF-8 functions, sized strings ---- */

/*
 * UTF-8 <-> UCS-2 (read as UTF-16). Sizes are in bytes on both sides, terminator included.
 * With `out` NULL the call returns the size needed in `*size`; otherwise `*size` is the
 * buffer's capacity on entry and the size used on success. On any failure `*size` keeps its
 * value (a too-small buffer does not report the size needed: ask for it first) and `out` may
 * hold the part converted so far, without a terminator. Results: StatusSuccess,
 * StatusBufferTooSmall, StatusInvalidData (bad sequence, unpaired surrogate, or a code point
 * the target cannot hold), StatusInvalidParameter (NULL text or size).
 * The UTF-8 side accepts the older six-byte form, overlong forms and surrogate values as
 * decoded ("\xC0\x80" gives a zero unit): check a name or path on the form actually used.
 */
QXBREL_API StatusCode KQUTF8StrToUCS2Str(char16_t *out, uint32_t *size, const char *text);
QXBREL_API StatusCode KQUCS2StrToUTF8Str(char *out, uint32_t *size, const char16_t *text);

/* ---- end text ---- */

/* ---- digests: Base64, checksum, MD5 ---- */

/* ---- end digests ---- */

QXBREL_END_DECLS

#endif
