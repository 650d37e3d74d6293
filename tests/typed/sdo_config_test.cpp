#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "qxbrel64/typed.h"
#include "support/alloc_fail.h"
#include "typed/sdo_block.h"

namespace {

using namespace brel::test;

// A config of one out-of-line 5-byte value: 21 bytes flat.
SDOConfig *Small() {
    SDOConfig *cfg = KQSDOConfigAlloc();
    Add(cfg, 1, 1, Text("abcde"));
    return cfg;
}

TEST(SDOConfigWrite, GoldenLayout) {
    Config cfg = NewConfig();
    EXPECT_EQ(ToBytes(cfg.get()), Block().Header("BODS", 0, 8).Bytes());
    ASSERT_EQ(Add(cfg.get(), 9, 5, Text("hello")), 0u);
    ASSERT_EQ(Add(cfg.get(), 3, 0x44, {1, 2, 3, 4}), 0u);
    ASSERT_EQ(Add(cfg.get(), 1, 2, {0xAA}), 0u);
    EXPECT_EQ(KQSDOConfigGetCount(cfg.get()), 3u);
    EXPECT_EQ(ToBytes(cfg.get()), Golden().Bytes());
}

TEST(SDOConfigSize, Account) {
    struct Case {
        const char *name;
        std::function<StatusCode(SDOConfig *)> add;
        StatusCode status;
        uint32_t growth;
    };
    const std::vector<uint8_t> emptyArray = Block().Header("BADS", 0, 8).Bytes();
    const std::vector<uint8_t> flatBinary = Block().Header("BODS", 1, 16).Inline(4, 1, {1}).Bytes();
    const Case cases[] = {
        {"4-byte value",
         [](SDOConfig *c) {
             return Add(c, 1, 1, {1, 2, 3, 4});
         },
         0, 8},
        {"5-byte value", [](SDOConfig *c) { return Add(c, 1, 1, Text("12345")); }, 0, 13},
        {"nested config of 21",
         [](SDOConfig *c) { return KQSDOConfigAddData(c, 1, kNested, Small(), 8, 0); }, 0, 29},
        {"array of two nested configs of 21",
         [](SDOConfig *c) {
             SDOConfig *two[2] = {Small(), Small()};
             return KQSDOConfigAddData(c, 1, kNestedArray, two, sizeof two, 0);
         },
         0, 8 + 8 + 42},
        {"empty flat array", [&](SDOConfig *c) { return Add(c, 1, kEmbedded | 0x10, emptyArray); },
         0, 16},
        {"flat binary", [&](SDOConfig *c) { return Add(c, 1, kEmbedded, flatBinary); }, 0, 24},
        {"largest value", [](SDOConfig *c) { return Add(c, 1, 1, std::vector<uint8_t>(65519)); }, 0,
         65527},
        {"one byte too many",
         [](SDOConfig *c) { return Add(c, 1, 1, std::vector<uint8_t>(65520)); }, StatusWriteError,
         0},
        {"size near 4 GiB",
         [](SDOConfig *c) {
             uint8_t byte = 0;
             return KQSDOConfigAddData(c, 1, 1, &byte, 0xFFFFFFFF, 0);
         },
         StatusWriteError, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg = NewConfig();
        EXPECT_EQ(c.add(cfg.get()), c.status);
        EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 8 + c.growth);
        EXPECT_EQ(KQSDOConfigGetCount(cfg.get()), c.status == 0 ? 1u : 0u);
        if (c.status == 0) {
            EXPECT_EQ(ToBytes(cfg.get()).size(), 8 + c.growth);
            EXPECT_EQ(KQSDOConfigReCalcBinarySize(cfg.get()), 8 + c.growth);
        }
    }
}

TEST(SDOConfigSize, ReplaceNeedsRoomForTheWholeNewEntry) {
    Config cfg = NewConfig();
    ASSERT_EQ(Add(cfg.get(), 1, 1, std::vector<uint8_t>(65519)), 0u);
    EXPECT_EQ(Add(cfg.get(), 1, 1, {1}, 1), StatusWriteError);
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 65535u);
    ASSERT_EQ(KQSDOConfigRemoveData(cfg.get(), 1, 0, 0), 0u);
    ASSERT_EQ(Add(cfg.get(), 1, 1, std::vector<uint8_t>(100)), 0u);
    ASSERT_EQ(Add(cfg.get(), 1, 1, {1}, 1), 0u);
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 16u);
    EXPECT_EQ(KQSDOConfigGetCount(cfg.get()), 1u);
}

