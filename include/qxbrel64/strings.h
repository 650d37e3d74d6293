/* UCS-2 and UTF-8 text, sized strings, separated values, Base64, checksum and MD5. */
#ifndef QXBREL64_STRINGS_H
#define QXBREL64_STRINGS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- text: codec, UTF-8 functions, sized strings ---- */

/* ---- end text ---- */

/* ---- digests: Base64, checksum, MD5 ---- */

/*
 * Base64 without line breaks. The caller sizes the buffers; nothing is measured or bounded:
 * the encoder writes 4 * ceil(length / 3) characters and a zero byte, the decoder at most
 * 3 * (length / 4) bytes and a zero byte. `alphabet` is 64 characters, or NULL for the standard
 * one; the pad is always "=". The decoder always uses the standard alphabet, gives characters
 * outside it the value 255 and reports no count: it is not a validator of untrusted text.
 */
QXBREL_API int32_t KQBase64Encode(char *out, const uint8_t *data, int32_t length, const char *alphabet);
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

/* MD5 as an identifier, not a security boundary. Load, AddMsg..., ComputeMsgDigest, UnLoad. */
QXBREL_API uint32_t KQRFC1321Load(RFC1321Context *context);
QXBREL_API void KQRFC1321AddMsg(RFC1321Context *context, const void *data, uint32_t length);
QXBREL_API void KQRFC1321ComputeMsgDigest(RFC1321Context *context);
QXBREL_API uint32_t KQRFC1321UnLoad(RFC1321Context *context);

/* ---- end digests ---- */

QXBREL_END_DECLS

#endif
