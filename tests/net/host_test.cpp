#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "net/host.h"
#include "platform/net.h"
#include "qxbrel64/net.h"

namespace {

using brel::NetHostForTest;
using brel::NetSocketsForTest;

struct Answer {
    StatusCode status;
    std::string text;
    uint32_t size;
};

using Query = StatusCode (*)(char *, uint32_t *);

// `capacity` bytes of a buffer filled with '#', so untouched bytes show.
Answer Ask(Query query, uint32_t capacity, bool withBuffer = true) {
    char buffer[1024];
    std::memset(buffer, '#', sizeof buffer);
    Answer a{};
    a.size = capacity;
    a.status = query(withBuffer ? buffer : nullptr, &a.size);
    a.text = a.status == StatusSuccess && withBuffer ? std::string(buffer) : std::string(buffer, 1);
    return a;
}

using UCS2Query = StatusCode (*)(char16_t *, uint32_t *);

Answer AskUCS2(UCS2Query query, uint32_t capacity, bool withBuffer = true) {
    char16_t buffer[512] = {u'#'};
    Answer a{};
    a.size = capacity;
    a.status = query(withBuffer ? buffer : nullptr, &a.size);
    if (a.status == StatusSuccess && withBuffer)
        for (const char16_t *p = buffer; *p != 0; ++p)
            a.text += char(*p);
    return a;
}

// The local host's names, served by the seam for the length of a test.
class HostTest : public ::testing::Test {
protected:
    void TearDown() override {
        brel::NetSetHostForTest(nullptr);
        brel::NetSetSocketsForTest(nullptr);
        brel::NetInit();
        EXPECT_EQ(brel::NetSocketsOpenForTest(), 0) << "socket starts and stops balance";
    }
    void Host(const char *nodename, const char *canonical) {
        host_ = {nodename, canonical};
        brel::NetSetHostForTest(&host_);
    }

private:
    NetHostForTest host_{};
};

TEST_F(HostTest, FrameRefusesBeforeStartUpAndWhenTheSocketsFail) {
    Host("host1.example.org", "host1.example.org");
    const NetSocketsForTest refused{10091, 0};
    const NetSocketsForTest old{0, 0x0102};  // 2.1
    const struct {
        const char *name;
        const NetSocketsForTest *sockets;
        bool initialized;
        StatusCode status;
    } frames[] = {
        {"flag clear", nullptr, false, StatusNotInitialized},
        {"start fails", &refused, true, StatusFailure},
        {"version below 2.2", &old, true, StatusFailure},
    };
    const struct {
        const char *name;
        Query query;
    } queries[] = {
        {"host name", KQGetIPHostName},
        {"FQDN", KQGetIPFQDN},
        {"suffix", KQGetDNSSuffixNameName},
    };
    for (const auto &f : frames) {
        SCOPED_TRACE(f.name);
        brel::NetSetSocketsForTest(f.sockets);
        if (!f.initialized)
            brel::NetTerm();
        for (const auto &q : queries) {
            Answer a = Ask(q.query, 100);
            EXPECT_EQ(a.status, f.status) << q.name;
            EXPECT_EQ(a.text, "#") << q.name << ": the buffer is untouched";
            EXPECT_EQ(a.size, 100u) << q.name;
        }
        EXPECT_EQ(AskUCS2(KQUCS2GetIPHostName, 100).status, f.status);
        EXPECT_EQ(AskUCS2(KQUCS2GetIPFQDN, 100).status, f.status);
        brel::NetInit();
        EXPECT_EQ(brel::NetSocketsOpenForTest(), 0);
    }
}

TEST_F(HostTest, HostNameFallsBackToTheComputerName) {
    const std::string name64(64, 'n');  // as long as a Linux host name may be
    const struct {
        const char *name;
        std::string nodename;
        uint32_t capacity;
        StatusCode status;
        std::string text;  // "#" where the buffer must stay as it was
        uint32_t size;
    } cases[] = {
        {"fits", "host1.example.org", 100, StatusSuccess, "host1.example.org", 18},
        {"exact fit", "host1.example.org", 18, StatusSuccess, "host1.example.org", 18},
        {"one short: the first label", "host1.example.org", 17, StatusSuccess, "host1", 6},
        {"neither fits", "host1.example.org", 5, StatusBufferTooSmall, "", 6},
        {"no room at all is never written", "host1", 0, StatusBufferTooSmall, "#", 6},
        {"the label is cut to 15", "abcdefghijklmnopqrstuvwxyz.a", 20, StatusSuccess,
         "abcdefghijklmno", 16},
        {"64-byte name in 64 bytes", name64, 64, StatusSuccess, std::string(15, 'n'), 16},
        {"64-byte name in 65 bytes", name64, 65, StatusSuccess, name64, 65},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Host(c.nodename.c_str(), nullptr);
        Answer a = Ask(KQGetIPHostName, c.capacity);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.size, c.size);
        if (c.status == StatusSuccess || c.text == "#") {
            EXPECT_EQ(a.text, c.text);
        }
    }
    uint32_t size = 10;
    char buffer[10];
    EXPECT_EQ(KQGetIPHostName(nullptr, &size), StatusBadArgument);
    EXPECT_EQ(KQGetIPHostName(buffer, nullptr), StatusBadArgument);
    EXPECT_EQ(KQGetIPFQDN(nullptr, &size), StatusBadArgument);
    EXPECT_EQ(KQGetDNSSuffixNameName(buffer, nullptr), StatusBadArgument);
}

