#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "qxbrel64/typed.h"
#include "support/alloc_fail.h"
#include "typed/sdo_block.h"

namespace {

using namespace brel::test;

SDOConfig *Leaf(uint16_t id, const char *text) {
    SDOConfig *cfg = KQSDOConfigAlloc();
    EXPECT_EQ(Add(cfg, id, 1, Text(text)), 0u);
    return cfg;
}

// Every opaque base type with upper type bits at inline and out-of-line lengths; a config
// nested three deep; an array of two configs; an empty array; an embedded flat binary.
Config Rich() {
    Config cfg(KQSDOConfigAlloc());
    uint16_t id = 1;
    for (uint8_t base = 0; base < 16; base++) {
        if (base == kEmbedded || base == kNested)
            continue;
        for (uint8_t high : {0x00, 0x30, 0xC0}) {
            for (uint32_t length : {1, 4, 5, 70}) {
                std::vector<uint8_t> value(length);
                for (uint32_t i = 0; i < length; i++)
                    value[i] = uint8_t(id * 7 + i);
                EXPECT_EQ(Add(cfg.get(), id++, (base | high) == 0 ? 0x40 : base | high, value), 0u);
            }
        }
    }
    SDOConfig *middle = Leaf(1, "middle");
    EXPECT_EQ(KQSDOConfigAddData(middle, 2, kNested, Leaf(3, "innermost"), 8, 0), 0u);
    EXPECT_EQ(KQSDOConfigAddData(cfg.get(), id++, kNested | 0x20, middle, 8, 0), 0u);
    SDOConfig *two[2] = {Leaf(1, "first"), Leaf(2, "second")};
    EXPECT_EQ(KQSDOConfigAddData(cfg.get(), id++, kNestedArray, two, sizeof two, 0), 0u);
    EXPECT_EQ(Add(cfg.get(), id++, kEmbedded | 0x10, Block().Header("BADS", 0, 8).Bytes()), 0u);
    EXPECT_EQ(Add(cfg.get(), id++, kEmbedded, Golden().Bytes()), 0u);
    return cfg;
}

TEST(SDOConfigClone, NullAndEmpty) {
    EXPECT_EQ(KQSDOConfigClone(nullptr), nullptr);
    EXPECT_EQ(KQSDOConfigCompareByValue(nullptr, nullptr), 1);
    Config empty(KQSDOConfigAlloc());
    EXPECT_EQ(KQSDOConfigCompareByValue(empty.get(), nullptr), 0);
    EXPECT_EQ(KQSDOConfigCompareByValue(nullptr, empty.get()), 0);
    Config clone(KQSDOConfigClone(empty.get()));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), empty.get());
    EXPECT_EQ(KQSDOConfigGetCount(clone.get()), 0u);
    EXPECT_EQ(KQSDOConfigGetBinarySize(clone.get()), 8u);
    EXPECT_EQ(KQSDOConfigCompareByValue(empty.get(), clone.get()), 1);
}

TEST(SDOConfigClone, EveryValueTypeAndNestedConfigsCompareEqual) {
    Config cfg = Rich();
    Config clone(KQSDOConfigClone(cfg.get()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), clone.get()), 1);
    EXPECT_EQ(KQSDOConfigCompareByValue(clone.get(), cfg.get()), 1);
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), cfg.get()), 1);
    EXPECT_EQ(ToBytes(clone.get()), ToBytes(cfg.get()));

    // The clone owns copies: freeing the original leaves it whole.
    const std::vector<uint8_t> bytes = ToBytes(cfg.get());
    uint32_t count = KQSDOConfigGetCount(cfg.get());
    std::set<SDOConfig *> originals;
    for (uint32_t index = 0; index < count; index++) {
        uint16_t id = 0;
        uint8_t type = 0;
        uint8_t value[16];
        uint32_t size = sizeof value;
        if ((KQSDOConfigGetDataByIndex(cfg.get(), index, &id, &type, value, &size) != 0) ||
            (type & 0x0F) != kNested)
            continue;
        for (uint32_t i = 0; i < size; i += 8) {
            SDOConfig *nested;
            std::memcpy(&nested, value + i, 8);
            originals.insert(nested);
        }
    }
    EXPECT_EQ(originals.size(), 3u + 1);  // the embedded binary became a nested config too
    cfg.reset();
    EXPECT_EQ(ToBytes(clone.get()), bytes);
}

