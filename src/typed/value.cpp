#include "typed/value.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "format/print.h"
#include "net/address.h"
#include "platform/alloc.h"
#include "strings/codec.h"
#include "typed/convert.h"

namespace brel {
namespace {

constexpr uint32_t kTextSizeBinary = 33;
// Room for "%.3f" of any double: a sign, 309 digits, ".000" and the terminator.
constexpr uint32_t kDoubleWorkSize = 320;

// The fixed minimum text size of the number, time and language types (0 for the others).
constexpr uint32_t kTextMinimum[] = {
    0,  17, 17, 17, 33,  // bool (its text's size), S8, S16, S32, S64
    16, 16, 16, 32,      // U8, U16, U32, U64
    32, 16, 64,          // double, language ID, time
};
// The memory size of the fixed-size types (0 for the others).
constexpr uint32_t kValueSize[] = {2, 1, 2, 4, 8, 1, 2, 4, 8, 8, 4, 0, 0, 0, 0, 4, 0};

template <typename T>
T Load(const void *value) {
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

bool IsLongType(uint32_t type) {
    return (type >= XLTTypeS8 && type <= XLTTypeS32) || (type >= XLTTypeU8 && type <= XLTTypeU32);
}

// The 32-bit pattern of an 8- to 32-bit integer: signed types widened with their sign,
// unsigned ones with zeros.
uint32_t LoadLong(const void *value, uint32_t type) {
    switch (type) {
    case XLTTypeS8:
        return Load<int8_t>(value);
    case XLTTypeS16:
        return Load<int16_t>(value);
    case XLTTypeS32:
        return Load<int32_t>(value);
    case XLTTypeU8:
        return Load<uint8_t>(value);
    case XLTTypeU16:
        return Load<uint16_t>(value);
    default:
        return Load<uint32_t>(value);
    }
}

StatusCode TooSmall(uint32_t *size, uint64_t needed) {
    if (needed > UINT32_MAX)
        return StatusFailure;
    *size = uint32_t(needed);
    return StatusBufferTooSmall;
}

// A text made before the caller's buffer is looked at: copied whole when it fits, else
// StatusBufferTooSmall with its size. Never cut.
StatusCode Offer(const char *made, uint64_t length, char *text, uint32_t *size) {
    if (text == nullptr || *size < length + 1)
        return TooSmall(size, length + 1);
    std::memcpy(text, made, size_t(length));
    text[length] = '\0';
    *size = uint32_t(length + 1);
    return StatusSuccess;
}

const char *BoolText(const void *value) {
    return Load<uint16_t>(value) == 1 ? "true" : "false";
}

// An 8- to 32-bit integer widened to 32 bits; the capacity holds every text of the format.
void LongToText(uint32_t pattern, bool isSigned, uint32_t format, char *text, uint32_t capacity) {
    switch (format) {
    case XLTFormatBinary:
        XLTU32ToRadixStr(text, capacity, pattern, 2);
        break;
    case XLTFormatOctal:
        FmtSnprintf(text, capacity, "%lo", pattern);
        break;
    case XLTFormatHex:
        FmtSnprintf(text, capacity, "%#lx", pattern);
        break;
    default:
        FmtSnprintf(text, capacity, isSigned ? "%ld" : "%lu", pattern);
        break;
    }
}

// The number, time and language types, whose needed size is the type's fixed minimum.
StatusCode FixedToText(const void *value, char *text, uint32_t *size, uint32_t type,
                       uint32_t format) {
    uint64_t needed = kTextMinimum[type];
    char work[kDoubleWorkSize];
    if (type == XLTTypeBool)
        needed = std::strlen(BoolText(value)) + 1;
    else if (type == XLTTypeDouble)
        needed =
            std::max<uint64_t>(needed, XLTDoubleToStr(work, sizeof work, Load<double>(value)) + 1);
    // The general minimum is answered before the binary one.
    if (IsLongType(type) && format == XLTFormatBinary && *size >= needed)
        needed = kTextSizeBinary;
    if (text == nullptr || *size < needed)
        return TooSmall(size, needed);
    switch (type) {
    case XLTTypeBool:
        FmtSnprintf(text, *size, "%s", BoolText(value));
        break;
    case XLTTypeS64:
        XLTS64ToDecStr(text, Load<int64_t>(value));
        break;
    case XLTTypeU64:
        XLTU64ToDecStr(text, Load<uint64_t>(value));
        break;
    case XLTTypeDouble:
        return Offer(work, std::strlen(work), text, size);
    case XLTTypeLangID:
        FmtSnprintf(text, *size, "%s", XLTLangIDToLangCode(Load<uint32_t>(value)));
        break;
    case XLTTypeTime: {
        const auto time = Load<int64_t>(value);
        if (StatusCode status = XLTTimeToStr(&time, text, *size); status != StatusSuccess)
            return status;
        break;
    }
    default:
        LongToText(LoadLong(value, type), type <= XLTTypeS32, format, text, *size);
        break;
    }
    *size = uint32_t(std::strlen(text) + 1);
    return StatusSuccess;
}

// Byte arrays: the text is made on the heap, then offered.
StatusCode BytesToText(const uint8_t *bytes, uint32_t count, char *text, uint32_t *size,
                       uint32_t type, uint32_t format) {
    StatusCode failed = StatusFailure;
    char *made = nullptr;
    if (type == XLTTypeHexBytes) {
        count = std::min(count, kXLTHexBytesShown);
        if (count == 0)
            return Offer("", 0, text, size);
        failed = StatusOutOfMemory;
        made = XLTBinToHexStr(bytes, &count);
    } else if (format == XLTFormatDefault) {
        made = XLTBinToHexStr(bytes, &count);
    } else if (format == XLTFormatHex) {
        made = XLTBinToCArrayStr(bytes, &count);
    } else if (format == XLTFormatBinary) {
        made = XLTBinToHexDump(bytes, &count, 0);
    } else {
        return StatusBadArgument;
    }
    if (made == nullptr)
        return failed;
    const StatusCode status = Offer(made, count - 1, text, size);
    MemFree(made);
    return status;
}

// The value's bytes as they are, with a terminator added when its last byte is not one.
StatusCode UTF8ToText(const char *value, uint32_t valueSize, char *text, uint32_t *size) {
    const bool terminated = valueSize != 0 && value[valueSize - 1] == '\0';
    const StatusCode status = Offer(value, valueSize - (terminated ? 1 : 0), text, size);
    if (status == StatusSuccess)
        *size = uint32_t(strnlen(text, *size) + 1);
    return status;
}

// A text through the codec, measured first so that one that does not fit leaves the buffer as
// it was. A NULL buffer is too small, as for every type; a short one keeps the codec's rule of
// leaving the size unchanged.
template <typename Out, typename In>
StatusCode Convert(StatusCode (*convert)(Out *, uint32_t *, const In *), Out *out, uint32_t *size,
                   const In *in) {
    uint32_t needed = 0;
    if (StatusCode status = convert(nullptr, &needed, in); status != StatusSuccess)
        return status;
    if (out == nullptr)
        *size = needed;
    if (out == nullptr || *size < needed)
        return StatusBufferTooSmall;
    return convert(out, size, in);
}

// T is the memory form; the parsed value is checked against its range before it is stored.
template <typename T, typename V>
StatusCode Store(V parsed, StatusCode status, void *value) {
    if (status != StatusSuccess)
        return status;
    if constexpr (std::is_integral_v<T>) {
        if (std::cmp_greater(parsed, std::numeric_limits<T>::max()))
            return StatusAboveRange;
        if (std::cmp_less(parsed, std::numeric_limits<T>::min()))
            return StatusBelowRange;
    }
    const T v = T(parsed);
    std::memcpy(value, &v, sizeof v);
    return StatusSuccess;
}

// A 32-bit parse stored in the signed or unsigned integer of `width` bytes.
template <typename Long>
StatusCode StoreLong(Long parsed, StatusCode status, void *value, uint32_t width) {
    constexpr bool kSigned = std::is_signed_v<Long>;
    using Narrow8 = std::conditional_t<kSigned, int8_t, uint8_t>;
    using Narrow16 = std::conditional_t<kSigned, int16_t, uint16_t>;
    return width == 1   ? Store<Narrow8>(parsed, status, value)
           : width == 2 ? Store<Narrow16>(parsed, status, value)
                        : Store<Long>(parsed, status, value);
}

StatusCode TextToFixed(const char *text, void *value, uint32_t *size, uint32_t type,
                       uint32_t format) {
    const uint32_t capacity = *size;
    *size = kValueSize[type];
    if (capacity < *size)
        return StatusBufferTooSmall;
    StatusCode status = StatusSuccess;
    switch (type) {
    case XLTTypeBool: {
        const uint16_t v = XLTParseBool(text, &status);
        return Store<uint16_t>(v, status, value);
    }
    case XLTTypeS8:
    case XLTTypeS16:
    case XLTTypeS32: {
        const int32_t v = XLTParseS32(text, format, &status);
        return StoreLong(v, status, value, *size);
    }
    case XLTTypeU8:
    case XLTTypeU16:
    case XLTTypeU32: {
        const uint32_t v = XLTParseU32(text, format, &status);
        return StoreLong(v, status, value, *size);
    }
    case XLTTypeS64: {
        const int64_t v = XLTParseS64(text, format, &status);
        return Store<int64_t>(v, status, value);
    }
    case XLTTypeU64: {
        const uint64_t v = XLTParseU64(text, format, &status);
        return Store<uint64_t>(v, status, value);
    }
    case XLTTypeDouble: {
        const double v = XLTParseDouble(text, format, &status);
        return Store<double>(v, status, value);
    }
    case XLTTypeLangID: {
        const uint32_t v = XLTLangCodeToLangID(text, &status);
        return Store<uint32_t>(v, status, value);
    }
    default: {
        uint32_t address = 0;
        status = IPAddrASCIIToNetwork(text, &address);
        return Store<uint32_t>(address, status, value);
    }
    }
}

// Byte arrays are parsed into a heap block, then copied when they fit.
StatusCode TextToBytes(const char *text, void *value, uint32_t *size, uint32_t type,
                       uint32_t format) {
    const uint32_t bound = type == XLTTypeHexBytes ? kXLTHexBytesTextBound : kXLTBytesTextBound;
    const auto length = uint32_t(strnlen(text, bound + 1));
    const uint32_t capacity = *size;
    *size = 0;
    if (length > bound)
        return StatusFailure;
    uint32_t count = length + 1;
    const bool pairs = type == XLTTypeHexBytes || format == XLTFormatDefault;
    if (!pairs && format != XLTFormatHex) {
        *size = count;
        return StatusBadArgument;
    }
    uint8_t *bytes = pairs ? XLTParseHexPairs(text, &count) : XLTParseHexByteList(text, &count);
    *size = count;
    if (bytes == nullptr)
        return StatusFailure;
    const StatusCode status = capacity < count ? StatusBufferTooSmall : StatusSuccess;
    if (status == StatusSuccess && count != 0)
        std::memcpy(value, bytes, count);
    MemFree(bytes);
    return status;
}

StatusCode TextToUTF8(const char *text, void *value, uint32_t *size) {
    const auto length = uint32_t(strnlen(text, kXLTUTF8TextBound + 1));
    const uint32_t capacity = *size;
    *size = length > kXLTUTF8TextBound ? 0 : length + 1;
    if (*size == 0)
        return StatusFailure;
    if (value == nullptr || capacity < *size)
        return StatusBufferTooSmall;
    std::memcpy(value, text, *size);
    return StatusSuccess;
}

}  // namespace

StatusCode XLTTypeValueToUTF8(const void *value, uint32_t valueSize, char *text, uint32_t *size,
                              XLTType type) {
    if (value == nullptr || size == nullptr)
        return StatusInvalidParameter;
    const uint32_t valueType = type & kXLTValueTypeMask;
    const uint32_t format = type & kXLTFormatMask;
    switch (valueType) {
    case XLTTypeBytes:
    case XLTTypeHexBytes:
        return BytesToText(static_cast<const uint8_t *>(value), valueSize, text, size, valueType,
                           format);
    case XLTTypeUTF8:
        return UTF8ToText(static_cast<const char *>(value), valueSize, text, size);
    case XLTTypeUCS2:
        return Convert(UCS2StrToUTF8Str, text, size, static_cast<const char16_t *>(value));
    case XLTTypeIPv4:
        return IPAddrNetworkToASCII(Load<uint32_t>(value), text, size);
    default:
        if (valueType > XLTTypeHexBytes)
            return StatusBadArgument;
        return FixedToText(value, text, size, valueType, format);
    }
}

StatusCode XLTUTF8ToTypeValue(const char *text, void *value, uint32_t *size, XLTType type) {
    if (text == nullptr || size == nullptr || (value == nullptr && *size != 0))
        return StatusInvalidParameter;
    const uint32_t valueType = type & kXLTValueTypeMask;
    const uint32_t format = type & kXLTFormatMask;
    switch (valueType) {
    case XLTTypeBytes:
    case XLTTypeHexBytes:
        return TextToBytes(text, value, size, valueType, format);
    case XLTTypeUTF8:
        return TextToUTF8(text, value, size);
    case XLTTypeUCS2:
        return Convert(UTF8StrToUCS2Str, static_cast<char16_t *>(value), size, text);
    default:
        if (valueType > XLTTypeHexBytes || valueType == XLTTypeTime) {
            *size = 0;
            return StatusBadArgument;
        }
        return TextToFixed(text, value, size, valueType, format);
    }
}

}  // namespace brel

extern "C" {

StatusCode KQXLTTypeValueToUTF8(const void *value, uint32_t valueSize, char *text, uint32_t *size,
                                XLTType type) {
    return brel::XLTTypeValueToUTF8(value, valueSize, text, size, type);
}

StatusCode KQXLTUTF8ToTypeValue(const char *text, void *value, uint32_t *size, XLTType type) {
    return brel::XLTUTF8ToTypeValue(text, value, size, type);
}
}
