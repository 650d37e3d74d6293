/* Compiled as strict C11: the whole public interface must be valid C. */
#include <qxbrel64.h>

uint32_t qxbrel_c_headers_check(void) {
    return BRELGetMajorVersion();
}
