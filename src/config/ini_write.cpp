#include "config/ini_write.h"

#include <cstring>
#include <new>
#include <string_view>

#include "config/files.h"
#include "config/ini_read.h"
#include "format/print.h"
#include "platform/alloc.h"
#include "platform/fs.h"
#include "typed/convert.h"

namespace brel {

namespace {

// Tries at a fresh temporary name before giving up on the directory.
constexpr int kTempAttempts = 8;
constexpr uint32_t kByteListMax = 2048;
constexpr size_t kCopyBufferSize = 64 * 1024;
// A directory of at most 255 characters, the separator and a temporary name.
constexpr size_t kTempPathSize = kININameMax + 1 + kFsTempNameSize;
// "%.8f" of -DBL_MAX: 309 integer digits, a sign, the point and eight decimals.
constexpr uint32_t kDoubleTextSize = 330;

// Blank and comment for the rewrite: wider than for the readers, so that an indented comment
// or a line of CR or LF only is held back with the comments around it.
constexpr bool IsRewriteBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum class RewriteLine { Run, Section, Key };

// Comment and blank lines form runs; any other line that does not start a section is a key
// line, whose key runs to the first `=` or the line end, so "Retries" alone is the key Retries.
RewriteLine ClassifyRewriteLine(const char *line, std::string_view *key) {
    const char *start = line;
    while (IsRewriteBlank(*start))
        ++start;
    if (*start == '\0' || *start == ';' || *start == '#')
        return RewriteLine::Run;
    if (*start == '[')
        return RewriteLine::Section;
    *key = {start, std::strcspn(start, "=\n")};
    return RewriteLine::Key;
}

// The copy being written and the file it is made from. Lines collect in a buffer that goes to
// the copy in large writes: the copy is private until it is renamed into place, so a crash
// while it is written loses nothing.
struct Copy {
    FsFile *in = nullptr;
    FsFile *out = nullptr;
    size_t used = 0;
    bool writeFailed = false;
    char line[kINILineCapacity];
    char buffer[kCopyBufferSize];
};

void Flush(Copy &copy) {
    if (copy.used != 0 && !FsWrite(copy.out, copy.buffer, copy.used))
        copy.writeFailed = true;
    copy.used = 0;
}

void Put(Copy &copy, std::string_view text) {
    if (copy.used + text.size() > kCopyBufferSize)
        Flush(copy);
    std::memcpy(copy.buffer + copy.used, text.data(), text.size());
    copy.used += text.size();
}

void PutKeyLine(Copy &copy, const char *key, const char *value) {
    Put(copy, key);
    Put(copy, "=");
    Put(copy, value);
    Put(copy, "\n");
}

void PutHeader(Copy &copy, const char *section) {
    Put(copy, "[");
    Put(copy, section);
    Put(copy, "]\n");
}

// The next line of the input: 1, 0 at its end, -1 on a read error.
int ReadLine(Copy &copy) {
    int64_t got = FsReadLine(copy.in, copy.line, kINILineCapacity);
    return got > 0 ? 1 : int(got);
}

StatusCode ReadError(const Copy &copy) {
    return copy.writeFailed ? StatusWriteError : StatusINIFormatError;
}

// Copies the input from `from` up to `to`, or to its end when `to` is negative. Lines go
// through unchanged, read and written as text like every other line of the copy.
StatusCode CopyLines(Copy &copy, int64_t from, int64_t to) {
    if (from != FsTell(copy.in) && !FsSeek(copy.in, from, FsFrom::Start))
        return StatusNotInitialized;
    while (to < 0 || FsTell(copy.in) < to) {
        int got = ReadLine(copy);
        if (got < 0)
            return ReadError(copy);
        if (got == 0)
            break;
        Put(copy, copy.line);
    }
    return copy.writeFailed ? StatusWriteError : StatusSuccess;
}

// Copies lines up to the header of `section`, which is copied too when `copyHeader`: 0, 262
// when there is no such section, 261 for a malformed header (copied) or a read error.
StatusCode CopyToSection(Copy &copy, const char *section, bool copyHeader) {
    char name[kININameMax + 1];
    for (;;) {
        int got = ReadLine(copy);
        if (got < 0)
            return ReadError(copy);
        if (got == 0)
            return copy.writeFailed ? StatusWriteError : StatusSectionNotFound;
        StatusCode header = INIParseSectionName(copy.line, name);
        bool match = header == StatusSuccess && std::strcmp(name, section) == 0;
        if (!match || copyHeader)
            Put(copy, copy.line);
        if (header == StatusINIFormatError)
            return StatusINIFormatError;
        if (match)
            return copy.writeFailed ? StatusWriteError : StatusSuccess;
    }
}

// The body of the section whose header was just read. With a key: the key's line replaced by
// the new one (deleted when `value` is NULL) or the new line added after the section's last key
// line. Without: the section dropped. Comment and blank lines are held back as a run until what
// follows is known: a run above the next header stays with that header, so a new key goes
// before it and a dropped section leaves it (and the next section's keys) alone.
StatusCode EditSection(Copy &copy, const char *key, const char *value) {
    int64_t runStart = -1;
    for (;;) {
        int64_t position = FsTell(copy.in);
        int got = ReadLine(copy);
        if (got < 0)
            return ReadError(copy);
        if (got == 0)
            break;
        std::string_view name;
        RewriteLine kind = ClassifyRewriteLine(copy.line, &name);
        if (kind == RewriteLine::Run) {
            if (runStart < 0)
                runStart = position;
            continue;
        }
        if (kind == RewriteLine::Section) {
            if (key != nullptr && value != nullptr)
                PutKeyLine(copy, key, value);
            return CopyLines(copy, runStart >= 0 ? runStart : position, -1);
        }
        if (key == nullptr) {
            // Dropped with the section, and so is a run between its key lines.
            runStart = -1;
            continue;
        }
        if (runStart >= 0) {
            // A run between key lines belongs to the section; the key line is read again once
            // the run is behind.
            if (StatusCode status = CopyLines(copy, runStart, position); status != StatusSuccess)
                return status;
            runStart = -1;
            continue;
        }
        if (name == key) {
            if (value != nullptr)
                PutKeyLine(copy, key, value);
            return CopyLines(copy, FsTell(copy.in), -1);
        }
        Put(copy, copy.line);
    }
    if (key != nullptr && value != nullptr)
        PutKeyLine(copy, key, value);
    if (runStart >= 0)
        return CopyLines(copy, runStart, -1);
    return copy.writeFailed ? StatusWriteError : StatusSuccess;
}

// The directory of `path` ("." when it names none); false when it does not fit.
bool DirectoryOf(const char *path, char (&directory)[kININameMax + 1]) {
    const char *last = nullptr;
    for (const char *p = path; *p != '\0'; ++p)
        if (IsPathSep(*p))
            last = p;
    if (last == nullptr) {
        std::memcpy(directory, ".", 2);
        return true;
    }
    size_t length = last == path ? 1 : size_t(last - path);
    if (length > kININameMax)
        return false;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    return true;
}

// A new file in `directory` under a fresh unpredictable name, created exclusively and never
// through a symbolic link, so that no other writer's copy or planted link can be taken.
StatusCode CreateTemp(const char *directory, uint32_t createMode, char (&tempPath)[kTempPathSize],
                      FsFile **out) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        char name[kFsTempNameSize];
        uint32_t size = sizeof name;
        if (GetTmpFile(directory, name, &size) != StatusSuccess)
            return StatusFailure;
        size_t length = std::strlen(directory);
        std::memcpy(tempPath, directory, length);
        tempPath[length] = kPathSep;
        std::memcpy(tempPath + length + 1, name, size);
        FsResult result;
        *out = FsOpenFile(tempPath, FsOpen::CreateNew, FsForm::Text, &result, createMode);
        if (*out != nullptr)
            return StatusSuccess;
        if (result != FsResult::Exists)
            return StatusFileOpenError;
    }
    return StatusFailure;
}

