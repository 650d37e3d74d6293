// The system's event log: syslog records sent without blocking to the local daemon's datagram
// socket, /dev/log. A source stands for a registered event source: it names the records' tag
// and holds the socket they leave by.
#pragma once

#include <cstdint>

namespace brel {

// Event types as the library hands them over, after its own mapping.
inline constexpr uint16_t kEventLogSuccess = 0;
inline constexpr uint16_t kEventLogError = 1;
inline constexpr uint16_t kEventLogWarning = 2;
inline constexpr uint16_t kEventLogInformation = 4;
inline constexpr uint16_t kEventLogAuditSuccess = 8;
inline constexpr uint16_t kEventLogAuditFailure = 16;

// Raw data beyond this many bytes is refused, as the system's event records are limited; of
// what is taken, the first kEventLogDataShown bytes reach the record as hex.
inline constexpr uint32_t kEventLogMaxData = 61440;
inline constexpr uint32_t kEventLogDataShown = 1024;
// The longest record sent; the message and the data are bounded so that every record fits.
inline constexpr uint32_t kEventLogRecordMax = 8192;
// The tag: the source with every byte outside [A-Za-z0-9._-] turned into "_" (one per
// character), cut to this many bytes, so a source cannot pass for another program's tag.
inline constexpr uint32_t kEventLogTagMax = 32;

struct EventLogSource;

// Null when no socket or no memory is to be had. Nothing is sent yet, so a missing daemon
// shows at the report.
EventLogSource *EventLogOpen(const char *source);
// One record: "<PRI>Mmm dd hh:mm:ss TAG[pid]: [type=T category=C event=E] message", then
// " data=HEX" when there is data (" (cut, N bytes)" after the hex when only the first bytes are
// shown). Facility user; the severity follows the type (error 3, warning and audit failure 4,
// success and audit success 5, information 6). Control characters of the message become
// "#" and three octal digits, so a message cannot forge a line of its own. False when the
// daemon does not take the record at once (no socket, nobody listening, its queue full),
// for a type outside the list above, and for data past kEventLogMaxData.
bool EventLogReport(EventLogSource *source, uint16_t type, uint16_t category, uint32_t eventID,
                    const char *message, const void *data, uint32_t dataSize);
// Null is ignored.
bool EventLogClose(EventLogSource *source);

// The daemon's socket; tests link a side that names none, so no test reaches the machine's log.
const char *EventLogDefaultSocketPath();
// Test seam: send to the datagram socket at `path` instead (null: the default). Not copied;
// set while no other thread reports.
void EventLogSetSocketForTest(const char *path);

}  // namespace brel
