#include "platform/net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/alloc.h"
#include "platform/crt.h"
#include "qxbrel64/types.h"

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

NetResult ResolverResult(int error) {
    if (error == 0)
        return NetResult::Ok;
    if (error == EAI_MEMORY)
        return NetResult::OutOfMemory;
    return error == EAI_NONAME || error == EAI_NODATA || error == EAI_FAIL ? NetResult::NotFound
                                                                           : NetResult::Failed;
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
        if (NetResult result = ResolverResult(getaddrinfo(name, nullptr, &hints, &found));
            result != NetResult::Ok)
            return result;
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

// ---- Addresses and adapters ----

namespace {

constinit std::atomic<const NetAddressesForTest *> gAddresses{nullptr};

int SystemFamily(uint16_t family) {
    return family == InetAddrFamilyIPv4 ? AF_INET : family == InetAddrFamilyIPv6 ? AF_INET6 : -1;
}

NetAdapterKind KindOf(unsigned short hardwareType) {
    switch (hardwareType) {
    case ARPHRD_ETHER:  // wired and wireless alike, and veth, bridge and tap interfaces
        return NetAdapterKind::Ethernet;
    case ARPHRD_IEEE80211:
        return NetAdapterKind::Wireless;
    case ARPHRD_LOOPBACK:
        return NetAdapterKind::Loopback;
    default:
        return NetAdapterKind::Other;
    }
}

}  // namespace

uint32_t NetAddrToText(uint16_t family, const void *address, char *out) {
    const int system = SystemFamily(family);
    if (system < 0 || inet_ntop(system, address, out, kNetAddrTextSize) == nullptr) {
        out[0] = '\0';
        return 0;
    }
    return uint32_t(std::strlen(out));
}

bool NetTextToAddr(uint16_t family, const char *text, void *address) {
    const int system = SystemFamily(family);
    return system >= 0 && inet_pton(system, text, address) == 1;
}

bool NetClassicTextToIPv4(const char *text, uint32_t *address) {
    // inet_aton stops at white space and ignores what follows; here that is not an address.
    for (const char *p = text; *p != '\0'; p++)
        if (AsciiIsSpace(*p))
            return false;
    in_addr parsed{};
    if (inet_aton(text, &parsed) == 0)
        return false;
    *address = parsed.s_addr;
    return true;
}

NetResult NetResolveIPv4(const char *name, void (*each)(void *context, uint32_t address),
                         void *context) {
    if (const NetAddressesForTest *fake = gAddresses.load(std::memory_order_acquire)) {
        if (fake->resolved == nullptr)
            return NetResult::NotFound;
        for (size_t i = 0; i < fake->resolvedCount; i++)
            each(context, fake->resolved[i]);
        return NetResult::Ok;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type, so that each address comes once.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (NetResult result = ResolverResult(getaddrinfo(name, nullptr, &hints, &found));
        result != NetResult::Ok)
        return result;
    for (const addrinfo *p = found; p != nullptr; p = p->ai_next)
        if (p->ai_family == AF_INET)
            each(context, reinterpret_cast<const sockaddr_in *>(p->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return NetResult::Ok;
}

NetResult NetEachIPv6Address(void (*each)(void *context, const NetAdapterAddress &address),
                             void *context) {
    if (const NetAddressesForTest *fake = gAddresses.load(std::memory_order_acquire)) {
        if (fake->adaptersResult != NetResult::Ok)
            return fake->adaptersResult;
        for (size_t i = 0; i < fake->adapterCount; i++)
            each(context, fake->adapters[i]);
        return NetResult::Ok;
    }
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return errno == ENOMEM ? NetResult::OutOfMemory : NetResult::Failed;
    // Each interface's link entry gives its hardware type and state, in the system's order;
    // its IPv6 entries follow in theirs.
    constexpr unsigned kUpAndRunning = IFF_UP | IFF_RUNNING;
    for (const ifaddrs *link = list; link != nullptr; link = link->ifa_next) {
        if (link->ifa_addr == nullptr || link->ifa_addr->sa_family != AF_PACKET)
            continue;
        NetAdapterAddress found{};
        found.kind = KindOf(reinterpret_cast<const sockaddr_ll *>(link->ifa_addr)->sll_hatype);
        found.up = (link->ifa_flags & kUpAndRunning) == kUpAndRunning;
        for (const ifaddrs *a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6 ||
                std::strcmp(a->ifa_name, link->ifa_name) != 0)
                continue;
            std::memcpy(found.address,
                        &reinterpret_cast<const sockaddr_in6 *>(a->ifa_addr)->sin6_addr,
                        sizeof found.address);
            each(context, found);
        }
    }
    freeifaddrs(list);
    return NetResult::Ok;
}

void NetSetAddressesForTest(const NetAddressesForTest *addresses) {
    gAddresses.store(addresses, std::memory_order_release);
}

// ---- end addresses and adapters ----

}  // namespace brel
