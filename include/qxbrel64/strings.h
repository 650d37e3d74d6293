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

/*
 * UCS-2 text functions. Sizes and counts are in 16-bit units, the terminator included; error
 * numbers are the C runtime's: 0, 22 (a NULL text, size 0, or a text to append to or fill that
 * is not terminated within its size) and 34 (the result does not fit). On failure the
 * destination holds an empty text wherever it has room.
 *
 * KQUCS2Strcpy, KQUCS2Strcat, KQUCS2Strncpy and KQUCS2Strncat take the destination as 1024
 * units long, whatever its real size: unsafe unless the destination really holds 1024 units.
 * Use the _s twins, which take the real size. The _s forms and the fills return the
 * destination; only an empty text tells a failure.
 */
QXBREL_API int32_t KQUCS2Strcpy(char16_t *dest, const char16_t *source);
QXBREL_API char16_t *KQUCS2Strcpy_s(char16_t *dest, uint32_t size, const char16_t *source);
QXBREL_API int32_t KQUCS2Strcat(char16_t *dest, const char16_t *source);
QXBREL_API char16_t *KQUCS2Strcat_s(char16_t *dest, uint32_t size, const char16_t *source);
QXBREL_API int32_t KQUCS2Strncpy(char16_t *dest, const char16_t *source, uint32_t count);
QXBREL_API char16_t *KQUCS2Strncpy_s(char16_t *dest, uint32_t size, const char16_t *source,
                                     uint32_t count);
QXBREL_API int32_t KQUCS2Strncat(char16_t *dest, const char16_t *source, uint32_t count);
QXBREL_API char16_t *KQUCS2Strncat_s(char16_t *dest, uint32_t size, const char16_t *source,
                                     uint32_t count);

/* Fills set up to `count` units (Strnset) or all of them (Strset), stopping at the terminator. */
QXBREL_API char16_t *KQUCS2Strnset(char16_t *text, char16_t value, uint32_t count);
QXBREL_API char16_t *KQUCS2Strnset_s(char16_t *text, uint32_t size, char16_t value, uint32_t count);
QXBREL_API char16_t *KQUCS2Strset(char16_t *text, char16_t value);
QXBREL_API char16_t *KQUCS2Strset_s(char16_t *text, uint32_t size, char16_t value);

/*
 * Search, compare, reverse and length; texts must not be NULL. A zero unit finds the
 * terminator, an empty pattern the text; Strcmp gives -1, 0 or 1 over unsigned units;
 * Strrev reverses units, so a surrogate pair comes out swapped.
 */
QXBREL_API char16_t *KQUCS2Strchr(const char16_t *text, char16_t unit);
QXBREL_API char16_t *KQUCS2Strstr(const char16_t *text, const char16_t *pattern);
QXBREL_API int32_t KQUCS2Strcmp(const char16_t *a, const char16_t *b);
QXBREL_API uint64_t KQUCS2Strspn(const char16_t *text, const char16_t *set);
QXBREL_API uint64_t KQUCS2Strcspn(const char16_t *text, const char16_t *set);
QXBREL_API char16_t *KQUCS2Strrev(char16_t *text);
QXBREL_API uint64_t KQUCS2Strlen(const char16_t *text);

/*
 * Tokenizers: a text starts a tokenization (a zero unit is written after each token, runs of
 * delimiters are skipped), NULL continues it; NULL when no token is left. KQUCS2Strtok keeps
 * its context per thread: a tokenization continues on the thread that started it, and
 * interleaved ones on one thread disturb each other, so such callers use KQUCS2Strtok_s.
 */
QXBREL_API char16_t *KQUCS2Strtok(char16_t *text, const char16_t *delimiters);
QXBREL_API char16_t *KQUCS2Strtok_s(char16_t *text, const char16_t *delimiters, char16_t **context);

/*
 * The 7-bit escaped form: \t, \n, \r and \\ for tab, line feed, carriage return and
 * backslash, units 0x20 to 0x7F as bytes, every other unit (each half of a surrogate pair
 * alone) as \u and four lower-case hex digits. `*size` is the capacity in bytes on entry and
 * the size needed, terminator included, on return; with `out` NULL the call asks for the size.
 * Results: StatusSuccess; StatusBadArgument (NULL text); StatusBufferTooSmall (size stored);
 * StatusFailure (no memory, size unchanged). With `size` NULL the buffer must hold the whole
 * result, up to six bytes per unit: pass a size.
 */
QXBREL_API StatusCode KQUCS2ToEscape(char *out, uint32_t *size, const char16_t *text);

/*
 * Separated values: with `xSep` not 0, splits `text` (at most 1024 bytes, else refused) on
 * `xSep`, trims tab, line feed, carriage return and space off each item, drops blank items
 * and writes each kept item followed by `ySep` (0 gives a MultiString); `count` is the items
 * kept, `size` the bytes written with the terminator. With `xSep` 0, joins the items of the
 * MultiString `text` with `ySep`; `count` is the items less one and `size` the joined text
 * with its terminator. NULL (count and size 0) for a NULL text, an empty list to join or no
 * memory. `count` and `size` may be NULL. Free the result with KQFreeMem.
 */
QXBREL_API char *KQUTF8ConvertXSVToYSV(const char *text, char xSep, char ySep, uint32_t *count,
                                       uint32_t *size);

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
