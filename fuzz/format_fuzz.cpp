// The format text is the outside input. Every argument the target supplies is safe for any
// conversion: each integer slot is a pointer to a zeroed, writable, aligned block (text for
// "%s" and "%S", room for "%n"), and the doubles fill the floating-point registers, so a
// conversion that reads past them finds a pointer's bits. Formats that could take more
// arguments than supplied are not run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qxbrel64/format.h"

namespace {

constexpr size_t kSlots = 40;

struct alignas(8) Slot {
    char bytes[64];
};

uint32_t PrintWith(char *buffer, uint32_t size, const char *format, Slot *s) {
    // Each slot may be read by one '%' or one '*'.
    return KQsnprintf(buffer, size, format, 1.5, -0.0, 1e300, 4.9406564584124654e-324,
                      __builtin_nan(""), -__builtin_inf(), 0.1, 123456.789,
                      &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9],
                      &s[10], &s[11], &s[12], &s[13], &s[14], &s[15], &s[16], &s[17], &s[18],
                      &s[19], &s[20], &s[21], &s[22], &s[23], &s[24], &s[25], &s[26], &s[27],
                      &s[28], &s[29], &s[30], &s[31], &s[32], &s[33], &s[34], &s[35], &s[36],
                      &s[37], &s[38], &s[39]);
}

void ResetSlots(Slot *slots) {
    for (size_t i = 0; i < kSlots; i++) {
        std::memset(slots[i].bytes, 0, sizeof slots[i].bytes);
        std::memcpy(slots[i].bytes, i % 2 ? "text" : "\xac\x20", i % 2 ? 4 : 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the buffer size; 0xFFFF asks for one above 2^31.
    uint32_t bufferSize = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    std::string format(reinterpret_cast<const char *>(data + 2), size - 2);
    if (size_t(std::count(format.begin(), format.end(), '%') +
               std::count(format.begin(), format.end(), '*')) > kSlots)
        return 0;
    bool huge = bufferSize == 0xFFFF;
    std::vector<char> buffer(huge ? 1 : bufferSize);
    Slot slots[kSlots];
    ResetSlots(slots);
    uint32_t count = PrintWith(buffer.data(), huge ? 0x80000001u : bufferSize, format.c_str(), slots);
    if (bufferSize == 0 || huge) {
        if (count != 0)
            std::abort();
        return 0;
    }
    if (count >= bufferSize || buffer[count] != '\0')
        std::abort();
    ResetSlots(slots);
    if (PrintWith(nullptr, bufferSize, format.c_str(), slots) != count)
        std::abort();
    return 0;
}
