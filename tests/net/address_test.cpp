#include "net/address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/host.h"
#include "platform/net.h"
#include "support/alloc_fail.h"

namespace brel {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

uint32_t IPv4(const char *dotted) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

NetAdapterAddress Adapter(NetAdapterKind kind, bool up, const char *ipv6) {
    NetAdapterAddress a{kind, up, {}};
    EXPECT_EQ(inet_pton(AF_INET6, ipv6, a.address), 1) << ipv6;
    return a;
}

// The fake resolver and adapters, and the real ones again after each test.
class AddressTest : public ::testing::Test {
protected:
    void TearDown() override {
        NetSetAddressesForTest(nullptr);
        NetSetHostForTest(nullptr);
        NetInit();
        EXPECT_EQ(NetSocketsOpenForTest(), 0) << "socket starts and stops balance";
    }
    void Fake(std::vector<uint32_t> resolved, std::vector<NetAdapterAddress> adapters,
              bool resolves = true, NetResult adaptersResult = NetResult::Ok) {
        resolved_ = std::move(resolved);
        adapters_ = std::move(adapters);
        fake_ = {resolves ? resolved_.data() : nullptr, resolved_.size(), adapters_.data(),
                 adapters_.size(), adaptersResult};
        // A pointer even for an empty list: an empty list still resolves.
        if (resolves && resolved_.empty())
            fake_.resolved = &none_;
        NetSetAddressesForTest(&fake_);
        host_ = {"vm", "vm"};
        NetSetHostForTest(&host_);
    }

private:
    std::vector<uint32_t> resolved_;
    std::vector<NetAdapterAddress> adapters_;
    NetAddressesForTest fake_{};
    NetHostForTest host_{};
    uint32_t none_ = 0;
};

TEST_F(AddressTest, LenientIPv4TextAgainstInetAton) {
    const struct {
        const char *name;
        const char *text;
        bool agrees;           // with inet_aton, both in status and address
        const char *expected;  // where it does not: the address, or null for StatusFailure
    } cases[] = {
        {"four parts", "192.0.2.1", true, nullptr},
        {"short form a.b", "10.1", true, nullptr},
        {"short form a.b.c", "1.2.65535", true, nullptr},
        {"one part", "16909060", true, nullptr},
        {"zeros", "00.0.0.1", true, nullptr},
        {"broadcast", "255.255.255.255", true, nullptr},
        {"hex broadcast", "0xFF.0xff.0XfF.0xFF", true, nullptr},
        {"part above 255", "256.1.1.1", true, nullptr},
        {"empty", "", true, nullptr},
        {"letters", "host.example", true, nullptr},
        {"leading zeros are decimal", "010.001.000.255", false, "10.1.0.255"},
        {"0x before decimal digits", "0x10.0.0.1", false, "10.0.0.1"},
        {"hex letters fail", "0xa.0.0.1", false, nullptr},
        {"x dropped anywhere", "1x2.3.4.5", false, "12.3.4.5"},
        {"broadcast with a leading zero", "0255.255.255.255", false, "255.255.255.255"},
        {"broadcast, last part padded", "255.255.255.0255", false, "255.255.255.255"},
        {"trailing text", "1.2.3.4 junk", false, nullptr},
        {"leading blank", " 1.2.3.4", true, nullptr},
    };
    for (const auto &c : cases) {
        uint32_t address = kUntouched;
        const StatusCode status = IPAddrASCIIToNetwork(c.text, &address);
        in_addr model{};
        const bool modelOk = inet_aton(c.text, &model) != 0;
        if (c.agrees) {
            EXPECT_EQ(status, modelOk ? StatusSuccess : StatusFailure) << c.name;
            EXPECT_EQ(address, modelOk ? model.s_addr : kUntouched) << c.name;
            continue;
        }
        EXPECT_EQ(status, c.expected != nullptr ? StatusSuccess : StatusFailure) << c.name;
        EXPECT_EQ(address, c.expected != nullptr ? IPv4(c.expected) : kUntouched) << c.name;
        EXPECT_FALSE(modelOk && model.s_addr == address) << c.name << ": no difference";
    }
}

TEST_F(AddressTest, IPv4ToText) {
    const struct {
        const char *name;
        const char *address;
        uint32_t capacity;  // 0: a NULL text
        StatusCode status;
        uint32_t size;
    } cases[] = {
        {"fits", "192.0.2.10", 16, StatusSuccess, 11},
        {"exact", "192.0.2.10", 11, StatusSuccess, 11},
        {"capacity of the length", "192.0.2.10", 10, StatusBufferTooSmall, 11},
        {"widest", "255.255.255.255", 16, StatusSuccess, 16},
        {"NULL text", "0.0.0.0", 0, StatusBadArgument, 0},
    };
    for (const auto &c : cases) {
        char text[32];
        std::memset(text, '#', sizeof text);
        uint32_t size = c.capacity;
        EXPECT_EQ(IPAddrNetworkToASCII(IPv4(c.address), c.capacity != 0 ? text : nullptr, &size),
                  c.status)
            << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        if (c.status == StatusSuccess)
            EXPECT_STREQ(text, c.address) << c.name;
        else
            EXPECT_EQ(text[0], '#') << c.name;
    }
}

TEST_F(AddressTest, FamilyTextToNetworkAgainstInetPton) {
    const struct {
        const char *name;
        uint32_t family;
        const char *text;
        uint32_t capacity;
        StatusCode status;
    } cases[] = {
        {"IPv4", InetAddrFamilyIPv4, "192.0.2.1", 4, StatusSuccess},
        {"IPv4 broadcast", InetAddrFamilyIPv4, "255.255.255.255", 4, StatusSuccess},
        {"IPv4 in a big buffer", InetAddrFamilyIPv4, "192.0.2.1", 16, StatusSuccess},
        {"IPv4 size 2", InetAddrFamilyIPv4, "255.255.255.255", 2, StatusBufferTooSmall},
        {"IPv4 leading zero", InetAddrFamilyIPv4, "01.2.3.4", 4, StatusInvalidParameter},
        {"IPv4 short form", InetAddrFamilyIPv4, "10.1", 4, StatusInvalidParameter},
        {"IPv4 with a port", InetAddrFamilyIPv4, "192.0.2.1:80", 4, StatusInvalidParameter},
        {"IPv6", InetAddrFamilyIPv6, "2001:db8::1", 16, StatusSuccess},
        {"IPv6 with IPv4 tail", InetAddrFamilyIPv6, "::ffff:192.0.2.1", 16, StatusSuccess},
        {"IPv6 size 15", InetAddrFamilyIPv6, "::1", 15, StatusBufferTooSmall},
        {"IPv6 scope", InetAddrFamilyIPv6, "fe80::1%3", 16, StatusInvalidParameter},
        {"IPv6 brackets", InetAddrFamilyIPv6, "[::1]", 16, StatusInvalidParameter},
        {"IPv4 text as IPv6", InetAddrFamilyIPv6, "192.0.2.1", 16, StatusInvalidParameter},
        {"unknown family", 3, "192.0.2.1", 16, StatusInvalidParameter},
    };
    for (const auto &c : cases) {
        uint8_t address[17];
        std::memset(address, 0xEE, sizeof address);
        uint32_t size = c.capacity;
        EXPECT_EQ(InetAddrUTF8ToNetwork(c.family, c.text, address, &size), c.status) << c.name;
        if (c.status != StatusSuccess) {
            EXPECT_EQ(size, c.capacity) << c.name;
            EXPECT_EQ(address[0], 0xEE) << c.name;
            continue;
        }
        const bool v4 = c.family == InetAddrFamilyIPv4;
        uint8_t model[16];
        ASSERT_EQ(inet_pton(v4 ? AF_INET : AF_INET6, c.text, model), 1) << c.name;
        EXPECT_EQ(size, v4 ? 4u : 16u) << c.name;
        EXPECT_EQ(std::memcmp(address, model, size), 0) << c.name;
        EXPECT_EQ(address[size], 0xEE) << c.name;
    }
}

TEST_F(AddressTest, FamilyNetworkToTextAgainstInetNtop) {
    const struct {
        const char *name;
        uint32_t family;
        const char *text;  // the address, and the text inet_ntop makes of it
        uint32_t addressSize;
        uint32_t capacity;
        StatusCode status;
    } cases[] = {
        {"IPv4", InetAddrFamilyIPv4, "192.0.2.1", 4, 46, StatusSuccess},
        {"IPv4 exact", InetAddrFamilyIPv4, "192.0.2.1", 4, 10, StatusSuccess},
        {"IPv4 short keeps size", InetAddrFamilyIPv4, "192.0.2.1", 4, 9, StatusBufferTooSmall},
        {"IPv4 of 16 bytes", InetAddrFamilyIPv4, "192.0.2.1", 16, 46, StatusInvalidParameter},
        {"IPv6", InetAddrFamilyIPv6, "2001:db8::1", 16, 46, StatusSuccess},
        {"IPv6 mapped", InetAddrFamilyIPv6, "::ffff:192.0.2.1", 16, 46, StatusSuccess},
        {"IPv6 of 4 bytes", InetAddrFamilyIPv6, "::1", 4, 46, StatusInvalidParameter},
        {"unknown family", 23, "::1", 16, 46, StatusInvalidParameter},
    };
    for (const auto &c : cases) {
        const bool v4 = c.family == InetAddrFamilyIPv4;
        uint8_t address[16] = {};
        ASSERT_EQ(inet_pton(v4 ? AF_INET : AF_INET6, c.text, address), 1) << c.name;
        char text[64];
        std::memset(text, '#', sizeof text);
        uint32_t size = c.capacity;
        EXPECT_EQ(InetAddrNetworkToUTF8(c.family, address, c.addressSize, text, &size), c.status)
            << c.name;
        if (c.status == StatusSuccess) {
            EXPECT_STREQ(text, c.text) << c.name;
            EXPECT_EQ(size, std::strlen(c.text) + 1) << c.name;
        } else {
            EXPECT_EQ(size, c.capacity) << c.name;
            EXPECT_EQ(text[0], '#') << c.name;
        }
    }
}

TEST_F(AddressTest, ArgumentsAndTheNetworkFlag) {
    uint32_t address = 0, size = 16, count = 4;
    char text[16];
    InetAddrStrEntry entries[4];
    EXPECT_EQ(IPAddrASCIIToNetwork(nullptr, &address), StatusBadArgument);
    EXPECT_EQ(IPAddrASCIIToNetwork("1.2.3.4", nullptr), StatusBadArgument);
    EXPECT_EQ(InetAddrNetworkToUTF8(InetAddrFamilyIPv4, nullptr, 4, text, &size),
              StatusBadArgument);
    EXPECT_EQ(InetAddrUTF8ToNetwork(InetAddrFamilyIPv4, "1.2.3.4", nullptr, &size),
              StatusBadArgument);
    EXPECT_EQ(GetIPAddrStrList(nullptr, &count, nullptr), StatusBadArgument);
    EXPECT_EQ(GetIPAddrStrList("localhost", nullptr, nullptr), StatusBadArgument);
    EXPECT_EQ(GetInetAddrStrList(0, nullptr, entries), StatusBadArgument);
    NetTerm();
    // The selector is checked before the flag.
    EXPECT_EQ(GetInetAddrStrList(3, &count, entries), StatusInvalidParameter);
    EXPECT_EQ(GetInetAddrStrList(0, &count, entries), StatusNotInitialized);
    EXPECT_EQ(GetIPAddrStrList("localhost", &count, nullptr), StatusNotInitialized);
    EXPECT_EQ(IPAddrASCIIToNetwork("1.2.3.4", &address), StatusNotInitialized);
    EXPECT_EQ(IPAddrNetworkToASCII(0, text, &size), StatusNotInitialized);
    EXPECT_EQ(InetAddrNetworkToUTF8(InetAddrFamilyIPv4, &address, 4, text, &size),
              StatusNotInitialized);
    EXPECT_EQ(InetAddrUTF8ToNetwork(InetAddrFamilyIPv4, "1.2.3.4", &address, &size),
              StatusNotInitialized);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(size, 16u);
}

// Numeric texts and names from /etc/hosts only: nothing here asks a name server.
TEST_F(AddressTest, HostAddressesFromTheRealResolver) {
    const struct {
        const char *name;
        const char *host;
        const char *first;
    } cases[] = {
        {"localhost", "localhost", "127.0.0.1"},
        {"dotted", "127.0.0.1", "127.0.0.1"},
        {"short form", "10.1", "10.0.0.1"},
        {"octal part", "010.1.2.3", "8.1.2.3"},
    };
    for (const auto &c : cases) {
        IPv4Slot slots[8];
        uint32_t count = 8;
        ASSERT_EQ(GetIPAddrStrList(c.host, &count, slots), StatusSuccess) << c.name;
        ASSERT_GE(count, 1u) << c.name;
        EXPECT_STREQ(slots[0], c.first) << c.name;
        uint32_t query = 0;
        EXPECT_EQ(GetIPAddrStrList(c.host, &query, nullptr), StatusSuccess) << c.name;
        EXPECT_EQ(query, count) << c.name;
    }
}

TEST_F(AddressTest, HostAddressesCapacityAndFallback) {
    const struct {
        const char *name;
        std::vector<uint32_t> resolved;
        bool resolves;
        const char *host;
        uint32_t capacity;
        bool withSlots;
        StatusCode status;
        uint32_t count;
        std::vector<std::string> slots;
    } cases[] = {
        {"two fit",
         {IPv4("192.0.2.1"), IPv4("192.0.2.2")},
         true,
         "h",
         2,
         true,
         0,
         2,
         {"192.0.2.1", "192.0.2.2"}},
        {"one slot for two",
         {IPv4("192.0.2.1"), IPv4("192.0.2.2")},
         true,
         "h",
         1,
         true,
         StatusBufferTooSmall,
         2,
         {"192.0.2.1"}},
        {"count query", {IPv4("192.0.2.1"), IPv4("192.0.2.2")}, true, "h", 0, false, 0, 2, {}},
        {"no address", {}, true, "h", 2, true, 0, 0, {}},
        {"unresolved dotted text", {}, false, "10.1", 2, true, 0, 1, {"10.0.0.1"}},
        {"unresolved broadcast", {}, false, "255.255.255.255", 2, true, 0, 1, {"255.255.255.255"}},
        {"unresolved name", {}, false, "h.invalid", 2, true, StatusFailure, kUntouched, {}},
    };
    for (const auto &c : cases) {
        Fake(c.resolved, {}, c.resolves);
        IPv4Slot slots[4];
        std::memset(slots, '#', sizeof slots);
        uint32_t count = c.status == StatusFailure ? kUntouched : c.capacity;
        EXPECT_EQ(GetIPAddrStrList(c.host, &count, c.withSlots ? slots : nullptr), c.status)
            << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        for (size_t i = 0; i < c.slots.size(); i++)
            EXPECT_EQ(std::string(slots[i]), c.slots[i]) << c.name;
        EXPECT_EQ(slots[c.slots.size()][0], '#') << c.name;
    }
}

struct ListCase {
    const char *name;
    std::vector<uint32_t> ipv4;
    std::vector<NetAdapterAddress> adapters;
    uint32_t selector;
    uint32_t capacity;
    bool withEntries;
    StatusCode status;
    uint32_t count;
    std::vector<std::string> entries;  // "4 text" or "6 text", in order
};

TEST_F(AddressTest, LocalListCapacityFilterAndOrder) {
    using K = NetAdapterKind;
    const auto global = Adapter(K::Ethernet, true, "2001:db8::1");
    const std::vector<NetAdapterAddress> mixed = {
        Adapter(K::Ethernet, true, "fe80::1"),  // link-local first on its adapter
        global,
        Adapter(K::Loopback, true, "::1"),
        Adapter(K::Ethernet, false, "2001:db8::2"),  // down
        Adapter(K::Other, true, "2001:db8::3"),      // a tunnel
        Adapter(K::Wireless, true, "fec0::1"),
        Adapter(K::Wireless, true, "fd00::1"),  // unique-local counts as global
    };
    const uint32_t a = IPv4("192.0.2.1"), b = IPv4("192.0.2.2");
    const ListCase cases[] = {
        {"order and filter",
         {a},
         mixed,
         0,
         8,
         true,
         0,
         5,
         {"4 192.0.2.1", "6 2001:db8::1", "6 fd00::1", "6 fec0::1", "6 fe80::1"}},
        {"IPv6 only",
         {a},
         mixed,
         2,
         8,
         true,
         0,
         4,
         {"6 2001:db8::1", "6 fd00::1", "6 fec0::1", "6 fe80::1"}},
        {"IPv4 only", {a, b}, mixed, 1, 8, true, 0, 2, {"4 192.0.2.1", "4 192.0.2.2"}},
        {"count query", {a, b}, mixed, 0, 0, false, 0, 6, {}},
        {"IPv4 do not all fit", {a, b}, {}, 1, 1, true, StatusBufferTooSmall, 2, {}},
        {"IPv4 fit, IPv6 not", {a}, {global}, 0, 1, true, StatusBufferTooSmall, 2, {"4 192.0.2.1"}},
        {"IPv4 over, no IPv6", {a, b}, {}, 0, 1, true, StatusBufferTooSmall, 2, {}},
        {"IPv4 over, IPv6 after", {a, b}, {global}, 0, 1, true, StatusBufferTooSmall, 3, {}},
        {"no room at all", {a}, {global}, 0, 0, true, StatusBufferTooSmall, 2, {}},
        {"nothing", {}, {}, 0, 4, true, 0, 0, {}},
    };
    for (const ListCase &c : cases) {
        Fake(c.ipv4, c.adapters);
        InetAddrStrEntry entries[9];
        std::memset(entries, '#', sizeof entries);
        uint32_t count = c.capacity;
        EXPECT_EQ(GetInetAddrStrList(c.selector, &count, c.withEntries ? entries : nullptr),
                  c.status)
            << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        for (size_t i = 0; i < c.entries.size(); i++) {
            const std::string got =
                std::to_string(entries[i].family == InetAddrFamilyIPv4 ? 4 : 6) + " " +
                entries[i].text;
            EXPECT_EQ(got, c.entries[i]) << c.name << " entry " << i;
            EXPECT_EQ(entries[i].zero, 0) << c.name;
        }
        EXPECT_EQ(entries[c.entries.size()].family, 0x2323) << c.name << ": one entry too many";
    }
}

TEST_F(AddressTest, LocalListFailures) {
    Fake({IPv4("192.0.2.1")}, {}, true, NetResult::Failed);
    InetAddrStrEntry entries[4];
    uint32_t count = 4;
    EXPECT_EQ(GetInetAddrStrList(0, &count, entries), StatusFailure);
    EXPECT_EQ(count, 4u) << "count untouched";
    count = 4;
    EXPECT_EQ(GetInetAddrStrList(1, &count, entries), StatusSuccess) << "IPv4 alone";
    Fake({IPv4("192.0.2.1")}, {});
    {
        // The slot array of the IPv4 pass.
        test::AllocFailGuard failing(0);
        count = 4;
        EXPECT_EQ(GetInetAddrStrList(1, &count, entries), StatusOutOfMemory);
        EXPECT_EQ(count, 4u);
    }
    // Without a node an address is skipped.
    Fake({}, {Adapter(NetAdapterKind::Ethernet, true, "2001:db8::1")});
    {
        test::AllocFailGuard failing(0);
        count = 4;
        EXPECT_EQ(GetInetAddrStrList(2, &count, entries), StatusSuccess);
        EXPECT_EQ(count, 0u);
    }
}

// The host name's address from /etc/hosts, or an empty text when the name is not there (then
// the pass would ask a name server, which no test may do).
std::string HostsAddressOfHostName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return "";
    std::ifstream hosts("/etc/hosts");
    for (std::string line; std::getline(hosts, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string address, name;
        fields >> address;
        while (fields >> name)
            if (name == host)
                return address;
    }
    return "";
}

TEST_F(AddressTest, LocalListOnThisMachine) {
    const std::string hostAddress = HostsAddressOfHostName();
    if (hostAddress.empty() || hostAddress.find(':') != std::string::npos)
        GTEST_SKIP() << "the host name is not an IPv4 name of /etc/hosts";
    uint32_t count = 0;
    ASSERT_EQ(GetInetAddrStrList(0, &count, nullptr), StatusSuccess);
    std::vector<InetAddrStrEntry> entries(count + 1);
    uint32_t filled = count + 1;
    ASSERT_EQ(GetInetAddrStrList(0, &filled, entries.data()), StatusSuccess);
    EXPECT_EQ(filled, count);
    entries.resize(filled);
    bool hostSeen = false;
    int lastRank = -1;
    for (const InetAddrStrEntry &e : entries) {
        SCOPED_TRACE(e.text);
        uint8_t address[16];
        uint32_t size = sizeof address;
        ASSERT_EQ(InetAddrUTF8ToNetwork(e.family, e.text, address, &size), StatusSuccess);
        // IPv4 first (rank 0), then IPv6 global (1), site-local (2), link-local (3).
        int rank = 0;
        if (e.family == InetAddrFamilyIPv6) {
            EXPECT_STRNE(e.text, "::1");
            const bool fe = address[0] == 0xFE;
            rank = fe && (address[1] & 0xC0) == 0x80   ? 3
                   : fe && (address[1] & 0xC0) == 0xC0 ? 2
                                                       : 1;
        }
        EXPECT_GE(rank, lastRank) << "out of order";
        lastRank = rank;
        hostSeen |= e.family == InetAddrFamilyIPv4 && hostAddress == e.text;
    }
    EXPECT_TRUE(hostSeen) << hostAddress << " of the host name, a loopback address here";
}

}  // namespace
}  // namespace brel
