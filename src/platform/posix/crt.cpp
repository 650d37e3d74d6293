#include "platform/crt.h"

namespace brel {

int AsciiStrNICmp(const char *a, const char *b, size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        int ca = (unsigned char)AsciiToLower(*a);
        int cb = (unsigned char)AsciiToLower(*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

int AsciiStrICmp(const char *a, const char *b) {
    return AsciiStrNICmp(a, b, SIZE_MAX);
}

}  // namespace brel
