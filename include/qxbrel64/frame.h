/* Versions and memory. */
#ifndef QXBREL64_FRAME_H
#define QXBREL64_FRAME_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_API uint32_t BRELGetMajorVersion(void);
QXBREL_API uint32_t BRELGetMinorVersion(void);
QXBREL_API uint32_t BRELGetRevision(void);

/* Blocks from the standard heap; everything the library hands out is freed with KQFreeMem.
   KQReAllocMem of a block to size 0 frees it and gives NULL; KQFreeGeneric is KQFreeMem. */
QXBREL_API void *KQAllocMem(uint32_t size);
QXBREL_API void *KQReAllocMem(void *block, uint32_t size);
QXBREL_API void KQFreeMem(void *block);
QXBREL_API void KQFreeGeneric(void *block);

QXBREL_END_DECLS

#endif
