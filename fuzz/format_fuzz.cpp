// The engine under random formats and values. Input: two bytes of buffer size (0xFFFF asks for
// one above 2^31), eight doubles, then the format up to a zero byte and, after it, the text the
// string arguments carry.
//
// Formats are meant to be constants of the program; a random one is run only where every
// argument it can take is safe for every conversion: each integer slot is a pointer to a
// zeroed, writable, aligned block holding terminated text (8-bit and UCS-2) with room for "%n",
// and a format takes no more arguments than supplied. The doubles' digits are also checked
// against the C library where the two must print the same.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qxbrel64/format.h"

namespace {

constexpr size_t kSlots = 40;
constexpr size_t kDoubles = 8;
constexpr size_t kHeader = 2 + 8 * kDoubles;

struct alignas(8) Slot {
    char bytes[64];
};

uint32_t PrintWith(char *buffer, uint32_t size, const char *format, const double *d, Slot *s) {
    // Each slot may be read by one '%' or one '*'; the doubles sit in registers of their own.
    return KQsnprintf(buffer, size, format, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], &s[0],
                      &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9], &s[10], &s[11],
                      &s[12], &s[13], &s[14], &s[15], &s[16], &s[17], &s[18], &s[19], &s[20],
                      &s[21], &s[22], &s[23], &s[24], &s[25], &s[26], &s[27], &s[28], &s[29],
                      &s[30], &s[31], &s[32], &s[33], &s[34], &s[35], &s[36], &s[37], &s[38],
                      &s[39]);
}

// Every slot holds the text, which stays terminated as 8-bit text and as UCS-2 units.
void ResetSlots(Slot *slots, const std::string &text) {
    for (size_t i = 0; i < kSlots; i++) {
        std::memset(slots[i].bytes, 0, sizeof slots[i].bytes);
        std::memcpy(slots[i].bytes, text.data(), std::min(text.size(), sizeof(Slot) - 2));
    }
}

void CheckDigits(double v, int precision) {
    if (!std::isfinite(v) || (v == 0 && std::signbit(v)))
        return;  // printed differently by design
    char engine[600];
    char libc[600];
    KQsnprintf(engine, sizeof engine, "%#.*e", precision, v);
    std::snprintf(libc, sizeof libc, "%.*e", precision, v);
    if (std::strcmp(engine, libc) != 0)
        std::abort();
    if (std::fabs(v) < 1e100) {
        KQsnprintf(engine, sizeof engine, "%.*f", precision, v);
        std::snprintf(libc, sizeof libc, "%.*f", precision, v);
        if (std::strcmp(engine, libc) != 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader)
        return 0;
    uint32_t bufferSize = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    double doubles[kDoubles];
    std::memcpy(doubles, data + 2, sizeof doubles);
    std::string rest(reinterpret_cast<const char *>(data + kHeader), size - kHeader);
    std::string format = rest.substr(0, rest.find('\0'));
    std::string text = format.size() < rest.size() ? rest.substr(format.size() + 1) : "";
    if (size_t(std::count(format.begin(), format.end(), '%') +
               std::count(format.begin(), format.end(), '*')) > kSlots)
        return 0;

    for (size_t i = 0; i < kDoubles; i++)
        CheckDigits(doubles[i], 1 + data[2 + 8 * i] % 40);

    bool huge = bufferSize == 0xFFFF;
    std::vector<char> buffer(huge ? 1 : bufferSize);
    Slot slots[kSlots];
    ResetSlots(slots, text);
    uint32_t count =
        PrintWith(buffer.data(), huge ? 0x80000001u : bufferSize, format.c_str(), doubles, slots);
    if (bufferSize == 0 || huge) {
        if (count != 0 || (huge && buffer[0] != '\0'))
            std::abort();
        return 0;
    }
    if (count >= bufferSize || buffer[count] != '\0')
        std::abort();
    ResetSlots(slots, text);
    if (PrintWith(nullptr, bufferSize, format.c_str(), doubles, slots) != count)
        std::abort();
    return 0;
}
