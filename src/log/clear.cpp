#include "log/clear.h"

#include <cstring>

#include "log/paths.h"
#include "log/textlog.h"
#include "log/xmllog.h"
#include "os/mutex.h"
#include "platform/alloc.h"
#include "platform/fs.h"
#include "qxbrel64/log.h"

namespace brel {

namespace {

constexpr uint32_t kPathBytes = 256;
constexpr uint32_t kClearedEventID = 0;

constexpr char kCleared[] = "Log was cleared";
constexpr char kClearedEnh[] =
    "Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log was "
    "cleared.";

constexpr char kClearedLink[] =
    "help/qiv/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&topic=0000";
constexpr char kLocalSystem[] = "Local System";

struct ClearedEntry {
    uint16_t category;
    const char *userInfo;
    const char *source;
    const char *description;
};

using EntryWriter = StatusCode (*)(const char *path, const ClearedEntry &entry);

StatusCode WriteTextEntry(const char *path, const ClearedEntry &e) {
    return LogWriteTextEntry(path, LogEventInformation, e.category, kClearedEventID, e.source,
                             e.description, nullptr, 0, kLogDefaultMaxSize);
}

StatusCode WriteXMLEntry(const char *path, const ClearedEntry &e) {
    return AppendToXMLLog(path, LogEventInformation, e.category, kClearedEventID, e.userInfo,
                          e.source, e.description, kClearedLink, nullptr, 0, kLogDefaultMaxSize);
}

// A fresh, empty file beside `path` with the log's mode, named in `temp` (room for the path
// and a temporary name).
bool MakeFreshFile(const char *path, uint32_t mode, char *temp) {
    size_t prefix = size_t(LastPathSep(path) + 1);
    std::memcpy(temp, path, prefix);
    temp[prefix] = '\0';
    char name[kFsTempNameSize];
    if (FsTempName(prefix == 0 ? "." : temp, name) != FsResult::Ok)
        return false;
    std::memcpy(temp + prefix, name, sizeof name);
    FsFile *file = FsOpenFile(temp, FsOpen::CreateNew, FsForm::Binary, nullptr, 0600);
    if (file == nullptr)
        return false;
    bool ok = FsSetFileMode(file, mode) == FsResult::Ok;
    FsClose(file);
    if (!ok)
        FsRemoveFile(temp);
    return ok;
}

// Under the log's lock: the log checked, the entry written into a fresh file, the fresh file
// put in the log's place.
StatusCode ReplaceLocked(const char *path, EntryWriter write, const ClearedEntry &entry,
                         char *temp) {
    FsStatus log;
    // A read-only log cannot be deleted, so neither is it cleared.
    if (FsGetLinkStatus(path, &log) != FsResult::Ok || log.kind != FsKind::File ||
        LogIsReadOnly(log))
        return StatusFailure;
    if (!MakeFreshFile(path, log.mode, temp))
        return StatusFailure;
    StatusCode status = write(temp, entry);
    if (status == StatusSuccess && FsReplace(temp, path) != FsResult::Ok)
        status = StatusFailure;
    if (status != StatusSuccess) {
        FsRemoveFile(temp);
        return status;
    }
    FsCommitDirOf(path);
    return StatusSuccess;
}

StatusCode ClearFile(const char *path, EntryWriter write, const ClearedEntry &entry) {
    StatusCode status = StatusSuccess;
    FileLock *lock = FileLockCreate(path, &status);
    if (lock == nullptr)
        return StatusOutOfMemory;
    auto *temp = static_cast<char *>(MemAlloc(std::strlen(path) + kFsTempNameSize));
    if (temp == nullptr)
        status = StatusOutOfMemory;
    else if (status = FileLockAcquire(lock, 0, 1); status == StatusSuccess) {
        status = ReplaceLocked(path, write, entry, temp);
        FileLockRelease(lock);
    }
    MemFree(temp);
    FileLockDestroy(lock);
    return status;
}

// The default logs of `kind`, each cleared with its writer and `description`.
StatusCode ClearDefaultLogs(uint8_t kind, uint16_t category, const char *source,
                            const char *description) {
    if (kind == 0)
        return StatusBadArgument;
    // The system's event log cannot be cleared from here, and then nothing else is either.
    if ((kind & kLogKindEventLog) != 0)
        return StatusNotSupported;
    const struct {
        uint8_t kind;
        EntryWriter write;
        const char *userInfo;
    } logs[] = {{kLogKindText, WriteTextEntry, nullptr},
                {kLogKindXML, WriteXMLEntry, kLocalSystem}};
    auto *path = static_cast<char *>(MemAlloc(kPathBytes));
    if (path == nullptr)
        return StatusFailure;
    StatusCode status = StatusSuccess;
    for (const auto &log : logs) {
        if ((kind & log.kind) == 0)
            continue;
        uint32_t size = kPathBytes;
        status = GetLogPathFileName(log.kind, path, &size);
        if (status == StatusSuccess)
            status = ClearFile(path, log.write, {category, log.userInfo, source, description});
        if (status != StatusSuccess)
            break;
    }
    MemFree(path);
    return status;
}

}  // namespace

StatusCode ClearLog(uint8_t kind, uint16_t category, const char *source) {
    return ClearDefaultLogs(kind, category, source, kCleared);
}

StatusCode ClearLogEnh(uint8_t kind, uint16_t category, const char *source) {
    return ClearDefaultLogs(kind, category, source, kClearedEnh);
}

StatusCode LogClearTextFile(const char *path, uint16_t category, const char *source) {
    return ClearFile(path, WriteTextEntry, {category, nullptr, source, kCleared});
}

StatusCode ClearXMLLog(const char *path, uint16_t category, const char *userInfo,
                       const char *source) {
    return ClearFile(path, WriteXMLEntry, {category, userInfo, source, kCleared});
}

StatusCode LogClearXMLFileEnh(const char *path, uint16_t category, const char *userInfo,
                              const char *source) {
    return ClearFile(path, WriteXMLEntry, {category, userInfo, source, kClearedEnh});
}

}  // namespace brel

// ---- Exports ----

StatusCode KQClearLog(LogKind kind, uint16_t category, const char *source) {
    return brel::ClearLog(kind, category, source);
}

StatusCode KQClearLogEnh(LogKind kind, uint16_t category, const char *source) {
    return brel::ClearLogEnh(kind, category, source);
}

StatusCode KQClearXMLLog(const char *path, uint16_t category, const char *userInfo,
                         const char *source) {
    return brel::ClearXMLLog(path, category, userInfo, source);
}
