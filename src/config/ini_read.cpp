#include "config/ini_read.h"

#include <cstring>
#include <string_view>

#include "paths/install.h"
#include "platform/alloc.h"
#include "platform/crt.h"
#include "platform/locale.h"
#include "strings/xsv.h"
#include "typed/convert.h"
#include "typed/nvp.h"

namespace brel {

namespace {

constexpr uint32_t kEnumError = 0x80000000u;
// A UTF-8 value read whole grows its block once, up to this size.
constexpr uint32_t kUTF8ValueLimit = 32769;

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char *SkipBlanks(const char *p) {
    while (IsBlank(*p))
        ++p;
    return p;
}

using Line = char[kINILineCapacity];

// A read error counts as the end of the file, as it does for the runtime's line reader.
bool NextLine(FsFile *stream, Line &line) {
    return FsReadLine(stream, line, kINILineCapacity) > 0;
}

enum class LineKind { Comment, Section, Key, Other };

// A line as the readers see it: comments only in column 0, a `[` after blanks starts a
// section, and a key line is split at its first `=`, nothing trimmed.
LineKind ClassifyLine(const char *line, std::string_view *key, std::string_view *value) {
    if (line[0] == ';' || line[0] == '#')
        return LineKind::Comment;
    const char *start = SkipBlanks(line);
    if (*start == '[')
        return LineKind::Section;
    const char *equals = std::strchr(start, '=');
    if (equals == nullptr)
        return LineKind::Other;
    *key = {start, size_t(equals - start)};
    *value = {equals + 1, std::strcspn(equals + 1, "\n")};
    return LineKind::Key;
}

// Leaves the stream after the header of `section`: 0, 261 for a malformed header before it,
// 262 when the file holds no such section.
StatusCode FindSection(const char *section, FsFile *stream, Line &line) {
    char name[kININameMax + 1];
    while (NextLine(stream, line)) {
        StatusCode header = INIParseSectionName(line, name);
        if (header == StatusINIFormatError)
            return header;
        if (header == StatusSuccess && std::strcmp(name, section) == 0)
            return StatusSuccess;
    }
    return StatusSectionNotFound;
}

// The common read, telling whether a failed lookup delivered the whole default.
StatusCode ReadText(const char *section, const char *key, char *buffer, uint32_t *size,
                    const void *defaultValue, uint32_t defaultSize, const char *path, uint16_t wait,
                    bool *gaveDefault) {
    if (buffer == nullptr || size == nullptr || *size == 0 || path == nullptr || *path == '\0')
        return StatusBadArgument;
    FileLock *lock = nullptr;
    if (StatusCode status = INILockFile(path, 1, wait, &lock); status != StatusSuccess)
        return status;
    StatusCode status = StatusFileNotReadable;
    if (FsFile *stream = FsOpenFile(path, FsOpen::Read, FsForm::Text, nullptr)) {
        if (section == nullptr) {
            status = INIListSections(buffer, size, stream);
        } else if (key == nullptr) {
            status = INIListKeys(section, buffer, size, stream);
        } else {
            status = INIGetValue(section, key, buffer, size, stream);
            if (status != StatusSuccess && status != StatusBufferTooSmall) {
                // The default never turns a failure into success; it is cut to the buffer.
                uint32_t n = defaultValue != nullptr && defaultSize != 0
                                 ? (*size < defaultSize ? *size : defaultSize)
                                 : 0;
                if (n != 0)
                    std::memcpy(buffer, defaultValue, n - 1);
                buffer[n != 0 ? n - 1 : 0] = '\0';
                *size = n;
                if (gaveDefault != nullptr)
                    *gaveDefault = n != 0 && n == defaultSize;
            }
        }
        FsClose(stream);
    }
    INIUnlockFile(lock);
    return status;
}

template <typename T>
StatusCode Store(void *out, T value) {
    std::memcpy(out, &value, sizeof value);
    return StatusSuccess;
}

// The boolean's first token, tokens separated by spaces only: "TRUE\t" is no boolean.
StatusCode ParseBoolean(const char *text, void *out) {
    const char *token = text + std::strspn(text, " ");
    size_t length = std::strcspn(token, " ");
    if (length == 4 && AsciiStrNICmp(token, "TRUE", 4) == 0)
        return Store(out, uint16_t(1));
    if (length == 5 && AsciiStrNICmp(token, "FALSE", 5) == 0)
        return Store(out, uint16_t(0));
    return StatusBadValue;
}

// The fixed-width types 4 to 9: their width and the reading of their text. Numbers read no
// range test and give 0 for a text without a number.
struct FixedType {
    uint32_t width;
    StatusCode (*parse)(const char *text, void *out);
};
constexpr FixedType kFixedTypes[] = {
    {2, ParseBoolean},
    {4, [](const char *t, void *o) { return Store(o, XLTStrtoul(t, nullptr, 10)); }},
    {4, [](const char *t, void *o) { return Store(o, XLTStrtol(t, nullptr, 10)); }},
    {8, [](const char *t, void *o) { return Store(o, XLTDecStrToU64(t)); }},
    {8, [](const char *t, void *o) { return Store(o, XLTDecStrToS64(t)); }},
    {8, [](const char *t, void *o) { return Store(o, LocaleStrtod(t, nullptr)); }},
};

StatusCode ReadFixed(const char *section, const char *key, uint32_t type, void *buffer,
                     uint32_t *size, const void *defaultValue, uint32_t defaultSize,
                     const char *path, uint16_t wait) {
    const FixedType &kind = kFixedTypes[type - INITypeBoolean];
    if (buffer == nullptr || size == nullptr || path == nullptr || *size < kind.width)
        return StatusBadArgument;
    StatusCode status = StatusFailure;
    if (auto *text = static_cast<char *>(MemAlloc(kINITextSize))) {
        uint32_t textSize = kINITextSize;
        status = ReadText(section, key, text, &textSize, nullptr, 0, path, wait, nullptr);
        if (status == StatusSuccess)
            status = kind.parse(text, buffer);
        MemFree(text);
    }
    if (status != StatusSuccess) {
        bool useDefault = defaultValue != nullptr && defaultSize >= kind.width;
        if (useDefault)
            std::memcpy(buffer, defaultValue, kind.width);
        *size = useDefault ? kind.width : 0;
    }
    return status;
}

// Types 2 and 3: the byte list, which for UCS-2 must hold a whole text.
StatusCode ReadBytes(const char *section, const char *key, bool ucs2, void *buffer, uint32_t *size,
                     const void *defaultValue, uint32_t defaultSize, const char *path,
                     uint16_t wait) {
    if (buffer == nullptr || size == nullptr || path == nullptr || *size == 0)
        return StatusBadArgument;
    if (ucs2 && defaultValue != nullptr && !INIIsUCS2Text(defaultValue, defaultSize))
        return StatusBadArgument;
    StatusCode status = ucs2 ? StatusFailure : StatusOutOfMemory;
    if (auto *text = static_cast<char *>(MemAlloc(kINILineTextSize))) {
        uint32_t textSize = kINILineTextSize;
        status = ReadText(section, key, text, &textSize, nullptr, 0, path, wait, nullptr);
        if (status == StatusBufferTooSmall) {
            MemFree(text);
            *size = 0;
            return status;
        }
        if (status == StatusSuccess) {
            uint32_t count = uint32_t(std::strlen(text) + 1);
            uint8_t *bytes = XLTParseHexByteList(text, &count);
            if (bytes == nullptr || count > *size)
                status = StatusFailure;
            else if (count == 0 || (ucs2 && !INIIsUCS2Text(bytes, count)))
                status = StatusBadValue;
            if (status == StatusSuccess) {
                std::memcpy(buffer, bytes, count);
                *size = count;
            }
            MemFree(bytes);
        }
        MemFree(text);
    }
    if (status != StatusSuccess) {
        uint32_t n = defaultValue != nullptr ? (*size < defaultSize ? *size : defaultSize) : 0;
        if (n != 0)
            std::memcpy(buffer, defaultValue, n);
        *size = n;
    }
    return status;
}

}  // namespace

ListBuilder::ListBuilder(char *buffer, uint32_t capacity)
    : buffer_(buffer), capacity_(buffer != nullptr ? capacity : 0) {
    if (capacity_ != 0)
        buffer_[0] = '\0';
}

void ListBuilder::Add(std::string_view item) {
    uint64_t next = total_ + item.size() + 1;
    if (!full_ && next <= capacity_) {
        std::memcpy(buffer_ + total_ - 1, item.data(), item.size());
        buffer_[total_ - 1 + item.size()] = '\0';
        buffer_[next - 1] = '\0';
    } else {
        full_ = true;
    }
    total_ = next;
    ++items_;
}

StatusCode ListBuilder::Finish(uint32_t *size, StatusCode empty) const {
    if (items_ == 0)
        return empty;
    *size = total_ < UINT32_MAX ? uint32_t(total_) : UINT32_MAX;
    return full_ ? StatusBufferTooSmall : StatusSuccess;
}

bool INIIsUCS2Text(const void *data, uint32_t size) {
    if (size < 2 || size % 2 != 0)
        return false;
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i + 2 < size; i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return false;
    return bytes[size - 2] == 0 && bytes[size - 1] == 0;
}

StatusCode INIParseSectionName(const char *line, char (&name)[kININameMax + 1]) {
    name[0] = '\0';
    const char *start = SkipBlanks(line);
    if (*start != '[')
        return StatusFailure;
    ++start;
    for (size_t n = 0; n <= kININameMax; ++n) {
        if (start[n] == ']') {
            std::memcpy(name, start, n);
            name[n] = '\0';
            return StatusSuccess;
        }
        if (start[n] == '\0' || start[n] == '\n')
            break;
    }
    return StatusINIFormatError;
}

StatusCode INIMakeBackupName(const char *path, char (&backup)[kININameMax + 1]) {
    if (path == nullptr)
        return StatusBadArgument;
    size_t length = strnlen(path, kININameMax + 1);
    if (length == 0 || length > kININameMax || IsPathSep(path[length - 1]))
        return StatusBadArgument;
    size_t nameStart = size_t(LastPathSep(path) + 1);
    // Only the file name's own extension: a dot in a directory name, or the leading dot of a
    // hidden file, would give several files one backup name.
    size_t stem = length;
    for (size_t i = length - 1; i > nameStart; --i) {
        if (path[i] == '.') {
            stem = i;
            break;
        }
    }
    static constexpr char kBak[] = ".bak";
    if (stem + sizeof kBak - 1 > kININameMax)
        return StatusBadArgument;
    std::memcpy(backup, path, stem);
    std::memcpy(backup + stem, kBak, sizeof kBak);
    return StatusSuccess;
}

StatusCode INILockFile(const char *path, uint32_t accessMode, uint16_t wait, FileLock **lock) {
    char backup[kININameMax + 1];
    if (StatusCode status = INIMakeBackupName(path, backup); status != StatusSuccess)
        return status;
    FileLock *held = FileLockCreate(path);
    if (held == nullptr)
        return StatusOutOfMemory;
    if (StatusCode status = FileLockAcquire(held, accessMode, wait); status != StatusSuccess) {
        FileLockDestroy(held);
        return status;
    }
    if (FsRename(backup, path) == FsResult::Ok)
        FsCommitDirOf(path);
    *lock = held;
    return StatusSuccess;
}

void INIUnlockFile(FileLock *lock) {
    FileLockRelease(lock);
    FileLockDestroy(lock);
}

StatusCode INIProductPath(int32_t productID, const char *fileName, char (&path)[256]) {
    if (fileName == nullptr)
        return StatusBadArgument;
    char root[256];
    uint32_t size = sizeof root;
    if (GetPathByProductIDandType(productID, kInstallPathIni, root, &size) != StatusSuccess ||
        root[0] == '\0')
        return StatusFailure;
    static constexpr char kIniDir[] = "/ini/";
    size_t rootLength = std::strlen(root);
    size_t nameLength = std::strlen(fileName);
    if (rootLength + 1 + (sizeof kIniDir - 1) + nameLength + 1 > sizeof path)
        return StatusBufferTooSmall;
    std::memcpy(path, root, rootLength);
    std::memcpy(path + rootLength, kIniDir, sizeof kIniDir - 1);
    std::memcpy(path + rootLength + sizeof kIniDir - 1, fileName, nameLength + 1);
    return StatusSuccess;
}

StatusCode INIGetValue(const char *section, const char *key, char *buffer, uint32_t *size,
                       FsFile *stream) {
    Line line;
    if (StatusCode found = FindSection(section, stream, line); found != StatusSuccess)
        return found;
    std::string_view wanted = key;
    while (NextLine(stream, line)) {
        std::string_view name, value;
        LineKind kind = ClassifyLine(line, &name, &value);
        if (kind == LineKind::Section)
            break;
        if (kind != LineKind::Key || name != wanted)
            continue;
        uint32_t needed = uint32_t(value.size() + 1);
        bool fits = needed <= *size;
        *size = needed;
        if (!fits)
            return StatusBufferTooSmall;
        std::memcpy(buffer, value.data(), value.size());
        buffer[value.size()] = '\0';
        return StatusSuccess;
    }
    return StatusKeyNotFound;
}

StatusCode INIListKeys(const char *section, char *buffer, uint32_t *size, FsFile *stream) {
    Line line;
    if (StatusCode found = FindSection(section, stream, line); found != StatusSuccess)
        return found;
    ListBuilder list(buffer, *size);
    while (NextLine(stream, line)) {
        std::string_view name, value;
        LineKind kind = ClassifyLine(line, &name, &value);
        if (kind == LineKind::Section)
            break;
        if (kind == LineKind::Key)
            list.Add(name);
    }
    return list.Finish(size, StatusKeyNotFound);
}

StatusCode INIListSections(char *buffer, uint32_t *size, FsFile *stream) {
    if (*size < 2)
        return StatusBadArgument;
    Line line;
    char name[kININameMax + 1];
    ListBuilder list(buffer, *size);
    while (NextLine(stream, line)) {
        StatusCode header = INIParseSectionName(line, name);
        if (header == StatusINIFormatError)
            return header;
        if (header == StatusSuccess)
            list.Add(name);
    }
    return list.Finish(size, StatusSectionNotFound);
}

StatusCode INIReadString(const char *section, const char *key, char *buffer, uint32_t *size,
                         const void *defaultValue, uint32_t defaultSize, const char *path,
                         uint16_t wait) {
    return ReadText(section, key, buffer, size, defaultValue, defaultSize, path, wait, nullptr);
}

StatusCode ReadINIPathFileValue(const char *section, const char *key, uint32_t type, void *buffer,
                                uint32_t *size, const void *defaultValue, uint32_t defaultSize,
                                const char *path, uint16_t wait) {
    switch (type) {
    case INITypeString:
        return INIReadString(section, key, static_cast<char *>(buffer), size, defaultValue,
                             defaultSize, path, wait);
    case INITypeUCS2String:
    case INITypeByteList:
        return ReadBytes(section, key, type == INITypeUCS2String, buffer, size, defaultValue,
                         defaultSize, path, wait);
    case INITypeBoolean:
    case INITypeU32:
    case INITypeS32:
    case INITypeU64:
    case INITypeS64:
    case INITypeDouble:
        return ReadFixed(section, key, type, buffer, size, defaultValue, defaultSize, path, wait);
    default:
        return StatusBadArgument;
    }
}

StatusCode INIReadValueByProductID(const char *section, const char *key, uint32_t type,
                                   void *buffer, uint32_t *size, const void *defaultValue,
                                   uint32_t defaultSize, int32_t productID, const char *fileName,
                                   uint16_t wait) {
    char path[256];
    if (StatusCode status = INIProductPath(productID, fileName, path); status != StatusSuccess)
        return status;
    return ReadINIPathFileValue(section, key, type, buffer, size, defaultValue, defaultSize, path,
                                wait);
}

char *ReadINISectionKeyUTF8Value(const char *section, const char *key, const char *defaultValue,
                                 uint32_t *length, const char *path, uint16_t wait) {
    uint32_t ignored;
    uint32_t &delivered = length != nullptr ? *length : ignored;
    delivered = 0;
    if (path == nullptr)
        return nullptr;
    uint32_t capacity = kINIValueSize;
    auto *block = static_cast<char *>(MemAlloc(capacity));
    if (block == nullptr)
        return nullptr;
    uint32_t defaultSize =
        defaultValue != nullptr ? uint32_t(strnlen(defaultValue, kINIValueSize) + 1) : 0;
    for (bool grown = false;; grown = true) {
        uint32_t size = capacity;
        bool gaveDefault = false;
        StatusCode status = ReadText(section, key, block, &size, defaultValue, defaultSize, path,
                                     wait, &gaveDefault);
        if (status == StatusSuccess || gaveDefault) {
            delivered = status == StatusSuccess ? size : defaultSize;
            return block;
        }
        if (status != StatusBufferTooSmall || grown || size >= kUTF8ValueLimit)
            break;
        auto *larger = static_cast<char *>(MemRealloc(block, size));
        if (larger == nullptr)
            break;
        block = larger;
        capacity = size;
    }
    MemFree(block);
    return nullptr;
}

uint32_t ReadINIEnums32Value(const char *section, const char *key, const NVPEnumEntry *table,
                             int32_t count, uint16_t multiple, const char *path, uint16_t wait) {
    if (section == nullptr || key == nullptr || table == nullptr || path == nullptr || count < 2)
        return kEnumError;
    char *text = ReadINISectionKeyUTF8Value(section, key, nullptr, nullptr, path, wait);
    if (text == nullptr)
        return uint32_t(table[1].value);
    uint32_t result;
    if (multiple == 1) {
        char *items = UTF8ConvertXSVToYSV(text, ',', 0, nullptr, nullptr);
        result = items != nullptr ? 0 : kEnumError;
        for (const char *item = items; item != nullptr && *item != '\0';
             item += std::strlen(item) + 1)
            result |= uint32_t(NVPMatchEnumRow(item, table, count, 0));
        MemFree(items);
    } else {
        result = uint32_t(NVPMatchEnumRow(text, table, count, table[0].value));
    }
    MemFree(text);
    return result;
}

}  // namespace brel