// Flips one bit of every byte that carries meaning in the flat form, at every level: each ID,
// each type byte and each byte of every opaque value, found by the walker. Each such block
// must parse to a config that compares unequal with the original.
struct Positions {
    const uint8_t *base;
    std::vector<std::pair<size_t, uint8_t>> flips;  // offset, bit
};

uint32_t OnBegin(void *context, void *, uint16_t isArray, uint32_t count, uint32_t,
                 const void *block) {
    auto *positions = static_cast<Positions *>(context);
    const size_t at = static_cast<const uint8_t *>(block) - positions->base;
    for (uint32_t i = 0; i < count && isArray == 0; i++) {
        positions->flips.push_back({at + 8 + 8 * i + 1, 0x40});  // the ID's high byte
        positions->flips.push_back({at + 8 + 8 * i + 2, 0x20});  // a carried type bit
    }
    return 0;
}

uint32_t OnEntry(void *context, void **, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t base,
                 uint32_t length, const void *value) {
    auto *positions = static_cast<Positions *>(context);
    const size_t at = static_cast<const uint8_t *>(value) - positions->base;
    for (uint32_t i = 0; i < length && base != kEmbedded; i++)
        positions->flips.push_back({at + i, 0x01});
    return 0;
}

TEST(SDOConfigCompare, OneByteChangedAnywhereIsUnequal) {
    Config cfg = Rich();
    const std::vector<uint8_t> flat = ToBytes(cfg.get());
    Positions positions{flat.data(), {}};
    ASSERT_EQ(KQSDOBinaryWalk(flat.data(), &positions, OnBegin, OnEntry, nullptr, nullptr, 1), 0u);
    ASSERT_GT(positions.flips.size(), 1000u);
    for (const auto &[offset, bit] : positions.flips) {
        std::vector<uint8_t> changed = flat;
        changed[offset] ^= bit;
        Config other = FromBytes(changed);
        ASSERT_NE(other, nullptr) << offset;
        EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), other.get()), 0) << offset;
    }
}

TEST(SDOConfigCompare, NestedChangeAndStaleSize) {
    Config cfg(KQSDOConfigAlloc());
    SDOConfig *nested = Leaf(1, "abcde");
    ASSERT_EQ(KQSDOConfigAddData(cfg.get(), 1, kNested, nested, 8, 0), 0u);
    Config clone(KQSDOConfigClone(cfg.get()));
    ASSERT_EQ(KQSDOConfigCompareByValue(cfg.get(), clone.get()), 1);

    ASSERT_EQ(Add(nested, 1, 1, Text("abcdX"), 1), 0u);  // same size, through a kept pointer
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), clone.get()), 0);
    ASSERT_EQ(Add(nested, 1, 1, Text("abcde"), 1), 0u);
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), clone.get()), 1);

    // A grown nested config leaves the outer size stale: no clone, unequal even to itself.
    ASSERT_EQ(Add(nested, 2, 1, {7}), 0u);
    EXPECT_EQ(KQSDOConfigClone(cfg.get()), nullptr);
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), cfg.get()), 0);
    KQSDOConfigReCalcBinarySize(cfg.get());
    Config fresh(KQSDOConfigClone(cfg.get()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), fresh.get()), 1);
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), clone.get()), 0);
}

TEST(SDOConfigClone, AllocationFailuresLeaveNothingBehind) {
    Config cfg = Rich();
    Config clone;
    for (int64_t successes = 0; clone == nullptr; successes++) {
        ASSERT_LT(successes, 10000);
        brel::test::AllocFailGuard guard(successes);
        clone.reset(KQSDOConfigClone(cfg.get()));
    }
    EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), clone.get()), 1);
    // Compare needs its two blocks.
    for (int64_t successes = 0; successes < 3; successes++) {
        brel::test::AllocFailGuard guard(successes);
        EXPECT_EQ(KQSDOConfigCompareByValue(cfg.get(), clone.get()), successes == 2 ? 1 : 0);
    }
}

