/* Typed values, name=value parameters and self-describing objects. */
#ifndef QXBREL64_TYPED_H
#define QXBREL64_TYPED_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* The system's default language as a Windows language ID (1033 for English, US), zero-extended.
 * On Linux it is the process's: the first of LC_ALL, LC_MESSAGES and LANG that is set, and
 * 1033 when none is or its language is not one the library knows. */
QXBREL_API uint32_t KQGetLocalLanguageID(void);

/* ---- typed values ---- */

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

/* ---- end typed values ---- */

/* ---- self-describing objects ---- */

/*
 * An SDO binary ("BODS") and an SDO binary array ("BADS") are flat, little-endian blocks of
 * at most 65535 bytes that callers store and pass on; they are handled through byte
 * pointers cast to these types. An SDOConfig is the changeable in-memory form. Entry IDs are
 * 1 to 0xFFFD. The type byte's low four bits are the base type (12 an embedded SDO binary or
 * array in a flat block, 13 nested configs in a config), bit 4 the array flag.
 *
 * Blocks are checked before they are read: counts, sizes and offsets must lie inside the
 * block's own total size, out-of-line values must follow the descriptor table in descriptor
 * order without overlapping, array elements must lie inside the array, and nesting is limited
 * to 64 levels. A block that breaks a rule is refused (StatusInvalidData from the readers,
 * StatusInvalidParameter from the walker and KQSDOBinaryArrayAddData, NULL from
 * KQSDOBinaryToConfig). A top-level block must be readable for its header's total size.
 */
typedef struct SDOBinary SDOBinary;
typedef struct SDOBinaryArray SDOBinaryArray;
typedef struct SDOConfig SDOConfig;

/*
 * Walk callbacks; 0 goes on, anything else ends the walk with that value. begin: once per
 * level with entries (isArray 1 for an array; position in the parent array or 0xFFFFFFFF).
 * entry: once per entry of an SDO binary level, with a slot for a handle of the caller's own
 * that becomes the parent of the entry's embedded level and is passed to after; the type
 * byte comes as bits 6-7, bit 5, the array flag and the base type. after (optional): after
 * each entry and its embedded level; its result does not stop the level. end (optional):
 * closes a level whose walk was not stopped, and its result is the level's.
 */
typedef uint32_t (*SDOWalkBeginFn)(void *context, void *parent, uint16_t isArray, uint32_t count,
                                   uint32_t position, const void *block);
typedef uint32_t (*SDOWalkEntryFn)(void *context, void **child, uint16_t id, uint8_t typeHigh,
                                   uint8_t typeBit5, uint8_t arrayFlag, uint8_t baseType,
                                   uint32_t length, const void *value);
typedef uint32_t (*SDOWalkAfterFn)(void *context, void *child);
typedef uint32_t (*SDOWalkEndFn)(void *context, void *parent, uint16_t isArray);

/* The count and total-size fields; 0xFFFFFFFF and 0 when the block has neither signature. */
QXBREL_API uint32_t KQSDOBinaryGetCount(const void *block, uint16_t *isArray);
QXBREL_API uint32_t KQSDOBinaryGetSize(const void *block, uint16_t *isArray);

/*
 * One value of an SDO binary, by ID or by position (ascending ID order). StatusBufferTooSmall
 * with the value's length in *size when buf is NULL or *size is short; StatusNotFound for a
 * missing ID; StatusNoSuchItem for an index not below the count field (tested before the
 * signature); StatusInvalidData for another form or an unsound block; StatusInvalidParameter
 * for NULL arguments or an invalid ID. buf may overlap the block.
 */
QXBREL_API StatusCode KQSDOBinaryGetDataByID(const SDOBinary *bin, uint16_t id, uint8_t *type,
                                             void *buf, uint32_t *size);
QXBREL_API StatusCode KQSDOBinaryGetDataByIndex(const SDOBinary *bin, uint32_t index, uint16_t *id,
                                                uint8_t *type, void *buf, uint32_t *size);

/*
 * Walks an SDO binary or array depth-first. With recurse 1 embedded values (base 12) are
 * walked as levels of their own; otherwise only the top level's entries are reported (a
 * top-level array's elements still get begin and end). Returns 0, the first non-zero
 * callback result, or StatusInvalidParameter for a NULL begin or entry callback and for a
 * level that is unsound or nests too deep when it is reached.
 */
QXBREL_API uint32_t KQSDOBinaryWalk(const void *block, void *context, SDOWalkBeginFn begin,
                                    SDOWalkEntryFn entry, SDOWalkAfterFn after, SDOWalkEndFn end,
                                    uint16_t recurse);

