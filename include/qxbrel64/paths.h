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

QXBREL_END_DECLS

#endif
