#include "config/strid.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "config/ini_read.h"
#include "platform/alloc.h"
#include "qxbrel64/config.h"
#include "strings/codec.h"

namespace brel {

namespace {

constexpr char kDefaultSection[] = "ASCII EN_US DEFAULT STRING ID SECTION";
constexpr char kLanguageSection[] = "MISCELLANEOUS STRING ID SECTION";
constexpr char kStringFile[] = "qxrusk64.ini";
constexpr char kOEMFile[] = "qxpelm64.ini";
constexpr char kOEMSection[] = "OEM Configuration";

// A value of this size or more counts as absent.
constexpr uint32_t kValueCapacity = 2048;
constexpr size_t kTextMax = 256;
constexpr uint32_t kUTF8Capacity = 1024;
// The longest run of continuation bytes a character of the codec's UTF-8 has.
constexpr size_t kMaxContinuation = 5;

constexpr uint32_t kOEMBaseDefault = 2304;
constexpr uint32_t kOEMExtentDefault = 32;

bool IsDefaultLanguage(uint32_t language) {
    return language == 0 || language == 437 || language == 1033;
}

uint32_t StrIDCopyOut(const char *text, char *buffer, uint32_t *size) {
    size_t length = strnlen(text, kTextMax);
    // A value cut inside a character would be no UTF-8 and fail its conversion to UCS-2.
    for (size_t back = 0;
         back < kMaxContinuation && length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80; ++back)
        --length;
    const uint32_t n = uint32_t(length + 1);
    if (buffer == nullptr) {
        if (size == nullptr)
            return n;
        *size = n;
        return 0;
    }
    if (size == nullptr)
        return 0;
    const bool fits = *size >= n;
    *size = n;
    if (!fits)
        return 0;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return n;
}

uint32_t LookUp(uint32_t stringID, uint32_t *language, const char *path, char *buffer,
                uint32_t *size) {
    auto *value = static_cast<char *>(MemAlloc(kValueCapacity));
    if (value == nullptr)
        return StrIDCopyOut("Failed to allocate memory", buffer, size);
    uint32_t wanted = language != nullptr ? *language : 0;
    for (;;) {
        if (IsDefaultLanguage(wanted))
            wanted = 0;
        if (language != nullptr)
            *language = wanted;
        char key[32];
        std::snprintf(key, sizeof key, "%" PRIX32 ":%" PRIX32, wanted, stringID);
        uint32_t valueSize = kValueCapacity;
        StatusCode status =
            ReadINIPathFileValue(wanted == 0 ? kDefaultSection : kLanguageSection, key,
                                 INITypeString, value, &valueSize, nullptr, 0, path, 1);
        if (status == StatusSuccess) {
            value[std::strcspn(value, "\r\n")] = '\0';
            uint32_t result = StrIDCopyOut(value, buffer, size);
            MemFree(value);
            return result;
        }
        if (wanted == 0)
            break;
        wanted = 0;
    }
    MemFree(value);
    return 0;
}

// The OEM range, published whole: a caller never sees a base without its extent and offset.
struct OEMRange {
    uint32_t base;
    uint32_t extent;
    uint32_t offset;
};
static_assert(std::is_trivially_destructible_v<std::mutex>);
constinit std::mutex gOEMLock;
constinit OEMRange gOEM{0, 0, 0};

uint32_t ReadOEMValue(const char *key, uint32_t fallback) {
    uint32_t value = fallback;
    uint32_t size = sizeof value;
    INIReadValueByProductID(kOEMSection, key, INITypeU32, &value, &size, &fallback, sizeof fallback,
                            kINIDefaultProductID, kOEMFile, 1);
    return value;
}

// Read once, and again while the stored base is 0. The file is read outside the lock, since
// its reads wait for the file's own lock; of two first callers, the first to finish publishes.
OEMRange OEMRangeGet() {
    OEMRange current;
    {
        std::lock_guard<std::mutex> hold(gOEMLock);
        current = gOEM;
    }
    if (current.base != 0)
        return current;
    const OEMRange fresh{ReadOEMValue("BaseID", kOEMBaseDefault),
                         ReadOEMValue("oemRange", kOEMExtentDefault),
                         ReadOEMValue("offset", current.offset)};
    std::lock_guard<std::mutex> hold(gOEMLock);
    if (gOEM.base == 0)
        gOEM = fresh;
    return gOEM;
}

// UCS-2 of the `utf8Size` bytes of `text` into the caller's buffer: the bytes used, or needed.
uint32_t ToUCS2(const char *text, uint32_t utf8Size, char16_t *buffer, uint32_t capacity) {
    const uint64_t needed = uint64_t(utf8Size) * 2;
    if (capacity < needed)
        return uint32_t(needed);
    uint32_t converted = capacity;
    if (UTF8StrToUCS2Str(buffer, &converted, text) == StatusSuccess)
        return converted;
    // A value that is no UTF-8 reads as a missing one, never as the caller's capacity with
    // nothing written.
    if (capacity >= sizeof(char16_t))
        buffer[0] = u'\0';
    return sizeof(char16_t);
}

}  // namespace

uint32_t GetUTF8StrFromIDPathFile(uint32_t stringID, uint32_t *language, const char *path,
                                  char *buffer, uint32_t *size) {
    const uint32_t result = path != nullptr ? LookUp(stringID, language, path, buffer, size)
                                            : StrIDCopyOut("Invalid Path File Name", buffer, size);
    if (size != nullptr)
        *size = result;
    return result;
}

uint32_t GetUCS2StrFromID(uint32_t stringID, uint32_t *language, char16_t *buffer, uint32_t *size) {
    const OEMRange oem = OEMRangeGet();
    if (oem.base <= stringID && stringID <= oem.base + oem.extent)
        stringID += oem.offset;
    uint32_t result = 0;
    char path[256];
    if (INIProductPath(kINIDefaultProductID, kStringFile, path) == StatusSuccess) {
        if (auto *text = static_cast<char *>(MemAlloc(kUTF8Capacity))) {
            text[0] = '\0';
            uint32_t textSize = kUTF8Capacity;
            result = GetUTF8StrFromIDPathFile(stringID, language, path, text, &textSize);
            if (buffer != nullptr && size != nullptr)
                result = ToUCS2(text, result, buffer, *size);
            MemFree(text);
        }
    }
    if (size != nullptr)
        *size = result;
    return result;
}

}  // namespace brel

extern "C" {

uint32_t KQGetUTF8StrFromIDPathFile(uint32_t stringID, uint32_t *language, const char *path,
                                    char *buffer, uint32_t *size) {
    return brel::GetUTF8StrFromIDPathFile(stringID, language, path, buffer, size);
}

uint32_t KQGetUCS2StrFromID(uint32_t stringID, uint32_t *language, char16_t *buffer,
                            uint32_t *size) {
    return brel::GetUCS2StrFromID(stringID, language, buffer, size);
}

}  // extern "C"
