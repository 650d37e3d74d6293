/* Host names and addresses. */
#ifndef QXBREL64_NET_H
#define QXBREL64_NET_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- host names ---- */

/* *size is the capacity in and the size used or needed out, terminator included (bytes, also
 * for the UCS-2 forms). Every query answers 17 before the library's start-up and after its
 * tear-down. */

/* The host name; when it does not fit, the short computer name (the host name's first label,
 * at most 15 bytes) if that fits. 0; 2 (NULL argument); 16 with the size needed; 17;
 * 0xFFFFFFFF. */
QXBREL_API StatusCode KQGetIPHostName(char *buffer, uint32_t *size);
/* The fully qualified name: the host name when it holds a dot, else the name it resolves to,
 * else the host name. Statuses as above. */
QXBREL_API StatusCode KQGetIPFQDN(char *buffer, uint32_t *size);
/* What follows the first dot of the name the host name resolves to ("" when none). A NULL
 * buffer asks for the size; the size is set in every case that reaches the name. 0; 2 (NULL
 * size); 16; 17; 272; 0xFFFFFFFF (the name does not resolve). */
QXBREL_API StatusCode KQGetDNSSuffixNameName(char *buffer, uint32_t *size);
/* The UCS-2 forms: a NULL buffer asks for the size; a buffer too small gives 16 with the size
 * left as it was; other statuses as the UTF-8 queries and the codec give them. */
QXBREL_API StatusCode KQUCS2GetIPHostName(char16_t *buffer, uint32_t *size);
QXBREL_API StatusCode KQUCS2GetIPFQDN(char16_t *buffer, uint32_t *size);

/* ---- end host names ---- */

/* ---- address lists and address text ---- */

/* Selectors of KQGetInetAddrStrList. */
#define InetAddrListBoth ((uint32_t)0u)
#define InetAddrListIPv4 ((uint32_t)1u)
#define InetAddrListIPv6 ((uint32_t)2u)

/*
 * `*count` is the capacity of the array in elements on entry and the number of addresses found
 * on return, which may pass it (StatusBufferTooSmall). A NULL array asks for the count.
 * The IPv4 addresses `hostName` resolves to, as dotted text in 16-byte slots; a name that does
 * not resolve is read as dotted text itself (StatusFailure when it is not).
 */
QXBREL_API StatusCode KQGetIPAddrStrList(const char *hostName, uint32_t *count, char (*slots)[16]);
/*
 * The local host's addresses: the IPv4 addresses its host name resolves to (often only a
 * loopback address on Linux, from /etc/hosts), then the unicast IPv6 addresses of the
 * Ethernet-type and wireless interfaces that are up and running, global and unique-local
 * first, then site-local, then link-local. When the IPv4 addresses do not all fit, none of
 * them is written. StatusInvalidParameter for a selector above 2.
 */
QXBREL_API StatusCode KQGetInetAddrStrList(uint32_t selector, uint32_t *count,
                                           InetAddrStrEntry *entries);

/*
 * Dotted IPv4 text to a u32 in network byte order, read leniently: every part as decimal
 * ("010" is 10), a lower-case "x" dropped wherever it stands ("0x10" is 10), short forms
 * ("10.1" is 10.0.0.1); a part with hex letters fails (StatusFailure), except in the spelling
 * "0xff.0xff.0xff.0xff" (any case). Do not use it to validate addresses for access decisions.
 */
QXBREL_API StatusCode KQIPAddrASCIIToNetwork(const char *text, uint32_t *address);
/* The dotted text of an address; `*size` holds the needed size on success and on
 * StatusBufferTooSmall. */
QXBREL_API StatusCode KQIPAddrNetworkToASCII(uint32_t address, char *text, uint32_t *size);
/*
 * Family InetAddrFamilyIPv4 (4 bytes) or InetAddrFamilyIPv6 (16 bytes) in network byte order;
 * another family or size gives StatusInvalidParameter. Trap: a text that does not fit gives
 * StatusBufferTooSmall with `*size` unchanged; 46 bytes hold every text.
 */
QXBREL_API StatusCode KQInetAddrNetworkToUTF8(uint32_t family, const void *address,
                                              uint32_t addressSize, char *text, uint32_t *size);
/*
 * Strict text: four decimal parts for IPv4 ("01.2.3.4" and short forms are refused), the
 * standard forms for IPv6 without port, brackets or scope ("%3"). StatusInvalidParameter for
 * text that is no address; a capacity below 4 or 16 gives StatusBufferTooSmall with `*size`
 * unchanged.
 */
QXBREL_API StatusCode KQInetAddrUTF8ToNetwork(uint32_t family, const char *text, void *address,
                                              uint32_t *size);

/* ---- end address lists and address text ---- */

QXBREL_END_DECLS

#endif
