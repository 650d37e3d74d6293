#include "net/address.h"

#include <cstring>

#include "net/host.h"
#include "platform/alloc.h"
#include "platform/crt.h"
#include "platform/net.h"

namespace brel {
namespace {

constexpr uint32_t kHostNameSize = 64;
constexpr uint32_t kIPv6Size = 16;
// The one spelling with hex letters that the lenient reading accepts.
constexpr char kBroadcastHex[] = "0xff.0xff.0xff.0xff";

// The frame around one operation's work: the flag, the socket library, and its stop.
template <typename Work>
StatusCode InFrame(Work work) {
    if (StatusCode status = NetFrameStart(); status != StatusSuccess)
        return status;
    const StatusCode status = work();
    NetWSAStop();
    return status;
}

// Appends to a caller's array: without one only the total grows; a full array takes nothing
// more and answers StatusBufferTooSmall, so the last append tells whether everything fitted.
struct Appender {
    uint32_t capacity;
    uint32_t total;
    bool counting;  // no array

    template <typename Fill>
    StatusCode Append(Fill fill) {
        const uint32_t at = total++;
        if (counting)
            return StatusSuccess;
        if (at >= capacity)
            return StatusBufferTooSmall;
        fill(at);
        return StatusSuccess;
    }
};

struct SlotList {
    Appender appender;
    IPv4Slot *slots;
    StatusCode last;
};

void AppendIPv4Slot(void *context, uint32_t address) {
    auto &list = *static_cast<SlotList *>(context);
    list.last = list.appender.Append([&](uint32_t at) {
        // At most 15 characters; the empty text when nothing is rendered.
        char text[kNetAddrTextSize] = {};
        NetAddrToText(InetAddrFamilyIPv4, &address, text);
        std::memcpy(list.slots[at], text, kIPv4SlotSize);
    });
}

// An entry with its text field zeroed, so whatever is written stays terminated inside it.
char *StartEntry(InetAddrStrEntry &entry, uint16_t family) {
    entry.family = family;
    entry.zero = 0;
    std::memset(entry.text, 0, sizeof entry.text);
    return entry.text;
}

// The IPv4 pass: the addresses the host name resolves to, all or none of them written.
StatusCode AddIPv4Addresses(Appender &appender, InetAddrStrEntry *entries) {
    char host[kHostNameSize];
    uint32_t hostSize = sizeof host;
    if (StatusCode status = GetIPHostName(host, &hostSize); status != StatusSuccess)
        return status;
    uint32_t found = entries != nullptr ? appender.capacity : 0;
    IPv4Slot none[1];
    IPv4Slot *slots = nullptr;
    if (entries != nullptr && found != 0) {
        // In size_t a u32 count of 16-byte slots cannot wrap; a huge capacity fails to allocate.
        slots = static_cast<IPv4Slot *>(MemAlloc(size_t(found) * sizeof(IPv4Slot)));
        if (slots == nullptr)
            return StatusOutOfMemory;
    }
    // A full array of no slots still refuses every address.
    StatusCode status = GetIPAddrStrList(host, &found,
                                         entries == nullptr ? nullptr
                                         : slots != nullptr ? slots
                                                            : none);
    if (status == StatusSuccess && entries != nullptr) {
        for (uint32_t i = 0; i < found; i++)
            status = appender.Append([&](uint32_t at) {
                std::memcpy(StartEntry(entries[at], InetAddrFamilyIPv4), slots[i],
                            strnlen(slots[i], kIPv4SlotSize - 1));
            });
    } else if (status == StatusSuccess || status == StatusBufferTooSmall) {
        appender.total += found;
    }
    MemFree(slots);
    return status;
}

struct IPv6Node {
    IPv6Node *next;
    uint8_t address[kIPv6Size];
};

struct IPv6List {
    IPv6Node *head;
    IPv6Node **tail;
};

// The addresses of Ethernet and wireless adapters that are up; a node that cannot be had
// skips its address.
void CollectIPv6(void *context, const NetAdapterAddress &found) {
    auto &list = *static_cast<IPv6List *>(context);
    const bool counts = found.up && (found.kind == NetAdapterKind::Ethernet ||
                                     found.kind == NetAdapterKind::Wireless);
    if (!counts)
        return;
    auto *node = static_cast<IPv6Node *>(MemAlloc(sizeof(IPv6Node)));
    if (node == nullptr)
        return;
    node->next = nullptr;
    std::memcpy(node->address, found.address, kIPv6Size);
    *list.tail = node;
    list.tail = &node->next;
}

void FreeIPv6List(IPv6Node *node) {
    while (node != nullptr) {
        IPv6Node *next = node->next;
        MemFree(node);
        node = next;
    }
}

// 0 global (and unique-local), 1 site-local fec0::/10, 2 link-local fe80::/10.
int IPv6Rank(const uint8_t *address) {
    if (address[0] != 0xFE)
        return 0;
    switch (address[1] & 0xC0) {
    case 0xC0:
        return 1;
    case 0x80:
        return 2;
    default:
        return 0;
    }
}

StatusCode AppendIPv6Entry(Appender &appender, InetAddrStrEntry *entries, const uint8_t *address) {
    return appender.Append([&](uint32_t at) {
        // Its status is not consulted: a rendering that fails leaves the empty text.
        uint32_t size = sizeof entries[at].text;
        InetAddrNetworkToUTF8(InetAddrFamilyIPv6, address, kIPv6Size,
                              StartEntry(entries[at], InetAddrFamilyIPv6), &size);
    });
}

// The IPv6 pass: global addresses first, then site-local, then link-local, each group in
// adapter order.
StatusCode AddIPv6Addresses(Appender &appender, InetAddrStrEntry *entries) {
    IPv6List list{nullptr, nullptr};
    list.tail = &list.head;
    if (const NetResult listed = NetEachIPv6Address(CollectIPv6, &list); listed != NetResult::Ok) {
        FreeIPv6List(list.head);
        return listed == NetResult::OutOfMemory ? StatusOutOfMemory : StatusFailure;
    }
    StatusCode status = StatusSuccess;
    for (int rank = 0; rank < 3; rank++)
        for (const IPv6Node *node = list.head; node != nullptr; node = node->next)
            if (IPv6Rank(node->address) == rank)
                status = AppendIPv6Entry(appender, entries, node->address);
    FreeIPv6List(list.head);
    return status;
}

// Each part read as decimal: lower-case "x" dropped anywhere, and the leading zeros of a part
// dropped unless the part is only zeros (then one stays).
void RewriteDecimal(const char *text, char *out) {
    bool partStart = true;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == 'x')
            continue;
        if (partStart && *p == '0' && p[1] != '.' && p[1] != '\0')
            continue;
        *out++ = *p;
        partStart = *p == '.';
    }
    *out = '\0';
}

