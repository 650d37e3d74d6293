#include "log/entry.h"

#include "log/paths.h"
#include "log/textlog.h"
#include "log/xmllog.h"
#include "os/eventlog.h"
#include "platform/alloc.h"
#include "qxbrel64/log.h"

namespace brel {

namespace {

constexpr uint32_t kPathBytes = 256;

struct Event {
    uint16_t type;
    uint16_t category;
    uint32_t eventID;
    const char *source;
    const char *description;
    const void *data;
    uint32_t dataLen;
};

StatusCode WriteText(const char *path, const Event &e, uint32_t maxSize) {
    return LogWriteTextEntry(path, e.type, e.category, e.eventID, e.source, e.description, e.data,
                             e.dataLen, maxSize);
}

StatusCode WriteXML(const char *path, const Event &e, uint32_t maxSize) {
    return AppendToXMLLog(path, e.type, e.category, e.eventID, nullptr, e.source, e.description,
                          nullptr, e.data, e.dataLen, maxSize);
}

// The file logs in the order they are served.
constexpr struct {
    uint8_t kind;
    StatusCode (*write)(const char *path, const Event &event, uint32_t maxSize);
} kFileLogs[] = {{kLogKindText, WriteText}, {kLogKindXML, WriteXML}};

}  // namespace

StatusCode AppendToLog(uint8_t kind, uint16_t type, uint16_t category, uint32_t eventID,
                       const char *source, const char *description, const void *data,
                       uint32_t dataLen) {
    if (kind == 0)
        return StatusBadArgument;
    if ((kind & kLogKindEventLog) != 0)
        AppendToOSSysLog(type, category, eventID, source, description, data, dataLen);
    auto *path = static_cast<char *>(MemAlloc(kPathBytes));
    if (path == nullptr)
        return StatusFailure;
    const Event event{type, category, eventID, source, description, data, dataLen};
    StatusCode status = StatusSuccess;
    for (const auto &log : kFileLogs) {
        if ((kind & log.kind) == 0)
            continue;
        uint32_t size = kPathBytes;
        uint32_t maxSize = kLogDefaultMaxSize;
        status = GetLogPathFileName(log.kind, path, &size);
        if (status == StatusSuccess)
            status = GetLogMaxSize(path, &maxSize);
        if (status == StatusSuccess)
            status = log.write(path, event, maxSize);
        if (status != StatusSuccess)
            break;
    }
    MemFree(path);
    return status;
}

}  // namespace brel

// ---- Exports ----

StatusCode KQAppendToLog(LogKind kind, LogEventType type, uint16_t category, uint32_t eventID,
                         const char *source, const char *description, const void *data,
                         uint32_t dataLen) {
    return brel::AppendToLog(kind, type, category, eventID, source, description, data, dataLen);
}