TEST(SDOConfigAdd, Refusals) {
    Config cfg = NewConfig();
    ASSERT_EQ(Add(cfg.get(), 7, 1, {1}), 0u);
    SDOConfig *a = Small();
    SDOConfig *self = cfg.get();
    SDOConfig *twice[2] = {a, a};
    SDOConfig *withNull[2] = {a, nullptr};
    const uint8_t byte = 1;
    const std::vector<uint8_t> noSignature = Block().Header("XODS", 0, 8).Bytes();
    struct Case {
        const char *name;
        std::function<StatusCode()> add;
        StatusCode expected;
    };
    const Case cases[] = {
        {"null config", [&] { return KQSDOConfigAddData(nullptr, 1, 1, &byte, 1, 0); },
         StatusInvalidParameter},
        {"ID 0", [&] { return KQSDOConfigAddData(self, 0, 1, &byte, 1, 0); },
         StatusInvalidParameter},
        {"ID 0xFFFE", [&] { return KQSDOConfigAddData(self, 0xFFFE, 1, &byte, 1, 0); },
         StatusInvalidParameter},
        {"type 0", [&] { return KQSDOConfigAddData(self, 1, 0, &byte, 1, 0); },
         StatusInvalidParameter},
        {"null data", [&] { return KQSDOConfigAddData(self, 1, 1, nullptr, 1, 0); },
         StatusInvalidParameter},
        {"size 0", [&] { return KQSDOConfigAddData(self, 1, 1, &byte, 0, 0); },
         StatusInvalidParameter},
        {"duplicate ID", [&] { return KQSDOConfigAddData(self, 7, 1, &byte, 1, 0); },
         StatusAlreadyExists},
        {"nested config size 16", [&] { return KQSDOConfigAddData(self, 1, kNested, a, 16, 0); },
         StatusInvalidParameter},
        {"nested config is the config itself",
         [&] { return KQSDOConfigAddData(self, 1, kNested, self, 8, 0); }, StatusInvalidParameter},
        {"array with a null config",
         [&] { return KQSDOConfigAddData(self, 1, kNestedArray, withNull, 16, 0); },
         StatusInvalidParameter},
        {"array with one config twice",
         [&] { return KQSDOConfigAddData(self, 1, kNestedArray, twice, 16, 0); },
         StatusInvalidParameter},
        {"array size not whole pointers",
         [&] { return KQSDOConfigAddData(self, 1, kNestedArray, twice, 12, 0); },
         StatusInvalidParameter},
        {"embedded without signature", [&] { return Add(self, 1, kEmbedded, noSignature); },
         StatusInvalidParameter},
        {"nested config under a present ID",
         [&] { return KQSDOConfigAddData(self, 7, kNested, a, 8, 0); }, StatusAlreadyExists},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.add(), c.expected) << c.name;
    EXPECT_EQ(KQSDOConfigGetCount(cfg.get()), 1u);
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 16u);
    // Every failed add left `a` to its owner.
    KQSDOConfigFree(a);
}

TEST(SDOConfigAdd, ReplaceFreesOnlyWhatTheNewValueDoesNotHold) {
    Config cfg = NewConfig();
    SDOConfig *kept = Small();
    SDOConfig *dropped = Small();
    SDOConfig *both[2] = {kept, dropped};
    ASSERT_EQ(KQSDOConfigAddData(cfg.get(), 1, kNestedArray, both, sizeof both, 0), 0u);
    ASSERT_EQ(KQSDOConfigAddData(cfg.get(), 1, kNestedArray, &kept, sizeof kept, 1), 0u);
    // `dropped` is freed (the sanitizer build would report a leak otherwise); `kept` lives on.
    ASSERT_EQ(Add(kept, 2, 1, {5}), 0u);
    EXPECT_EQ(KQSDOConfigReCalcBinarySize(cfg.get()), 8u + 8 + 8 + 29);
    EXPECT_EQ(KQSDOConfigGetCount(cfg.get()), 1u);
}

