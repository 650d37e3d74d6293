#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qxbrel64/strings.h"
#include "strings/md5.h"

namespace {

std::string Hex(const uint8_t (&digest)[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : digest) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string DigestOf(const std::string &message) {
    RFC1321Context context;
    KQRFC1321Load(&context);
    KQRFC1321AddMsg(&context, message.data(), static_cast<uint32_t>(message.size()));
    KQRFC1321ComputeMsgDigest(&context);
    return Hex(context.digest);
}

std::string Repeat(const std::string &piece, int times) {
    std::string s;
    for (int i = 0; i < times; i++)
        s += piece;
    return s;
}

struct Vector {
    const char *name;
    std::string message;
    const char *digest;
};

// The RFC 1321 suite, plus the lengths where the padding needs one block or two: the suite
// itself has no message of 55 bytes mod 64.
TEST(MD5Test, KnownDigests) {
    const Vector vectors[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"digits x 8", Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
        {"55 bytes: one final block", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {"56 bytes: two final blocks", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {"63 bytes", std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {"64 bytes", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {"119 bytes", std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {"120 bytes", std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
    };
    for (const auto &v : vectors)
        EXPECT_EQ(DigestOf(v.message), v.digest) << v.name;
}

TEST(MD5Test, DigestDoesNotDependOnHowTheMessageIsSplit) {
    std::string message;
    for (int i = 0; i < 1000; i++)
        message += static_cast<char>(i * 7 + 3);
    const std::string whole = DigestOf(message);
    for (size_t piece : {1u, 63u, 64u, 65u}) {
        RFC1321Context context;
        KQRFC1321Load(&context);
        for (size_t at = 0; at < message.size(); at += piece) {
            const size_t n = std::min(piece, message.size() - at);
            KQRFC1321AddMsg(&context, message.data() + at, static_cast<uint32_t>(n));
            KQRFC1321AddMsg(&context, nullptr, 0);  // changes nothing
        }
        KQRFC1321ComputeMsgDigest(&context);
        EXPECT_EQ(Hex(context.digest), whole) << "pieces of " << piece;
        EXPECT_EQ(context.bitCount, message.size() * 8);
    }
}

TEST(MD5Test, UnLoadWipesTheWholeRecord) {
    RFC1321Context context;
    KQRFC1321Load(&context);
    KQRFC1321AddMsg(&context, "abc", 3);
    KQRFC1321ComputeMsgDigest(&context);
    EXPECT_EQ(KQRFC1321UnLoad(&context), 0u);
    const std::vector<uint8_t> zeros(sizeof context, 0);
    EXPECT_EQ(std::memcmp(&context, zeros.data(), sizeof context), 0);
}

TEST(MD5Test, StepConstantsAreTheSineFormula) {
    for (unsigned i = 1; i <= 64; i++) {
        const auto expected = static_cast<uint32_t>(
            static_cast<uint64_t>(std::fabs(std::sin(static_cast<double>(i))) * 4294967296.0));
        EXPECT_EQ(brel::MD5SineConstant(i), expected) << "step " << i;
    }
}

struct HexCase {
    const char *name;
    std::string text;
    const char *digits;
};

TEST(MD5HexDigestOfStringTest, DigestsTheTextWithItsTerminator) {
    const HexCase cases[] = {
        {"abc", "abc", "147A664A2CA9410911E61986D3F0D52A"},
        {"empty: the zero byte alone", "", "93B885ADFE0DA089CDF634904FD59F71"},
        {"54 bytes: 55 with the terminator", std::string(54, 'a'),
         "DEE1F67E3669BEA9830FF60D073DA759"},
        {"256 bytes: still with the terminator", std::string(256, 'x'),
         "AD5D630AC510492B88B18B7704DEFAD8"},
        {"300 bytes: the first 257 only", std::string(300, 'x'),
         "D36A37136D406826A19F8D222217FCF2"},
        {"400 bytes: the first 257 only", std::string(400, 'x'),
         "D36A37136D406826A19F8D222217FCF2"},
    };
    for (const auto &c : cases) {
        char out[100];
        uint32_t size = sizeof out;
        EXPECT_EQ(brel::MD5HexDigestOfString(c.text.c_str(), out, &size), StatusSuccess) << c.name;
        EXPECT_STREQ(out, c.digits) << c.name;
        EXPECT_EQ(size, 33u) << c.name;
    }
}

TEST(MD5HexDigestOfStringTest, BufferSizeAndArguments) {
    char out[33];
    std::memset(out, '#', sizeof out);
    uint32_t size = 32;
    EXPECT_EQ(brel::MD5HexDigestOfString("abc", out, &size), StatusBufferTooSmall);
    EXPECT_EQ(size, 33u);
    EXPECT_EQ(out[0], '#');  // untouched
    size = 33;
    EXPECT_EQ(brel::MD5HexDigestOfString("abc", out, &size), StatusSuccess);
    EXPECT_STREQ(out, "147A664A2CA9410911E61986D3F0D52A");

    EXPECT_EQ(brel::MD5HexDigestOfString(nullptr, out, &size), StatusInvalidParameter);
    EXPECT_EQ(brel::MD5HexDigestOfString("abc", nullptr, &size), StatusInvalidParameter);
    EXPECT_EQ(brel::MD5HexDigestOfString("abc", out, nullptr), StatusInvalidParameter);
}

}  // namespace
