// Base64 decoding of any text, and the round trip of any bytes through an encode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qxbrel64/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const auto length = static_cast<int32_t>(size);

    // Exact sizes, so that the sanitizer reports a read or write past either buffer.
    auto text = std::make_unique<char[]>(size);
    if (size != 0)
        std::memcpy(text.get(), data, size);
    auto decoded = std::make_unique<uint8_t[]>(3 * (size / 4) + 1);
    KQBase64Decode(decoded.get(), text.get(), length);

    const size_t encodedLength = 4 * ((size + 2) / 3);
    auto encoded = std::make_unique<char[]>(encodedLength + 1);
    KQBase64Encode(encoded.get(), data, length, nullptr);
    if (std::strlen(encoded.get()) != encodedLength)
        std::abort();
    auto back = std::make_unique<uint8_t[]>(3 * (encodedLength / 4) + 1);
    KQBase64Decode(back.get(), encoded.get(), static_cast<int32_t>(encodedLength));
    if ((size != 0 && std::memcmp(back.get(), data, size) != 0) || back[size] != 0)
        std::abort();
    return 0;
}