TEST(SDOConfigRead, ByIDAndByIndex) {
    Config cfg = NewConfig();
    for (uint16_t id : {30, 10, 20})
        ASSERT_EQ(Add(cfg.get(), id, uint8_t(id), std::vector<uint8_t>(id, uint8_t(id))), 0u);
    uint8_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(KQSDOConfigGetDataByID(cfg.get(), 20, &type, nullptr, &size), StatusBufferTooSmall);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(type, 20);
    EXPECT_EQ(KQSDOConfigGetDataByID(cfg.get(), 21, &type, nullptr, &size), StatusNotFound);
    EXPECT_EQ(KQSDOConfigGetDataByID(cfg.get(), 0, &type, nullptr, &size), StatusInvalidParameter);
    for (uint32_t index = 0; index < 3; index++) {
        std::vector<uint8_t> buf(64);
        uint16_t id = 0;
        size = 64;
        EXPECT_EQ(KQSDOConfigGetDataByIndex(cfg.get(), index, &id, &type, buf.data(), &size), 0u);
        EXPECT_EQ(id, 10 * (index + 1));
        buf.resize(size);
        EXPECT_EQ(buf, std::vector<uint8_t>(id, uint8_t(id)));
    }
    uint16_t id = 0;
    EXPECT_EQ(KQSDOConfigGetDataByIndex(cfg.get(), 3, &id, &type, nullptr, &size),
              StatusNoSuchItem);
}

