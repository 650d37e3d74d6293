#include "config/props.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "config/ini_read.h"
#include "config/rewrite.h"
#include "platform/alloc.h"
#include "typed/value.h"

namespace brel {

namespace {

// Of a key's own line, at most this much of the value is read.
constexpr size_t kPropValueMax = 256;
// Most value texts fit here; longer ones are measured and made on the heap.
constexpr uint32_t kPropSmallText = 64;

constexpr bool IsSeparator(char c) {
    return IsLineBlank(c) || c == ':' || c == '=';
}

std::string_view TrimLeading(std::string_view text) {
    while (!text.empty() && IsLineBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimTrailingChar(std::string_view text) {
    if (!text.empty() && IsLineBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsComment(std::string_view text) {
    return text.starts_with(';') || text.starts_with('#') || text.starts_with('!') ||
           text.starts_with("//");
}

// A value part of two characters or more that ends in a single `\` goes on in the next line;
// a doubled one is kept as it is.
bool LineContinues(std::string_view part) {
    return part.size() >= 2 && part.back() == '\\' && part[part.size() - 2] != '\\';
}

enum class PropLineKind { Ignored, Key, Continuation };

struct PropLine {
    PropLineKind kind = PropLineKind::Ignored;
    std::string_view key;
    std::string_view part;  // this line's share of the value, without a continuing `\`
};

// One line as the readers and the rewrite all see it. `continues` tells whether the value
// before goes on in this line, and on return whether this line's goes on in the next, so a
// continuation line is never taken for a key. A zero byte ends the line's text.
PropLine ExamineLine(const char *line, size_t length, bool &continues) {
    std::string_view text(line, strnlen(line, length));
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    PropLine result;
    if (continues) {
        // Its leading blanks stay; one trailing blank goes.
        result.kind = PropLineKind::Continuation;
        result.part = TrimTrailingChar(text);
    } else {
        text = TrimLeading(text);
        if (text.size() < 2 || IsComment(text))
            return result;
        size_t keyEnd = 0;
        while (keyEnd < text.size() && !IsSeparator(text[keyEnd]))
            ++keyEnd;
        if (keyEnd == 0)
            return result;
        std::string_view value = text.substr(keyEnd);
        while (!value.empty() && IsSeparator(value.front()))
            value.remove_prefix(1);
        result.kind = PropLineKind::Key;
        result.key = text.substr(0, keyEnd);
        result.part = TrimTrailingChar(value.substr(0, kPropValueMax));
    }
    continues = LineContinues(result.part);
    if (continues)
        result.part.remove_suffix(1);
    return result;
}

// A text built into a buffer while it fits; the total needed, terminator included, is counted
// on.
class TextBuilder {
public:
    TextBuilder(char *text, uint32_t capacity)
        : text_(text), capacity_(text != nullptr ? capacity : 0) {
        if (capacity_ != 0)
            text_[0] = '\0';
    }
    void Add(std::string_view part) {
        uint64_t next = total_ + part.size();
        if (!full_ && next <= capacity_) {
            std::memcpy(text_ + total_ - 1, part.data(), part.size());
            text_[next - 1] = '\0';
        } else {
            full_ = true;
        }
        total_ = next;
    }
    uint64_t total() const { return total_; }
    bool full() const { return full_; }

private:
    char *text_;
    uint64_t capacity_;
    uint64_t total_ = 1;
    bool full_ = false;
};

// The working path and its backup name: `path` itself for product 0, else `path` in the
// component's ini directory (StatusFailure when that cannot be had). A path without a backup
// name cannot be rewritten or restored safely, and is refused.
StatusCode PropBuildPath(uint32_t productID, const char *path, char (&working)[256],
                         char (&backup)[256]) {
    if (productID != 0) {
        if (INIProductPath(int32_t(productID), path, working) != StatusSuccess)
            return StatusFailure;
    } else {
        size_t length = strnlen(path, sizeof working);
        if (length == sizeof working)
            return StatusInvalidParameter;
        std::memcpy(working, path, length + 1);
    }
    return INIMakeBackupName(working, backup) == StatusSuccess ? StatusSuccess
                                                               : StatusInvalidParameter;
}

StatusCode PropReadTypedValue(FsFile *stream, const char *key, XLTType type, void *buffer,
                              uint32_t *size) {
    // Measured apart, so that a failure leaves the caller's capacity for the default.
    uint32_t needed = 0;
    StatusCode status = PropReadRawValue(stream, key, nullptr, &needed);
    if (status != StatusBufferTooSmall)
        return status;
    if (!FsSeek(stream, 0, FsFrom::Start))
        return StatusFailure;
    auto *text = static_cast<char *>(MemAlloc(needed));
    if (text == nullptr)
        return StatusOutOfMemory;
    status = PropReadRawValue(stream, key, text, &needed);
    if (status == StatusSuccess) {
        // A NULL buffer asks for the size, whatever capacity came with it.
        uint32_t capacity = buffer != nullptr ? *size : 0;
        status = XLTUTF8ToTypeValue(text, buffer, &capacity, type);
        *size = capacity;
    }
    MemFree(text);
    return status;
}

// Keys the readers would split, skip or take for a comment are refused, and so are lines that
// would not be read as one piece.
bool IsWritableKey(std::string_view key, std::string_view text) {
    return !key.empty() && !IsComment(key) && std::none_of(key.begin(), key.end(), IsSeparator) &&
           key.size() + 1 + text.size() + 1 < kConfigLineCapacity;
}

// A value text that reads back as itself: on one line, within what a key's line gives, without
// the separators and blank that reading strips, and not continued into the next line.
bool IsWritableText(std::string_view text) {
    if (text.empty())
        return true;
    return text.size() <= kPropValueMax && text.find_first_of("\r\n") == std::string_view::npos &&
           !IsSeparator(text.front()) && !IsLineBlank(text.back()) && !LineContinues(text);
}

// The value's text in `small`, or on the heap when it needs more (freed by the caller when it
// is not `small`); NULL with the converter's status.
char *PropValueText(const void *value, uint32_t valueSize, XLTType type,
                    char (&small)[kPropSmallText], StatusCode *status) {
    uint32_t size = sizeof small;
    *status = XLTTypeValueToUTF8(value, valueSize, small, &size, type);
    if (*status == StatusSuccess)
        return small;
    // A UCS-2 text that does not fit leaves the size as it was: only a query measures it. A
    // query is not made first, because an IPv4 address refuses one.
    if (*status == StatusBufferTooSmall && size <= sizeof small)
        *status = XLTTypeValueToUTF8(value, valueSize, nullptr, &size, type);
    if (*status != StatusBufferTooSmall)
        return nullptr;
    auto *text = static_cast<char *>(MemAlloc(size));
    if (text == nullptr) {
        *status = StatusOutOfMemory;
        return nullptr;
    }
    *status = XLTTypeValueToUTF8(value, valueSize, text, &size, type);
    if (*status == StatusSuccess)
        return text;
    MemFree(text);
    return nullptr;
}

struct PropEdit {
    std::string_view key, text;
};

void PutKeyLine(RewriteCopy &copy, const PropEdit &edit) {
    RewritePut(copy, edit.key);
    RewritePut(copy, "=");
    RewritePut(copy, edit.text);
    RewritePut(copy, "\n");
}

// The first line of the key and its continuation lines become one key line; every other line
// is copied as it stands. A missing key is added as a line of its own at the end.
StatusCode EditProps(RewriteCopy &copy, void *context) {
    const auto &edit = *static_cast<const PropEdit *>(context);
    bool continues = false, replaced = false, skipping = false;
    for (;;) {
        int got = RewriteReadLine(copy);
        if (got < 0)
            return copy.writeFailed ? StatusWriteError : StatusFailure;
        if (got == 0)
            break;
        PropLine line = ExamineLine(copy.line, copy.lineLength, continues);
        if (skipping) {
            skipping = continues;
            continue;
        }
        if (!replaced && line.kind == PropLineKind::Key && line.key == edit.key) {
            PutKeyLine(copy, edit);
            replaced = true;
            skipping = continues;
            continue;
        }
        RewritePutLine(copy);
    }
    if (!replaced) {
        // Ended first, or the new line would join the last one; and an empty line ends a value
        // that goes on, which keeps that value as it was.
        if (copy.lineOpen)
            RewritePut(copy, "\n");
        if (continues)
            RewritePut(copy, "\n");
        PutKeyLine(copy, edit);
    }
    return copy.writeFailed ? StatusWriteError : StatusSuccess;
}

}  // namespace

StatusCode PropListKeys(FsFile *stream, char *buffer, uint32_t *size) {
    ListBuilder list(buffer, *size);
    char line[kConfigLineCapacity];
    bool continues = false;
    for (int64_t got; (got = FsReadLine(stream, line, sizeof line)) > 0;) {
        PropLine examined = ExamineLine(line, size_t(got), continues);
        if (examined.kind == PropLineKind::Key)
            list.Add(examined.key);
    }
    return list.Finish(size, StatusKeyNotFound);
}

StatusCode PropReadRawValue(FsFile *stream, const char *key, char *text, uint32_t *size) {
    TextBuilder value(text, *size);
    char line[kConfigLineCapacity];
    bool continues = false, found = false;
    for (int64_t got; (got = FsReadLine(stream, line, sizeof line)) > 0;) {
        PropLine examined = ExamineLine(line, size_t(got), continues);
        if (!found) {
            if (examined.kind != PropLineKind::Key || examined.key != key)
                continue;
            found = true;
        }
        value.Add(examined.part);
        if (!continues)
            break;
        // The continuing `\` stands for a line end in the value.
        value.Add("\n");
    }
    if (!found)
        return StatusKeyNotFound;
    if (value.total() > UINT32_MAX)
        return StatusOutOfMemory;
    *size = uint32_t(value.total());
    return value.full() ? StatusBufferTooSmall : StatusSuccess;
}

StatusCode PropertyFileReadValue(const char *key, uint32_t type, void *buffer, uint32_t *size,
                                 const void *defaultValue, uint32_t defaultSize, uint32_t productID,
                                 const char *path, uint16_t wait) {
    if (path == nullptr || size == nullptr)
        return StatusInvalidParameter;
    char working[256], backup[256];
    if (StatusCode status = PropBuildPath(productID, path, working, backup);
        status != StatusSuccess)
        return status;
    FileLock *lock = nullptr;
    if (StatusCode status = INILockFile(working, 1, wait, &lock); status != StatusSuccess)
        return status;
    const uint32_t capacity = *size;
    StatusCode status = StatusFileNotReadable;
    if (FsFile *stream = FsOpenFile(working, FsOpen::Read, FsForm::Text, nullptr)) {
        if (key != nullptr)
            status = PropReadTypedValue(stream, key, type, buffer, size);
        else if ((type & kXLTValueTypeMask) == XLTTypeUTF8)
            status = PropListKeys(stream, static_cast<char *>(buffer), size);
        else
            status = StatusSuccess;
        FsClose(stream);
    }
    // Whole, and never past the caller's capacity; a value that did not fit keeps its needed
    // size, so that the caller can ask again with room for it.
    if (status != StatusSuccess && status != StatusBufferTooSmall && defaultValue != nullptr &&
        buffer != nullptr && defaultSize <= std::min(capacity, *size)) {
        std::memcpy(buffer, defaultValue, defaultSize);
        *size = defaultSize;
    }
    INIUnlockFile(lock);
    return status;
}

StatusCode PropertyFileWriteValue(const char *key, uint32_t type, const void *value,
                                  uint32_t valueSize, uint32_t productID, const char *path,
                                  uint16_t wait) {
    if (key == nullptr || path == nullptr)
        return StatusInvalidParameter;
    char working[256], backup[256], directory[256];
    if (StatusCode status = PropBuildPath(productID, path, working, backup);
        status != StatusSuccess)
        return status;
    if (!RewriteDirectoryOf(working, directory))
        return StatusInvalidParameter;
    char small[kPropSmallText];
    StatusCode status;
    char *text = PropValueText(value, valueSize, type, small, &status);
    if (text == nullptr)
        return status;
    PropEdit edit{key, text};
    if (!IsWritableKey(edit.key, edit.text) || !IsWritableText(edit.text)) {
        status = StatusInvalidParameter;
    } else {
        FileLock *lock = nullptr;
        status = INILockFile(working, 2, wait, &lock);
        if (status == StatusSuccess) {
            status = RewriteFile(working, directory, backup, true, EditProps, &edit);
            INIUnlockFile(lock);
        }
    }
    if (text != small)
        MemFree(text);
    return status;
}

}  // namespace brel

extern "C" {

StatusCode KQPropertyFileReadValue(const char *key, uint32_t type, void *buffer, uint32_t *size,
                                   const void *defaultValue, uint32_t defaultSize, const char *path,
                                   uint16_t wait) {
    return brel::PropertyFileReadValue(key, type, buffer, size, defaultValue, defaultSize, 0, path,
                                       wait);
}

StatusCode KQPropertyFileWriteValue(const char *key, uint32_t type, const void *value,
                                    uint32_t valueSize, const char *path, uint16_t wait) {
    return brel::PropertyFileWriteValue(key, type, value, valueSize, 0, path, wait);
}

}  // extern "C"
