// Events for the system's event log, under a source name the caller gives, with a machine-wide
// registry switch that turns reporting off, read once per process.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// 0 when reported or switched off; 16, 257, 271 for a source or message too long, malformed or
// null; 271 for null data with a size; 0xFFFFFFFF when the log refused.
StatusCode AppendToOSSysLog(uint16_t type, uint16_t category, uint32_t eventID, const char *source,
                            const char *message, const void *data, uint32_t dataSize);

// The registry switch: 0 on, -1 off.
int32_t LogOSLogSwitchRead();

// Test seam: forget the switch read, so the next report reads it again.
void LogOSLogSwitchResetForTest();

}  // namespace brel
