#include "containers/hashid.h"

#include <algorithm>
#include <cstring>

namespace brel {
namespace {

constexpr uint32_t kWordBits = 32;
constexpr uint32_t kAllSet = 0xFFFFFFFFu;
// 2^27 words hold every ID a u32 can name; words beyond are never used, so no ID arithmetic
// can wrap whatever size a caller passes.
constexpr uint32_t kMaxWords = uint32_t(1) << 27;

// A null table has no whole word, so every call on it finds nothing.
uint32_t WordCount(const HashIDTable *table, uint32_t bytes) {
    return table == nullptr ? 0 : std::min(bytes / 4, kMaxWords);
}

uint32_t IdOf(uint32_t word, uint32_t bit) {
    return word * kWordBits + bit;
}

// The bits that are not free to hand out: ID 0 is reserved.
uint32_t Occupied(const HashIDTable *table, uint32_t word) {
    return word == 0 ? table[0] | 1u : table[word];
}

// The bits the finders may report: ID 0 never is.
uint32_t Reportable(const HashIDTable *table, uint32_t word) {
    return word == 0 ? table[0] & ~1u : table[word];
}

uint32_t LowestBit(uint32_t bits) {
    return uint32_t(__builtin_ctz(bits));
}

uint32_t HighestBit(uint32_t bits) {
    return kWordBits - 1 - uint32_t(__builtin_clz(bits));
}

// The bit just above the highest in-use bit that has a free bit above it; when every in-use
// bit sits at the top of the word (or there is none), the lowest free bit. `occupied` is not
// all set.
uint32_t BitAfterHighest(uint32_t occupied) {
    uint32_t highestFree = HighestBit(~occupied);
    uint32_t below = occupied & ((uint32_t(1) << highestFree) - 1);
    return below != 0 ? HighestBit(below) + 1 : LowestBit(~occupied);
}

uint32_t AcquireLowest(HashIDTable *table, uint32_t words) {
    for (uint32_t word = 0; word < words; ++word) {
        uint32_t occupied = Occupied(table, word);
        if (occupied != kAllSet) {
            uint32_t bit = LowestBit(~occupied);
            table[word] |= uint32_t(1) << bit;
            return IdOf(word, bit);
        }
    }
    return 0;
}

// Within the last partly used word, else the first empty one, found in one pass from the
// end. Word 0 holding IDs 0 to 31 counts as full: taken as partly used it would yield
// nothing while later words are free.
uint32_t AcquireAfterHighest(HashIDTable *table, uint32_t words) {
    uint32_t chosen = words;
    for (uint32_t word = words; word-- > 0;) {
        if (table[word] == 0) {
            chosen = word;
        } else if (Occupied(table, word) != kAllSet) {
            chosen = word;
            break;
        }
    }
    if (chosen == words)
        return 0;
    uint32_t bit = BitAfterHighest(Occupied(table, chosen));
    table[chosen] |= uint32_t(1) << bit;
    return IdOf(chosen, bit);
}

// The word holding the ID's bit, or null when the ID lies outside the table.
uint32_t *WordOf(HashIDTable *table, uint32_t bytes, uint32_t id) {
    if (uint64_t(id) >= uint64_t(WordCount(table, bytes)) * kWordBits)
        return nullptr;
    return &table[id / kWordBits];
}

uint32_t MaskOf(uint32_t id) {
    return uint32_t(1) << (id % kWordBits);
}

}  // namespace

uint32_t HashTableBytesNeeded(uint32_t highestID) {
    if (highestID == 0 || highestID > 0x3FFFFFFEu)
        return 0;
    return ((highestID & ~(kWordBits - 1)) + kWordBits) / 8;
}

uint32_t ClearHashTable(HashIDTable *table, uint32_t bytes) {
    if (table != nullptr)
        std::memset(table, 0, bytes);
    return 0;
}

uint32_t AcquireHashID(HashIDTable *table, uint32_t bytes, uint32_t mode) {
    uint32_t words = WordCount(table, bytes);
    switch (mode) {
    case HashIDModeLowest:
        return AcquireLowest(table, words);
    case HashIDModeAfterHighest:
        return AcquireAfterHighest(table, words);
    default:
        return 0;
    }
}

StatusCode AcquireHashIDByID(HashIDTable *table, uint32_t bytes, uint32_t id) {
    uint32_t *word = WordOf(table, bytes, id);
    if (word == nullptr)
        return StatusInvalidData;
    uint32_t mask = MaskOf(id);
    if (*word & mask)
        return StatusAlreadyExists;
    *word |= mask;
    return StatusSuccess;
}

StatusCode ReleaseHashID(HashIDTable *table, uint32_t bytes, uint32_t id) {
    uint32_t *word = WordOf(table, bytes, id);
    if (word == nullptr)
        return StatusInvalidData;
    uint32_t mask = MaskOf(id);
    if (!(*word & mask))
        return StatusNoSuchItem;
    *word &= ~mask;
    return StatusSuccess;
}

StatusCode VerifyHashID(HashIDTable *table, uint32_t bytes, uint32_t id) {
    uint32_t *word = WordOf(table, bytes, id);
    if (word == nullptr)
        return StatusInvalidData;
    uint32_t mask = MaskOf(id);
    return (*word & mask) ? StatusSuccess : StatusNoSuchItem;
}

// Only the first non-zero word is looked at, so word 0 holding ID 0 alone gives 0.
uint32_t GetMinInUseID(HashIDTable *table, uint32_t bytes) {
    uint32_t words = WordCount(table, bytes);
    for (uint32_t word = 0; word < words; ++word) {
        if (table[word] != 0) {
            uint32_t bits = Reportable(table, word);
            return bits != 0 ? IdOf(word, LowestBit(bits)) : 0;
        }
    }
    return 0;
}

uint32_t GetMaxInUseID(HashIDTable *table, uint32_t bytes) {
    for (uint32_t word = WordCount(table, bytes); word-- > 0;) {
        if (table[word] != 0) {
            uint32_t bits = Reportable(table, word);
            return bits != 0 ? IdOf(word, HighestBit(bits)) : 0;
        }
    }
    return 0;
}

uint32_t FindFirstHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                         uint32_t *bitCursor) {
    if (wordCursor == nullptr || bitCursor == nullptr)
        return 0;
    *wordCursor = 0;
    *bitCursor = 0;
    return FindNextHashID(table, bytes, wordCursor, bitCursor);
}

