// Any bytes as UTF-8 text. What converts to UCS-2 and back to UTF-8 without fault (the
// decoder is lenient, so not every text does) must come back to the same units.
#include <cstddef>
#include <cstdint>

#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    std::vector<char16_t> units = fuzz::ToUCS2(text);
    if (units.empty())
        return 0;
    units = fuzz::UpToZero(units);
    std::vector<char> bytes = fuzz::ToUTF8(units);
    if (!bytes.empty())
        fuzz::Require(fuzz::ToUCS2(bytes) == units);
    return 0;
}
