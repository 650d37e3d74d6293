// The product's text log: UTF-16LE, a header block that tells readers the file is parsed and
// must keep it, then one block of labelled lines per entry, each ending in an empty line.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

inline constexpr uint32_t kLogTextHeaderSize = 256;
inline constexpr uint32_t kLogTextMaxData = 0x8000;

// Appends one entry to the text log at `path`, first moving a log that the entry would bring
// to `maxSize` to its backup name (the fresh log then begins with a "Log backup created"
// entry). The entry, and the header when the file is shorter than the header, are assembled
// whole and written with one write under the file's lock, then committed: a failure writes
// nothing.
StatusCode LogWriteTextEntry(const char *path, uint16_t type, uint16_t category, uint32_t eventID,
                             const char *source, const char *description, const void *data,
                             uint32_t dataLen, uint32_t maxSize);

}  // namespace brel