// ---- KQSDOBinarySetData ----

std::vector<uint8_t> ValueOf(const std::vector<uint8_t> &block, uint16_t id, uint8_t *type) {
    Exact exact(block);
    std::vector<uint8_t> value(0xFFFF);
    uint32_t size = uint32_t(value.size());
    EXPECT_EQ(KQSDOBinaryGetDataByID(exact.Bin(), id, type, value.data(), &size), 0u) << id;
    value.resize(size);
    return value;
}

struct SetCase {
    const char *name;
    std::vector<uint8_t> block;
    int32_t extra;  // the capacity is the block's size plus this
    uint16_t id;
    uint8_t type;
    std::vector<uint8_t> data;
    StatusCode status;
    uint32_t size;  // *size afterwards
};

// Golden: ID 1 inline {AA} type 2, ID 3 inline {1,2,3,4} type 0x44, ID 9 "hello" out of line
// type 5; 37 bytes.
TEST(SDOBinarySetData, ChangesInPlaceAndRebuilds) {
    const std::vector<uint8_t> golden = Golden().Bytes();
    const std::vector<uint8_t> tenBytes =
        Block().Header("BODS", 1, 26).Desc(1, 5, 0x04, 10, 8).Raw(Text("0123456789")).Bytes();
    const std::vector<uint8_t> inner = Block().Header("BODS", 1, 16).Inline(2, 1, {1}).Bytes();
    const std::vector<uint8_t> embedded =
        Block().Header("BODS", 1, 32).Desc(4, kEmbedded, 0x04, 16, 8).Raw(inner).Bytes();
    const SetCase cases[] = {
        {"inline 1 to 3 bytes", golden, 0, 1, 2, {7, 8, 9}, 0, 37},
        {"inline 4 to 1 byte", golden, 0, 3, 0x44, {5}, 0, 37},
        {"out of line, same size", golden, 0, 9, 5, Text("world"), 0, 37},
        {"inline 4 to 6 bytes, exact capacity", golden, 0, 3, 0x44, Text("abcdef"),
         StatusBufferTooSmall, 43},
        {"inline 4 to 6 bytes, room for it", golden, 6, 3, 0x44, Text("abcdef"), 0, 43},
        {"out of line, grows by 2", golden, 0, 9, 5, Text("hello!!"), StatusBufferTooSmall, 39},
        {"out of line, shrinks by 4", tenBytes, 0, 1, 5, Text("012345"), 0, 22},
        {"out of line to inline", golden, 0, 9, 5, Text("hi"), 0, 32},
        {"capacity far larger", golden, 1000, 9, 5, Text("hello world"), 0, 43},
        {"embedded, same size", embedded, 0, 4, kEmbedded,
         Block().Header("BODS", 1, 16).Inline(3, 7, {9, 9}).Bytes(), 0, 32},
        {"embedded, grows", embedded, 8, 4, kEmbedded,
         Block().Header("BODS", 2, 24).Inline(2, 1, {1}).Inline(3, 1, {2}).Bytes(), 0, 40},
        {"embedded, total beyond its data", embedded, 8, 4, kEmbedded,
         Block().Header("BODS", 0, 9).Bytes(), StatusInvalidParameter, 0},
        {"embedded, table beyond its total", embedded, 0, 4, kEmbedded,
         Block().Header("BODS", 5, 16).Inline(2, 1, {1}).Bytes(), StatusInvalidParameter, 0},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t capacity = uint32_t(c.block.size() + c.extra);
        std::vector<uint8_t> padded = c.block;
        padded.resize(capacity, 0xEE);
        Exact buffer(padded);
        uint32_t size = capacity;
        const StatusCode status =
            KQSDOBinarySetData(reinterpret_cast<SDOBinary *>(buffer.Data()), &size, c.id, c.type,
                               c.data.data(), uint32_t(c.data.size()));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(size, status == 0 || status == StatusBufferTooSmall ? c.size : capacity);
        if (status != StatusSuccess) {
            EXPECT_EQ(buffer.Vector(), padded) << "the block must be unchanged";
            continue;
        }
        std::vector<uint8_t> after = buffer.Vector();
        after.resize(size);
        EXPECT_EQ(KQSDOBinaryGetSize(after.data(), nullptr), size);
        uint8_t type = 0;
        EXPECT_EQ(ValueOf(after, c.id, &type), c.data);
        EXPECT_EQ(type, c.type);
        // Every other value is as it was.
        Exact before(c.block);
        for (uint32_t index = 0; index < KQSDOBinaryGetCount(c.block.data(), nullptr); index++) {
            uint16_t id = 0;
            std::vector<uint8_t> value(0xFFFF);
            uint32_t length = uint32_t(value.size());
            ASSERT_EQ(
                KQSDOBinaryGetDataByIndex(before.Bin(), index, &id, nullptr, value.data(), &length),
                0u);
            value.resize(length);
            if (id != c.id) {
                EXPECT_EQ(ValueOf(after, id, nullptr), value) << id;
            }
        }
    }
}

