// Clearing logs: a log's place is taken by a fresh log whose first entry says it was cleared.
// The backups stay.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// The default logs of `kind`: 2 for kind 0, 1 when bit 2 (the event log) is set, and then
// nothing is cleared; the text log first, and the XML log only when that succeeded.
StatusCode ClearLog(uint8_t kind, uint16_t category, const char *source);
// The same with the "LOG326" message as the entry's description.
StatusCode ClearLogEnh(uint8_t kind, uint16_t category, const char *source);

// One file. The log must be a regular file that the library may write (not a symbolic link at
// the last step): otherwise, and when it is missing, StatusFailure and nothing changes. The
// "cleared" entry is written into a fresh file beside the log, which then replaces the log in
// one step under the log's lock: a refused entry (its status is the result) or a crash leaves
// the log as it was, never a log without its "cleared" entry.
StatusCode LogClearTextFile(const char *path, uint16_t category, const char *source);
// An XML log at any path; `userInfo` may be null (an empty UserInfo element).
StatusCode ClearXMLLog(const char *path, uint16_t category, const char *userInfo,
                       const char *source);
StatusCode LogClearXMLFileEnh(const char *path, uint16_t category, const char *userInfo,
                              const char *source);

}  // namespace brel
