// Every reader of the flat forms over any block, and the round trip block -> config -> block.
// The block is held in exactly the bytes its header claims, the one contract the readers
// have, so any access past them is a sanitizer report. The walker's callback count is the
// oracle for a walk that is not linear in the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qxbrel64/typed.h"
#include "sdo_fuzz.h"

namespace {

using sdo_fuzz::Check;
using sdo_fuzz::Load16;

// Levels, entries, afters and ends of a sound block each number at most 65535 / 8.
constexpr uint32_t kMaxCallbacks = 4 * 8192;

// One of these is the context of a walk: all four callbacks reach it through Count, and OnEntry
// also uses it to keep its reads of the value bytes in use.
struct WalkCount {
    uint32_t calls = 0;
    uint32_t sum = 0;
};

void Count(void *context) {
    // The increment comes before the comparison, so 32768 callbacks pass and the 32769th aborts.
    if (++static_cast<WalkCount *>(context)->calls > kMaxCallbacks)
        std::abort();
}

uint32_t OnBegin(void *context, void *, uint16_t, uint32_t, uint32_t, const void *) {
    Count(context);
    return 0;
}

// The ID goes into *child as a bare number, not as an address. The other callbacks ignore the
// pointers they are handed, so nothing here dereferences it.
uint32_t OnEntry(void *context, void **child, uint16_t id, uint8_t, uint8_t, uint8_t, uint8_t,
                 uint32_t length, const void *value) {
    Count(context);
    auto *count = static_cast<WalkCount *>(context);
    const auto *bytes = static_cast<const uint8_t *>(value);
    // Touches every byte the walker reports, so a value range that leaves the block is a sanitizer
    // report even if the walker itself never read it.
    for (uint32_t i = 0; i < length; i++)
        count->sum += bytes[i];
    *child = reinterpret_cast<void *>(uintptr_t{id});
    return 0;
}

uint32_t OnAfter(void *context, void *) {
    Count(context);
    return 0;
}

uint32_t OnEnd(void *context, void *, uint16_t) {
    Count(context);
    return 0;
}

// A value read with no buffer, an exact buffer and one byte short must agree.
template <typename Read>
void ReadThreeWays(Read read) {
    uint32_t size = 0;
    // Any other status ends the comparison, because there is then no length to size a buffer with.
    if (read(nullptr, &size) != StatusBufferTooSmall)
        return;
    const uint32_t length = size;
    // The extra byte leaves a real byte behind the pointer when the length is 0.
    auto exact = std::make_unique<uint8_t[]>(length + 1);
    size = length;
    Check(read(exact.get(), &size) == StatusSuccess && size == length);
    if (length != 0) {
        // For a length of 6 this offers 5: the read must refuse and set size back to 6.
        size = length - 1;
        Check(read(exact.get(), &size) == StatusBufferTooSmall && size == length);
    }
}

void ReadBinary(const uint8_t *block, uint16_t inputId) {
    const auto *bin = reinterpret_cast<const SDOBinary *>(block);
    const uint32_t count = Load16(block + 4);
    // These IDs are looked up whether or not the block holds them, so misses are covered as well
    // as hits.
    std::vector<uint16_t> ids = {1, 0xFFFD, inputId};
    // Runs to count itself, one past the last index, to try the out-of-range case too.
    for (uint32_t index = 0; index <= count; index++) {
        uint16_t id = 0;
        ReadThreeWays([&](void *buf, uint32_t *size) {
            return KQSDOBinaryGetDataByIndex(bin, index, &id, nullptr, buf, size);
        });
        // Still 0 when no read filled it in. An ID found by index is kept for the look-ups by ID
        // below.
        if (id != 0)
            ids.push_back(id);
    }
    for (uint16_t id : ids)
        ReadThreeWays([&](void *buf, uint32_t *size) {
            return KQSDOBinaryGetDataByID(bin, id, nullptr, buf, size);
        });
}

void ReadArray(const uint8_t *block) {
    const auto *array = reinterpret_cast<const SDOBinaryArray *>(block);
    const int32_t count = Load16(block + 4);
    for (int32_t index = 0; index <= count; index++)
        ReadThreeWays([&](void *buf, uint32_t *size) {
            return KQSDOBinaryArrayGetByIndex(array, 0, uint32_t(index), buf, size);
        });
    // Starts out all null, so a slot the conversion leaves alone holds no stray pointer when the
    // loop at the end frees it. The spare slot keeps the vector non-empty for a count of 0.
    std::vector<SDOConfig *> configs(size_t(count) + 1, nullptr);
    int32_t slots = count;
    if (KQSDOBinaryArrayToConfigArray(array, configs.data(), &slots) == StatusSuccess) {
        uint32_t size = 0;
        // With a null buffer this call must return 0, where the value reads report
        // StatusBufferTooSmall. The size it gives has to be exactly what the write below uses.
        Check(KQSDOConfigArrayToBinaryArray(configs.data(), slots, nullptr, &size) == 0);
        auto out = std::make_unique<uint8_t[]>(size);
        uint32_t capacity = size;
        Check(KQSDOConfigArrayToBinaryArray(configs.data(), slots,
                                            reinterpret_cast<SDOBinaryArray *>(out.get()),
                                            &capacity) == 0 &&
              capacity == size);
        Check(KQSDOBinaryGetCount(out.get(), nullptr) == uint32_t(slots));
    }
    // Runs after a failed conversion too, so configs made before the failure are released.
    for (SDOConfig *cfg : configs)
        KQSDOConfigFree(cfg);
}

std::vector<uint8_t> ToBytes(SDOConfig *cfg) {
    uint32_t size = KQSDOConfigGetBinarySize(cfg);
    // The total in a block's header is 16 bits wide, so a config must not claim more than 0xFFFF.
    // The size it reports, the recalculated one and the written one must all agree.
    Check(size <= 0xFFFF && KQSDOConfigReCalcBinarySize(cfg) == size);
    std::vector<uint8_t> out(size);
    Check(KQSDOConfigToBinary(cfg, reinterpret_cast<SDOBinary *>(out.data()), &size) == 0 &&
          size == out.size());
    return out;
}

// What parses writes back, and what is written parses and writes back the same bytes.
void RoundTrip(const uint8_t *block) {
    SDOConfig *cfg = KQSDOBinaryToConfig(reinterpret_cast<const SDOBinary *>(block));
    if (cfg == nullptr)
        return;
    // The input block is not compared with these bytes, since it may parse and yet be written
    // differently. The fixed point is tested from the first written form on.
    const std::vector<uint8_t> first = ToBytes(cfg);
    auto exact = std::make_unique<uint8_t[]>(first.size());
    std::memcpy(exact.get(), first.data(), first.size());
    WalkCount count;
    // A block the library wrote itself must walk with status 0. The walks over the raw input
    // ignore their status.
    Check(KQSDOBinaryWalk(exact.get(), &count, OnBegin, OnEntry, OnAfter, OnEnd, 1) == 0);
    SDOConfig *again = KQSDOBinaryToConfig(reinterpret_cast<const SDOBinary *>(exact.get()));
    // The null test must stay first, as ToBytes uses the config at once.
    Check(again != nullptr && ToBytes(again) == first);
    KQSDOConfigFree(again);
    KQSDOConfigFree(cfg);
}

// Appends to the block as an array at exactly its capacity, and appends the block to an array.
void Append(const uint8_t *block, uint32_t total) {
    // A bare header: count 0 at offset 4 and total 8 at offset 6, low byte first.
    static const uint8_t kEmpty[8] = {'B', 'O', 'D', 'S', 0, 0, 8, 0};
    // The append may write into its array, so it gets a copy and the held block stays as it was.
    auto copy = std::make_unique<uint8_t[]>(total);
    std::memcpy(copy.get(), block, total);
    uint32_t size = total;
    KQSDOBinaryArrayAddData(reinterpret_cast<SDOBinaryArray *>(copy.get()), &size,
                            reinterpret_cast<const SDOBinary *>(kEmpty), sizeof kEmpty);

    // An 8-byte header and one element with nothing to spare: a block of 24 bytes gives 32.
    const uint32_t capacity = 8 + total;
    auto array = std::make_unique<uint8_t[]>(capacity);
    auto *out = reinterpret_cast<SDOBinaryArray *>(array.get());
    Check(KQSDOBinaryArrayInitHeader(out, capacity) == 0);
    size = capacity;
    const StatusCode status =
        KQSDOBinaryArrayAddData(out, &size, reinterpret_cast<const SDOBinary *>(block), total);
    // Refusing an arbitrary block is a valid outcome. Only an accepted one has to come back
    // unchanged.
    if (status != StatusSuccess)
        return;
    auto element = std::make_unique<uint8_t[]>(total);
    size = total;
    if (KQSDOBinaryArrayGetByIndex(out, 0, 0, element.get(), &size) == StatusSuccess)
        Check(size == total && std::memcmp(element.get(), block, total) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const sdo_fuzz::HeldBlock held = sdo_fuzz::HoldExactly(data, size);
    const uint8_t *block = held.bytes.get();
    const uint32_t total = held.total;
    // The look-up ID is the two input bytes after the block: with a total of 16, bytes 16 and 17
    // of an input of at least 18. A shorter input uses the fixed ID.
    const uint16_t inputId = size >= total + 2 ? Load16(data + total) : 0x1234;

    KQSDOBinaryGetCount(block, nullptr);
    KQSDOBinaryGetSize(block, nullptr);
    ReadBinary(block, inputId);
    ReadArray(block);
    for (uint16_t recurse : {0, 1}) {
        // A fresh count for each walk, since the callback bound holds for one walk.
        WalkCount count;
        KQSDOBinaryWalk(block, &count, OnBegin, OnEntry, OnAfter, OnEnd, recurse);
    }
    RoundTrip(block);
    Append(block, total);
    return 0;
}