extern "C" {

StatusCode KQReadINIPathFileValue(const char *section, const char *key, uint32_t type, void *buffer,
                                  uint32_t *size, const void *defaultValue, uint32_t defaultSize,
                                  const char *path, uint16_t wait) {
    return brel::ReadINIPathFileValue(section, key, type, buffer, size, defaultValue, defaultSize,
                                      path, wait);
}

StatusCode KQReadINIFileValue(const char *section, const char *key, uint32_t type, void *buffer,
                              uint32_t *size, const void *defaultValue, uint32_t defaultSize,
                              const char *fileName, uint16_t wait) {
    return brel::INIReadValueByProductID(section, key, type, buffer, size, defaultValue,
                                         defaultSize, brel::kINIDefaultProductID, fileName, wait);
}

char *KQReadINISectionKeyUTF8Value(const char *section, const char *key, const char *defaultValue,
                                   uint32_t *length, const char *path, uint16_t wait) {
    return brel::ReadINISectionKeyUTF8Value(section, key, defaultValue, length, path, wait);
}

uint32_t KQReadINIEnums32Value(const char *section, const char *key, const NVPEnumEntry *table,
                               int32_t count, uint16_t multiple, const char *path, uint16_t wait) {
    return brel::ReadINIEnums32Value(section, key, table, count, multiple, path, wait);
}

}  // extern "C"
