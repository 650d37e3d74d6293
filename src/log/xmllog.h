// The XML log: one EventLog element holding a LogEntry element per event, UTF-8 on one line,
// at the default path or at any path a caller names.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

inline constexpr uint32_t kXMLLogMaxData = 0x8000;

// Appends one entry, first moving a log that the entry would bring to `maxSize` to its backup
// name (the fresh log then begins with a "Log backup created" entry). The entry is built whole
// before the file is touched, then written with the closing tag in one write over the old
// closing tag, under the path's lock and the file's own lock, and committed. A log whose last
// append was torn is closed again after its last whole entry; a failed write leaves the log as
// it was.
StatusCode AppendToXMLLog(const char *path, uint16_t type, uint16_t category, uint32_t eventID,
                          const char *userInfo, const char *source, const char *description,
                          const char *link, const void *data, uint32_t dataLen, uint32_t maxSize);
StatusCode ForceXMLLogExists(const char *path, uint16_t category, const char *userInfo,
                             const char *source);

}  // namespace brel