TEST(SDOConfigRemove, Statuses) {
    Config cfg = NewConfig();
    for (uint16_t id : {5, 2, 9})
        ASSERT_EQ(Add(cfg.get(), id, 1, Text("12345")), 0u);
    EXPECT_EQ(KQSDOConfigRemoveData(cfg.get(), 0, 3, 0), StatusNoSuchItem);
    EXPECT_EQ(KQSDOConfigRemoveData(cfg.get(), 4, 0, 0), StatusNotFound);
    EXPECT_EQ(KQSDOConfigRemoveData(cfg.get(), 0, 0, 0), 0u);
    EXPECT_EQ(KQSDOConfigGetDataByID(cfg.get(), 2, nullptr, nullptr, nullptr),
              StatusInvalidParameter);
    uint32_t size = 0;
    EXPECT_EQ(KQSDOConfigGetDataByID(cfg.get(), 2, nullptr, nullptr, &size), StatusNotFound)
        << "index 0 took the lowest ID";
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 8u + 2 * 13);
    EXPECT_EQ(KQSDOConfigRemoveData(cfg.get(), 0, 0, 1), 0u);
    EXPECT_EQ(KQSDOConfigGetCount(cfg.get()), 0u);
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 8u);
    EXPECT_EQ(KQSDOConfigRemoveData(nullptr, 1, 0, 0), StatusInvalidParameter);
    EXPECT_EQ(KQSDOConfigGetCount(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(KQSDOConfigGetBinarySize(nullptr), 0u);
}

// Random adds, replaces and removes against a std::map model; after each step the count, the
// size account and the flat form (read back entry by entry) must agree with the model.
TEST(SDOConfigModel, AgreesWithAMap) {
    std::mt19937 rng(42);
    Config cfg = NewConfig();
    std::map<uint16_t, std::pair<uint8_t, std::vector<uint8_t>>> model;
    auto flatSize = [&] {
        uint32_t size = 8;
        for (const auto &[id, value] : model)
            size += value.second.size() <= 4 ? 8 : uint32_t(value.second.size()) + 8;
        return size;
    };
    for (int step = 0; step < 3000; step++) {
        const auto id = uint16_t(1 + rng() % 200);
        const uint32_t op = rng() % 4;
        if (op < 3) {
            const auto type = uint8_t(1 + rng() % 11);
            std::vector<uint8_t> value(1 + rng() % 40);
            for (auto &b : value)
                b = uint8_t(rng());
            const uint16_t replace = op == 0 ? 1 : 0;
            const bool present = model.count(id) != 0;
            const StatusCode expected =
                present && replace != 1 ? StatusAlreadyExists : StatusSuccess;
            ASSERT_EQ(Add(cfg.get(), id, type, value, replace), expected);
            if (expected == StatusSuccess)
                model[id] = {type, value};
        } else if (!model.empty()) {
            const uint32_t index = rng() % model.size();
            ASSERT_EQ(KQSDOConfigRemoveData(cfg.get(), 0, index, 0), 0u);
            model.erase(std::next(model.begin(), index));
        }
        ASSERT_EQ(KQSDOConfigGetCount(cfg.get()), model.size());
        ASSERT_EQ(KQSDOConfigGetBinarySize(cfg.get()), flatSize());
    }
    const std::vector<uint8_t> bytes = ToBytes(cfg.get());
    Exact bin(bytes);
    uint32_t index = 0;
    for (const auto &[id, value] : model) {
        uint16_t readId = 0;
        uint8_t type = 0;
        std::vector<uint8_t> buf(64);
        uint32_t size = 64;
        ASSERT_EQ(KQSDOBinaryGetDataByIndex(bin.Bin(), index++, &readId, &type, buf.data(), &size),
                  0u);
        buf.resize(size);
        EXPECT_EQ(readId, id);
        EXPECT_EQ(type, value.first);
        EXPECT_EQ(buf, value.second);
    }
}

// A config holding every opaque base type with its upper type bits, at inline and
// out-of-line lengths, a nested config, a nested array and an empty array.
Config EveryKind() {
    Config cfg = NewConfig();
    uint16_t id = 1;
    for (uint8_t base = 0; base < 16; base++) {
        if (base == kEmbedded || base == kNested)
            continue;
        for (uint8_t high : {0x00, 0x10, 0x20, 0xC0}) {
            if ((base | high) == 0)
                continue;
            for (uint32_t length : {1, 4, 5, 300}) {
                std::vector<uint8_t> value(length);
                for (uint32_t i = 0; i < length; i++)
                    value[i] = uint8_t(id + i);
                EXPECT_EQ(Add(cfg.get(), id++, base | high, value), 0u);
            }
        }
    }
    SDOConfig *inner = Small();
    SDOConfig *innermost = Small();
    EXPECT_EQ(KQSDOConfigAddData(inner, 2, kNested, innermost, 8, 0), 0u);
    EXPECT_EQ(KQSDOConfigAddData(cfg.get(), id++, kNested | 0xA0, inner, 8, 0), 0u);
    SDOConfig *two[2] = {Small(), Small()};
    EXPECT_EQ(KQSDOConfigAddData(cfg.get(), id++, kNestedArray | 0x40, two, sizeof two, 0), 0u);
    EXPECT_EQ(Add(cfg.get(), id++, kEmbedded | 0x10, Block().Header("BADS", 0, 8).Bytes()), 0u);
    return cfg;
}

TEST(SDOConfigRoundTrip, EveryTypeNestedAndArraysReachAFixedPoint) {
    Config cfg = EveryKind();
    const std::vector<uint8_t> first = ToBytes(cfg.get());
    Config back = FromBytes(first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(KQSDOConfigGetCount(back.get()), KQSDOConfigGetCount(cfg.get()));
    EXPECT_EQ(KQSDOConfigGetBinarySize(back.get()), first.size());
    EXPECT_EQ(ToBytes(back.get()), first);

    // Entry by entry: same IDs, types and opaque bytes; nested values as nested configs.
    for (uint32_t index = 0; index < KQSDOConfigGetCount(cfg.get()); index++) {
        uint16_t id[2];
        uint8_t type[2];
        std::vector<uint8_t> value[2];
        SDOConfig *configs[2] = {cfg.get(), back.get()};
        for (int side = 0; side < 2; side++) {
            uint32_t size = 0;
            KQSDOConfigGetDataByIndex(configs[side], index, &id[side], &type[side], nullptr, &size);
            value[side].resize(size + 1);  // an empty array's value still needs a buffer
            ASSERT_EQ(KQSDOConfigGetDataByIndex(configs[side], index, &id[side], &type[side],
                                                value[side].data(), &size),
                      0u);
            value[side].resize(size);
        }
        EXPECT_EQ(id[0], id[1]);
        EXPECT_EQ(type[0], type[1]);
        if ((type[0] & 0x0F) != kNested) {
            EXPECT_EQ(value[0], value[1]) << id[0];
            continue;
        }
        ASSERT_EQ(value[0].size(), value[1].size()) << id[0];
        for (size_t i = 0; i < value[0].size(); i += 8) {
            SDOConfig *nested[2];
            std::memcpy(&nested[0], value[0].data() + i, 8);
            std::memcpy(&nested[1], value[1].data() + i, 8);
            EXPECT_NE(nested[0], nested[1]);
            EXPECT_EQ(ToBytes(nested[0]), ToBytes(nested[1]));
        }
    }
}

TEST(SDOConfigRoundTrip, ParseRefusals) {
    const Block inner = Block().Header("BODS", 0, 8);
    struct Case {
        const char *name;
        Block block;
    };
    const Case cases[] = {
        {"an array", Block().Header("BADS", 0, 8)},
        {"embedded value without signature",
         Block().Header("BODS", 1, 24).Desc(1, kEmbedded, 0x04, 8, 8).Header("XODS", 0, 8)},
        {"nested-config type",
         Block().Header("BODS", 1, 24).Desc(1, kNested, 0x04, 8, 8).Raw(inner.Bytes())},
        {"nested-config array type",
         Block().Header("BODS", 1, 24).Desc(1, kNestedArray, 0x04, 8, 8).Raw(inner.Bytes())},
        {"duplicate IDs", Block().Header("BODS", 2, 24).Inline(5, 1, {1}).Inline(5, 1, {2})},
        {"out-of-line size 0", Block().Header("BODS", 1, 16).Desc(1, 5, 0x04, 0, 8)},
        {"type 0", Block().Header("BODS", 1, 16).Inline(1, 0, {1})},
        {"ID 0xFFFE", Block().Header("BODS", 1, 16).Inline(0xFFFE, 1, {1})},
        {"array element not a binary", Block()
                                           .Header("BODS", 1, 32)
                                           .Desc(1, kEmbedded | 0x10, 0x04, 16, 8)
                                           .Header("BADS", 1, 16)
                                           .Header("BADS", 0, 8)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FromBytes(c.block.Bytes()), nullptr) << c.name;
    // An embedded block may be shorter than its value; the parse keeps the block.
    Config cfg = FromBytes(Block()
                               .Header("BODS", 1, 28)
                               .Desc(1, kEmbedded, 0x04, 12, 8)
                               .Raw(inner.Bytes())
                               .Raw({0, 0, 0, 0})
                               .Bytes());
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 24u);
}

TEST(SDOConfigStale, GrownNestedConfig) {
    Config cfg = NewConfig();
    SDOConfig *nested = Small();
    ASSERT_EQ(KQSDOConfigAddData(cfg.get(), 1, kNested, nested, 8, 0), 0u);
    const uint32_t before = KQSDOConfigGetBinarySize(cfg.get());
    ASSERT_EQ(Add(nested, 2, 1, Text("fghij")), 0u);  // through a kept pointer

    Exact out(before);
    uint32_t size = before;
    EXPECT_EQ(KQSDOConfigToBinary(cfg.get(), reinterpret_cast<SDOBinary *>(out.Data()), &size),
              StatusFailure);
    EXPECT_EQ(size, before);
    EXPECT_EQ(KQSDOConfigReCalcBinarySize(cfg.get()), before + 13);
    EXPECT_EQ(ToBytes(cfg.get()).size(), before + 13);

    // Grown past what a block can hold: refused, never truncated.
    ASSERT_EQ(Add(nested, 3, 1, std::vector<uint8_t>(60000)), 0u);
    SDOConfig *other = Small();
    ASSERT_EQ(KQSDOConfigAddData(cfg.get(), 2, kNested, other, 8, 0), 0u);
    ASSERT_EQ(Add(other, 3, 1, std::vector<uint8_t>(30000)), 0u);
    const uint32_t grown = KQSDOConfigReCalcBinarySize(cfg.get());
    EXPECT_GT(grown, 0xFFFFu);
    Exact big(grown);
    size = grown;
    EXPECT_EQ(KQSDOConfigToBinary(cfg.get(), reinterpret_cast<SDOBinary *>(big.Data()), &size),
              StatusFailure);
    EXPECT_EQ(Add(cfg.get(), 9, 1, {1}), StatusWriteError);

    // Removing a grown config takes away what was counted for it.
    ASSERT_EQ(KQSDOConfigRemoveData(cfg.get(), 2, 0, 0), 0u);
    ASSERT_EQ(KQSDOConfigRemoveData(cfg.get(), 1, 0, 0), 0u);
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 8u);
    SDOConfig *late = Small();
    ASSERT_EQ(KQSDOConfigAddData(cfg.get(), 3, kNested, late, 8, 0), 0u);
    ASSERT_EQ(Add(late, 2, 1, Text("fghij")), 0u);
    ASSERT_EQ(KQSDOConfigRemoveData(cfg.get(), 3, 0, 0), 0u);
    EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), 8u) << "not recounted from the grown value";
}

