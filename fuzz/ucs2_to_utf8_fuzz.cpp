// Any bytes as UCS-2 units, two bytes a unit, low byte first. What converts to UTF-8 is
// proper UTF-16, so it must come back to the same units.
#include <cstddef>
#include <cstdint>

#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char16_t> units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    units.push_back(0);
    std::vector<char> bytes = fuzz::ToUTF8(units);
    if (!bytes.empty())
        fuzz::Require(fuzz::ToUCS2(bytes) == fuzz::UpToZero(units));
    return 0;
}
