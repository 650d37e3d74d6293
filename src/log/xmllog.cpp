#include "log/xmllog.h"

#include <cstring>
#include <string_view>

#include "log/paths.h"
#include "log/xml.h"
#include "net/host.h"
#include "os/mutex.h"
#include "platform/alloc.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "qxbrel64/typed.h"
#include "typed/convert.h"

namespace brel {

namespace {

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EventLog>";
constexpr uint64_t kDeclarationSize = 38;
constexpr std::string_view kCloseTag = "</EventLog>";
constexpr std::string_view kEntryEnd = "</LogEntry>";
static_assert(kHead.size() == 48 && kCloseTag.size() == kEntryEnd.size());
constexpr uint64_t kTagSize = kCloseTag.size();

constexpr uint32_t kTextBound = 256;
constexpr uint32_t kHostNameSize = 256;
constexpr uint32_t kEntryCapacity = 2048;
constexpr size_t kMessageIDMax = 31;
constexpr uint32_t kSearchBlock = 16 * 1024;

constexpr char kBackupMessage[] =
    "Severity: Informational, Category: Audit, MessageID: LOG327, "
    "Message: An Alert Log backup was created.";
constexpr char kBackupLink[] =
    "help/qiv/en/msgguide/wwhelp/wwhimpl/common/html/"
    "wwhelp.htm?context=Messages_Guide&topic=0001";

// The ID between "MessageID: " and ", Message:" (each the first in the description), when it
// is at most 31 bytes long.
bool FindMessageID(const char *description, std::string_view *id) {
    constexpr std::string_view kMarker = "MessageID: ";
    const char *marker = std::strstr(description, kMarker.data());
    const char *end = std::strstr(description, ", Message:");
    if (marker == nullptr || end == nullptr)
        return false;
    const char *start = marker + kMarker.size();
    if (end < start || size_t(end - start) > kMessageIDMax)
        return false;
    *id = std::string_view(start, size_t(end - start));
    return true;
}

// A child of character data: the caller's text made well-formed (cut to `bound` bytes at a
// character boundary when not 0). A null text gives an empty child.
StatusCode TextChild(XGBuf *entry, const char *name, const char *text, uint32_t bound,
                     XGEscape escape) {
    if (text == nullptr)
        return XGBufCatNode(entry, name, nullptr, nullptr, 0, XLTTypeUTF8, nullptr);
    uint32_t length = 0;
    char *data = XGCharData(text, bound, escape, &length);
    if (data == nullptr)
        return StatusOutOfMemory;
    StatusCode status = XGBufCatNode(entry, name, nullptr, data, length + 1, XLTTypeUTF8, nullptr);
    MemFree(data);
    return status;
}

template <class T>
StatusCode NumberChild(XGBuf *entry, const char *name, T value, uint8_t type) {
    return XGBufCatNode(entry, name, nullptr, &value, sizeof value, type, nullptr);
}

struct EntryArgs {
    uint16_t type;
    const char *category;
    uint32_t eventID;
    const char *userInfo;
    const char *source;
    const char *description;
    const char *link;
    const void *data;
    uint32_t dataLen;
};

// The LogEntry element, appended to `entry`; `hadMessageID` tells whether the description
// carried a message ID. Each step runs only when those before it succeeded.
StatusCode BuildEntry(XGBuf *entry, const EntryArgs &a, bool *hadMessageID) {
    StatusCode status = XGBufCatBeginNode(entry, "LogEntry", nullptr);
    auto step = [&status](auto make) {
        if (status == StatusSuccess)
            status = make();
    };
    const int64_t now = ClockWallSeconds();
    step([&] { return NumberChild(entry, "TimeStamp", now, XLTTypeS64); });
    step([&] { return NumberChild(entry, "DateTime", now, XLTTypeTime); });
    step([&] {
        char host[kHostNameSize];
        uint32_t size = sizeof host;
        StatusCode got = GetIPHostName(host, &size);
        return got != StatusSuccess
                   ? got
                   : TextChild(entry, "ComputerName", host, 0, XGEscape::KeepReferences);
    });
    step([&] { return NumberChild(entry, "Type", a.type, XLTTypeU16); });
    step([&] { return NumberChild(entry, "ID", a.eventID, XLTTypeU32); });
    std::string_view id;
    *hadMessageID = a.description != nullptr && FindMessageID(a.description, &id);
    step([&] {
        if (!*hadMessageID)
            return StatusSuccess;
        // The ID is cut out of the whole description, so it is made well-formed on its own.
        char copy[kMessageIDMax + 1];
        std::memcpy(copy, id.data(), id.size());
        copy[id.size()] = '\0';
        return TextChild(entry, "EnhMsgID", copy, 0, XGEscape::KeepReferences);
    });
    step([&] { return TextChild(entry, "Link", a.link, 0, XGEscape::All); });
    step([&] {
        return TextChild(entry, "UserInfo", a.userInfo, kTextBound, XGEscape::KeepReferences);
    });
    step(
        [&] { return TextChild(entry, "Source", a.source, kTextBound, XGEscape::KeepReferences); });
    step([&] { return TextChild(entry, "Category", a.category, 0, XGEscape::KeepReferences); });
    step([&] {
        return TextChild(entry, "Description", a.description, kTextBound, XGEscape::KeepReferences);
    });
    step([&] {
        // No bytes is no data, whatever the pointer: an empty array has no list text.
        const XGValueFormat list{uint16_t(kXLTFormatHex), 0};
        return XGBufCatNode(entry, "Data", nullptr, a.dataLen != 0 ? a.data : nullptr, a.dataLen,
                            XLTTypeBytes, &list);
    });
    step([&] { return XGBufCatEndNode(entry, "LogEntry"); });
    return status;
}

enum class Mark : uint8_t { None, CloseTag, EntryEnd, Unreadable };

// The last "</EventLog>" or "</LogEntry>" that begins at or after the declaration, read from
// the end of the file in blocks that overlap by a tag less one byte.
Mark FindLastMark(FsFile *file, uint64_t size, uint64_t *at) {
    char block[kSearchBlock];
    uint64_t end = size;
    while (end >= kDeclarationSize + kTagSize) {
        uint64_t start = end > kSearchBlock ? end - kSearchBlock : 0;
        start = start > kDeclarationSize ? start : kDeclarationSize;
        const size_t n = size_t(end - start);
        if (!FsSeek(file, int64_t(start), FsFrom::Start) || FsRead(file, block, n) != int64_t(n))
            return Mark::Unreadable;
        const std::string_view view(block, n);
        const size_t tag = view.rfind(kCloseTag);
        const size_t entryEnd = view.rfind(kEntryEnd);
        if (tag != view.npos && (entryEnd == view.npos || tag > entryEnd)) {
            *at = start + tag;
            return Mark::CloseTag;
        }
        if (entryEnd != view.npos) {
            *at = start + entryEnd;
            return Mark::EntryEnd;
        }
        if (start == kDeclarationSize)
            break;
        end = start + kTagSize - 1;
    }
    return Mark::None;
}

// Whether the file begins as the head does, as far as either goes: what an append to a fresh
// log leaves when it is torn before its first entry is whole.
bool BeginsWithHead(FsFile *file, uint64_t size) {
    char begin[kHead.size()];
    const size_t n = size < kHead.size() ? size_t(size) : kHead.size();
    return FsSeek(file, 0, FsFrom::Start) && FsRead(file, begin, n) == int64_t(n) &&
           kHead.compare(0, n, std::string_view(begin, n)) == 0;
}

// Where the entry goes, and whether the head goes before it (from byte 0). Bytes after the
// place are cut first unless they are the old closing tag with what followed it, which the
// write overwrites as far as it reaches.
StatusCode FindPlace(FsFile *file, uint64_t size, uint64_t *at, bool *head, bool *cut) {
    *at = 0;
    *head = true;
    *cut = false;
    // A file shorter than the declaration gets the head over its start.
    if (size < kDeclarationSize)
        return StatusSuccess;
    switch (FindLastMark(file, size, at)) {
    case Mark::CloseTag:
        *head = false;
        return StatusSuccess;
    case Mark::EntryEnd:
        // The closing tag was lost with a torn append: what follows the last whole entry is
        // that append's remains. Escaped texts never hold the mark, so it ends an entry; a
        // file that does not begin as a log is not cut.
        if (!BeginsWithHead(file, size))
            return StatusInvalidData;
        *at += kTagSize;
        *head = false;
        *cut = *at < size;
        return StatusSuccess;
    case Mark::Unreadable:
        return StatusInvalidData;
    case Mark::None:
        break;
    }
    if (!BeginsWithHead(file, size))
        return StatusInvalidData;
    *cut = true;
    return StatusSuccess;
}

// The file's part of an append, under both locks: find the place, one write, commit. `bytes`
// holds the head, the entry and the closing tag.
StatusCode WriteEntry(FsFile *file, std::string_view bytes) {
    uint64_t size = 0;
    if (FsGetSize(file, &size) != FsResult::Ok)
        return StatusFailure;
    uint64_t at = 0;
    bool head = false;
    bool cut = false;
    if (StatusCode status = FindPlace(file, size, &at, &head, &cut); status != StatusSuccess)
        return status;
    if (!head)
        bytes.remove_prefix(kHead.size());
    if (cut && FsTruncate(file, at) != FsResult::Ok)
        return StatusWriteError;
    if (FsSeek(file, int64_t(at), FsFrom::Start) && FsWrite(file, bytes.data(), bytes.size()))
        return StatusSuccess;
    // A short write (a full disk, a size limit) must not leave the log without its end: what
    // was written of the entry goes, and the closing tag comes back.
    if (FsTruncate(file, at) == FsResult::Ok && !head && FsSeek(file, int64_t(at), FsFrom::Start))
        FsWrite(file, kCloseTag.data(), kCloseTag.size());
    return StatusWriteError;
}

StatusCode AppendLocked(const char *path, std::string_view bytes, const uint32_t *carriedMode,
                        bool *created) {
    FsStatus existing;
    *created = FsGetStatus(path, &existing) != FsResult::Ok;
    if (!*created && LogIsReadOnly(existing))
        return StatusFailure;
    // A fresh log that takes a backed-up log's mode is created private, so that no one can
    // open it before it has that mode.
    FsFile *file = FsOpenFile(path, FsOpen::InPlace, FsForm::Binary, nullptr,
                              carriedMode != nullptr ? 0600 : 0666);
    if (file == nullptr)
        return StatusFailure;
    StatusCode status = StatusFailure;
    if (FsLockExclusive(file) == FsResult::Ok) {
        // Failure (another account's file) is harmless.
        if (carriedMode != nullptr)
            FsSetFileMode(file, *carriedMode);
        status = WriteEntry(file, bytes);
        if (FsCommit(file) != FsResult::Ok && status == StatusSuccess)
            status = StatusWriteError;
    }
    FsClose(file);
    return status;
}

bool GivenButEmpty(const char *text) {
    return text != nullptr && text[0] == '\0';
}

// The append; `carriedMode`, when given, is the mode of the log a backup has just moved away,
// which the fresh log takes before it holds a byte.
StatusCode Append(const char *path, uint16_t type, uint16_t category, uint32_t eventID,
                  const char *userInfo, const char *source, const char *description,
                  const char *link, const void *data, uint32_t dataLen, uint32_t maxSize,
                  const uint32_t *carriedMode) {
    if (path == nullptr || (dataLen != 0 && data == nullptr) || dataLen > kXMLLogMaxData)
        return StatusBadArgument;
    if (GivenButEmpty(userInfo) || GivenButEmpty(source) || GivenButEmpty(description))
        return StatusBadArgument;
    if (StatusCode status = LogCreateDirectory(path); status != StatusSuccess)
        return status;
    const char *categoryName = LogGetCategoryName(category);
    XGBuf *entry = XGBufAlloc(kEntryCapacity, 0);
    if (entry == nullptr)
        return StatusFailure;
    // The head goes in front and the closing tag behind, so that one write carries all.
    XGBufCatRaw(entry, kHead.data(), uint32_t(kHead.size()));
    const EntryArgs args{type,        categoryName, eventID, userInfo, source,
                         description, link,         data,    dataLen};
    bool hadMessageID = false;
    StatusCode status = StatusSuccess;
    if (categoryName == nullptr)
        status = StatusFailure;
    else
        status = BuildEntry(entry, args, &hadMessageID);
    if (status == StatusSuccess)
        status = XGBufCatRaw(entry, kCloseTag.data(), uint32_t(kCloseTag.size()));
    if (status != StatusSuccess) {
        XGBufDestroy(entry, 0);
        return status;
    }
    const std::string_view bytes(entry->text, entry->length);
    const uint32_t entrySize = uint32_t(bytes.size() - kHead.size() - kTagSize);

    uint32_t predecessorMode = 0;
    if (LogBackupCarryingMode(path, maxSize, entrySize, &predecessorMode, &carriedMode))
        Append(path, LogEventInformation, kLogBackupCategory, kLogBackupEventID, userInfo, source,
               hadMessageID ? kBackupMessage : kLogBackupDescription, kBackupLink, nullptr, 0,
               kLogDefaultMaxSize, carriedMode);

    FileLock *lock = FileLockCreate(path, &status);
    if (lock != nullptr) {
        if (status = FileLockAcquire(lock, 0, 1); status == StatusSuccess) {
            bool created = false;
            status = AppendLocked(path, bytes, carriedMode, &created);
            if (created && status == StatusSuccess)
                FsCommitDirOf(path);
            FileLockRelease(lock);
        }
        FileLockDestroy(lock);
    }
    XGBufDestroy(entry, 0);
    return status;
}

}  // namespace

StatusCode AppendToXMLLog(const char *path, uint16_t type, uint16_t category, uint32_t eventID,
                          const char *userInfo, const char *source, const char *description,
                          const char *link, const void *data, uint32_t dataLen, uint32_t maxSize) {
    return Append(path, type, category, eventID, userInfo, source, description, link, data, dataLen,
                  maxSize, nullptr);
}

StatusCode ForceXMLLogExists(const char *, uint16_t, const char *, const char *) {
    return StatusSuccess;
}

}  // namespace brel

extern "C" {

StatusCode KQAppendToXMLLog(const char *path, LogEventType type, uint16_t category,
                            uint32_t eventID, const char *userInfo, const char *source,
                            const char *description, const char *link, const void *data,
                            uint32_t dataLen, uint32_t maxSize) {
    return brel::AppendToXMLLog(path, type, category, eventID, userInfo, source, description, link,
                                data, dataLen, maxSize);
}

StatusCode KQForceXMLLogExists(const char *path, uint16_t category, const char *userInfo,
                               const char *source) {
    return brel::ForceXMLLogExists(path, category, userInfo, source);
}

}  // extern "C"
