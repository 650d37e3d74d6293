/*
 * Answers what the local host is called: its host name, its fully qualified name and the part of
 * that name after the first dot. An atomic flag gates the work, and the socket library is started
 * before each query and stopped after it, on success and failure alike. The UTF-8 queries do the
 * work; the UCS-2 forms run them into a stack buffer and convert the result. The C entry points at
 * the end only forward their arguments.
 */
#include "net/host.h"

#include <atomic>
#include <cstring>

#include "platform/alloc.h"
#include "platform/net.h"
#include "qxbrel64/net.h"
#include "strings/codec.h"

namespace brel {

namespace {

// Written by the loader's thread, read by every network operation.
constinit std::atomic<uint16_t> gNetInitialized{0};

// The work buffers of the UCS-2 forms: as long as their UTF-8 callers' texts may be.
constexpr uint32_t kHostNameWork = 64;
constexpr uint32_t kFQDNWork = 256;

// Results without a case of their own, NotFound among them, become StatusFailure.
StatusCode StatusOf(NetResult result) {
    switch (result) {
    case NetResult::Ok:
        return StatusSuccess;
    case NetResult::TooSmall:
        return StatusBufferTooSmall;
    case NetResult::OutOfMemory:
        return StatusOutOfMemory;
    default:
        return StatusFailure;
    }
}

// The buffer is emptied first, but only when the caller gave it room for one byte.
template <typename Query>
StatusCode InFrame(char *buffer, uint32_t *size, Query query) {
    if (buffer == nullptr || size == nullptr)
        return StatusBadArgument;
    if (StatusCode status = NetFrameStart(); status != StatusSuccess)
        return status;
    if (*size >= 1)
        buffer[0] = '\0';
    StatusCode status = StatusOf(query(buffer, size));
    NetWSAStop();
    return status;
}

// The caller's buffer and size reach only the final conversion, so a failed query leaves both
// untouched. The query has closed its own frame by then.
template <uint32_t Work>
StatusCode AsUCS2(StatusCode (*query)(char *, uint32_t *), char16_t *buffer, uint32_t *size) {
    if (size == nullptr)
        return StatusBadArgument;
    char name[Work];
    uint32_t nameSize = Work;
    if (StatusCode status = query(name, &nameSize); status != StatusSuccess)
        return status;
    return UTF8StrToUCS2Str(buffer, size, name);
}

}  // namespace

// The release store pairs with the acquire load in NetFrameStart.
uint32_t NetInit() {
    gNetInitialized.store(1, std::memory_order_release);
    return 1;
}

void NetTerm() {
    gNetInitialized.store(0, std::memory_order_release);
}

StatusCode NetWSAStart() {
    uint16_t granted = 0;
    if (NetSocketsStart(&granted) != 0)
        return StatusFailure;
    // The low byte is the major version and the high byte the minor: 0x0202 reads as 2.2 and
    // passes, 0x0101 as 1.1 and is refused.
    uint8_t major = uint8_t(granted & 0xFF);
    uint8_t minor = uint8_t(granted >> 8);
    if (major < 2 || (major == 2 && minor < 2)) {
        // The start itself succeeded, so it has to be balanced here; callers do not stop after a
        // failure.
        NetSocketsStop();
        return StatusFailure;
    }
    return StatusSuccess;
}

void NetWSAStop() {
    NetSocketsStop();
}

StatusCode NetFrameStart() {
    if (gNetInitialized.load(std::memory_order_acquire) == 0)
        return StatusNotInitialized;
    return NetWSAStart();
}

StatusCode GetIPHostName(char *buffer, uint32_t *size) {
    return InFrame(buffer, size, [](char *out, uint32_t *inOut) {
        if (NetHostName(out, *inOut) == NetResult::Ok) {
            *inOut = uint32_t(std::strlen(out) + 1);
            return NetResult::Ok;
        }
        // Reached on every result but Ok, not just a short buffer. The size still holds the
        // caller's capacity, because only the success path above changes it.
        return NetComputerName(out, inOut);
    });
}

StatusCode GetIPFQDN(char *buffer, uint32_t *size) {
    return InFrame(buffer, size, NetFQDN);
}

StatusCode GetDNSSuffixNameName(char *buffer, uint32_t *size) {
    if (size == nullptr)
        return StatusBadArgument;
    // This outer start keeps the library up for NetCanonicalName, since GetIPHostName stops its
    // own start before returning. The flag is tested only inside GetIPHostName, whose
    // StatusNotInitialized is passed on.
    if (NetWSAStart() != StatusSuccess)
        return StatusFailure;
    char host[kHostNameWork];
    uint32_t hostSize = sizeof host;
    char *official = nullptr;
    StatusCode status = GetIPHostName(host, &hostSize);
    if (status == StatusSuccess) {
        NetResult resolved = NetCanonicalName(host, &official);
        status = resolved == NetResult::NotFound ? StatusFailure : StatusOf(resolved);
    }
    if (status == StatusSuccess) {
        // Measured whole, so the copy always holds the terminator however long the name is.
        const char *dot = std::strchr(official, '.');
        const char *suffix = dot != nullptr ? dot + 1 : "";
        // For the official name "a.b.c" the suffix is "b.c" and the needed size 4, reported also
        // when the buffer is NULL or too small.
        uint32_t needed = uint32_t(std::strlen(suffix) + 1);
        if (buffer != nullptr && needed > *size)
            status = StatusBufferTooSmall;
        else if (buffer != nullptr)
            std::memcpy(buffer, suffix, needed);
        *size = needed;
    }
    MemFree(official);
    NetWSAStop();
    return status;
}

StatusCode UCS2GetIPHostName(char16_t *buffer, uint32_t *size) {
    return AsUCS2<kHostNameWork>(GetIPHostName, buffer, size);
}

StatusCode UCS2GetIPFQDN(char16_t *buffer, uint32_t *size) {
    return AsUCS2<kFQDNWork>(GetIPFQDN, buffer, size);
}

}  // namespace brel

extern "C" {

StatusCode KQGetIPHostName(char *buffer, uint32_t *size) {
    return brel::GetIPHostName(buffer, size);
}

StatusCode KQGetIPFQDN(char *buffer, uint32_t *size) {
    return brel::GetIPFQDN(buffer, size);
}

StatusCode KQGetDNSSuffixNameName(char *buffer, uint32_t *size) {
    return brel::GetDNSSuffixNameName(buffer, size);
}

StatusCode KQUCS2GetIPHostName(char16_t *buffer, uint32_t *size) {
    return brel::UCS2GetIPHostName(buffer, size);
}

StatusCode KQUCS2GetIPFQDN(char16_t *buffer, uint32_t *size) {
    return brel::UCS2GetIPFQDN(buffer, size);
}

}  // extern "C"
