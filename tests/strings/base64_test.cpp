#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qxbrel64/strings.h"

namespace {

// Exactly as large as the input, so ASan reports any read past its end.
std::unique_ptr<uint8_t[]> ExactCopy(const std::string &s) {
    auto copy = std::make_unique<uint8_t[]>(s.size());
    std::memcpy(copy.get(), s.data(), s.size());
    return copy;
}

std::string Encode(const std::string &data, const char *alphabet = nullptr) {
    const size_t room = 4 * ((data.size() + 2) / 3) + 1;
    auto out = std::make_unique<char[]>(room);
    EXPECT_EQ(KQBase64Encode(out.get(), ExactCopy(data).get(), static_cast<int32_t>(data.size()),
                             alphabet),
              0);
    EXPECT_EQ(std::strlen(out.get()), room - 1);
    return out.get();
}

// The bytes decoded, before the zero byte written after them. The decoder reports no count,
// so it runs over two buffers of different fill: written bytes agree, untouched ones do not.
std::string Decode(const std::string &text) {
    const size_t room = 3 * (text.size() / 4) + 1;
    auto in = std::make_unique<char[]>(text.size());
    std::memcpy(in.get(), text.data(), text.size());
    std::unique_ptr<uint8_t[]> out[2];
    for (uint8_t fill : {0x5A, 0xA5}) {
        auto &o = out[fill & 1];
        o = std::make_unique<uint8_t[]>(room);
        std::memset(o.get(), fill, room);
        EXPECT_EQ(KQBase64Decode(o.get(), in.get(), static_cast<int32_t>(text.size())), 0);
    }
    size_t written = 0;
    while (written < room && out[0][written] == out[1][written])
        written++;
    for (size_t i = written; i < room; i++)
        EXPECT_NE(out[0][i], out[1][i]) << "a byte written after a gap";
    if (written == 0 || out[0][written - 1] != 0) {
        ADD_FAILURE() << "no terminator";
        return {};
    }
    return std::string(reinterpret_cast<const char *>(out[0].get()), written - 1);
}

struct Case {
    const char *name;
    std::string in;
    std::string out;
};

TEST(Base64Test, Encode) {
    const Case cases[] = {
        {"one byte", "M", "TQ=="},
        {"two bytes", "Ma", "TWE="},
        {"three bytes", "Man", "TWFu"},
        {"empty", "", ""},
        {"four bytes", "foob", "Zm9vYg=="},
        {"five bytes", "fooba", "Zm9vYmE="},
        {"six bytes", "foobar", "Zm9vYmFy"},
        {"zero and high bytes", std::string("\0\xff\x80", 3), "AP+A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Encode(c.in), c.out) << c.name;
}

TEST(Base64Test, EncodeWithCallerAlphabetKeepsThePad) {
    const char urlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    EXPECT_EQ(Encode("\xfb\xff", nullptr), "+/8=");
    EXPECT_EQ(Encode("\xfb\xff", urlSafe), "-_8=");
    EXPECT_EQ(Encode("\xfb\xff\xbf", urlSafe), "-_-_");
}

TEST(Base64Test, EncodeOfNothingIsTheEmptyText) {
    for (int32_t length : {0, -1, INT32_MIN}) {
        char out[1] = {'#'};
        EXPECT_EQ(KQBase64Encode(out, nullptr, length, nullptr), 0);
        EXPECT_EQ(out[0], '\0') << length;
    }
}

TEST(Base64Test, Decode) {
    const Case cases[] = {
        {"whole group", "TWFu", "Man"},
        {"one pad", "TWE=", "Ma"},
        {"two pads", "TQ==", "M"},
        {"goes on after a padded group", "TQ==TWFu", "MMan"},
        {"pad in the first two gives nothing", "==ABTWFu", "Man"},
        {"pad second gives nothing", "T=FuTQ==", "M"},
        {"pad third ends the group", "TW=u", "M"},
        {"characters past the last group are ignored", "TWFuTQ", "Man"},
        {"three characters", "TWF", ""},
        {"empty", "", ""},
        {"outside the alphabet counts as 255", "T!Fu", "O\xf1n"},
        {"255 last gives 0xFF", "TWF!", std::string("Ma\xff")},
        {"high bytes count as 255", "\xc3\xa9\xc3\xa9", std::string("\xff\xff\xff")},
        {"a zero byte does not end the text", std::string("TQ\0=TWFu", 8),
         std::string("M\x0f"
                     "Man")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Decode(c.in), c.out) << c.name;
}

TEST(Base64Test, DecodeOfShortLengthWritesTheTerminatorOnly) {
    for (int32_t length : {3, 0, -4}) {
        uint8_t out[2] = {'#', '#'};
        EXPECT_EQ(KQBase64Decode(out, "TWFu", length), 0);
        EXPECT_EQ(out[0], 0) << length;
        EXPECT_EQ(out[1], '#') << length;
    }
}

TEST(Base64Test, RoundTripsEveryLengthAndByte) {
    std::mt19937 random(7);
    for (size_t length = 0; length < 200; length++) {
        std::string data(length, '\0');
        for (auto &b : data)
            b = static_cast<char>(random());
        EXPECT_EQ(Decode(Encode(data)), data) << "length " << length;
    }
    std::string everyByte;
    for (int b = 0; b < 256; b++)
        everyByte += static_cast<char>(b);
    EXPECT_EQ(Decode(Encode(everyByte)), everyByte);
}

}  // namespace
