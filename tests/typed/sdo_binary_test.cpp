#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qxbrel64/typed.h"
#include "typed/sdo_block.h"

namespace {

using brel::test::Block;
using brel::test::Exact;
using brel::test::Golden;
using brel::test::Text;

// A chain of `levels` SDO binaries, each holding the next as its one embedded value.
Block Chain(uint32_t levels) {
    if (levels == 1)
        return Block().Header("BODS", 0, 8);
    const Block inner = Chain(levels - 1);
    const auto size = static_cast<uint16_t>(inner.Size());
    return Block().Header("BODS", 1, 16 + size).Desc(1, 12, 0x04, size, 8).Raw(inner.Bytes());
}

TEST(SDOBinaryRead, GoldenBlock) {
    Exact bin(Golden().Bytes());
    uint16_t isArray = 7;
    EXPECT_EQ(KQSDOBinaryGetCount(bin.Data(), &isArray), 3u);
    EXPECT_EQ(isArray, 0);
    EXPECT_EQ(KQSDOBinaryGetSize(bin.Data(), nullptr), 37u);

    struct Row {
        uint16_t id;
        uint8_t type;
        std::vector<uint8_t> value;
    };
    const std::vector<Row> rows = {{1, 2, {0xAA}}, {3, 0x44, {1, 2, 3, 4}}, {9, 5, Text("hello")}};
    for (uint32_t index = 0; index < rows.size(); index++) {
        const Row &row = rows[index];
        SCOPED_TRACE(row.id);
        uint8_t type = 0;
        uint32_t size = 0;
        EXPECT_EQ(KQSDOBinaryGetDataByID(bin.Bin(), row.id, &type, nullptr, &size),
                  StatusBufferTooSmall);
        EXPECT_EQ(size, row.value.size());
        EXPECT_EQ(type, 0) << "type is not written on a short buffer";
        std::vector<uint8_t> buf(row.value.size());
        EXPECT_EQ(KQSDOBinaryGetDataByID(bin.Bin(), row.id, &type, buf.data(), &size), 0u);
        EXPECT_EQ(buf, row.value);
        EXPECT_EQ(type, row.type);

        uint16_t id = 0;
        std::vector<uint8_t> byIndex(8);
        size = 8;
        EXPECT_EQ(KQSDOBinaryGetDataByIndex(bin.Bin(), index, &id, nullptr, byIndex.data(), &size),
                  0u);
        byIndex.resize(size);
        EXPECT_EQ(id, row.id);
        EXPECT_EQ(byIndex, row.value);
    }
}

TEST(SDOBinaryRead, Statuses) {
    Exact bin(Golden().Bytes());
    Exact empty(Block().Header("BODS", 0, 8).Bytes());
    Exact array(Block().Header("BADS", 1, 16).Header("BODS", 0, 8).Bytes());
    Exact wrong(Block().Header("XODS", 1, 16).Inline(1, 1, {1}).Bytes());
    uint8_t buf[8];
    uint32_t size = sizeof buf;
    uint16_t id = 0;
    struct Case {
        const char *name;
        std::function<StatusCode()> call;
        StatusCode expected;
    };
    const Case cases[] = {
        {"missing ID", [&] { return KQSDOBinaryGetDataByID(bin.Bin(), 4, nullptr, buf, &size); },
         StatusNotFound},
        {"ID 0", [&] { return KQSDOBinaryGetDataByID(bin.Bin(), 0, nullptr, buf, &size); },
         StatusInvalidParameter},
        {"ID 0xFFFE",
         [&] { return KQSDOBinaryGetDataByID(bin.Bin(), 0xFFFE, nullptr, buf, &size); },
         StatusInvalidParameter},
        {"ID 0xFFFF",
         [&] { return KQSDOBinaryGetDataByID(bin.Bin(), 0xFFFF, nullptr, buf, &size); },
         StatusInvalidParameter},
        {"null size", [&] { return KQSDOBinaryGetDataByID(bin.Bin(), 1, nullptr, buf, nullptr); },
         StatusInvalidParameter},
        {"by ID of an array",
         [&] { return KQSDOBinaryGetDataByID(array.Bin(), 1, nullptr, buf, &size); },
         StatusInvalidData},
        {"empty by ID", [&] { return KQSDOBinaryGetDataByID(empty.Bin(), 1, nullptr, buf, &size); },
         StatusNotFound},
        {"empty by index",
         [&] { return KQSDOBinaryGetDataByIndex(empty.Bin(), 0, &id, nullptr, buf, &size); },
         StatusNoSuchItem},
        {"index == count before the signature",
         [&] { return KQSDOBinaryGetDataByIndex(wrong.Bin(), 1, &id, nullptr, buf, &size); },
         StatusNoSuchItem},
        {"wrong signature by index",
         [&] { return KQSDOBinaryGetDataByIndex(wrong.Bin(), 0, &id, nullptr, buf, &size); },
         StatusInvalidData},
        {"null id output",
         [&] { return KQSDOBinaryGetDataByIndex(bin.Bin(), 0, nullptr, nullptr, buf, &size); },
         StatusInvalidParameter},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    uint16_t isArray = 0;
    EXPECT_EQ(KQSDOBinaryGetCount(array.Data(), &isArray), 1u);
    EXPECT_EQ(isArray, 1);
    EXPECT_EQ(KQSDOBinaryGetCount(wrong.Data(), nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(KQSDOBinaryGetSize(wrong.Data(), nullptr), 0u);
}

// Records each callback as a line of text. Entries store "<id>" as their child handle.
struct Recorder {
    std::vector<std::string> events;
    std::vector<std::string> handles;  // stable storage for the child handles
    uint16_t failEntryId = 0;
    uint32_t entryResult = 5;
    const void *failAfterHandleOf = nullptr;
    uint32_t afterResult = 0;
    Recorder() { handles.reserve(64); }
};

std::string Name(void *handle) {
    return handle == nullptr ? "-" : *static_cast<std::string *>(handle);
}

uint32_t RecordBegin(void *context, void *parent, uint16_t isArray, uint32_t count,
                     uint32_t position, const void *) {
    auto *r = static_cast<Recorder *>(context);
    r->events.push_back("begin " + Name(parent) + (isArray ? " array " : " binary ") +
                        std::to_string(count) + " @" + std::to_string(int32_t(position)));
    return 0;
}

uint32_t RecordEntry(void *context, void **child, uint16_t id, uint8_t high, uint8_t bit5,
                     uint8_t arrayFlag, uint8_t base, uint32_t length, const void *) {
    auto *r = static_cast<Recorder *>(context);
    r->events.push_back("entry " + std::to_string(id) + " " + std::to_string(high) +
                        std::to_string(bit5) + std::to_string(arrayFlag) + " base " +
                        std::to_string(base) + " len " + std::to_string(length));
    if (id == r->failEntryId)
        return r->entryResult;
    r->handles.push_back(std::to_string(id));
    *child = &r->handles.back();
    return 0;
}

uint32_t RecordAfter(void *context, void *child) {
    auto *r = static_cast<Recorder *>(context);
    r->events.push_back("after " + Name(child));
    return Name(child) == "2" ? r->afterResult : 0;
}

uint32_t RecordEnd(void *context, void *parent, uint16_t isArray) {
    auto *r = static_cast<Recorder *>(context);
    r->events.push_back("end " + Name(parent) + (isArray ? " array" : " binary"));
    return 0;
}

// ID 1 holds an embedded binary with IDs 2 and 3; ID 4 follows.
Block Nested() {
    const Block inner = Block().Header("BODS", 2, 24).Inline(2, 1, {1}).Inline(3, 1, {2});
    return Block()
        .Header("BODS", 2, 48)
        .Desc(1, 0xEC, 0x04, 24, 16)
        .Inline(4, 0x31, {9, 9})
        .Raw(inner.Bytes());
}

TEST(SDOBinaryWalk, EmbeddedBinaryIsWalkedDepthFirst) {
    Exact bin(Nested().Bytes());
    Recorder r;
    EXPECT_EQ(KQSDOBinaryWalk(bin.Data(), &r, RecordBegin, RecordEntry, RecordAfter, RecordEnd, 1),
              0u);
    const std::vector<std::string> expected = {"begin - binary 2 @-1",
                                               "entry 1 310 base 12 len 24",
                                               "begin 1 binary 2 @-1",
                                               "entry 2 000 base 1 len 1",
                                               "after 2",
                                               "entry 3 000 base 1 len 1",
                                               "after 3",
                                               "end 1 binary",
                                               "after 1",
                                               "entry 4 011 base 1 len 2",
                                               "after 4",
                                               "end - binary"};
    EXPECT_EQ(r.events, expected);

    Recorder flat;
    KQSDOBinaryWalk(bin.Data(), &flat, RecordBegin, RecordEntry, RecordAfter, RecordEnd, 0);
    EXPECT_EQ(flat.events.size(), 6u) << "recurse 0 reports the embedded value as one entry";
}

TEST(SDOBinaryWalk, ArrayElementsUnderRecurseZero) {
    const Block element = Block().Header("BODS", 1, 16).Inline(7, 1, {1});
    Exact array(Block()
                    .Header("BADS", 3, 48)
                    .Raw(element.Bytes())
                    .Header("BODS", 0, 8)
                    .Raw(element.Bytes())
                    .Bytes());
    Recorder r;
    EXPECT_EQ(
        KQSDOBinaryWalk(array.Data(), &r, RecordBegin, RecordEntry, RecordAfter, RecordEnd, 0), 0u);
    const std::vector<std::string> expected = {"begin - array 3 @-1", "begin - binary 1 @0",
                                               "end - binary",        "begin - binary 1 @2",
                                               "end - binary",        "end - array"};
    EXPECT_EQ(r.events, expected);
}

TEST(SDOBinaryWalk, StopRules) {
    struct Case {
        const char *name;
        Block block;
        uint16_t failEntryId;
        uint32_t afterResult;  // of ID 2's after
        SDOWalkEndFn end;
        uint32_t result;
        const char *lastEvent;
    };
    const Case cases[] = {
        {"an entry's result ends the walk: no after, no end", Nested(), 3, 0, RecordEnd, 5,
         "entry 3 000 base 1 len 1"},
        {"an after that is not its level's last does not stop", Nested(), 0, 6, nullptr, 0,
         "after 4"},
        {"the last after of an embedded level without end stops the parent",
         Block()
             .Header("BODS", 1, 32)
             .Desc(1, 12, 0x04, 16, 8)
             .Header("BODS", 1, 16)
             .Inline(2, 1, {1}),
         0, 6, nullptr, 6, "after 2"},
    };
    for (const Case &c : cases) {
        Exact block(c.block.Bytes());
        Recorder r;
        r.failEntryId = c.failEntryId;
        r.afterResult = c.afterResult;
        EXPECT_EQ(
            KQSDOBinaryWalk(block.Data(), &r, RecordBegin, RecordEntry, RecordAfter, c.end, 1),
            c.result)
            << c.name;
        EXPECT_EQ(r.events.back(), c.lastEvent) << c.name;
    }
    Exact bin(Nested().Bytes());
    Recorder r;
    EXPECT_EQ(KQSDOBinaryWalk(bin.Data(), &r, nullptr, RecordEntry, nullptr, nullptr, 1),
              StatusInvalidParameter);
    EXPECT_EQ(KQSDOBinaryWalk(bin.Data(), &r, RecordBegin, nullptr, nullptr, nullptr, 1),
              StatusInvalidParameter);
    EXPECT_TRUE(r.events.empty());
    Exact empty(Block().Header("BODS", 0, 8).Bytes());
    EXPECT_EQ(KQSDOBinaryWalk(empty.Data(), &r, RecordBegin, RecordEntry, nullptr, nullptr, 1), 0u);
    EXPECT_TRUE(r.events.empty()) << "an empty level calls nothing";
}

uint32_t CountBegin(void *context, void *, uint16_t, uint32_t, uint32_t, const void *) {
    ++*static_cast<uint32_t *>(context);
    return 0;
}

uint32_t CountEntry(void *context, void **, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint32_t,
                    const void *) {
    ++*static_cast<uint32_t *>(context);
    return 0;
}

// Each row breaks one rule of the flat form. The block is held in exactly its own bytes, so a
// read outside it is a sanitizer report.
struct Malformed {
    const char *name;
    Block block;
    uint16_t id;     // by-ID read (SDO binary rows)
    uint32_t index;  // by-index read, or the array element read
    StatusCode read;
    uint32_t walk;
};

std::vector<Malformed> MalformedBlocks() {
    const std::vector<uint8_t> five = Text("12345");
    return {
        {"count past total", Block().Header("BODS", 2, 16).Inline(1, 2, {1}), 1, 0,
         StatusInvalidData, StatusInvalidParameter},
        {"total below header", Block().Header("BODS", 1, 7), 1, 0, StatusInvalidData,
         StatusInvalidParameter},
        {"value inside the table",
         Block().Header("BODS", 2, 29).Desc(1, 5, 0x04, 5, 8).Inline(2, 1, {7}).Raw(five), 1, 0,
         StatusInvalidData, StatusInvalidParameter},
        {"value past total", Block().Header("BODS", 1, 21).Desc(1, 5, 0x04, 6, 8).Raw(five), 1, 0,
         StatusInvalidData, StatusInvalidParameter},
        {"offset and size far past total",
         Block().Header("BODS", 1, 16).Desc(1, 5, 0x04, 0xFFFF, 0xFFFF), 1, 0, StatusInvalidData,
         StatusInvalidParameter},
        // Shared bytes are what would let a small block make an exponential walk.
        {"two values share bytes",
         Block().Header("BODS", 2, 29).Desc(1, 5, 0x04, 5, 16).Desc(2, 5, 0x04, 5, 8).Raw(five), 1,
         1, StatusSuccess, StatusInvalidParameter},
        {"values out of descriptor order",
         Block()
             .Header("BODS", 2, 34)
             .Desc(1, 5, 0x04, 5, 21)
             .Desc(2, 5, 0x04, 5, 8)
             .Raw(five)
             .Raw(five),
         1, 0, StatusSuccess, StatusInvalidParameter},
        {"inline embedded value", Block().Header("BODS", 1, 16).Inline(1, 12, Text("BODS")), 1, 0,
         StatusSuccess, StatusInvalidParameter},
        {"embedded shorter than a header",
         Block().Header("BODS", 1, 22).Desc(1, 12, 0x04, 6, 8).Raw(Text("BODS")).U16(0), 1, 0,
         StatusSuccess, StatusInvalidParameter},
        {"embedded total past its value",
         Block().Header("BODS", 1, 24).Desc(1, 12, 0x04, 8, 8).Header("BODS", 0, 9), 1, 0,
         StatusSuccess, StatusInvalidParameter},
        {"embedded count past its total",
         Block().Header("BODS", 1, 24).Desc(1, 12, 0x04, 8, 8).Header("BODS", 1, 8), 1, 0,
         StatusSuccess, StatusInvalidParameter},
        {"embedded without signature",
         Block().Header("BODS", 1, 24).Desc(1, 12, 0x04, 8, 8).Header("XODS", 0, 8), 1, 0,
         StatusSuccess, StatusInvalidParameter},
        {"nested-config type in a block",
         Block().Header("BODS", 1, 24).Desc(1, 13, 0x04, 8, 8).Raw({1, 2, 3, 4, 5, 6, 7, 8}), 1, 0,
         StatusSuccess, 0},
        {"duplicate IDs", Block().Header("BODS", 2, 24).Inline(5, 1, {1}).Inline(5, 1, {2}), 5, 1,
         StatusSuccess, 0},
        {"out-of-line size 0", Block().Header("BODS", 1, 16).Desc(1, 5, 0x04, 0, 8), 1, 0,
         StatusSuccess, 0},
        {"type byte 0", Block().Header("BODS", 1, 16).Inline(1, 0, {1}), 1, 0, StatusSuccess, 0},
        {"invalid ID", Block().Header("BODS", 1, 16).Inline(0xFFFF, 1, {1}), 1, 0, StatusNotFound,
         0},
        {"element past array total", Block().Header("BADS", 1, 16).Header("BODS", 0, 9), 0, 0,
         StatusInvalidData, StatusInvalidParameter},
        {"element total zero", Block().Header("BADS", 2, 16).Header("BODS", 0, 0), 0, 0,
         StatusInvalidData, StatusInvalidParameter},
        {"count beyond elements", Block().Header("BADS", 2, 16).Header("BODS", 0, 8), 0, 1,
         StatusInvalidData, StatusInvalidParameter},
        {"element is an array", Block().Header("BADS", 1, 16).Header("BADS", 0, 8), 0, 0,
         StatusInvalidData, 0},
        {"element header cut", Block().Header("BADS", 1, 12).Raw(Text("BODS")), 0, 0,
         StatusInvalidData, StatusInvalidParameter},
    };
}

TEST(SDOBinaryHostile, EveryReaderRefusesUnsoundBlocks) {
    for (const Malformed &row : MalformedBlocks()) {
        SCOPED_TRACE(row.name);
        Exact block(row.block.Bytes());
        uint8_t buf[64];
        uint32_t size = sizeof buf;
        uint32_t calls = 0;
        EXPECT_EQ(
            KQSDOBinaryWalk(block.Data(), &calls, CountBegin, CountEntry, nullptr, nullptr, 1),
            row.walk);
        if (row.walk != 0) {
            EXPECT_LE(calls, 3u) << "refused when reached";
        }
        SDOConfig *cfg = KQSDOBinaryToConfig(block.Bin());
        EXPECT_EQ(cfg, nullptr);
        KQSDOConfigFree(cfg);
        uint16_t isArray = 0;
        KQSDOBinaryGetCount(block.Data(), &isArray);
        if (isArray != 0) {
            EXPECT_EQ(KQSDOBinaryArrayGetByIndex(block.Array(), 0, row.index, buf, &size),
                      row.read);
            SDOConfig *out[4] = {};
            int32_t count = 4;
            EXPECT_EQ(KQSDOBinaryArrayToConfigArray(block.Array(), out, &count), StatusInvalidData);
            EXPECT_EQ(out[0], nullptr);
            continue;
        }
        EXPECT_EQ(KQSDOBinaryGetDataByID(block.Bin(), row.id, nullptr, buf, &size), row.read);
        size = sizeof buf;
        uint16_t id = 0;
        if (row.read != StatusNotFound) {
            EXPECT_EQ(KQSDOBinaryGetDataByIndex(block.Bin(), row.index, &id, nullptr, buf, &size),
                      row.read);
        }
    }
}

TEST(SDOBinaryHostile, NestingIsLimitedTo64Levels) {
    Exact deepest(Chain(64).Bytes());
    Exact tooDeep(Chain(65).Bytes());
    uint32_t calls = 0;
    EXPECT_EQ(KQSDOBinaryWalk(deepest.Data(), &calls, CountBegin, CountEntry, nullptr, nullptr, 1),
              0u);
    EXPECT_EQ(calls, 2u * 63);
    EXPECT_EQ(KQSDOBinaryWalk(tooDeep.Data(), &calls, CountBegin, CountEntry, nullptr, nullptr, 1),
              StatusInvalidParameter);
    SDOConfig *cfg = KQSDOBinaryToConfig(deepest.Bin());
    EXPECT_NE(cfg, nullptr);
    KQSDOConfigFree(cfg);
    EXPECT_EQ(KQSDOBinaryToConfig(tooDeep.Bin()), nullptr);
}

TEST(SDOBinaryArray, BuildAndRead) {
    const Block one = Block().Header("BODS", 1, 16).Inline(1, 1, {1});
    const Block two = Block().Header("BODS", 1, 21).Desc(2, 1, 0x04, 5, 8).Raw(Text("abcde"));
    std::vector<uint8_t> buf(64, 0xEE);
    auto *array = reinterpret_cast<SDOBinaryArray *>(buf.data());
    EXPECT_EQ(KQSDOBinaryArrayInitHeader(array, 7), StatusBufferTooSmall);
    ASSERT_EQ(KQSDOBinaryArrayInitHeader(array, 64), 0u);

    uint32_t size = 15;
    EXPECT_EQ(KQSDOBinaryArrayAddData(array, &size,
                                      reinterpret_cast<const SDOBinary *>(one.Bytes().data()), 16),
              StatusBufferTooSmall);
    EXPECT_EQ(size, 15u) << "below 16 the size is left as it was";
    size = 20;
    EXPECT_EQ(KQSDOBinaryArrayAddData(array, &size,
                                      reinterpret_cast<const SDOBinary *>(one.Bytes().data()), 16),
              StatusBufferTooSmall);
    EXPECT_EQ(size, 24u) << "the size needed";
    for (const Block *element : {&one, &two}) {
        size = 64;
        EXPECT_EQ(KQSDOBinaryArrayAddData(
                      array, &size, reinterpret_cast<const SDOBinary *>(element->Bytes().data()),
                      uint32_t(element->Size())),
                  0u);
    }
    EXPECT_EQ(KQSDOBinaryGetCount(buf.data(), nullptr), 2u);
    EXPECT_EQ(KQSDOBinaryGetSize(buf.data(), nullptr), 45u);

    Exact exact(std::vector<uint8_t>(buf.begin(), buf.begin() + 45));
    for (uint32_t i = 0; i < 2; i++) {
        const Block &element = i == 0 ? one : two;
        std::vector<uint8_t> out(element.Size());
        uint32_t outSize = 0;
        EXPECT_EQ(KQSDOBinaryArrayGetByIndex(exact.Array(), 0, i, nullptr, &outSize),
                  StatusBufferTooSmall);
        EXPECT_EQ(outSize, element.Size());
        EXPECT_EQ(KQSDOBinaryArrayGetByIndex(exact.Array(), 0, i, out.data(), &outSize), 0u);
        EXPECT_EQ(out, element.Bytes());
    }
    uint32_t outSize = 64;
    EXPECT_EQ(KQSDOBinaryArrayGetByIndex(exact.Array(), 0, 2, buf.data(), &outSize),
              StatusNotFound);
    EXPECT_EQ(
        KQSDOBinaryArrayGetByIndex(reinterpret_cast<const SDOBinaryArray *>(one.Bytes().data()), 0,
                                   0, buf.data(), &outSize),
        StatusInvalidData);
}

TEST(SDOBinaryArray, AddDataRefusals) {
    const Block element = Block().Header("BODS", 0, 8);
    const auto *bin = reinterpret_cast<const SDOBinary *>(element.Bytes().data());
    struct Case {
        const char *name;
        Block array;
        uint32_t capacity;
        uint32_t elementSize;
        StatusCode expected;
        uint32_t sizeAfter;
    };
    const Case cases[] = {
        {"not an array", Block().Header("BODS", 0, 8), 64, 8, StatusInvalidParameter, 64},
        {"element shorter than a header", Block().Header("BADS", 0, 8), 64, 4,
         StatusInvalidParameter, 64},
        {"existing element past the capacity", Block().Header("BADS", 1, 8).Header("BODS", 0, 60),
         16, 8, StatusInvalidParameter, 16},
        {"existing element of total 0", Block().Header("BADS", 2, 8).Header("BODS", 0, 0), 16, 8,
         StatusInvalidParameter, 16},
        {"past 65535 with room", Block().Header("BADS", 0, 8), 0x20000, 0xFFF8,
         StatusBufferTooSmall, 0x20000},
        {"size needed past 4 GiB kept", Block().Header("BADS", 0, 8), 16, 0xFFFFFFFF,
         StatusBufferTooSmall, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buf = c.array.Bytes();
        buf.resize(std::max<size_t>(buf.size(), 16));
        Exact exact(buf);
        uint32_t size = c.capacity;
        EXPECT_EQ(KQSDOBinaryArrayAddData(reinterpret_cast<SDOBinaryArray *>(exact.Data()), &size,
                                          bin, c.elementSize),
                  c.expected);
        EXPECT_EQ(size, c.sizeAfter);
    }
}

}  // namespace
