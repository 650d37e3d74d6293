/* Typed values, name=value parameters and self-describing objects. */
#ifndef QXBREL64_TYPED_H
#define QXBREL64_TYPED_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* The system's default language as a Windows language ID (1033 for English, US), zero-extended.
 * On Linux it is the process's: the first of LC_ALL, LC_MESSAGES and LANG that is set, and
 * 1033 when none is or its language is not one the library knows. */
QXBREL_API uint32_t KQGetLocalLanguageID(void);

/* Value types: the low byte of an XLTType word. */
#define XLTTypeBool ((XLTType)0u) /* uint16_t: 1 is true, every other value false */
#define XLTTypeS8 ((XLTType)1u)
#define XLTTypeS16 ((XLTType)2u)
#define XLTTypeS32 ((XLTType)3u)
#define XLTTypeS64 ((XLTType)4u)
#define XLTTypeU8 ((XLTType)5u)
#define XLTTypeU16 ((XLTType)6u)
#define XLTTypeU32 ((XLTType)7u)
#define XLTTypeU64 ((XLTType)8u)
#define XLTTypeDouble ((XLTType)9u)
#define XLTTypeLangID ((XLTType)10u)   /* uint32_t Windows language ID */
#define XLTTypeTime ((XLTType)11u)     /* int64_t seconds since 1970, to text only */
#define XLTTypeBytes ((XLTType)12u)    /* valueSize bytes */
#define XLTTypeUTF8 ((XLTType)13u)     /* valueSize bytes of text */
#define XLTTypeUCS2 ((XLTType)14u)     /* char16_t text ended by a zero unit */
#define XLTTypeIPv4 ((XLTType)15u)     /* uint32_t in network byte order */
#define XLTTypeHexBytes ((XLTType)16u) /* valueSize bytes, the first 63 shown */

/* Text formats: the second byte of an XLTType word. */
#define XLTFormatDefault ((XLTType)0x000u)
#define XLTFormatBinary ((XLTType)0x100u) /* byte arrays: hex dump */
#define XLTFormatOctal ((XLTType)0x200u)
#define XLTFormatDecimal ((XLTType)0x300u)
#define XLTFormatHex ((XLTType)0x400u) /* byte arrays: "0xHH" items separated by "," */

/*
 * A value to UTF-8 text. `*size` is the capacity of `text` on entry and the text's size with
 * its terminator on return; valueSize is read by the byte and UTF-8 types only. A NULL text
 * or a capacity below the needed size gives StatusBufferTooSmall with the needed size, which
 * for the number, time and language types is a fixed minimum per type (17 for S8 to S32, 16
 * for U8 to U32, 33 for binary texts of those and for S64, 32 for U64 and doubles, 16 for
 * language IDs, 64 for times), not the text's length; a double whose text is longer than 31
 * characters needs its length plus 1. Traps: a UCS-2 text that does not fit gives
 * StatusBufferTooSmall with `*size` unchanged (a NULL text asks for the size); an IPv4 address
 * with a NULL text gives StatusBadArgument.
 */
QXBREL_API StatusCode KQXLTTypeValueToUTF8(const void *value, uint32_t valueSize, char *text,
                                           uint32_t *size, XLTType type);

/*
 * UTF-8 text to a value. `*size` is the capacity of `value` in bytes on entry (0 with a NULL
 * value asks for the size) and the value's size on return. Number texts must match the
 * format whole; 32-bit readers clamp as a 32-bit strtol does ("FFFFFFFF" as hex S32 gives
 * 0x7FFFFFFF). Byte texts longer than 512 characters (256 for XLTTypeHexBytes) and UTF-8 texts
 * longer than 4096 are refused with StatusFailure and size 0. Trap: a UCS-2 value that does
 * not fit gives StatusBufferTooSmall with `*size` unchanged.
 */
QXBREL_API StatusCode KQXLTUTF8ToTypeValue(const char *text, void *value, uint32_t *size,
                                           XLTType type);

QXBREL_END_DECLS

#endif