TEST(SDOConfigDepth, DeepChainsAreRefusedAndFreedWithoutRecursion) {
    // Built from the top down, so no size account sees the depth.
    Config top = NewConfig();
    SDOConfig *cfg = top.get();
    for (int level = 0; level < 200000; level++) {
        SDOConfig *next = KQSDOConfigAlloc();
        ASSERT_EQ(KQSDOConfigAddData(cfg, 1, kNested, next, 8, 0), 0u);
        cfg = next;
    }
    std::vector<uint8_t> buf(64);
    uint32_t size = 64;
    EXPECT_EQ(KQSDOConfigToBinary(top.get(), reinterpret_cast<SDOBinary *>(buf.data()), &size),
              StatusFailure);
}

TEST(SDOConfigAlloc, FailuresLeaveNothingBehind) {
    Config source = EveryKind();
    const std::vector<uint8_t> bytes = ToBytes(source.get());
    for (int64_t successes = 0;; successes++) {
        SCOPED_TRACE(successes);
        Config cfg;
        {
            brel::test::AllocFailGuard guard(successes);
            cfg = FromBytes(bytes);
        }
        if (cfg != nullptr) {
            EXPECT_EQ(ToBytes(cfg.get()), bytes);
            break;
        }
    }
    Config cfg = FromBytes(Golden().Bytes());
    const std::vector<uint8_t> golden = Golden().Bytes();
    const std::vector<uint8_t> embedded = Block()
                                              .Header("BADS", 2, 24)
                                              .Raw(Block().Header("BODS", 0, 8).Bytes())
                                              .Raw(Block().Header("BODS", 0, 8).Bytes())
                                              .Bytes();
    for (int64_t successes = 0; successes < 8; successes++) {
        SCOPED_TRACE(successes);
        brel::test::AllocFailGuard guard(successes);
        const StatusCode status = Add(cfg.get(), 1, kEmbedded | 0x10, embedded, 1);
        if (status == StatusSuccess)
            break;
        EXPECT_TRUE(status == StatusOutOfMemory || status == StatusFailure) << status;
        EXPECT_EQ(KQSDOConfigGetCount(cfg.get()), 3u);
        EXPECT_EQ(KQSDOConfigGetBinarySize(cfg.get()), golden.size());
    }
}