TEST(SDOBinarySetData, InPlaceInlineKeepsTheBytesBehind) {
    Exact bin(Golden().Bytes());
    uint32_t size = uint32_t(bin.Size());
    const uint8_t one = 9;
    ASSERT_EQ(
        KQSDOBinarySetData(reinterpret_cast<SDOBinary *>(bin.Data()), &size, 3, 0x44, &one, 1), 0u);
    // ID 3's descriptor is the second: flags 0, then 9 and the old 2, 3, 4.
    const std::vector<uint8_t> descriptor(bin.Data() + 16, bin.Data() + 24);
    EXPECT_EQ(descriptor, (std::vector<uint8_t>{3, 0, 0x44, 0, 9, 2, 3, 4}));
}

TEST(SDOBinarySetData, NewBytesFromInsideTheBlock) {
    Exact bin(Golden().Bytes());
    auto *block = reinterpret_cast<SDOBinary *>(bin.Data());
    uint32_t size = uint32_t(bin.Size());
    // ID 9's "hello" (at 32) becomes ID 3's value, which must move out of line.
    ASSERT_EQ(KQSDOBinarySetData(block, &size, 3, 0x44, bin.Data() + 32, 5), StatusBufferTooSmall);
    Exact larger(size);
    std::memcpy(larger.Data(), bin.Data(), bin.Size());
    ASSERT_EQ(KQSDOBinarySetData(reinterpret_cast<SDOBinary *>(larger.Data()), &size, 3, 0x44,
                                 larger.Data() + 32, 5),
              0u);
    EXPECT_EQ(ValueOf(larger.Vector(), 3, nullptr), Text("hello"));
    EXPECT_EQ(ValueOf(larger.Vector(), 9, nullptr), Text("hello"));
    // In place, overlapping its own bytes.
    size = uint32_t(bin.Size());
    ASSERT_EQ(KQSDOBinarySetData(block, &size, 9, 5, bin.Data() + 31, 5), 0u);
    EXPECT_EQ(ValueOf(bin.Vector(), 9, nullptr), (std::vector<uint8_t>{0, 'h', 'e', 'l', 'l'}));
}

