#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qxbrel64/strings.h"
#include "strings/checksum.h"

namespace {

// The checksum step by step, as defined: the reference for the table-driven form.
uint32_t Bitwise(const uint8_t *data, uint32_t dataLength, uint32_t totalLength) {
    if (totalLength == 0)
        return 0xFFFFFFFFu;
    uint32_t reg = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < totalLength; i++)
        reg = brel::ChecksumByteBitwise(reg, i < dataLength ? data[i] : 0);
    return reg;
}

std::string EveryByte() {
    std::string s;
    for (int b = 0; b < 256; b++)
        s += static_cast<char>(b);
    return s;
}

struct Case {
    const char *name;
    std::string data;
    uint32_t dataLength;
    uint32_t totalLength;
    uint32_t checksum;
};

TEST(ChecksumTest, KnownValues) {
    const Case cases[] = {
        {"123456789 (CRC-32 gives 0xCBF43926)", "123456789", 9, 9, 0x5B531060u},
        {"abc (CRC-32 gives 0x352441C2)", "abc", 3, 3, 0xB63DA8B2u},
        {"abc padded to 8", "abc", 3, 8, 0x7CF41563u},
        {"abc and five zero bytes", std::string("abc\0\0\0\0\0", 8), 8, 8, 0x7CF41563u},
        {"one zero byte", "", 0, 1, 0x2DFD1072u},
        {"four zero bytes", "", 0, 4, 0xDEBB20E3u},
        {"no bytes", "abc", 3, 0, 0xFFFFFFFFu},
        {"data longer than the total", "abcdef", 6, 3, 0xB63DA8B2u},
        // Bytes of every bit width, above 0x7F too: the vectors above hold only three widths.
        {"every byte value, ascending", EveryByte(), 256, 256, 0xB6D01095u},
    };
    for (const auto &c : cases) {
        // Exactly dataLength bytes, so ASan reports any read past them.
        auto data = std::make_unique<uint8_t[]>(c.dataLength);
        std::memcpy(data.get(), c.data.data(), c.dataLength);
        EXPECT_EQ(KQGenerateCRC32(data.get(), c.dataLength, c.totalLength), c.checksum) << c.name;
        EXPECT_EQ(Bitwise(data.get(), c.dataLength, c.totalLength), c.checksum) << c.name;
    }
}

TEST(ChecksumTest, TableFormEqualsTheBitLoopOnRandomBuffers) {
    std::mt19937 random(11);
    for (int round = 0; round < 2000; round++) {
        // Mostly short, some long enough to be taken in two halves.
        const bool longRound = round % 10 == 0;
        const uint32_t dataLength = random() % (longRound ? 5000 : 300);
        // A long round reads all of its data: the halves then meet far into the buffer.
        const uint32_t totalLength = longRound ? dataLength + random() % 5 : random() % 320;
        auto data = std::make_unique<uint8_t[]>(dataLength);
        // Bytes of every bit width, not only the wide ones uniform bytes mostly have.
        for (uint32_t i = 0; i < dataLength; i++)
            data[i] = static_cast<uint8_t>(random() >> (random() % 9));
        ASSERT_EQ(KQGenerateCRC32(data.get(), dataLength, totalLength),
                  Bitwise(data.get(), dataLength, totalLength))
            << "round " << round << ", lengths " << dataLength << " and " << totalLength;
    }
}

// Long runs of the byte classes whose carry between the halves never dies out, or dies out
// only at the very end.
TEST(ChecksumTest, TableFormEqualsTheBitLoopOnLongUniformBuffers) {
    const struct {
        const char *name;
        uint8_t fill;
        uint32_t length;
    } cases[] = {
        {"zeros", 0x00, 4097}, {"ones", 0x01, 4098}, {"twos", 0x02, 4099},
        {"text", 'a', 1000},   {"high", 0xFF, 1001},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> data(c.length, c.fill);
        data.back() = 0x80;
        EXPECT_EQ(KQGenerateCRC32(data.data(), c.length, c.length + 5),
                  Bitwise(data.data(), c.length, c.length + 5))
            << c.name;
    }
}

}  // namespace
