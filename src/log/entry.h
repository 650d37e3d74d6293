// The one call that records an event in the system's event log, the default text log and the
// default XML log, as its LogKind bits ask, in that order.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// 2 for kind 0; otherwise the status of the first file log that fails (the XML log is not
// written after a text log that failed), or 0. The event log's outcome never counts.
StatusCode AppendToLog(uint8_t kind, uint16_t type, uint16_t category, uint32_t eventID,
                       const char *source, const char *description, const void *data,
                       uint32_t dataLen);

}  // namespace brel
