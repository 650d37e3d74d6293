// The typed-value conversions over any text, for every type in one format: a value-size query
// is enough for an exact-size value buffer, the value's text-size query enough for an exact-size
// text buffer, and the text read back gives the same value where the text form keeps it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "net/host.h"
#include "typed/value.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The types whose text reads back as the same value (doubles keep three decimals, UCS-2 goes
// through a lenient decoder, 64-bit texts are decimal whatever the format).
bool ReadsBack(uint32_t type, uint32_t format, uint32_t valueSize) {
    switch (type) {
    case XLTTypeDouble:
    case XLTTypeUCS2:
        return false;
    case XLTTypeS64:
    case XLTTypeU64:
        return format == XLTFormatDefault || format == XLTFormatDecimal;
    case XLTTypeHexBytes:
        return valueSize <= brel::kXLTHexBytesShown;
    default:
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 8192)
        return 0;
    static const bool kNetwork = brel::NetInit() != 0;
    Check(kNetwork);
    auto text = std::make_unique<char[]>(size);
    std::memcpy(text.get(), data + 1, size - 1);
    text[size - 1] = '\0';
    const uint32_t format = uint32_t(data[0] % 5) << 8;
    for (uint32_t type = 0; type <= XLTTypeHexBytes + 1; type++) {
        const XLTType word = type | format;
        uint32_t need = 0;
        if (brel::XLTUTF8ToTypeValue(text.get(), nullptr, &need, word) != StatusBufferTooSmall)
            continue;
        auto value = std::make_unique<uint8_t[]>(need);
        uint32_t got = need;
        if (brel::XLTUTF8ToTypeValue(text.get(), value.get(), &got, word) != StatusSuccess)
            continue;
        Check(got == need);
        uint32_t textNeed = 0;
        const StatusCode query =
            brel::XLTTypeValueToUTF8(value.get(), got, nullptr, &textNeed, word);
        if (type == XLTTypeIPv4) {
            Check(query == StatusBadArgument);
            textNeed = 16;
        } else {
            // An empty byte array has no text; the lenient decoder may make UCS-2 that the
            // encoder refuses (a lone surrogate).
            Check(query == StatusBufferTooSmall ||
                  (type == XLTTypeBytes && query == StatusFailure) || type == XLTTypeUCS2);
            if (query != StatusBufferTooSmall)
                continue;
        }
        auto out = std::make_unique<char[]>(textNeed);
        uint32_t outSize = textNeed;
        Check(brel::XLTTypeValueToUTF8(value.get(), got, out.get(), &outSize, word) ==
                  StatusSuccess &&
              outSize == std::strlen(out.get()) + 1 && outSize <= textNeed);
        if (!ReadsBack(type, format, got))
            continue;
        auto back = std::make_unique<uint8_t[]>(got);
        uint32_t backSize = got;
        Check(brel::XLTUTF8ToTypeValue(out.get(), back.get(), &backSize, word) == StatusSuccess &&
              backSize == got && std::memcmp(back.get(), value.get(), got) == 0);
    }
    return 0;
}
