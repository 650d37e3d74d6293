#include "config/ini_write.h"

#include <cstring>
#include <string_view>

#include "config/files.h"
#include "config/ini_read.h"
#include "config/rewrite.h"
#include "format/print.h"
#include "platform/alloc.h"
#include "platform/fs.h"
#include "typed/convert.h"

namespace brel {

namespace {

constexpr uint32_t kByteListMax = 2048;
// "%.8f" of -DBL_MAX: 309 integer digits, a sign, the point and eight decimals.
constexpr uint32_t kDoubleTextSize = 330;

enum class RewriteLine { Run, Section, Key };

// Comments for the rewrite come after any blanks, wider than for the readers, so that an
// indented comment or a line of CR or LF only is held back with the comments around it.
// Comment and blank lines form runs; any other line that does not start a section is a key
// line, whose key runs to the first `=` or the line end, so "Retries" alone is the key Retries.
RewriteLine ClassifyRewriteLine(const char *line, std::string_view *key) {
    const char *start = line;
    while (IsLineBlank(*start))
        ++start;
    if (*start == '\0' || *start == ';' || *start == '#')
        return RewriteLine::Run;
    if (*start == '[')
        return RewriteLine::Section;
    *key = {start, std::strcspn(start, "=\n")};
    return RewriteLine::Key;
}

void PutKeyLine(RewriteCopy &copy, const char *key, const char *value) {
    // Else the new line would run on from the last one and change that line's value.
    if (copy.lineOpen)
        RewritePut(copy, "\n");
    RewritePut(copy, key);
    RewritePut(copy, "=");
    RewritePut(copy, value);
    RewritePut(copy, "\n");
}

void PutHeader(RewriteCopy &copy, const char *section) {
    RewritePut(copy, "[");
    RewritePut(copy, section);
    RewritePut(copy, "]\n");
}

StatusCode ReadError(const RewriteCopy &copy) {
    return copy.writeFailed ? StatusWriteError : StatusINIFormatError;
}

// Copies the input from `from` up to `to`, or to its end when `to` is negative. Lines go
// through unchanged, read and written as text like every other line of the copy.
StatusCode CopyLines(RewriteCopy &copy, int64_t from, int64_t to) {
    if (from != FsTell(copy.in) && !FsSeek(copy.in, from, FsFrom::Start))
        return StatusNotInitialized;
    while (to < 0 || FsTell(copy.in) < to) {
        int got = RewriteReadLine(copy);
        if (got < 0)
            return ReadError(copy);
        if (got == 0)
            break;
        RewritePutLine(copy);
    }
    return copy.writeFailed ? StatusWriteError : StatusSuccess;
}

// Copies lines up to the header of `section`, which is copied too when `copyHeader`: 0, 262
// when there is no such section, 261 for a malformed header (copied) or a read error.
StatusCode CopyToSection(RewriteCopy &copy, const char *section, bool copyHeader) {
    char name[kININameMax + 1];
    for (;;) {
        int got = RewriteReadLine(copy);
        if (got < 0)
            return ReadError(copy);
        if (got == 0)
            return copy.writeFailed ? StatusWriteError : StatusSectionNotFound;
        StatusCode header = INIParseSectionName(copy.line, name);
        bool match = header == StatusSuccess && std::strcmp(name, section) == 0;
        if (!match || copyHeader)
            RewritePutLine(copy);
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
StatusCode EditSection(RewriteCopy &copy, const char *key, const char *value) {
    int64_t runStart = -1;
    for (;;) {
        int64_t position = FsTell(copy.in);
        int got = RewriteReadLine(copy);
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
        RewritePutLine(copy);
    }
    if (key != nullptr && value != nullptr)
        PutKeyLine(copy, key, value);
    if (runStart >= 0)
        return CopyLines(copy, runStart, -1);
    return copy.writeFailed ? StatusWriteError : StatusSuccess;
}

// A key line for a section the file lacks: a delete finds nothing (264), a NULL key names no
// line (2).
StatusCode NewSectionStatus(const char *key, const char *value) {
    return value == nullptr ? StatusBadValue : key == nullptr ? StatusBadArgument : StatusSuccess;
}

struct IniEdit {
    const char *section, *key, *value;
};

// The copy of an INI file with one change; a file the rewrite makes is only the new section.
StatusCode EditIni(RewriteCopy &copy, void *context) {
    const auto &edit = *static_cast<const IniEdit *>(context);
    StatusCode result = copy.in != nullptr ? CopyToSection(copy, edit.section, edit.key != nullptr)
                                           : StatusSectionNotFound;
    if (result == StatusSuccess)
        return EditSection(copy, edit.key, edit.value);
    if (result != StatusSectionNotFound)
        return result;
    // A new section goes at the end of the copy, after a line end that ends a last line
    // without one; nothing is ever appended to the file in place.
    result = NewSectionStatus(edit.key, edit.value);
    if (result == StatusSuccess) {
        if (copy.inSize != 0)
            RewritePut(copy, "\n");
        PutHeader(copy, edit.section);
        PutKeyLine(copy, edit.key, edit.value);
    }
    return result;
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
    if (INIMakeBackupName(path, backup) != StatusSuccess || !RewriteDirectoryOf(path, directory))
        return StatusBadArgument;
    if (std::strcmp(directory, ".") != 0 && MkDir(directory) != StatusSuccess)
        return StatusFailure;
    FileLock *lock = nullptr;
    if (StatusCode status = INILockFile(path, 2, wait, &lock); status != StatusSuccess)
        return status;
    const bool exists = FsExists(path);
    StatusCode status = exists ? StatusSuccess : NewSectionStatus(key, value);
    if (status == StatusSuccess) {
        IniEdit edit{section, key, value};
        status = RewriteFile(path, directory, backup, exists, EditIni, &edit);
    }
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
