/*
 * Sends event records to a syslog socket as single datagrams. Opening a source makes the socket
 * and a cleaned tag; each report then builds its text in a fixed buffer on the stack, from a
 * header, the escaped message and an optional hex dump, and sends it whole or not at all. The
 * socket is never connected: the destination is looked up at each report, so a daemon that
 * restarts is reached by the next one.
 */
#include "platform/eventlog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/alloc.h"
#include "platform/clock.h"
#include "platform/crt.h"

namespace brel {

// One allocation from MemAlloc that owns its socket; EventLogClose releases both.
struct EventLogSource {
    int fd;
    char tag[kEventLogTagMax + 1];
};

namespace {

constinit std::atomic<const char *> gTestSocket{nullptr};

// Sits above the three severity bits, so the two combine with an or: an error gives 8 | 3 = 11 and
// the record starts with "<11>".
constexpr uint32_t kFacilityUser = 1 << 3;

struct TypeRow {
    uint16_t type;
    uint8_t severity;
    const char *name;
};
constexpr TypeRow kTypes[] = {
    {kEventLogSuccess, 5, "success"},
    {kEventLogError, 3, "error"},
    {kEventLogWarning, 4, "warning"},
    {kEventLogInformation, 6, "information"},
    {kEventLogAuditSuccess, 5, "audit-success"},
    {kEventLogAuditFailure, 4, "audit-failure"},
};

// Null for a type outside the table, which makes EventLogReport refuse the event.
const TypeRow *FindType(uint16_t type) {
    for (const TypeRow &row : kTypes)
        if (row.type == type)
            return &row;
    return nullptr;
}

constexpr char kMonths[][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool TagChar(char c) {
    return AsciiIsAlnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// Replaces each character outside TagChar's set with one underscore, even when it takes several
// UTF-8 bytes, and cuts the result at kEventLogTagMax. An empty source becomes "_", so the tag is
// never empty.
void MakeTag(const char *source, char (&tag)[kEventLogTagMax + 1]) {
    size_t length = 0;
    for (size_t i = 0; source[i] != '\0' && length < kEventLogTagMax; ++i) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        // The continuation bytes of a character already replaced add nothing.
        bool continuation =
            (c & 0xC0) == 0x80 && i > 0 && static_cast<unsigned char>(source[i - 1]) >= 0x80;
        if (!continuation)
            tag[length++] = TagChar(source[i]) ? source[i] : '_';
    }
    if (length == 0)
        tag[length++] = '_';
    tag[length] = '\0';
}

// The record as it grows in a fixed buffer; a piece that does not fit fails the record.
struct Record {
    // Not a terminated string: Put may use the last byte, so `length` alone says where the text
    // ends.
    char text[kEventLogRecordMax];
    size_t length = 0;
    bool ok = true;

    size_t Room() const { return sizeof text - length; }
    void Put(const char *bytes, size_t count) {
        // Once a piece has failed, `ok` stays false and later pieces are ignored, so callers need
        // to check it only at the end.
        if (!ok || count > Room()) {
            ok = false;
            return;
        }
        std::memcpy(text + length, bytes, count);
        length += count;
    }
    template <typename... Args>
    void Print(const char *format, Args... args) {
        if (!ok)
            return;
        // snprintf also needs a byte for its terminator, so text exactly as long as the room
        // counts as cut and fails. The terminator is not counted in `length`; the next piece
        // overwrites it.
        int written = std::snprintf(text + length, Room(), format, args...);
        if (written < 0 || size_t(written) >= Room())
            ok = false;
        else
            length += size_t(written);
    }
};

// C0 controls and DEL as "#" and three octal digits, the local daemon's own escape.
void PutMessage(Record &record, const char *message) {
    for (const char *p = message; *p != '\0' && record.ok; ++p) {
        // Unsigned, so that bytes from 0x80 up are not taken for controls; they pass through
        // unchanged. A newline (10) becomes "#012".
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F)
            record.Print("#%03o", unsigned(c));
        else
            record.Put(p, 1);
    }
}

// As much of the data as kEventLogDataShown and the room left allow, marked when cut.
void PutData(Record &record, const uint8_t *data, uint32_t size) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // The longest mark and its terminator, 25 bytes, are held back so that the mark still fits
    // after the digits.
    constexpr size_t kMarkRoom = sizeof " (cut, 4294967295 bytes)";
    record.Put(" data=", 6);
    size_t shown = size < kEventLogDataShown ? size : kEventLogDataShown;
    // Each byte takes two digits: with 65 bytes of room, (65 - 25) / 2 = 20 data bytes are shown.
    size_t room = record.Room() > kMarkRoom ? (record.Room() - kMarkRoom) / 2 : 0;
    if (shown > room)
        shown = room;
    for (size_t i = 0; i < shown && record.ok; ++i) {
        const char pair[2] = {kDigits[data[i] >> 4], kDigits[data[i] & 15]};
        record.Put(pair, 2);
    }
    if (shown < size)
        record.Print(" (cut, %u bytes)", unsigned(size));
}

bool SendRecord(int fd, const Record &record) {
    const char *path = gTestSocket.load(std::memory_order_acquire);
    if (path == nullptr)
        path = EventLogDefaultSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave a byte for its terminator, which the strcpy below relies on.
    if (path == nullptr || std::strlen(path) >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path);
    ssize_t sent;
    // Never waits: the callers log on their own threads and a stalled daemon must not stall them.
    do
        sent = sendto(fd, record.text, record.length, MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(record.length);
}

}  // namespace

EventLogSource *EventLogOpen(const char *source) {
    if (source == nullptr)
        return nullptr;
    auto *opened = static_cast<EventLogSource *>(MemAlloc(sizeof(EventLogSource)));
    if (opened == nullptr)
        return nullptr;
    opened->fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (opened->fd < 0) {
        MemFree(opened);
        return nullptr;
    }
    MakeTag(source, opened->tag);
    return opened;
}

bool EventLogReport(EventLogSource *source, uint16_t type, uint16_t category, uint32_t eventID,
                    const char *message, const void *data, uint32_t dataSize) {
    // Null data is accepted only with size 0; an empty message is allowed, a null one is not.
    if (source == nullptr || message == nullptr || (data == nullptr && dataSize != 0) ||
        dataSize > kEventLogMaxData)
        return false;
    const TypeRow *row = FindType(type);
    ClockLocalTime now;
    if (row == nullptr || !ClockToLocal(ClockWallSeconds(), &now))
        return false;
    Record record;
    // The month counts from 1 while kMonths starts at 0, hence the - 1.
    record.Print("<%u>%s %2u %02u:%02u:%02u %s[%d]: [type=%s category=%u event=%u] ",
                 unsigned(kFacilityUser | row->severity), kMonths[now.month - 1], unsigned(now.day),
                 unsigned(now.hour), unsigned(now.minute), unsigned(now.second), source->tag,
                 int(getpid()), row->name, unsigned(category), unsigned(eventID));
    PutMessage(record, message);
    if (dataSize != 0)
        PutData(record, static_cast<const uint8_t *>(data), dataSize);
    // A record that overflowed is dropped rather than sent cut; only the data dump may be
    // shortened.
    return record.ok && SendRecord(source->fd, record);
}

bool EventLogClose(EventLogSource *source) {
    if (source == nullptr)
        return true;
    bool closed = close(source->fd) == 0;
    MemFree(source);
    return closed;
}

// Keeps the pointer, not a copy: the string must outlive its use. Null goes back to the default
// path.
void EventLogSetSocketForTest(const char *path) {
    gTestSocket.store(path, std::memory_order_release);
}

}  // namespace brel
