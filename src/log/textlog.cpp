#include "log/textlog.h"

#include <bit>
#include <cstring>

#include "config/files.h"
#include "log/paths.h"
#include "net/host.h"
#include "os/mutex.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "strings/codec.h"
#include "strings/sized.h"
#include "strings/ucs2.h"
#include "typed/convert.h"

namespace brel {

namespace {

// The file's units are written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr char16_t kHeader[] =
    u"\uFEFF#-------------------------------\r\n"
    u"# Do not remove this block\r\n"
    u"# This data file is parsed\r\n"
    u"#------------------------------- \r\n"
    u"\r\n";
static_assert(sizeof kHeader - sizeof(char16_t) == kLogTextHeaderSize);

constexpr struct {
    uint16_t type;
    const char16_t *line;
} kTypeLines[] = {
    {0, u"Type: None"},        {1, u"Type: Error"},         {2, u"Type: Warning"},
    {4, u"Type: Information"}, {8, u"Type: Audit Success"}, {16, u"Type: Audit Failure"},
};

// Each text of an entry converts into this many bytes, terminator included: 1023 units.
constexpr uint32_t kTextBytes = 2048;
constexpr uint32_t kHostNameBytes = 64;
constexpr uint32_t kFieldBytes = 256;

const char16_t *TypeLine(uint16_t type) {
    for (const auto &row : kTypeLines)
        if (row.type == type)
            return row.line;
    return nullptr;
}

// A text of the entry in UTF-16. Converted into a buffer of kTextBytes, so a longer text gives
// StatusBufferTooSmall. A zero unit inside it would cut the text, and a lone surrogate leaves
// the file unreadable as UTF-16, so both are refused as bad data; the codec lets them pass.
StatusCode ToUnits(const char *text, char16_t (&units)[kTextBytes / 2], uint32_t *count) {
    uint32_t size = kTextBytes;
    if (StatusCode status = UTF8StrToUCS2Str(units, &size, text); status != StatusSuccess)
        return status;
    *count = size / 2 - 1;
    if (UCS2Strlen(units) != *count)
        return StatusInvalidData;
    for (uint32_t i = 0; i < *count; ++i) {
        bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        bool lowNext = i + 1 < *count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (low || (high && !lowNext))
            return StatusInvalidData;
        if (high)
            ++i;
    }
    return StatusSuccess;
}

// The entry as it grows: the first failure sticks and later appends do nothing.
struct EntryText {
    SSUCS2Str text;
    StatusCode status;

