// The product's seven components and the cache of their install paths, built from the
// environment and the registry at load and rebuilt once when a look-up misses.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// Load step 2: the cache built from the environment and the registry, and its lock.
uint32_t PathCacheInit();
void PathCacheTerm();

// Install path types: the slots of a component's record.
inline constexpr uint32_t kInstallPathRoot = 2;
inline constexpr uint32_t kInstallPathRootAlias = 32;
inline constexpr uint32_t kInstallPathIni = 64;
inline constexpr uint32_t kInstallPathLogs = 8;

// A component's path of one type into `buffer` (capacity and result in *size, terminator
// included); a miss (256) rebuilds the cache once and looks again.
StatusCode GetPathByProductIDandType(int32_t productID, uint32_t type, char *buffer,
                                     uint32_t *size);
// The look-up alone, without the rebuild.
StatusCode PathCacheLookup(int32_t productID, uint32_t type, char *buffer, uint32_t *size);
// Builds the cache again from the environment and the registry, under the cache lock.
void PathCacheReload();

// A heap copy of the component's text ID (freed with KQFreeMem), or null.
char *ProductIDToSID(int32_t productID);
// The component of a text ID, matched without regard to ASCII case; 0 for none.
int32_t ProductSIDToID(const char *sid);

// The registry's path of a component (0, or 271 for bad arguments, or 0xFFFFFFFF), and the
// value of one registry key; `capacity` is the size of `buffer`. StatusOutOfMemory when the
// registry could not be read for want of memory, which a build must not take for "absent".
uint32_t PathInstallByProductIDFromReg(int32_t productID, uint32_t type, char *buffer,
                                       const uint32_t *capacity);
uint32_t PathInstallFromRegKey(const char16_t *key, char *buffer, const uint32_t *capacity);

// Both `/` and `\` separate. The first removes one trailing separator; the second ends the
// path at its last separator unless that is the first character.
void PathStripTrailingBackslash(char *path);
void PathStripLastComponent(char *path);

}  // namespace brel
