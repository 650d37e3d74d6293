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
 * value (a too-small buffer does not report the size needed: ask for it first) and `out`
 * holds the part converted so far, without a terminator; nothing is ever written after that
 * part, nor after the terminator of a success. Results: StatusSuccess, StatusBufferTooSmall,
 * StatusInvalidData (bad sequence, unpaired surrogate, or a code point the target cannot
 * hold), StatusInvalidParameter (NULL text or size).
 * The UTF-8 side accepts the older six-byte form, overlong forms and surrogate values as
 * decoded ("\xC0\x80" gives a zero unit): check a name or path on the form actually used.
 */
QXBREL_API StatusCode KQUTF8StrToUCS2Str(char16_t *out, uint32_t *size, const char *text);
QXBREL_API StatusCode KQUCS2StrToUTF8Str(char *out, uint32_t *size, const char16_t *text);

/*
 * Byte-wise UTF-8 helpers: only the ASCII letters A-Z and a-z have a case. Copies are freed
 * with KQFreeMem; a text longer than 1024 bytes is refused (NULL). The trims clear tab, line
 * feed, carriage return and space by writing zero bytes, in place. KQUTF8Strstri looks only
 * within the first 256 bytes of the haystack, on the first 256 bytes of the needle.
 */
QXBREL_API char *KQUTF8Strdup(const char *text);
QXBREL_API int32_t KQUTF8Strnicmp(const char *a, const char *b, uint32_t n);
QXBREL_API char *KQUTF8Strstri(const char *haystack, const char *needle);
QXBREL_API char *KQUTF8ltrim(char *text);
QXBREL_API char *KQUTF8rtrim(char *text);
QXBREL_API char *KQUTF8trim(char *text);
QXBREL_API char *KQUTF8StrLowerCase(char *text);
QXBREL_API char *KQUTF8StrUpperCase(char *text);
QXBREL_API char *KQUTF8Strrev(char *text);

/*
 * Sized strings: caller-owned records over a heap block that the library allocates, grows
 * and frees. `capacity` is the block's size in bytes; `length` excludes the terminator and
 * counts bytes (SSUTF8Str) or 16-bit units (SSUCS2Str). Every append returns the record's
 * text after the call, which may be a new block: a failed append (no memory, a size past
 * 4 GiB, a source that does not convert) leaves the record unchanged, so only `length`
 * tells it apart, as does an append to a record without text or of a NULL source. The Cat
 * forms append at most the first 256 bytes of a UTF-8 source and the whole of a UCS-2 one; the
 * NCat forms take an exact count of bytes or units, and a count of 0 makes them the Cat form.
 * Alloc gives an empty text in a block of capacity bytes (at least one unit); capacity 0 gives
 * NULL and no text. Free releases the block and zeroes the record.
 */
typedef struct SSUTF8Str {
    char *text;
    uint32_t capacity;
    uint32_t length;
} SSUTF8Str;

typedef struct SSUCS2Str {
    char16_t *text;
    uint32_t capacity;
    uint32_t length;
} SSUCS2Str;

QXBREL_API char *KQSSUTF8StrAlloc(SSUTF8Str *s, uint32_t capacity);
QXBREL_API void KQSSUTF8StrFree(SSUTF8Str *s);
QXBREL_API char *KQSSUTF8StrCatUTF8Str(SSUTF8Str *s, const char *source);
QXBREL_API char *KQSSUTF8StrNCatUTF8Str(SSUTF8Str *s, const char *source, uint32_t count);
QXBREL_API char *KQSSUTF8StrCatUCS2Str(SSUTF8Str *s, const char16_t *source);
QXBREL_API char *KQSSUTF8StrNCatUCS2Str(SSUTF8Str *s, const char16_t *source, uint32_t count);
QXBREL_API char16_t *KQSSUCS2StrAlloc(SSUCS2Str *s, uint32_t capacity);
QXBREL_API void KQSSUCS2StrFree(SSUCS2Str *s);
QXBREL_API char16_t *KQSSUCS2StrCatUCS2Str(SSUCS2Str *s, const char16_t *source);
QXBREL_API char16_t *KQSSUCS2StrNCatUCS2Str(SSUCS2Str *s, const char16_t *source, uint32_t count);
QXBREL_API char16_t *KQSSUCS2StrCatUTF8Str(SSUCS2Str *s, const char *source);
QXBREL_API char16_t *KQSSUCS2StrNCatUTF8Str(SSUCS2Str *s, const char *source, uint32_t count);

/* ---- end text ---- */

/* ---- digests: Base64, checksum, MD5 ---- */

/*
 * Base64 without line breaks. The caller sizes the buffers; nothing is measured or bounded:
 * the encoder writes 4 * ceil(length / 3) characters and a zero byte, the decoder at most
 * 3 * (length / 4) bytes and a zero byte. `alphabet` is 64 characters, or NULL for the standard
 * one; the pad is always "=". The decoder always uses the standard alphabet, gives characters
 * outside it the value 255, decodes nothing of a group with a pad in its first two places,
 * ignores what follows the last whole group of four and reports no count: it is not a
 * validator of untrusted text. Both return 0.
 */
QXBREL_API int32_t KQBase64Encode(char *out, const uint8_t *data, int32_t length,
                                  const char *alphabet);
QXBREL_API int32_t KQBase64Decode(uint8_t *out, const char *text, int32_t length);

/*
 * A checksum of the first totalLength bytes of data padded with zero bytes (data is read only
 * below dataLength). It is neither CRC-32 nor a security check.
 */
QXBREL_API uint32_t KQGenerateCRC32(const uint8_t *data, uint32_t dataLength, uint32_t totalLength);

/* The caller's MD5 record; it holds no pointer and owns nothing. */
typedef struct RFC1321Context {
    uint64_t bitCount;
    uint32_t state[4];
    uint32_t blockUsed;
    uint8_t digest[16];
    uint8_t block[64];
} RFC1321Context;

#ifdef __cplusplus
static_assert(sizeof(RFC1321Context) == 112, "RFC1321Context is 112 bytes");
#else
_Static_assert(sizeof(RFC1321Context) == 112, "RFC1321Context is 112 bytes");
#endif

/*
 * MD5 as an identifier, not a security boundary. Load, AddMsg..., ComputeMsgDigest, then read
 * the 16 bytes of `digest`; UnLoad wipes the record. Load and UnLoad return 0.
 */
QXBREL_API uint32_t KQRFC1321Load(RFC1321Context *context);
QXBREL_API void KQRFC1321AddMsg(RFC1321Context *context, const void *data, uint32_t length);
QXBREL_API void KQRFC1321ComputeMsgDigest(RFC1321Context *context);
QXBREL_API uint32_t KQRFC1321UnLoad(RFC1321Context *context);

/* ---- end digests ---- */

QXBREL_END_DECLS

#endif
