// The registry file is parsed whole at every key open: files are small and keys are opened
// rarely, and a whole parse is what lets a bad file give no values rather than some.
#include "platform/registry.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/alloc.h"
#include "platform/crt.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/identity.h"

namespace brel {

namespace {

using View = std::u16string_view;

constexpr size_t kMaxFileBytes = size_t{1} << 20;
constexpr View kHive = u"HKEY_LOCAL_MACHINE\\";

constinit const char *gTestSource = nullptr;
constinit size_t gTestSourceSize = 0;
constinit std::atomic<uint64_t> gKeyOpens{0};

// ---- Reading the source ----------------------------------------------------------------

struct Bytes {
    uint8_t *data = nullptr;
    size_t size = 0;
};

RegResult ReadAll(FsFile *file, size_t expected, Bytes *out) {
    // One byte more than allowed, so a file that grows past the limit is caught.
    size_t capacity = (expected < kMaxFileBytes ? expected : kMaxFileBytes) + 1;
    auto *data = static_cast<uint8_t *>(MemAlloc(capacity));
    if (data == nullptr)
        return RegResult::OutOfMemory;
    const int64_t size = FsRead(file, data, capacity);
    if (size < 0 || size_t(size) > kMaxFileBytes) {
        MemFree(data);
        return RegResult::BadFile;
    }
    *out = {data, size_t(size)};
    return RegResult::Success;
}

// The file decides where privileged services read configuration and write logs, so only a
// regular file that no one but root or the effective user can change is taken.
bool Trusted(const FsStatus &status) {
    return status.kind == FsKind::File && (status.mode & 022) == 0 &&
           (status.owner == 0 || status.owner == IdentityEffectiveUid());
}

RegResult ReadFile(const char *path, Bytes *out) {
    FsResult opened = FsResult::Ok;
    FsFile *file = FsOpenFile(path, FsOpen::Read, FsForm::Binary, &opened);
    if (file == nullptr)
        return opened == FsResult::NotFound ? RegResult::NotFound : RegResult::BadFile;
    FsStatus status{};
    RegResult result = RegResult::BadFile;
    if (FsFileStatus(file, &status) == FsResult::Ok && Trusted(status) &&
        status.size <= kMaxFileBytes)
        result = ReadAll(file, size_t(status.size), out);
    FsClose(file);
    return result;
}

const char *SourcePath() {
    const char *path = EnvGet("QXBREL64_REGISTRY");
    return (path != nullptr && path[0] != '\0') ? path : RegDefaultFilePath();
}

// ---- The text ------------------------------------------------------------------------------

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF, since a file
// that is not clean text is refused rather than guessed at. Each UTF-16 unit goes to `emit`.
template <typename Emit>
bool DecodeUtf8(const uint8_t *in, size_t size, Emit emit) {
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < size;) {
        uint32_t c = in[i];
        size_t extra = c < 0x80             ? 0
                       : (c & 0xE0) == 0xC0 ? 1
                       : (c & 0xF0) == 0xE0 ? 2
                       : (c & 0xF8) == 0xF0 ? 3
                                            : 4;
        if (extra == 4 || extra >= size - i)
            return false;
        c &= 0x7Fu >> extra;
        for (size_t k = 1; k <= extra; ++k) {
            if ((in[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (in[i + k] & 0x3Fu);
        }
        if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            emit(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            emit(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            emit(char16_t(c));
        }
        i += extra + 1;
    }
    return true;
}

// `out` has room for `size` units, the most that `size` bytes can give.
bool Utf8ToUtf16(const uint8_t *in, size_t size, char16_t *out, size_t *count) {
    size_t n = 0;
    bool ok = DecodeUtf8(in, size, [&](char16_t unit) { out[n++] = unit; });
    *count = n;
    return ok;
}

// The value of the variable `name` (ASCII, up to the next %), or null.
const char *ExpandedVariable(View name) {
    char narrow[256];
    if (name.empty() || name.size() >= sizeof narrow)
        return nullptr;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] >= 0x80)
            return nullptr;
        narrow[i] = char(name[i]);
    }
    narrow[name.size()] = '\0';
    const char *value = EnvGet(narrow);
    return value != nullptr ? value : EnvGet(StrUpr(narrow));
}

struct Text {
    char16_t *units = nullptr;
    size_t size = 0;
};

// Version 5 files as the registry editor writes them are UTF-16LE with a byte-order mark;
// anything else is read as UTF-8. A NUL or a broken sequence refuses the file.
RegResult Decode(const uint8_t *bytes, size_t size, Text *out) {
    if (size > kMaxFileBytes)
        return RegResult::BadFile;
    bool utf16 = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (utf16 && size % 2 != 0)
        return RegResult::BadFile;
    auto *units = static_cast<char16_t *>(MemAlloc((size + 1) * sizeof(char16_t)));
    if (units == nullptr)
        return RegResult::OutOfMemory;
    size_t count = 0;
    bool ok = true;
    if (utf16) {
        count = (size - 2) / 2;
        for (size_t i = 0; i < count; ++i)
            units[i] = char16_t(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    } else {
        bool bom = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
        size_t skip = bom ? 3 : 0;
        ok = Utf8ToUtf16(bytes + skip, size - skip, units, &count);
    }
    if (!ok || std::char_traits<char16_t>::find(units, count, u'\0') != nullptr) {
        MemFree(units);
        return RegResult::BadFile;
    }
    *out = {units, count};
    return RegResult::Success;
}

RegResult LoadText(Text *out) {
    if (gTestSource != nullptr)
        return Decode(reinterpret_cast<const uint8_t *>(gTestSource), gTestSourceSize, out);
    const char *path = SourcePath();
    if (path == nullptr)
        return RegResult::NotFound;
    Bytes file;
    RegResult result = ReadFile(path, &file);
    if (result != RegResult::Success)
        return result;
    result = Decode(file.data, file.size, out);
    MemFree(file.data);
    return result;
}

// ---- The parser ----------------------------------------------------------------------------

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

View TrimBlanks(View s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r'))
        s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(View a, View b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiToLower(a[i]) != AsciiToLower(b[i]))
            return false;
    return true;
}

bool StartsNoCase(View s, View prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// `key` is `base` itself or a key below it.
bool Within(View key, View base) {
    return StartsNoCase(key, base) && (key.size() == base.size() || key[base.size()] == u'\\');
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A hex number of 1 to 8 digits, the whole of `s`.
bool ParseHex32(View s, uint32_t *value) {
    if (s.empty() || s.size() > 8)
        return false;
    uint32_t v = 0;
    for (char16_t c : s) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        v = (v << 4) | uint32_t(d);
    }
    *value = v;
    return true;
}

// Walks the body of a quoted text (escapes `\\` and `\"` only), handing each unit to `emit`.
// Returns false on any other escape.
template <typename Emit>
bool Unescape(View quoted, Emit emit) {
    for (size_t i = 0; i < quoted.size(); ++i) {
        char16_t c = quoted[i];
        if (c == u'\\') {
            if (++i == quoted.size() || (quoted[i] != u'\\' && quoted[i] != u'"'))
                return false;
            c = quoted[i];
        }
        emit(c);
    }
    return true;
}

// The length of a quoted text's body up to its closing quote, or npos when it is not closed.
size_t QuotedLength(View s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\')
            ++i;
        else if (s[i] == u'"')
            return i;
    }
    return View::npos;
}

enum class ValueForm : uint8_t { Quoted, Dword, Hex, Delete };

struct ValueRef {
    View name;  // the escaped body of the quoted name; empty for the default value "@"
    ValueForm form;
    uint32_t type;
    View data;  // quoted: the escaped body; dword: the digits; hex: the list
};

enum class Item : uint8_t { End, Key, Value, Error };

// Reads the file a line at a time. A hex list continues over lines that end in `\`.
class Reader {
public:
    explicit Reader(const Text &text) : rest_(text.units, text.size) {}

    bool ReadHeader(bool *regedit4) {
        View line = TrimBlanks(NextLine());
        *regedit4 = line == u"REGEDIT4";
        return *regedit4 || line == u"Windows Registry Editor Version 5.00";
    }

    Item Next() {
        while (!rest_.empty()) {
            View line = TrimBlanks(NextLine());
            if (line.empty() || line.front() == u';')
                continue;
            if (line.front() == u'[')
                return ParseKey(line) ? Item::Key : Item::Error;
            return (inKey_ && !keyDeleted_ && ParseValue(line)) ? Item::Value : Item::Error;
        }
        return Item::End;
    }

    // The key of the last header read, below HKEY_LOCAL_MACHINE; `inHive` is false for a key
    // of another hive, whose values are read and never matched.
    View key() const { return key_; }
    bool inHive() const { return inHive_; }
    bool keyDeleted() const { return keyDeleted_; }
    const ValueRef &value() const { return value_; }

private:
    View NextLine() {
        size_t end = rest_.find(u'\n');
        View line = rest_.substr(0, end);
        rest_.remove_prefix(end == View::npos ? rest_.size() : end + 1);
        return line;
    }

    bool ParseKey(View line) {
        size_t close = line.rfind(u']');
        if (close == View::npos || !TrimBlanks(line.substr(close + 1)).empty())
            return false;
        View name = line.substr(1, close - 1);
        keyDeleted_ = !name.empty() && name.front() == u'-';
        if (keyDeleted_)
            name.remove_prefix(1);
        inHive_ = StartsNoCase(name, kHive);
        key_ = inHive_ ? name.substr(kHive.size()) : name;
        inKey_ = !key_.empty();
        return inKey_;
    }

    bool ParseValue(View line) {
        if (line.front() == u'@') {
            value_.name = View();
            line.remove_prefix(1);
        } else {
            size_t length = line.front() == u'"' ? QuotedLength(line.substr(1)) : View::npos;
            if (length == View::npos || length == 0)
                return false;
            value_.name = line.substr(1, length);
            line.remove_prefix(length + 2);
        }
        line = TrimBlanks(line);
        if (line.empty() || line.front() != u'=')
            return false;
        return ParseData(TrimBlanks(line.substr(1)));
    }

    bool ParseData(View data) {
        if (data == u"-") {
            value_ = {value_.name, ValueForm::Delete, kRegNone, View()};
            return true;
        }
        if (!data.empty() && data.front() == u'"') {
            size_t length = QuotedLength(data.substr(1));
            if (length == View::npos || !TrimBlanks(data.substr(length + 2)).empty())
                return false;
            value_ = {value_.name, ValueForm::Quoted, kRegSz, data.substr(1, length)};
            return true;
        }
        if (StartsNoCase(data, u"dword:")) {
            value_ = {value_.name, ValueForm::Dword, kRegDword, data.substr(6)};
            return true;
        }
        uint32_t type = kRegBinary;
        if (StartsNoCase(data, u"hex(")) {
            size_t close = data.find(u"):");
            if (close == View::npos || !ParseHex32(data.substr(4, close - 4), &type))
                return false;
            data.remove_prefix(close + 2);
        } else if (StartsNoCase(data, u"hex:")) {
            data.remove_prefix(4);
        } else {
            return false;
        }
        value_ = {value_.name, ValueForm::Hex, type, ContinueHex(data)};
        return true;
    }

    // Extends a hex list that ends in `\` over the lines that continue it.
    View ContinueHex(View first) {
        const char16_t *start = first.data();
        View last = first;
        while (!last.empty() && last.back() == u'\\' && !rest_.empty())
            last = TrimBlanks(NextLine());
        return View(start, size_t(last.data() + last.size() - start));
    }

    View rest_;
    View key_;
    bool inHive_ = false;
    bool inKey_ = false;
    bool keyDeleted_ = false;
    ValueRef value_{};
};

// ---- Value data ----------------------------------------------------------------------------

bool IsText(uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// The bytes of a hex list "41,00,\<line end>  42" into `out` (null only counts them).
bool DecodeHex(View list, uint8_t *out, size_t *count) {
    size_t n = 0;
    bool wantByte = true;
    for (size_t i = 0; i < list.size(); ++i) {
        char16_t c = list[i];
        // A list goes on over the next line after a comma and a backslash.
        bool continuation = c == u'\\' && wantByte && n != 0;
        if (IsBlank(c) || c == u'\r' || c == u'\n' || continuation)
            continue;
        if (c == u',' && !wantByte) {
            wantByte = true;
            continue;
        }
        int hi = HexDigit(c);
        int lo = i + 1 < list.size() ? HexDigit(list[i + 1]) : -1;
        if (!wantByte || hi < 0 || lo < 0)
            return false;
        if (out != nullptr)
            out[n] = uint8_t(hi << 4 | lo);
        ++n;
        ++i;
        wantByte = false;
    }
    // A list may not end in a comma; an empty list is empty data.
    if (wantByte && n != 0)
        return false;
    *count = n;
    return true;
}

void PutUnit(uint8_t *out, size_t index, char16_t unit) {
    out[2 * index] = uint8_t(unit);
    out[2 * index + 1] = uint8_t(unit >> 8);
}

// Room for `size` bytes and the two zero units a text may lack.
RegResult Allocate(size_t size, Bytes *out) {
    out->data = static_cast<uint8_t *>(MemAlloc(size + 4));
    out->size = size;
    return out->data != nullptr ? RegResult::Success : RegResult::OutOfMemory;
}

// Texts end in a zero unit, multi-strings in two, so a reader's capacity rules hold.
void Terminate(Bytes *text, uint32_t type) {
    size_t wanted = type == kRegMultiSz ? 2 : 1;
    size_t units = text->size / 2;
    size_t present = 0;
    while (present < wanted && present < units && text->data[2 * (units - 1 - present)] == 0 &&
           text->data[2 * (units - 1 - present) + 1] == 0)
        ++present;
    std::memset(text->data + text->size, 0, 2 * (wanted - present));
    text->size += 2 * (wanted - present);
}

RegResult QuotedData(View body, Bytes *out) {
    size_t count = 0;
    if (!Unescape(body, [&](char16_t) { ++count; }))
        return RegResult::BadFile;
    if (Allocate(count * 2, out) != RegResult::Success)
        return RegResult::OutOfMemory;
    size_t i = 0;
    Unescape(body, [&](char16_t c) { PutUnit(out->data, i++, c); });
    Terminate(out, kRegSz);
    return RegResult::Success;
}

RegResult DwordData(View digits, Bytes *out) {
    uint32_t v;
    if (!ParseHex32(digits, &v))
        return RegResult::BadFile;
    if (Allocate(4, out) != RegResult::Success)
        return RegResult::OutOfMemory;
    for (int i = 0; i < 4; ++i)
        out->data[i] = uint8_t(v >> (8 * i));
    return RegResult::Success;
}

RegResult HexBytes(View list, Bytes *out) {
    size_t count = 0;
    if (!DecodeHex(list, nullptr, &count))
        return RegResult::BadFile;
    if (Allocate(count, out) != RegResult::Success)
        return RegResult::OutOfMemory;
    DecodeHex(list, out->data, &count);
    return RegResult::Success;
}

// A REGEDIT4 file keeps texts in hex lists as 8-bit text, UTF-8 here; the registry's texts
// are UTF-16LE.
RegResult Widen(const Bytes &narrow, Bytes *out) {
    auto *units = static_cast<char16_t *>(MemAlloc((narrow.size + 1) * sizeof(char16_t)));
    if (units == nullptr)
        return RegResult::OutOfMemory;
    size_t count = 0;
    RegResult result = RegResult::BadFile;
    if (Utf8ToUtf16(narrow.data, narrow.size, units, &count))
        result = Allocate(count * 2, out);
    for (size_t i = 0; result == RegResult::Success && i < count; ++i)
        PutUnit(out->data, i, units[i]);
    MemFree(units);
    return result;
}

RegResult HexData(View list, uint32_t type, bool regedit4, Bytes *out) {
    RegResult result = HexBytes(list, out);
    if (result != RegResult::Success || !IsText(type))
        return result;
    if (regedit4) {
        Bytes narrow = *out;
        result = Widen(narrow, out);
        MemFree(narrow.data);
    } else if (out->size % 2 != 0) {
        MemFree(out->data);
        result = RegResult::BadFile;
    }
    if (result == RegResult::Success)
        Terminate(out, type);
    return result;
}

// The value's data as the registry hands it out, in a block of its own.
RegResult ValueData(const ValueRef &value, bool regedit4, Bytes *out) {
    switch (value.form) {
    case ValueForm::Quoted:
        return QuotedData(value.data, out);
    case ValueForm::Dword:
        return DwordData(value.data, out);
    case ValueForm::Hex:
        return HexData(value.data, value.type, regedit4, out);
    case ValueForm::Delete:
        break;
    }
    return RegResult::NotFound;
}

bool NameEquals(View escaped, View wanted) {
    size_t i = 0;
    bool same = true;
    bool ok = Unescape(escaped, [&](char16_t c) {
        same = same && i < wanted.size() && AsciiToLower(c) == AsciiToLower(wanted[i]);
        ++i;
    });
    return ok && same && i == wanted.size();
}

View ViewOf(const char16_t *s) {
    return s != nullptr ? View(s) : View();
}

}  // namespace

// ---- Keys ----------------------------------------------------------------------------------

struct RegKey {
    Text text;
    bool regedit4;
    char16_t *name;
    size_t nameSize;
};

namespace {

// Every line parses and every value decodes, or the file gives nothing; on success tells
// whether `subkey` exists, created by its own header or one below it and not deleted after.
RegResult CheckFile(const Text &text, View subkey, bool *regedit4, bool *exists) {
    Reader reader(text);
    if (!reader.ReadHeader(regedit4))
        return RegResult::BadFile;
    *exists = false;
    for (Item item; (item = reader.Next()) != Item::End;) {
        if (item == Item::Error)
            return RegResult::BadFile;
        if (item == Item::Key && reader.inHive()) {
            if (reader.keyDeleted() && Within(subkey, reader.key()))
                *exists = false;
            else if (!reader.keyDeleted() && Within(reader.key(), subkey))
                *exists = true;
        }
        if (item == Item::Value && reader.value().form != ValueForm::Delete) {
            Bytes data;
            RegResult result = ValueData(reader.value(), *regedit4, &data);
            if (result != RegResult::Success)
                return result;
            MemFree(data.data);
        }
    }
    return RegResult::Success;
}

// The last definition of the value in the file, unless a deletion of it or of its key
// follows. The file has been checked.
bool FindValue(const RegKey &key, View name, ValueRef *found) {
    View subkey(key.name, key.nameSize);
    Reader reader(key.text);
    bool regedit4;
    reader.ReadHeader(&regedit4);
    bool have = false;
    for (Item item; (item = reader.Next()) != Item::End && item != Item::Error;) {
        if (!reader.inHive())
            continue;
        if (item == Item::Key && reader.keyDeleted() && Within(subkey, reader.key()))
            have = false;
        if (item == Item::Value && EqualsNoCase(reader.key(), subkey) &&
            NameEquals(reader.value().name, name)) {
            *found = reader.value();
            have = found->form != ValueForm::Delete;
        }
    }
    return have;
}

}  // namespace

RegResult RegOpenKey(const char16_t *subkey, RegKey **key) {
    gKeyOpens.fetch_add(1, std::memory_order_relaxed);
    if (subkey == nullptr || key == nullptr)
        return RegResult::NotFound;
    *key = nullptr;
    View name(subkey);
    Text text;
    RegResult result = LoadText(&text);
    if (result != RegResult::Success)
        return result;
    bool regedit4 = false;
    bool exists = false;
    result = CheckFile(text, name, &regedit4, &exists);
    if (result == RegResult::Success && !exists)
        result = RegResult::NotFound;
    auto *opened = result == RegResult::Success
                       ? static_cast<RegKey *>(MemAlloc(sizeof(RegKey) + name.size() * 2))
                       : nullptr;
    if (opened == nullptr) {
        MemFree(text.units);
        return result == RegResult::Success ? RegResult::OutOfMemory : result;
    }
    opened->text = text;
    opened->regedit4 = regedit4;
    opened->name = reinterpret_cast<char16_t *>(opened + 1);
    opened->nameSize = name.size();
    std::memcpy(opened->name, name.data(), name.size() * 2);
    *key = opened;
    return RegResult::Success;
}

RegResult RegQueryValue(RegKey *key, const char16_t *name, uint32_t *type, void *data,
                        uint32_t *bytes) {
    if (key == nullptr || bytes == nullptr)
        return RegResult::NotFound;
    ValueRef value;
    if (!FindValue(*key, ViewOf(name), &value))
        return RegResult::NotFound;
    Bytes decoded;
    RegResult result = ValueData(value, key->regedit4, &decoded);
    if (result != RegResult::Success)
        return result;
    if (type != nullptr)
        *type = value.type;
    uint32_t capacity = *bytes;
    *bytes = uint32_t(decoded.size);
    if (data != nullptr && decoded.size > capacity)
        result = RegResult::MoreData;
    else if (data != nullptr)
        std::memcpy(data, decoded.data, decoded.size);
    MemFree(decoded.data);
    return result;
}

void RegCloseKey(RegKey *key) {
    if (key == nullptr)
        return;
    MemFree(key->text.units);
    MemFree(key);
}

uint32_t RegExpandEnvironmentStrings(const char16_t *text, char16_t *out, uint32_t capacity) {
    if (text == nullptr)
        return 0;
    uint32_t count = 0;
    auto emit = [&](char16_t unit) {
        if (count < capacity)
            out[count] = unit;
        ++count;
    };
    View rest(text);
    while (!rest.empty()) {
        size_t close = rest.front() == u'%' ? rest.find(u'%', 1) : View::npos;
        const char *value =
            close != View::npos ? ExpandedVariable(rest.substr(1, close - 1)) : nullptr;
        if (value == nullptr) {
            emit(rest.front());
            rest.remove_prefix(1);
            continue;
        }
        if (!DecodeUtf8(reinterpret_cast<const uint8_t *>(value), std::strlen(value), emit))
            return 0;
        rest.remove_prefix(close + 1);
    }
    emit(u'\0');
    // A result that does not fit is measured, not written in part.
    if (count > capacity && capacity > 0)
        out[0] = u'\0';
    return count;
}

void RegSetSourceForTest(const char *text, size_t size) {
    gTestSource = text;
    gTestSourceSize = size;
}

uint64_t RegKeyOpenCount() {
    return gKeyOpens.load(std::memory_order_relaxed);
}

}  // namespace brel