TEST(SDOBinarySetData, Refusals) {
    const std::vector<uint8_t> golden = Golden().Bytes();
    const uint8_t byte = 1;
    struct Case {
        const char *name;
        std::vector<uint8_t> block;
        uint32_t capacity;  // 0: the block's size
        uint16_t id;
        uint8_t type;
        uint32_t dataSize;
        StatusCode status;
    };
    const Case cases[] = {
        {"ID 0", golden, 0, 0, 2, 1, StatusInvalidParameter},
        {"ID 0xFFFF", golden, 0, 0xFFFF, 2, 1, StatusInvalidParameter},
        {"type 0", golden, 0, 1, 0, 1, StatusInvalidParameter},
        {"size 0", golden, 0, 1, 2, 0, StatusInvalidParameter},
        {"capacity 15", golden, 15, 1, 2, 1, StatusBufferTooSmall},
        {"capacity below the block's total", golden, 36, 1, 2, 1, StatusInvalidParameter},
        {"an array", Block().Header("BADS", 1, 16).Header("BODS", 0, 8).Bytes(), 0, 1, 2, 1,
         StatusInvalidParameter},
        {"absent ID", golden, 0, 2, 2, 1, StatusNotFound},
        {"other type", golden, 0, 1, 3, 1, StatusNotFound},
        {"count beyond the total", Block().Header("BODS", 9, 16).Inline(1, 2, {1}).Bytes(), 0, 1, 2,
         1, StatusInvalidParameter},
        {"offset past the buffer",
         Block().Header("BODS", 1, 21).Desc(1, 5, 0x04, 5, 0x2000).Raw(Text("hello")).Bytes(), 0, 1,
         5, 5, StatusInvalidParameter},
        {"value beyond the total",
         Block().Header("BODS", 1, 20).Desc(1, 5, 0x04, 5, 8).Raw(Text("hell")).Bytes(), 0, 1, 5, 5,
         StatusInvalidParameter},
        {"values overlapping",
         Block()
             .Header("BODS", 2, 29)
             .Desc(1, 5, 0x04, 5, 16)
             .Desc(2, 5, 0x04, 5, 8)
             .Raw(Text("hello"))
             .Bytes(),
         0, 1, 5, 5, StatusInvalidParameter},
        // Sound, but the parse of the rebuild refuses it: 16 with the size unchanged.
        {"rebuild of duplicate IDs",
         Block().Header("BODS", 2, 24).Inline(5, 1, {1}).Inline(5, 1, {2}).Bytes(), 0, 5, 1, 5,
         StatusBufferTooSmall},
    };
    const std::vector<uint8_t> data(8, 0x55);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t capacity = c.capacity != 0 ? c.capacity : uint32_t(c.block.size());
        std::vector<uint8_t> bytes = c.block;
        bytes.resize(capacity);
        Exact buffer(bytes);
        uint32_t size = capacity;
        EXPECT_EQ(KQSDOBinarySetData(reinterpret_cast<SDOBinary *>(buffer.Data()), &size, c.id,
                                     c.type, data.data(), c.dataSize),
                  c.status);
        EXPECT_EQ(size, capacity);
        EXPECT_EQ(buffer.Vector(), bytes);
    }
    Exact bin(golden);
    uint32_t size = uint32_t(golden.size());
    auto *block = reinterpret_cast<SDOBinary *>(bin.Data());
    EXPECT_EQ(KQSDOBinarySetData(nullptr, &size, 1, 2, &byte, 1), StatusInvalidParameter);
    EXPECT_EQ(KQSDOBinarySetData(block, nullptr, 1, 2, &byte, 1), StatusInvalidParameter);
    EXPECT_EQ(KQSDOBinarySetData(block, &size, 1, 2, nullptr, 1), StatusInvalidParameter);
}

TEST(SDOBinarySetData, AllocationFailuresLeaveTheBlockUnchanged) {
    const std::vector<uint8_t> golden = Golden().Bytes();
    const std::vector<uint8_t> data = Text("a longer value");
    for (int64_t successes = 0;; successes++) {
        ASSERT_LT(successes, 1000);
        Exact buffer(64);
        std::memcpy(buffer.Data(), golden.data(), golden.size());
        const std::vector<uint8_t> before = buffer.Vector();
        uint32_t size = 64;
        StatusCode status;
        {
            brel::test::AllocFailGuard guard(successes);
            status = KQSDOBinarySetData(reinterpret_cast<SDOBinary *>(buffer.Data()), &size, 3,
                                        0x44, data.data(), uint32_t(data.size()));
        }
        if (status == StatusSuccess) {
            EXPECT_EQ(size, 37u + 14);
            EXPECT_EQ(ValueOf(buffer.Vector(), 3, nullptr), data);
            break;
        }
        EXPECT_EQ(size, 64u);
        EXPECT_EQ(buffer.Vector(), before) << successes;
    }
}

}  // namespace
