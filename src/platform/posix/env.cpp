/*
 * Looks up environment variables, through secure_getenv (null when the process runs with raised
 * privileges) or plain getenv, and copies values into caller buffers.
 */
#include "platform/env.h"

#include <cstdlib>
#include <cstring>

#include "platform/crt.h"

namespace brel {

const char *EnvGet(const char *name) {
    return name != nullptr ? secure_getenv(name) : nullptr;
}

const char *EnvGetForCaller(const char *name) {
    return name != nullptr ? getenv(name) : nullptr;
}

int EnvGetS(size_t *size, char *buffer, size_t capacity, const char *name) {
    if (size == nullptr || name == nullptr || (buffer == nullptr && capacity != 0))
        return kCrtEINVAL;
    if (capacity != 0)
        buffer[0] = '\0';
    const char *value = EnvGet(name);
    if (value == nullptr) {
        *size = 0;
        return 0;
    }
    *size = std::strlen(value) + 1;
    // A null buffer asks for the size alone: "abc" reports 4, terminator included. A short buffer
    // reports it too, with kCrtERANGE.
    if (buffer == nullptr)
        return 0;
    if (*size > capacity)
        return kCrtERANGE;
    std::memcpy(buffer, value, *size);
    return 0;
}

}  // namespace brel
