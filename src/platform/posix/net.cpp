#include "platform/net.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <atomic>
#include <cstring>

#include "platform/alloc.h"

namespace brel {

namespace {

constexpr uint16_t kSocketsVersion = 0x0202;
constexpr size_t kComputerNameMax = 15;

constinit std::atomic<const NetHostForTest *> gHost{nullptr};
constinit std::atomic<const NetSocketsForTest *> gSockets{nullptr};
constinit std::atomic<int64_t> gSocketsOpen{0};

// The node name as uname gives it (at most 64 bytes on Linux), or the test's.
bool NodeName(char (&name)[sizeof(utsname::nodename)]) {
    if (const NetHostForTest *host = gHost.load(std::memory_order_acquire)) {
        size_t length = strnlen(host->nodename, sizeof name);
        if (length == sizeof name)
            return false;
        std::memcpy(name, host->nodename, length + 1);
        return true;
    }
    utsname system;
    if (uname(&system) != 0)
        return false;
    std::memcpy(name, system.nodename, sizeof name);
    name[sizeof name - 1] = '\0';
    return true;
}

NetResult CopyOut(const char *text, size_t length, char *buffer, uint32_t *size) {
    uint32_t needed = uint32_t(length + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return NetResult::TooSmall;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    *size = needed;
    return NetResult::Ok;
}

}  // namespace

int32_t NetSocketsStart(uint16_t *granted) {
    const NetSocketsForTest *sockets = gSockets.load(std::memory_order_acquire);
    int32_t result = sockets != nullptr ? sockets->result : 0;
    if (result != 0)
        return result;
    *granted = sockets != nullptr ? sockets->granted : kSocketsVersion;
    gSocketsOpen.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void NetSocketsStop() {
    gSocketsOpen.fetch_sub(1, std::memory_order_relaxed);
}

NetResult NetHostName(char *buffer, uint32_t capacity) {
    char name[sizeof(utsname::nodename)];
    if (!NodeName(name))
        return NetResult::Failed;
    return CopyOut(name, std::strlen(name), buffer, &capacity);
}

NetResult NetComputerName(char *buffer, uint32_t *size) {
    char name[sizeof(utsname::nodename)];
    if (!NodeName(name))
        return NetResult::Failed;
    size_t length = std::strcspn(name, ".");
    return CopyOut(name, length < kComputerNameMax ? length : kComputerNameMax, buffer, size);
}

NetResult NetFQDN(char *buffer, uint32_t *size) {
    char name[sizeof(utsname::nodename)];
    if (!NodeName(name))
        return NetResult::Failed;
    char *canonical = nullptr;
    if (std::strchr(name, '.') == nullptr && NetCanonicalName(name, &canonical) == NetResult::Ok) {
        NetResult result = CopyOut(canonical, std::strlen(canonical), buffer, size);
        MemFree(canonical);
        return result;
    }
    return CopyOut(name, std::strlen(name), buffer, size);
}

NetResult NetCanonicalName(const char *name, char **canonical) {
    const char *official = nullptr;
    addrinfo *found = nullptr;
    if (const NetHostForTest *host = gHost.load(std::memory_order_acquire)) {
        official = host->canonical;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_CANONNAME;
        int error = getaddrinfo(name, nullptr, &hints, &found);
        if (error == EAI_MEMORY)
            return NetResult::OutOfMemory;
        if (error != 0)
            return error == EAI_NONAME || error == EAI_NODATA || error == EAI_FAIL
                       ? NetResult::NotFound
                       : NetResult::Failed;
        official = found->ai_canonname;
    }
    NetResult result = NetResult::NotFound;
    if (official != nullptr) {
        size_t length = std::strlen(official);
        *canonical = static_cast<char *>(MemAlloc(length + 1));
        result = *canonical != nullptr ? NetResult::Ok : NetResult::OutOfMemory;
        if (*canonical != nullptr)
            std::memcpy(*canonical, official, length + 1);
    }
    if (found != nullptr)
        freeaddrinfo(found);
    return result;
}

void NetSetHostForTest(const NetHostForTest *host) {
    gHost.store(host, std::memory_order_release);
}

void NetSetSocketsForTest(const NetSocketsForTest *sockets) {
    gSockets.store(sockets, std::memory_order_release);
}

int64_t NetSocketsOpenForTest() {
    return gSocketsOpen.load(std::memory_order_relaxed);
}

}  // namespace brel
