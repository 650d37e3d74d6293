// The local host's IPv4 and IPv6 address lists and the conversion of addresses between text
// and network form. Every function runs inside the network frame (host.h): StatusBadArgument
// for a missing pointer, then StatusNotInitialized while the network flag is clear.
#pragma once

#include <cstdint>

#include "qxbrel64/net.h"
#include "qxbrel64/types.h"

namespace brel {

// The dotted text of one IPv4 address, terminated; empty when it could not be rendered.
constexpr uint32_t kIPv4SlotSize = 16;
using IPv4Slot = char[kIPv4SlotSize];

// `*count` is the capacity of the array in elements on entry and the number of addresses found
// on return, which may pass it (then StatusBufferTooSmall). A NULL array asks for the count.
// The IPv4 addresses `hostName` resolves to; a name that does not resolve is read as dotted
// text (StatusFailure, count untouched, when it is not).
StatusCode GetIPAddrStrList(const char *hostName, uint32_t *count, IPv4Slot *slots);
// The local host's addresses (selector InetAddrListBoth, InetAddrListIPv4 or InetAddrListIPv6):
// IPv4 (those its host name resolves to) before IPv6 (the unicast addresses of Ethernet and
// wireless adapters that are up, global first, then site-local, then link-local). A list that does
// not fit writes no IPv4 entry at all.
StatusCode GetInetAddrStrList(uint32_t selector, uint32_t *count, InetAddrStrEntry *entries);

// Dotted IPv4 text to a u32 in network byte order. Lenient: every part is read as decimal
// (leading zeros dropped, a lower-case "x" dropped anywhere, so "0x10" is 10), short forms
// ("10.1") are accepted, and a part with hex letters fails (StatusFailure) except in the
// spelling "0xff.0xff.0xff.0xff". Not a validator for access decisions.
StatusCode IPAddrASCIIToNetwork(const char *text, uint32_t *address);
// The dotted text of an address; `*size` is set to the needed size on success and on
// StatusBufferTooSmall.
StatusCode IPAddrNetworkToASCII(uint32_t address, char *text, uint32_t *size);

// Family InetAddrFamilyIPv4 (4 bytes) or InetAddrFamilyIPv6 (16 bytes), else
// StatusInvalidParameter. A text that does not fit gives StatusBufferTooSmall with `*size`
// unchanged (46 bytes hold every text).
StatusCode InetAddrNetworkToUTF8(uint32_t family, const void *address, uint32_t addressSize,
                                 char *text, uint32_t *size);
// Strict text: dotted decimal for IPv4, the standard forms for IPv6 (no port, brackets or
// scope). StatusInvalidParameter for text that is no address of the family; a capacity below
// the address gives StatusBufferTooSmall with `*size` unchanged.
StatusCode InetAddrUTF8ToNetwork(uint32_t family, const char *text, void *address, uint32_t *size);

}  // namespace brel