TEST(SDOConfigArray, ConversionsBothWays) {
    Config a(Small());
    Config b = FromBytes(Golden().Bytes());
    SDOConfig *configs[3] = {a.get(), nullptr, b.get()};
    uint32_t size = 0;
    EXPECT_EQ(KQSDOConfigArrayToBinaryArray(configs, 3, nullptr, &size), 0u);
    EXPECT_EQ(size, 8u + 21 + 37);

    Exact array(size);
    auto *out = reinterpret_cast<SDOBinaryArray *>(array.Data());
    EXPECT_EQ(KQSDOConfigArrayToBinaryArray(configs, 3, out, &size), 0u);
    EXPECT_EQ(array.Vector(),
              Block().Header("BADS", 2, 66).Raw(ToBytes(a.get())).Raw(Golden().Bytes()).Bytes());

    Exact partial(40);
    size = 40;
    EXPECT_EQ(KQSDOConfigArrayToBinaryArray(
                  configs, 3, reinterpret_cast<SDOBinaryArray *>(partial.Data()), &size),
              0u);
    EXPECT_EQ(size, 66u) << "more than the capacity: the caller compares";
    EXPECT_EQ(KQSDOBinaryGetCount(partial.Data(), nullptr), 1u);

    int32_t count = 0;
    EXPECT_EQ(KQSDOBinaryArrayToConfigArray(array.Array(), nullptr, &count), StatusBufferTooSmall);
    EXPECT_EQ(count, 2);
    SDOConfig *back[2] = {};
    EXPECT_EQ(KQSDOBinaryArrayToConfigArray(array.Array(), back, &count), 0u);
    EXPECT_EQ(ToBytes(back[0]), ToBytes(a.get()));
    EXPECT_EQ(ToBytes(back[1]), Golden().Bytes());
    KQSDOConfigFree(back[0]);
    KQSDOConfigFree(back[1]);
}

}  // namespace
