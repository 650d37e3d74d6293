/* Install paths and product data. */
#ifndef QXBREL64_PATHS_H
#define QXBREL64_PATHS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/*
 * Install paths of the product's components, in UTF-8. Sizes are in/out: the buffer's
 * capacity on entry, the path's size with its terminator on return; a NULL buffer with size 0
 * asks for the size. Path types: 2 the component's root (32 the same), 64 the root of its INI
 * files, 8 the root of its logs, 4 and 16 two more slots. KQGetInstallPath gives the root of
 * component 35 ("Carrow"), KQGetInstallPathByProductID the root of any component. A miss
 * rebuilds the cache once and looks again with the caller's capacity.
 * Results: 0; 16 buffer too small (size set); 256 no such path (size 0, or unchanged for an
 * unknown component); 257 the path is recorded but missing on disk (size 0); 271 an invalid
 * path type, or a buffer without a size. On failure a buffer with room holds an empty text.
 */
QXBREL_API StatusCode KQGetInstallPath(char *buffer, uint32_t *size);
QXBREL_API StatusCode KQGetInstallPathByProductID(int32_t productID, char *buffer, uint32_t *size);
QXBREL_API StatusCode KQGetPathByProductIDandType(int32_t productID, uint32_t installPathType,
                                                  char *buffer, uint32_t *size);

/* A copy of the component's text ID, freed with KQFreeMem; NULL for an unknown ID. */
QXBREL_API char *KQProductIDToSID(int32_t productID);
/* The component of a text ID, matched without regard to case; 0 for NULL or an unknown ID. */
QXBREL_API int32_t KQProductSIDToID(const char *sid);

/*
 * Paths built on the install paths. The library joins with `/` and never doubles a separator
 * that a part already ends with.
 *
 * KQExpandHvInstallPathString: the first "@hvinstallpath@" (any case) in `input` replaced by
 * the root of component -1; the rest keeps its case. *size: capacity in, size with the
 * terminator out. 0; 16 too small (size needed, nothing written; a NULL output with size 0
 * asks); 271 NULL size, NULL input (size 0) or NULL output with room (size 0); 0xFFFFFFFF an
 * input of 255 characters or more (size 0); 256 or 257 when the token is there and the root
 * cannot be had (size 0). An input without the token needs no root.
 */
QXBREL_API StatusCode KQExpandHvInstallPathString(const char *input, char *output, uint32_t *size);
/* The install path of the type, "/" sub (when not NULL or empty), "/" file, in a new block
 * freed with KQFreeMem; NULL for a NULL file, a sub or file of 256 bytes or more, or a
 * component without that path. KQMakePathFileNameByPID takes the root (type 2). */
QXBREL_API char *KQMakePathFileNameByPIDAndType(int32_t productID, uint32_t installPathType,
                                                const char *sub, const char *file);
QXBREL_API char *KQMakePathFileNameByPID(int32_t productID, const char *sub, const char *file);
/* The first of base/sub1/language/COUNTRY/sub2/file, base/sub1/language/sub2/file and
 * base/sub1/sub2/file that exists, in a new 256-byte block freed with KQFreeMem; the middle
 * form only for a locale "language_COUNTRY". A NULL base is ".", a NULL locale the system's
 * language code, a NULL or empty sub2 is left out. NULL for a NULL sub1 or file, a locale of
 * more than 8 characters or holding anything but letters, digits and one `_` or `-`, or when
 * no candidate of at most 255 characters exists. */
QXBREL_API char *KQGetLocalizedPathFileName(const char *base, const char *sub1, const char *locale,
                                            const char *sub2, const char *file);

QXBREL_END_DECLS

#endif
