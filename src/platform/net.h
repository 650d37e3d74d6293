// The network services of the platform: the socket library's start and stop, and the names of
// the local host. Results are the library's own; no errno or resolver code crosses this line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brel {

enum class NetResult : uint8_t {
    Ok,
    TooSmall,  // the buffer cannot hold the text and its terminator; *size holds the need
    NotFound,  // the name does not resolve
    OutOfMemory,
    Failed,
};

// ---- The socket library ----

// Linux has nothing to start; starts and stops are still counted, so that tests see them
// balance. 0 with the version granted (major in the low byte, minor in the high one), 2.2 unless
// a test says otherwise; non-zero when the start failed (nothing to stop then).
int32_t NetSocketsStart(uint16_t *granted);
void NetSocketsStop();

// ---- Names of the local host ----

// The node name, when it and its terminator fit `capacity`; otherwise TooSmall and nothing is
// written (never a cut, unterminated name).
NetResult NetHostName(char *buffer, uint32_t capacity);
// These take the in/out size: the capacity in, on Ok the length plus 1, on TooSmall the size
// needed.
// The short computer name: the node name's first label, cut to 15 bytes (as long as a
// NetBIOS name may be), so a buffer too small for the node name may still hold it.
NetResult NetComputerName(char *buffer, uint32_t *size);
// The fully qualified name: the node name when it holds a dot, else its canonical name when
// it resolves, else the node name itself; resolution never makes it fail.
NetResult NetFQDN(char *buffer, uint32_t *size);
// The official name that `name` resolves to, as a heap copy (MemAlloc) in *canonical.
NetResult NetCanonicalName(const char *name, char **canonical);

// ---- Test seams ----

// The names the system would give. Null restores the system; the texts must outlive their use.
struct NetHostForTest {
    const char *nodename;   // what uname gives
    const char *canonical;  // what every name resolves to; null: nothing resolves
};
void NetSetHostForTest(const NetHostForTest *host);

// The socket library's answer to a start; null restores the default (0 and version 2.2).
struct NetSocketsForTest {
    int32_t result;
    uint16_t granted;
};
void NetSetSocketsForTest(const NetSocketsForTest *sockets);
// Starts not yet stopped.
int64_t NetSocketsOpenForTest();

// ---- Addresses and adapters ----
// Addresses are in network byte order; families are the library's InetAddrFamilyIPv4 (4 bytes)
// and InetAddrFamilyIPv6 (16 bytes).

// Room for the text of any address with its terminator (IPv6 with an IPv4 tail).
constexpr uint32_t kNetAddrTextSize = 46;

// The text of an address into `out` (kNetAddrTextSize bytes): its length; 0 and the empty
// text for another family.
uint32_t NetAddrToText(uint16_t family, const void *address, char *out);
// The strict forms only: four decimal parts for IPv4, the standard forms for IPv6.
bool NetTextToAddr(uint16_t family, const char *text, void *address);
// The classic IPv4 reading: "a", "a.b", "a.b.c" or "a.b.c.d", each part decimal, octal after a
// leading "0" or hex after "0x". The whole text must be the address: nothing may follow it.
bool NetClassicTextToIPv4(const char *text, uint32_t *address);

// The IPv4 addresses `name` resolves to, each once, in the resolver's order.
NetResult NetResolveIPv4(const char *name, void (*each)(void *context, uint32_t address),
                         void *context);

enum class NetAdapterKind : uint8_t { Ethernet, Wireless, Loopback, Other };
struct NetAdapterAddress {
    NetAdapterKind kind;
    bool up;  // up and running
    uint8_t address[16];
};
// The unicast IPv6 addresses of every adapter, adapter by adapter in the system's order.
NetResult NetEachIPv6Address(void (*each)(void *context, const NetAdapterAddress &address),
                             void *context);

// Test seam: what the resolver and the adapters answer. Null restores the system; the
// tables must outlive their use.
struct NetAddressesForTest {
    const uint32_t *resolved;  // what every name resolves to; null: nothing resolves
    size_t resolvedCount;
    const NetAdapterAddress *adapters;
    size_t adapterCount;
    NetResult adaptersResult;  // not Ok: the adapters cannot be listed
};
void NetSetAddressesForTest(const NetAddressesForTest *addresses);

// ---- end addresses and adapters ----

}  // namespace brel