TEST_F(HostTest, FullyQualifiedName) {
    const struct {
        const char *name;
        const char *nodename;
        const char *canonical;
        uint32_t capacity;
        StatusCode status;
        std::string text;
        uint32_t size;
    } cases[] = {
        {"a dotted node name is the answer", "a.b.example", "other.example", 100, StatusSuccess,
         "a.b.example", 12},
        {"else the resolved name", "host1", "host1.example.org", 100, StatusSuccess,
         "host1.example.org", 18},
        {"exact fit, last character kept", "host1", "host1.example.org", 18, StatusSuccess,
         "host1.example.org", 18},
        {"one short", "host1", "host1.example.org", 17, StatusBufferTooSmall, "", 18},
        {"unresolved: the node name", "host1", nullptr, 100, StatusSuccess, "host1", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Host(c.nodename, c.canonical);
        Answer a = Ask(KQGetIPFQDN, c.capacity);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.size, c.size);
        if (c.status == StatusSuccess) {
            EXPECT_EQ(a.text, c.text);
        }
    }
}

TEST_F(HostTest, DNSSuffix) {
    const std::string longSuffix(300, 's');
    const std::string longName = "host1." + longSuffix;
    const struct {
        const char *name;
        const char *canonical;
        bool withBuffer;
        uint32_t capacity;
        StatusCode status;
        std::string text;
        uint32_t size;
    } cases[] = {
        {"suffix", "host1.example.org", true, 100, StatusSuccess, "example.org", 12},
        {"size query", "host1.example.org", false, 0, StatusSuccess, "", 12},
        {"one short", "host1.example.org", true, 11, StatusBufferTooSmall, "", 12},
        {"no dot", "host1", true, 100, StatusSuccess, "", 1},
        {"does not resolve", nullptr, true, 100, StatusFailure, "", 100},
        {"a suffix past 256 bytes is measured whole", longName.c_str(), true, 1000, StatusSuccess,
         longSuffix, 301},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Host("host1", c.canonical);
        Answer a = Ask(KQGetDNSSuffixNameName, c.capacity, c.withBuffer);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.size, c.size);
        if (c.status == StatusSuccess && c.withBuffer) {
            EXPECT_EQ(a.text, c.text);
        }
    }
}

TEST_F(HostTest, UCS2FormsFollowTheCodecsSizeRules) {
    Host("host1", "host1.example.org");
    const struct {
        const char *name;
        UCS2Query query;
        bool withBuffer;
        uint32_t capacity;
        StatusCode status;
        std::string text;
        uint32_t size;
    } cases[] = {
        {"host name", KQUCS2GetIPHostName, true, 100, StatusSuccess, "host1", 12},
        {"host name size query", KQUCS2GetIPHostName, false, 0, StatusSuccess, "", 12},
        {"host name too small: size kept", KQUCS2GetIPHostName, true, 11, StatusBufferTooSmall, "",
         11},
        {"FQDN", KQUCS2GetIPFQDN, true, 100, StatusSuccess, "host1.example.org", 36},
        {"FQDN size query", KQUCS2GetIPFQDN, false, 0, StatusSuccess, "", 36},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = AskUCS2(c.query, c.capacity, c.withBuffer);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.size, c.size);
        EXPECT_EQ(a.text, c.text);
    }
    EXPECT_EQ(KQUCS2GetIPHostName(nullptr, nullptr), StatusBadArgument);
    // The UCS-2 host name's 64-byte work buffer: a 64-byte name gives the computer name.
    const std::string name64(64, 'n');
    Host(name64.c_str(), nullptr);
    EXPECT_EQ(AskUCS2(KQUCS2GetIPHostName, 200).text, std::string(15, 'n'));
}

TEST_F(HostTest, RealHostNameIsTheSystemsOwn) {
    char expected[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(expected, sizeof expected), 0);
    Answer a = Ask(KQGetIPHostName, sizeof expected);
    EXPECT_EQ(a.status, StatusSuccess);
    EXPECT_EQ(a.text, expected);
    EXPECT_EQ(a.size, std::strlen(expected) + 1);
}

}  // namespace