// The committed copy takes the file's place: the file to its backup name, the copy to the
// file's name, the directory committed, the backup removed. Neither rename replaces, so a
// reader or writer that finds only the backup knows a swap was cut short and renames it back.
StatusCode SwapInTempFile(const char *path, const char *backup, const char *tempPath) {
    FsResult toBackup = FsRename(path, backup);
    if (toBackup == FsResult::Exists) {
        // A backup beside its file is left by a swap cut short after its second rename. No one
        // restores it while the file exists, so it is stale: removed, or every later write
        // would fail here.
        FsRemoveFile(backup);
        toBackup = FsRename(path, backup);
    }
    if (toBackup != FsResult::Ok) {
        FsRemoveFile(tempPath);
        return StatusFailure;
    }
    if (FsRename(tempPath, path) != FsResult::Ok) {
        FsRename(backup, path);
        FsRemoveFile(tempPath);
        return StatusAlreadyExists;
    }
    // Some file systems cannot commit a directory; the renames stand all the same.
    FsCommitDirOf(path);
    return FsRemoveFile(backup) == FsResult::Ok ? StatusSuccess : StatusBackupNotRemoved;
}

// A key line for a section the file lacks: a delete finds nothing (264), a NULL key names no
// line (2).
StatusCode NewSectionStatus(const char *key, const char *value) {
    return value == nullptr ? StatusBadValue : key == nullptr ? StatusBadArgument : StatusSuccess;
}

