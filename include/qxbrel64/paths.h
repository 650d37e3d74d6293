/* Install paths and product data. */
#ifndef QXBREL64_PATHS_H
#define QXBREL64_PATHS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/*
 * Install paths of the product's components. Sizes are in/out: the buffer's capacity on entry,
 * the path's size with its terminator on return; a NULL buffer with size 0 asks for the size.
 * Results: 0; 16 buffer too small (size set); 256 no such path; 257 the path is recorded but
 * missing on disk; 271 an invalid path type, or a buffer without a size.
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