uint16_t FamilyOf(uint32_t family, uint32_t *addressSize) {
    if (family == InetAddrFamilyIPv4 || family == InetAddrFamilyIPv6) {
        *addressSize = family == InetAddrFamilyIPv4 ? 4 : kIPv6Size;
        return uint16_t(family);
    }
    return 0;
}

}  // namespace

StatusCode GetIPAddrStrList(const char *hostName, uint32_t *count, IPv4Slot *slots) {
    if (hostName == nullptr || count == nullptr)
        return StatusBadArgument;
    return InFrame([&] {
        SlotList list{{*count, 0, slots == nullptr}, slots, StatusSuccess};
        const NetResult resolved = NetResolveIPv4(hostName, AppendIPv4Slot, &list);
        if (resolved == NetResult::OutOfMemory)
            return StatusOutOfMemory;
        if (resolved != NetResult::Ok) {
            uint32_t address = 0;
            if (!NetClassicTextToIPv4(hostName, &address))
                return StatusFailure;
            AppendIPv4Slot(&list, address);
        }
        *count = list.appender.total;
        return list.last;
    });
}

StatusCode GetInetAddrStrList(uint32_t selector, uint32_t *count, InetAddrStrEntry *entries) {
    if (count == nullptr)
        return StatusBadArgument;
    if (selector > InetAddrListIPv6)
        return StatusInvalidParameter;
    return InFrame([&] {
        Appender appender{*count, 0, entries == nullptr};
        StatusCode status = StatusSuccess;
        if (selector != InetAddrListIPv6)
            status = AddIPv4Addresses(appender, entries);
        if ((status == StatusSuccess || status == StatusBufferTooSmall) &&
            selector != InetAddrListIPv4)
            status = AddIPv6Addresses(appender, entries);
        if (status != StatusSuccess && status != StatusBufferTooSmall)
            return status;
        *count = appender.total;
        return entries != nullptr && appender.total > appender.capacity ? StatusBufferTooSmall
                                                                        : status;
    });
}