// Makes the new content in a copy and swaps it in. The file exists when `exists`; else the
// copy is the whole new file, renamed to the file's name without replacing.
StatusCode Rewrite(const char *section, const char *key, const char *value, const char *path,
                   const char *directory, const char *backup, bool exists) {
    if (!exists) {
        if (StatusCode refused = NewSectionStatus(key, value); refused != StatusSuccess)
            return refused;
    }
    FsStatus status{};
    status.kind = FsKind::File;
    status.mode = 0600;
    if (exists)
        FsGetStatus(path, &status);
    auto *copy = static_cast<Copy *>(MemAlloc(sizeof(Copy)));
    if (copy == nullptr)
        return StatusFailure;
    new (copy) Copy;
    StatusCode result = StatusSuccess;
    if (exists) {
        copy->in = FsOpenFile(path, FsOpen::Read, FsForm::Text, nullptr);
        result = copy->in != nullptr ? StatusSuccess : StatusFileNotReadable;
    }
    char tempPath[kTempPathSize];
    // A copy that carries a file's mode over starts private, so no one opens it in between.
    if (result == StatusSuccess)
        result = CreateTemp(directory, exists ? 0600 : 0666, tempPath, &copy->out);
    if (result == StatusSuccess) {
        result = exists ? CopyToSection(*copy, section, key != nullptr) : StatusSectionNotFound;
        if (result == StatusSuccess) {
            result = EditSection(*copy, key, value);
        } else if (result == StatusSectionNotFound) {
            // A new section goes at the end of the copy, after a line end that ends a last
            // line without one; nothing is ever appended to the file in place.
            result = NewSectionStatus(key, value);
            if (result == StatusSuccess) {
                if (status.size != 0)
                    Put(*copy, "\n");
                PutHeader(*copy, section);
                PutKeyLine(*copy, key, value);
            }
        }
        Flush(*copy);
        if (result == StatusSuccess && copy->writeFailed)
            result = StatusWriteError;
        if (result == StatusSuccess && exists && FsSetMode(tempPath, status.mode) != FsResult::Ok)
            result = StatusFailure;
        if (result == StatusSuccess && FsCommit(copy->out) != FsResult::Ok)
            result = StatusWriteError;
        FsClose(copy->out);
        if (result != StatusSuccess)
            FsRemoveFile(tempPath);
    }
    FsClose(copy->in);
    MemFree(copy);
    if (result != StatusSuccess)
        return result;
    if (exists)
        return SwapInTempFile(path, backup, tempPath);
    if (FsRename(tempPath, path) != FsResult::Ok) {
        FsRemoveFile(tempPath);
        return StatusAlreadyExists;
    }
    FsCommitDirOf(path);
    return StatusSuccess;
}

