#include "paths/build.h"

#include <cstring>

#include "paths/install.h"
#include "platform/alloc.h"
#include "platform/crt.h"
#include "platform/fs.h"
#include "qxbrel64/paths.h"
#include "typed/convert.h"

namespace brel {

namespace {

constexpr char kToken[] = "@hvinstallpath@";
constexpr size_t kTokenLength = sizeof kToken - 1;
// The component whose root the token stands for.
constexpr int32_t kSharedProductID = -1;
// Texts, install paths and localized candidates hold at most 255 characters.
constexpr size_t kPathBlock = 256;
constexpr size_t kLocaleMax = 8;

// A path put together in a block: components joined with kPathSep, except after one that
// already ends in a separator (an install path given as "/opt/x/"), so that one file never has
// two spellings. A null or empty component adds nothing. Once a component does not fit, the
// path fails as a whole: a cut path could name another file that exists.
class PathBuilder {
public:
    PathBuilder(char *block, size_t capacity) : block_(block), capacity_(capacity) {
        block_[0] = '\0';
    }
    PathBuilder &Add(const char *component) {
        if (!ok_ || component == nullptr || *component == '\0')
            return *this;
        size_t length = strnlen(component, capacity_);
        size_t separator = length_ > 0 && !IsPathSep(block_[length_ - 1]) ? 1 : 0;
        if (length_ + separator + length >= capacity_) {
            ok_ = false;
            return *this;
        }
        if (separator != 0)
            block_[length_++] = kPathSep;
        std::memcpy(block_ + length_, component, length + 1);
        length_ += length;
        return *this;
    }
    bool ok() const { return ok_; }

private:
    char *block_;
    size_t capacity_;
    size_t length_ = 0;
    bool ok_ = true;
};

// A locale becomes one or two path components, so it may hold only letters, digits and one
// `_` or `-`: "../.." or "a/b" from a client's language setting would leave the tree searched.
bool IsSafeLocale(const char *locale) {
    int joins = 0;
    for (const char *p = locale; *p != '\0'; ++p) {
        if (*p == '_' || *p == '-') {
            if (++joins > 1)
                return false;
        } else if (!AsciiIsAlnum(uint8_t(*p))) {
            return false;
        }
    }
    return true;
}

// The caller's locale, or the system's language code, in `code`.
bool TakeLocale(const char *locale, char (&code)[kLocaleMax + 1]) {
    char *system = nullptr;
    if (locale == nullptr) {
        system = XLTGetSystemLangCode();
        if (system == nullptr)
            return false;
        locale = system;
    }
    size_t length = strnlen(locale, kLocaleMax + 1);
    bool ok = length <= kLocaleMax && IsSafeLocale(locale);
    if (ok)
        std::memcpy(code, locale, length + 1);
    MemFree(system);
    return ok;
}

bool TryCandidate(char *block, const char *base, const char *sub1, const char *locale,
                  const char *sub2, const char *file) {
    PathBuilder path(block, kPathBlock);
    path.Add(base).Add(sub1).Add(locale).Add(sub2).Add(file);
    return path.ok() && FsExists(block);
}

}  // namespace

StatusCode ExpandHvInstallPathString(const char *input, char *output, uint32_t *size) {
    if (size == nullptr)
        return StatusInvalidParameter;
    if (input == nullptr) {
        *size = 0;
        return StatusInvalidParameter;
    }
    const size_t length = strnlen(input, kPathBlock);
    if (length + 1 >= kPathBlock) {
        *size = 0;
        return StatusFailure;
    }
    // ASCII lowering keeps every byte where it was, so the offset found applies to the input.
    char lowered[kPathBlock];
    std::memcpy(lowered, input, length + 1);
    StrLwr(lowered);
    const char *token = std::strstr(lowered, kToken);
    char root[kPathBlock] = "";
    if (token != nullptr) {
        uint32_t rootSize = sizeof root;
        StatusCode status =
            GetPathByProductIDandType(kSharedProductID, kInstallPathRoot, root, &rootSize);
        if (status != StatusSuccess) {
            *size = 0;
            return status;
        }
    }
    const size_t rootLength = std::strlen(root);
    const size_t before = token != nullptr ? size_t(token - lowered) : length;
    const char *rest = token != nullptr ? input + before + kTokenLength : input + length;
    const size_t after = length - size_t(rest - input);
    const uint32_t needed = uint32_t(before + rootLength + after + 1);
    if (*size < needed) {
        *size = needed;
        return StatusBufferTooSmall;
    }
    if (output == nullptr) {
        *size = 0;
        return StatusInvalidParameter;
    }
    std::memcpy(output, input, before);
    std::memcpy(output + before, root, rootLength);
    std::memcpy(output + before + rootLength, rest, after);
    output[needed - 1] = '\0';
    *size = needed;
    return StatusSuccess;
}

char *MakePathFileNameByPIDAndType(int32_t productID, uint32_t installPathType, const char *sub,
                                   const char *file) {
    if (file == nullptr)
        return nullptr;
    // Names of 256 bytes or more are refused rather than appended whole or cut.
    const size_t subLength = sub != nullptr ? strnlen(sub, kPathBlock) : 0;
    const size_t fileLength = strnlen(file, kPathBlock);
    if (subLength >= kPathBlock || fileLength >= kPathBlock)
        return nullptr;
    char root[kPathBlock];
    uint32_t rootSize = sizeof root;
    if (GetPathByProductIDandType(productID, installPathType, root, &rootSize) != StatusSuccess)
        return nullptr;
    const size_t capacity = std::strlen(root) + subLength + fileLength + 3;
    auto *block = static_cast<char *>(MemAlloc(capacity));
    if (block != nullptr)
        PathBuilder(block, capacity).Add(root).Add(sub).Add(file);
    return block;
}

char *GetLocalizedPathFileName(const char *base, const char *sub1, const char *locale,
                               const char *sub2, const char *file) {
    if (sub1 == nullptr || file == nullptr)
        return nullptr;
    char code[kLocaleMax + 1];
    if (!TakeLocale(locale, code))
        return nullptr;
    if (base == nullptr)
        base = ".";
    auto *block = static_cast<char *>(MemAlloc(kPathBlock));
    if (block == nullptr)
        return nullptr;
    // language_COUNTRY is looked for as language/COUNTRY, then as the language alone.
    char *underscore = std::strchr(code, '_');
    if (underscore != nullptr)
        *underscore = kPathSep;
    if (TryCandidate(block, base, sub1, code, sub2, file))
        return block;
    if (underscore != nullptr) {
        *underscore = '\0';
        if (TryCandidate(block, base, sub1, code, sub2, file))
            return block;
    }
    if (TryCandidate(block, base, sub1, nullptr, sub2, file))
        return block;
    MemFree(block);
    return nullptr;
}

}  // namespace brel

extern "C" {

StatusCode KQExpandHvInstallPathString(const char *input, char *output, uint32_t *size) {
    return brel::ExpandHvInstallPathString(input, output, size);
}

char *KQMakePathFileNameByPIDAndType(int32_t productID, uint32_t installPathType, const char *sub,
                                     const char *file) {
    return brel::MakePathFileNameByPIDAndType(productID, installPathType, sub, file);
}

char *KQMakePathFileNameByPID(int32_t productID, const char *sub, const char *file) {
    return brel::MakePathFileNameByPIDAndType(productID, brel::kInstallPathRoot, sub, file);
}

char *KQGetLocalizedPathFileName(const char *base, const char *sub1, const char *locale,
                                 const char *sub2, const char *file) {
    return brel::GetLocalizedPathFileName(base, sub1, locale, sub2, file);
}

}  // extern "C"