    void Put(const char16_t *units) {
        if (status != StatusSuccess)
            return;
        StatusCode appended = StatusSuccess;
        SSUCS2StrNCatUCS2Str(&text, units, 0, &appended);
        if (appended != StatusSuccess)
            status = StatusOutOfMemory;
    }
    void Line(const char16_t *units) {
        Put(units);
        Put(u"\r\n");
    }
    // A field made by `make` into a buffer of kFieldBytes, whose in/out size it takes; any
    // failure to make it is StatusFailure.
    template <typename Make>
    void Field(const char16_t *label, Make make) {
        char16_t value[kFieldBytes / 2];
        uint32_t size = sizeof value;
        if (status == StatusSuccess && make(value, &size) != 0)
            status = StatusFailure;
        Put(label);
        Line(value);
    }
};

struct EntryFields {
    uint16_t type;
    const char *category;
    uint32_t eventID;
    const char16_t *source;
    const char16_t *description;
    const uint8_t *data;
    uint32_t dataLen;
};

void AssembleEntry(EntryText &entry, const EntryFields &f) {
    entry.Field(u"EventID: ", [&](char16_t *out, uint32_t *size) {
        return UCS2FormatU32(f.eventID, 10, out, size);
    });
    entry.Put(u"Source: ");
    entry.Line(f.source);
    entry.Field(u"Category: ", [&](char16_t *out, uint32_t *size) {
        return UTF8StrToUCS2Str(out, size, f.category);
    });
    entry.Line(TypeLine(f.type));
    entry.Field(u"Date and Time: ", [](char16_t *out, uint32_t *size) {
        int64_t now = ClockWallSeconds();
        return UCS2FormatTime(&now, out, size);
    });
    entry.Field(u"Computer: ", [](char16_t *out, uint32_t *size) {
        char host[kHostNameBytes];
        uint32_t hostSize = sizeof host;
        StatusCode status = GetIPHostName(host, &hostSize);
        return status != StatusSuccess ? status : UTF8StrToUCS2Str(out, size, host);
    });
    entry.Line(u"Description:");
    entry.Line(f.description);
    entry.Line(u"Data: Bytes in Hex");
    if (entry.status == StatusSuccess &&
        XLTBinToHexDumpUCS2(&entry.text, f.data, f.dataLen, 0) != StatusSuccess)
        entry.status = StatusFailure;
    entry.Put(u"\r\n");
}

// The file's part of an entry, under its lock: open, assemble, one write, commit.
StatusCode AppendEntry(const char *path, const EntryFields &fields, uint32_t estimate,
                       const uint32_t *carriedMode) {
    FsStatus existing;
    if (FsGetStatus(path, &existing) == FsResult::Ok && LogIsReadOnly(existing))
        return StatusFailure;
    // A fresh log that takes a backed-up log's mode is created private, so that no one can
    // open it before it has that mode.
    FsFile *file = FsOpenFile(path, FsOpen::Append, FsForm::Binary, nullptr,
                              carriedMode != nullptr ? 0600 : 0666);
    if (file == nullptr)
        return StatusFailure;
    // Failure (another account's file) is harmless.
    if (carriedMode != nullptr)
        FsSetFileMode(file, *carriedMode);
    int32_t size = FileGetStreamSize(file);
    EntryText entry{{}, StatusSuccess};
    if (size < 0)
        entry.status = StatusFailure;
    else if (SSUCS2StrAlloc(&entry.text, estimate) == nullptr)
        entry.status = StatusOutOfMemory;
    bool header = size >= 0 && uint32_t(size) < kLogTextHeaderSize;
    if (header)
        entry.Put(kHeader);
    AssembleEntry(entry, fields);
    StatusCode status = entry.status;
    if (status == StatusSuccess &&
        !FsWrite(file, entry.text.text, size_t(entry.text.length) * sizeof(char16_t)))
        status = StatusWriteError;
    if (FsCommit(file) != FsResult::Ok && status == StatusSuccess)
        status = StatusWriteError;
    FsClose(file);
    if (header && status == StatusSuccess)
        FsCommitDirOf(path);
    SSUCS2StrFree(&entry.text);
    return status;
}

// The entry; `carriedMode`, when given, is the mode of the log a backup has just moved away,
// which the fresh log takes before it holds a byte.
StatusCode WriteEntry(const char *path, uint16_t type, uint16_t category, uint32_t eventID,
                      const char *source, const char *description, const void *data,
                      uint32_t dataLen, uint32_t maxSize, const uint32_t *carriedMode) {
    if (path == nullptr || source == nullptr || (dataLen != 0 && data == nullptr) ||
        dataLen > kLogTextMaxData)
        return StatusBadArgument;
    char16_t sourceUnits[kTextBytes / 2];
    char16_t descriptionUnits[kTextBytes / 2];
    uint32_t sourceCount = 0;
    uint32_t descriptionCount = 0;
    if (StatusCode status = ToUnits(source, sourceUnits, &sourceCount); status != StatusSuccess)
        return status;
    if (StatusCode status = ToUnits(description, descriptionUnits, &descriptionCount);
        status != StatusSuccess)
        return status;
    if (sourceCount == 0 || descriptionCount == 0)
        return StatusBadArgument;
    const char *categoryName = LogGetCategoryName(category);
    if (categoryName == nullptr)
        return StatusFailure;
    if (StatusCode status = LogCreateDirectory(path); status != StatusSuccess)
        return status;
    // At least the entry and a header: the size test and the entry's buffer both use it.
    uint32_t estimate = ((dataLen >> 4) * 83 + descriptionCount + sourceCount) * 2 + 2214;
    uint32_t predecessorMode = 0;
    if (LogBackupCarryingMode(path, maxSize, estimate, &predecessorMode, &carriedMode))
        WriteEntry(path, LogEventInformation, kLogBackupCategory, kLogBackupEventID, source,
                   kLogBackupDescription, nullptr, 0, kLogDefaultMaxSize, carriedMode);
    if (TypeLine(type) == nullptr)
        return StatusBadArgument;
    StatusCode status = StatusSuccess;
    FileLock *lock = FileLockCreate(path, &status);
    if (lock == nullptr)
        return status;
    if (status = FileLockAcquire(lock, 0, 1); status == StatusSuccess) {
        const EntryFields fields{type,        categoryName,     eventID,
                                 sourceUnits, descriptionUnits, static_cast<const uint8_t *>(data),
                                 dataLen};
        status = AppendEntry(path, fields, estimate, carriedMode);
        FileLockRelease(lock);
    }
    FileLockDestroy(lock);
    return status;
}

}  // namespace

StatusCode LogWriteTextEntry(const char *path, uint16_t type, uint16_t category, uint32_t eventID,
                             const char *source, const char *description, const void *data,
                             uint32_t dataLen, uint32_t maxSize) {
    return WriteEntry(path, type, category, eventID, source, description, data, dataLen, maxSize,
                      nullptr);
}

}  // namespace brel