bool HasLineEnd(const char *text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

// Names that would write a line reading back as something else: a section that closes early
// or spans lines, a key the readers would split, skip or take for a comment or a header.
bool IsWritableSection(const char *section) {
    return strnlen(section, kININameMax + 1) <= kININameMax && !HasLineEnd(section) &&
           std::strchr(section, ']') == nullptr;
}

bool IsWritableKey(const char *key) {
    return strnlen(key, kININameMax + 1) <= kININameMax && !HasLineEnd(key) &&
           std::strchr(key, '=') == nullptr &&
           (key[0] == '\0' || std::strchr(" \t;#[", key[0]) == nullptr);
}

StatusCode WriteText(const char *section, const char *key, const char *text, const char *path,
                     uint16_t wait) {
    return INIWriteString(section, key, text, uint32_t(std::strlen(text) + 1), path, wait);
}

StatusCode WriteByteList(const char *section, const char *key, const void *data, uint32_t size,
                         const char *path, uint16_t wait) {
    if (size == 0 || size > kByteListMax)
        return StatusBadValue;
    uint32_t count = size;
    char *text = XLTBinToCArrayStr(static_cast<const uint8_t *>(data), &count);
    if (text == nullptr)
        return StatusFailure;
    StatusCode status = count <= kINIValueSize
                            ? INIWriteString(section, key, text, count, path, wait)
                            : StatusBadValue;
    MemFree(text);
    return status;
}

template <typename T>
T Load(const void *data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Types 2 to 9: the value's text made, then the common write.
StatusCode WriteTyped(const char *section, const char *key, uint32_t type, const void *data,
                      uint32_t size, const char *path, uint16_t wait) {
    if (section == nullptr || key == nullptr || path == nullptr)
        return StatusBadArgument;
    if (data == nullptr)
        return size == 0 ? INIWriteString(section, key, nullptr, 0, path, wait) : StatusBadValue;
    static constexpr uint32_t kWidths[] = {0, 0, 0, 2, 4, 4, 8, 8, 8};
    uint32_t width = kWidths[type - 1];
    if (size < width)
        return StatusBadValue;
    char text[kDoubleTextSize];
    switch (type) {
    case INITypeUCS2String:
        if (size > kByteListMax || !INIIsUCS2Text(data, size))
            return StatusBadValue;
        return WriteByteList(section, key, data, size, path, wait);
    case INITypeByteList:
        return WriteByteList(section, key, data, size, path, wait);
    case INITypeBoolean:
        return WriteText(section, key, Load<uint16_t>(data) == 1 ? "TRUE" : "FALSE", path, wait);
    case INITypeU32:
        XLTU64ToDecStr(text, Load<uint32_t>(data));
        break;
    case INITypeS32:
        XLTS64ToDecStr(text, Load<int32_t>(data));
        break;
    case INITypeU64:
        XLTU64ToDecStr(text, Load<uint64_t>(data));
        break;
    case INITypeS64:
        XLTS64ToDecStr(text, Load<int64_t>(data));
        break;
    default:
        // The library's own engine: the C locale's point whatever locale the host set.
        if (FmtSnprintf(text, sizeof text, "%.8f", Load<double>(data)) + 1 >= sizeof text)
            return StatusFailure;
        break;
    }
    return WriteText(section, key, text, path, wait);
}

}  // namespace

StatusCode INIWriteString(const char *section, const char *key, const char *value, uint32_t size,
                          const char *path, uint16_t wait) {
    if (section == nullptr || path == nullptr || *path == '\0' || !IsWritableSection(section) ||
        (key != nullptr && !IsWritableKey(key)))
        return StatusBadArgument;
    if (value != nullptr
            ? size > kINIValueSize || size != strnlen(value, kINIValueSize) + 1 || HasLineEnd(value)
            : size != 0)
        return StatusBadValue;
    char backup[kININameMax + 1];
    char directory[kININameMax + 1];
    if (INIMakeBackupName(path, backup) != StatusSuccess || !DirectoryOf(path, directory))
        return StatusBadArgument;
    if (std::strcmp(directory, ".") != 0 && MkDir(directory) != StatusSuccess)
        return StatusFailure;
    FileLock *lock = nullptr;
    if (StatusCode status = INILockFile(path, 2, wait, &lock); status != StatusSuccess)
        return status;
    StatusCode status = Rewrite(section, key, value, path, directory, backup, FsExists(path));
    INIUnlockFile(lock);
    return status;
}

StatusCode WriteINIPathFileValue(const char *section, const char *key, uint32_t type,
                                 const void *data, uint32_t size, const char *path, uint16_t wait) {
    if (type == INITypeString)
        return INIWriteString(section, key, static_cast<const char *>(data), size, path, wait);
    if (type < INITypeUCS2String || type > INITypeDouble)
        return StatusBadArgument;
    return WriteTyped(section, key, type, data, size, path, wait);
}

StatusCode INIWriteValueByProductID(const char *section, const char *key, uint32_t type,
                                    const void *data, uint32_t size, int32_t productID,
                                    const char *fileName, uint16_t wait) {
    char path[256];
    if (StatusCode status = INIProductPath(productID, fileName, path); status != StatusSuccess)
        return status;
    return WriteINIPathFileValue(section, key, type, data, size, path, wait);
}

}  // namespace brel

extern "C" {

StatusCode KQWriteINIPathFileValue(const char *section, const char *key, uint32_t type,
                                   const void *data, uint32_t size, const char *path,
                                   uint16_t wait) {
    return brel::WriteINIPathFileValue(section, key, type, data, size, path, wait);
}

StatusCode KQWriteINIFileValue(const char *section, const char *key, uint32_t type,
                               const void *data, uint32_t size, const char *fileName,
                               uint16_t wait) {
    return brel::INIWriteValueByProductID(section, key, type, data, size,
                                          brel::kINIDefaultProductID, fileName, wait);
}

}  // extern "C"