StatusCode IPAddrASCIIToNetwork(const char *text, uint32_t *address) {
    if (text == nullptr || address == nullptr)
        return StatusBadArgument;
    return InFrame([&] {
        auto *decimal = static_cast<char *>(MemAlloc(std::strlen(text) + 1));
        if (decimal == nullptr)
            return StatusOutOfMemory;
        RewriteDecimal(text, decimal);
        uint32_t parsed = 0;
        // Validity comes from the reading itself, so every spelling of 255.255.255.255 that
        // the rewrite accepts for other addresses is accepted too.
        bool read = NetClassicTextToIPv4(decimal, &parsed);
        MemFree(decimal);
        if (!read && AsciiStrICmp(text, kBroadcastHex) == 0) {
            parsed = 0xFFFFFFFF;
            read = true;
        }
        if (!read)
            return StatusFailure;
        *address = parsed;
        return StatusSuccess;
    });
}

StatusCode IPAddrNetworkToASCII(uint32_t address, char *text, uint32_t *size) {
    if (text == nullptr || size == nullptr)
        return StatusBadArgument;
    return InFrame([&] {
        char rendered[kNetAddrTextSize];
        const uint32_t length = NetAddrToText(InetAddrFamilyIPv4, &address, rendered);
        if (length == 0)
            return StatusFailure;
        const uint32_t capacity = *size;
        *size = length + 1;
        if (capacity < length + 1)
            return StatusBufferTooSmall;
        std::memcpy(text, rendered, length + 1);
        return StatusSuccess;
    });
}

StatusCode InetAddrNetworkToUTF8(uint32_t family, const void *address, uint32_t addressSize,
                                 char *text, uint32_t *size) {
    if (address == nullptr || text == nullptr || size == nullptr)
        return StatusBadArgument;
    return InFrame([&] {
        uint32_t expected = 0;
        const uint16_t platformFamily = FamilyOf(family, &expected);
        if (platformFamily == 0 || addressSize != expected)
            return StatusInvalidParameter;
        char rendered[kNetAddrTextSize];
        const uint32_t length = NetAddrToText(platformFamily, address, rendered);
        if (length == 0)
            return StatusInvalidParameter;
        if (*size < length + 1)
            return StatusBufferTooSmall;
        std::memcpy(text, rendered, length + 1);
        *size = length + 1;
        return StatusSuccess;
    });
}

StatusCode InetAddrUTF8ToNetwork(uint32_t family, const char *text, void *address, uint32_t *size) {
    if (text == nullptr || address == nullptr || size == nullptr)
        return StatusBadArgument;
    return InFrame([&] {
        uint32_t addressSize = 0;
        const uint16_t platformFamily = FamilyOf(family, &addressSize);
        if (platformFamily == 0)
            return StatusInvalidParameter;
        uint8_t parsed[kIPv6Size];
        if (!NetTextToAddr(platformFamily, text, parsed))
            return StatusInvalidParameter;
        if (*size < addressSize)
            return StatusBufferTooSmall;
        std::memcpy(address, parsed, addressSize);
        *size = addressSize;
        return StatusSuccess;
    });
}

}  // namespace brel

extern "C" {

StatusCode KQGetIPAddrStrList(const char *hostName, uint32_t *count, char (*slots)[16]) {
    return brel::GetIPAddrStrList(hostName, count, slots);
}

StatusCode KQGetInetAddrStrList(uint32_t selector, uint32_t *count, InetAddrStrEntry *entries) {
    return brel::GetInetAddrStrList(selector, count, entries);
}

StatusCode KQIPAddrASCIIToNetwork(const char *text, uint32_t *address) {
    return brel::IPAddrASCIIToNetwork(text, address);
}

StatusCode KQIPAddrNetworkToASCII(uint32_t address, char *text, uint32_t *size) {
    return brel::IPAddrNetworkToASCII(address, text, size);
}

StatusCode KQInetAddrNetworkToUTF8(uint32_t family, const void *address, uint32_t addressSize,
                                   char *text, uint32_t *size) {
    return brel::InetAddrNetworkToUTF8(family, address, addressSize, text, size);
}

StatusCode KQInetAddrUTF8ToNetwork(uint32_t family, const char *text, void *address,
                                   uint32_t *size) {
    return brel::InetAddrUTF8ToNetwork(family, text, address, size);
}
}
