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

TEST_F(HostTest, NameQueries) {
    const std::string name64(64, 'n');  // as long as a Linux host name may be
    const std::string longSuffix(300, 's');
    const std::string longName = "host1." + longSuffix;
    const char *dotted = "host1.example.org";
    const struct {
        const char *name;
        Query query;
        std::string nodename;
        const char *canonical;
        bool withBuffer;
        uint32_t capacity;
        StatusCode status;
        std::string text;  // checked on success; "#" where the buffer must stay as it was
        uint32_t size;
    } cases[] = {
        {"host name", KQGetIPHostName, dotted, nullptr, true, 100, StatusSuccess, dotted, 18},
        {"host name, exact fit", KQGetIPHostName, dotted, nullptr, true, 18, StatusSuccess, dotted,
         18},
        {"host name one short: the first label", KQGetIPHostName, dotted, nullptr, true, 17,
         StatusSuccess, "host1", 6},
        {"host name, neither fits", KQGetIPHostName, dotted, nullptr, true, 5, StatusBufferTooSmall,
         "", 6},
        {"host name, no room is never written", KQGetIPHostName, "host1", nullptr, true, 0,
         StatusBufferTooSmall, "#", 6},
        {"the label is cut to 15", KQGetIPHostName, "abcdefghijklmnopqrstuvwxyz.a", nullptr, true,
         20, StatusSuccess, "abcdefghijklmno", 16},
        {"64-byte host name in 64 bytes", KQGetIPHostName, name64, nullptr, true, 64, StatusSuccess,
         std::string(15, 'n'), 16},
        {"64-byte host name in 65 bytes", KQGetIPHostName, name64, nullptr, true, 65, StatusSuccess,
         name64, 65},
        {"FQDN: a dotted node name", KQGetIPFQDN, "a.b.example", "other.example", true, 100,
         StatusSuccess, "a.b.example", 12},
        {"FQDN: else the resolved name", KQGetIPFQDN, "host1", dotted, true, 100, StatusSuccess,
         dotted, 18},
        {"FQDN, exact fit", KQGetIPFQDN, "host1", dotted, true, 18, StatusSuccess, dotted, 18},
        {"FQDN one short", KQGetIPFQDN, "host1", dotted, true, 17, StatusBufferTooSmall, "", 18},
        {"FQDN unresolved: the node name", KQGetIPFQDN, "host1", nullptr, true, 100, StatusSuccess,
         "host1", 6},
        {"suffix", KQGetDNSSuffixNameName, "host1", dotted, true, 100, StatusSuccess, "example.org",
         12},
        {"suffix size query", KQGetDNSSuffixNameName, "host1", dotted, false, 0, StatusSuccess, "",
         12},
        {"suffix one short", KQGetDNSSuffixNameName, "host1", dotted, true, 11,
         StatusBufferTooSmall, "", 12},
        {"suffix of a name without a dot", KQGetDNSSuffixNameName, "host1", "host1", true, 100,
         StatusSuccess, "", 1},
        {"suffix of a name that does not resolve", KQGetDNSSuffixNameName, "host1", nullptr, true,
         100, StatusFailure, "", 100},
        {"a suffix past 256 bytes is measured whole", KQGetDNSSuffixNameName, "host1",
         longName.c_str(), true, 1000, StatusSuccess, longSuffix, 301},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Host(c.nodename.c_str(), c.canonical);
        Answer a = Ask(c.query, c.capacity, c.withBuffer);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.size, c.size);
        if ((c.status == StatusSuccess && c.withBuffer) || c.text == "#") {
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
