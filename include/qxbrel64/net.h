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

QXBREL_END_DECLS

#endif
