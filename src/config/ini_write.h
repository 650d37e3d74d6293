// The INI rewrite: every change (a key set or deleted, a section deleted or added, a file
// created) is made in a private copy in the file's own directory, committed to disk and renamed
// into place through the backup name, under the file's cross-process lock. A process that dies
// at any step leaves the old file or the new one, whole.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// The common write of a text value: `value` and its size (length + 1), or NULL and 0 to delete
// the key; a NULL key deletes the section.
StatusCode INIWriteString(const char *section, const char *key, const char *value, uint32_t size,
                          const char *path, uint16_t wait);

StatusCode WriteINIPathFileValue(const char *section, const char *key, uint32_t type,
                                 const void *data, uint32_t size, const char *path, uint16_t wait);
StatusCode INIWriteValueByProductID(const char *section, const char *key, uint32_t type,
                                    const void *data, uint32_t size, int32_t productID,
                                    const char *fileName, uint16_t wait);

}  // namespace brel
