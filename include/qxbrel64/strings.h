/* UCS-2 and UTF-8 text, sized strings, separated values, Base64, checksum and MD5. */
#ifndef QXBREL64_STRINGS_H
#define QXBREL64_STRINGS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- text: codec, UTF-8 functions, sized strings ---- */

/* ---- end text ---- */

/* ---- digests: Base64, checksum, MD5 ---- */

/* ---- end digests ---- */

QXBREL_END_DECLS

#endif