/*
 * Arrays. InitHeader writes an empty array (StatusBufferTooSmall below 8 bytes). AddData
 * appends a complete SDO binary of elementSize bytes (at least 8); *size is the buffer's
 * capacity: StatusBufferTooSmall with the size needed, or with *size unchanged when the
 * capacity is below 16 or the array would pass 65535 bytes (do not grow the buffer then);
 * StatusInvalidParameter for another form or elements that overrun the capacity. GetByIndex
 * copies element `index` out; arraySize is not used, the array's total bounds the read.
 */
QXBREL_API StatusCode KQSDOBinaryArrayInitHeader(SDOBinaryArray *array, uint32_t capacity);
QXBREL_API StatusCode KQSDOBinaryArrayAddData(SDOBinaryArray *array, uint32_t *size,
                                              const SDOBinary *element, uint32_t elementSize);
QXBREL_API StatusCode KQSDOBinaryArrayGetByIndex(const SDOBinaryArray *array, uint32_t arraySize,
                                                 uint32_t index, void *buf, uint32_t *size);

/*
 * Config objects. A config owns its entries and the nested configs of its base-13 entries
 * (freed with the entry on remove, replace and free). AddData's data by base type: 13
 * without the array flag, the nested config pointer itself (size 8); 13 with the flag, an
 * array of size / 8 config pointers, taken over (none NULL, none the config itself, none
 * twice: StatusInvalidParameter); 12, an SDO binary or array, turned into nested configs
 * (size must be non-zero; the block's own total bounds it); otherwise size bytes, copied.
 * replace 1 replaces an entry with the same ID, anything else refuses it with
 * StatusAlreadyExists. StatusWriteError when the flat form would pass 65535 bytes (a
 * replacement needs room for the whole new entry); a failed add or remove leaves the config
 * as it was. RemoveData takes the entry with ID `id`, or with an invalid ID the one at
 * position `index`, or with `all` non-zero every entry.
 * GetData copies the value (for base 13 the config's own nested pointers, not to be freed)
 * and reports its in-memory size and type; StatusBufferTooSmall when buf is NULL or short.
 * GetBinarySize is the size of the flat form, kept by every change; after changing a nested
 * config through a pointer, ReCalcBinarySize each config from the inside out before
 * converting. ToBinary: StatusBufferTooSmall with *size unchanged when it is below
 * GetBinarySize; StatusFailure (nothing valid written, *size unchanged) when a nested config
 * changed since it was counted, the object nests deeper than 64 levels or passes 65535 bytes.
 * Sharing one nested config between entries, or nesting a config inside itself, is a caller
 * error.
 */
QXBREL_API SDOConfig *KQSDOConfigAlloc(void);
QXBREL_API void KQSDOConfigFree(SDOConfig *cfg);
QXBREL_API StatusCode KQSDOConfigAddData(SDOConfig *cfg, uint16_t id, uint8_t type,
                                         const void *data, uint32_t size, uint16_t replace);
QXBREL_API StatusCode KQSDOConfigRemoveData(SDOConfig *cfg, uint16_t id, uint32_t index,
                                            uint16_t all);
QXBREL_API StatusCode KQSDOConfigGetDataByID(SDOConfig *cfg, uint16_t id, uint8_t *type, void *buf,
                                             uint32_t *size);
QXBREL_API StatusCode KQSDOConfigGetDataByIndex(SDOConfig *cfg, uint32_t index, uint16_t *id,
                                                uint8_t *type, void *buf, uint32_t *size);
QXBREL_API uint32_t KQSDOConfigGetCount(SDOConfig *cfg);
QXBREL_API uint32_t KQSDOConfigGetBinarySize(SDOConfig *cfg);
QXBREL_API uint32_t KQSDOConfigReCalcBinarySize(SDOConfig *cfg);
QXBREL_API StatusCode KQSDOConfigToBinary(SDOConfig *cfg, SDOBinary *buf, uint32_t *size);
/* NULL for any block that is not a sound SDO binary, and for one that carries base 13. */
QXBREL_API SDOConfig *KQSDOBinaryToConfig(const SDOBinary *bin);

/*
 * ConfigArrayToBinaryArray skips NULL configs; with array NULL it gives the size needed.
 * A capacity too small gives StatusSuccess with the elements that fitted and *size above
 * the capacity: compare the two. StatusBufferTooSmall when the array would pass 65535 bytes.
 * BinaryArrayToConfigArray: *count is the number of slots in out; StatusBufferTooSmall with
 * the element count in *count when it is short; on failure no config made is left behind.
 */
QXBREL_API StatusCode KQSDOConfigArrayToBinaryArray(SDOConfig **configs, int32_t count,
                                                    SDOBinaryArray *array, uint32_t *size);
QXBREL_API StatusCode KQSDOBinaryArrayToConfigArray(const SDOBinaryArray *array, SDOConfig **out,
                                                    int32_t *count);

/* ---- end self-describing objects ---- */

QXBREL_END_DECLS

#endif
