// Property files: flat lines of key=value (or key: value, key value) with comments and values
// continued over several lines, read as typed values and rewritten through the crash-safe copy
// of the INI files, every read and write under the file's cross-process lock.
#pragma once

#include <cstdint>

#include "platform/fs.h"
#include "qxbrel64/types.h"

namespace brel {

// With a key, its value converted to `type` (a NULL buffer asks for the size); with a NULL key
// and the UTF-8 type, the file's keys as a MultiString. The default is delivered whole on a
// failure after the lock was taken, the file's absence included. `productID` 0 takes `path`
// as it stands; another component's ID names the file `path` in that component's ini
// directory.
StatusCode PropertyFileReadValue(const char *key, uint32_t type, void *buffer, uint32_t *size,
                                 const void *defaultValue, uint32_t defaultSize, uint32_t productID,
                                 const char *path, uint16_t wait);
// Sets `key` to the text of `value` under `type` in the existing file. Keys and value texts that
// would not read back as themselves are refused with StatusInvalidParameter.
StatusCode PropertyFileWriteValue(const char *key, uint32_t type, const void *value,
                                  uint32_t valueSize, uint32_t productID, const char *path,
                                  uint16_t wait);

// Lookups on an open text stream, from its position. The key list: 263 without any key. The
// raw value of the first line with `key`, its continuation lines joined by LF: 263 when
// absent, else 16 with the size needed when it passes `*size` (a NULL text holds nothing).
StatusCode PropListKeys(FsFile *stream, char *buffer, uint32_t *size);
StatusCode PropReadRawValue(FsFile *stream, const char *key, char *text, uint32_t *size);

}  // namespace brel