// The cursor stays put at the end, so a later call finds IDs acquired since.
uint32_t FindNextHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                        uint32_t *bitCursor) {
    uint32_t words = WordCount(table, bytes);
    if (wordCursor == nullptr || bitCursor == nullptr || *wordCursor >= words)
        return 0;
    uint32_t word = *wordCursor;
    uint32_t bit = *bitCursor;
    uint32_t bits = bit >= kWordBits - 1 ? 0 : table[word] & (kAllSet << (bit + 1));
    while (bits == 0) {
        if (++word == words)
            return 0;
        bits = table[word];
    }
    *wordCursor = word;
    *bitCursor = LowestBit(bits);
    return IdOf(word, *bitCursor);
}

}  // namespace brel

extern "C" {

uint32_t KQHashTableBytesNeeded(uint32_t highestID) {
    return brel::HashTableBytesNeeded(highestID);
}

uint32_t KQClearHashTable(HashIDTable *table, uint32_t bytes) {
    return brel::ClearHashTable(table, bytes);
}

uint32_t KQAcquireHashID(HashIDTable *table, uint32_t bytes, uint32_t mode) {
    return brel::AcquireHashID(table, bytes, mode);
}

StatusCode KQAcquireHashIDByID(HashIDTable *table, uint32_t bytes, uint32_t id) {
    return brel::AcquireHashIDByID(table, bytes, id);
}

StatusCode KQReleaseHashID(HashIDTable *table, uint32_t bytes, uint32_t id) {
    return brel::ReleaseHashID(table, bytes, id);
}

StatusCode KQVerifyHashID(HashIDTable *table, uint32_t bytes, uint32_t id) {
    return brel::VerifyHashID(table, bytes, id);
}

uint32_t KQGetMinInUseID(HashIDTable *table, uint32_t bytes) {
    return brel::GetMinInUseID(table, bytes);
}

uint32_t KQGetMaxInUseID(HashIDTable *table, uint32_t bytes) {
    return brel::GetMaxInUseID(table, bytes);
}

uint32_t KQFindFirstHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                           uint32_t *bitCursor) {
    return brel::FindFirstHashID(table, bytes, wordCursor, bitCursor);
}

uint32_t KQFindNextHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                          uint32_t *bitCursor) {
    return brel::FindNextHashID(table, bytes, wordCursor, bitCursor);
}
}
