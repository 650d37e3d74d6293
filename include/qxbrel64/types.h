/* Shared types, status codes and callback types of qxbrel64. */
#ifndef QXBREL64_TYPES_H
#define QXBREL64_TYPES_H

#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
/* char16_t is a keyword in C++. */
#else
#include <uchar.h>
#endif

#ifdef __cplusplus
#define QXBREL_BEGIN_DECLS extern "C" {
#define QXBREL_END_DECLS }
#else
#define QXBREL_BEGIN_DECLS
#define QXBREL_END_DECLS
#endif

#define QXBREL_API __attribute__((visibility("default")))

QXBREL_BEGIN_DECLS

/* Result of most functions; several values mean different things in different subsystems. */
typedef uint32_t StatusCode;

#define StatusSuccess ((StatusCode)0u)
#define StatusNotSupported ((StatusCode)1u)
#define StatusBadArgument ((StatusCode)2u)
#define StatusTimeout ((StatusCode)3u)
#define StatusFileOpenError ((StatusCode)7u)
#define StatusDirectoryRestoreError ((StatusCode)9u)
#define StatusNoSuchItem ((StatusCode)12u)
#define StatusBufferTooSmall ((StatusCode)16u)
#define StatusNotInitialized ((StatusCode)17u)
#define StatusWriteError ((StatusCode)19u)
#define StatusNotFound ((StatusCode)256u)
#define StatusInvalidData ((StatusCode)257u)
#define StatusAlreadyExists ((StatusCode)258u)
#define StatusFileNotReadable ((StatusCode)260u)
#define StatusINIFormatError ((StatusCode)261u)
#define StatusSectionNotFound ((StatusCode)262u)
#define StatusKeyNotFound ((StatusCode)263u)
#define StatusBadValue ((StatusCode)264u)
#define StatusBackupNotRemoved ((StatusCode)270u)
#define StatusInvalidParameter ((StatusCode)271u)
#define StatusOutOfMemory ((StatusCode)272u)
#define StatusAboveRange ((StatusCode)290u)
#define StatusBelowRange ((StatusCode)291u)
#define StatusFailure ((StatusCode)0xFFFFFFFFu)

/* Wait without limit. An abandoned wait counts as success. */
#define KQ_INFINITE ((uint32_t)0xFFFFFFFFu)

/*
 * Type-and-format word of typed values: the low byte is the value type (0 boolean to
 * 16 hex bytes), the second byte the text format (binary, octal, decimal, hex, dump).
 */
typedef uint32_t XLTType;

/* Event type of the logs and of the operating system's event log. */
typedef uint16_t LogEventType;
#define LogEventNone ((LogEventType)0u)
#define LogEventError ((LogEventType)1u)
#define LogEventWarning ((LogEventType)2u)
#define LogEventInformation ((LogEventType)4u)
#define LogEventAuditSuccess ((LogEventType)8u)
#define LogEventAuditFailure ((LogEventType)16u)

/* Bit set naming logs. */
typedef uint8_t LogKind;

/*
 * Comparators and walk callbacks return a signed 32-bit value: a comparator's sign orders,
 * and 0 from a walk callback is a match that ends the walk.
 */
typedef int32_t (*KQCompareFn)(void *key, void *item);
typedef int32_t (*KQWalkFn)(void *context, void *item);
/* A free routine handed to a container or an object walk. */
typedef void (*KQFreeFn)(void *item);
/* A caller's routine run on a thread or under a keyed critical section. */
typedef void (*KQRoutine)(void *argument);
/* A routine in the platform's thread-start form. */
typedef uint32_t (*KQThreadStartRoutine)(void *argument);

/*
 * A MultiString is a list of UTF-8 items, each ended by a zero byte, the list ended by one
 * more zero byte: "one\0two\0\0". An empty list is a single zero byte.
 */

/* A row of the tables that map enumerated names to values. */
typedef struct NVPEnumEntry {
    const char *name;
    int32_t value;
} NVPEnumEntry;

/* Address-list entry: family 1 IPv4, 2 IPv6; the text is ended by a zero byte. */
typedef struct InetAddrStrEntry {
    uint16_t family;
    uint16_t zero;
    char text[256];
} InetAddrStrEntry;

#define InetAddrFamilyIPv4 ((uint16_t)1u)
#define InetAddrFamilyIPv6 ((uint16_t)2u)

#ifdef __cplusplus
static_assert(sizeof(InetAddrStrEntry) == 260, "InetAddrStrEntry is 260 bytes");
#else
_Static_assert(sizeof(InetAddrStrEntry) == 260, "InetAddrStrEntry is 260 bytes");
#endif

QXBREL_END_DECLS

#endif
