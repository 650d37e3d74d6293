/*
 * Runs the KQ hash ID functions against a bitmap of 32-bit words in which ID n is bit n % 32 of
 * word n / 32. Rows in a case table drive one call each; the test then compares the result, the
 * table contents and, for the two search calls, the cursor. ID 0 can be marked by number, but the
 * acquiring and searching calls pass over it, because 0 is also their "none" answer. Separate
 * tests cover filling a table, null arguments and the highest 32-bit ID.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qxbrel64/containers.h"

namespace {

enum class Op { BytesNeeded, Clear, Acquire, ByID, Release, Verify, Min, Max, First, Next };

// Position of an ID as the search calls report it: the ID is word * 32 + bit, so {1, 8} stands for
// 40.
struct Cursor {
    uint32_t word;
    uint32_t bit;
    bool operator==(const Cursor &) const = default;
};

// The size in bytes is kept apart from the word list so that a row can pass a size that is no
// multiple of 4. Rows that move no cursor leave out the last two fields, which then become zero.
struct Case {
    const char *name;
    std::vector<uint32_t> words;  // the table before the call
    uint32_t bytes;
    Op op;
    uint32_t argument;  // highest ID, mode or ID
    // Holds an ID, a byte count or a status code, depending on the operation.
    uint32_t result;
    std::vector<uint32_t> after;  // empty: the table is unchanged
    Cursor from = {};             // the cursor a Next starts from
    Cursor to = {};               // the cursor after First or Next
};

// Changes the table and cursor in place, so the caller inspects both afterwards. Operations that
// take no argument ignore the row's value.
uint32_t Call(const Case &c, std::vector<uint32_t> &table, Cursor &cursor) {
    HashIDTable *t = table.data();
    switch (c.op) {
    case Op::BytesNeeded:
        // The table must include the word of the highest ID: ID 100 lies in word 3, so four words
        // or 16 bytes are needed. A highest ID of 0 needs none.
        return KQHashTableBytesNeeded(c.argument);
    case Op::Clear:
        // Clearing works by bytes, not whole words: with 10 bytes the third word keeps its upper
        // half, 0xFFFF0000.
        return KQClearHashTable(t, c.bytes);
    case Op::Acquire:
        // Rows pass 0 for the lowest free ID and 1 for the one after the highest. In mode 1 a used
        // top bit does not end a word: with 40 and 63 in use the answer is 41, and with 63 alone
        // it is 32.
        return KQAcquireHashID(t, c.bytes, c.argument);
    case Op::ByID:
        // The limit comes from whole words: 6 bytes hold one word, so ID 32 is refused. ID 0 is
        // accepted here.
        return KQAcquireHashIDByID(t, c.bytes, c.argument);
    case Op::Release:
        return KQReleaseHashID(t, c.bytes, c.argument);
    case Op::Verify:
        return KQVerifyHashID(t, c.bytes, c.argument);
    case Op::Min:
        // The search ends at the first nonzero word, even if that word holds only ID 0: {1, 0x100}
        // gives 0 and not 40.
        return KQGetMinInUseID(t, c.bytes);
    case Op::Max:
        return KQGetMaxInUseID(t, c.bytes);
    case Op::First:
        return KQFindFirstHashID(t, c.bytes, &cursor.word, &cursor.bit);
    case Op::Next:
        // The search begins one bit after the cursor, so {0, 3} moves on to 40 at {1, 8}. Without
        // a further ID the result is 0 and the cursor keeps its value.
        return KQFindNextHashID(t, c.bytes, &cursor.word, &cursor.bit);
    }
    // No row expects this value, so an operation the switch does not handle fails its row.
    return 0xDEADu;
}

constexpr uint32_t kFull0 = 0xFFFFFFFEu;  // IDs 1-31
constexpr uint32_t kFull = 0xFFFFFFFFu;
// Bits 1 to 10 make 0x7FE; taking out bit 5, 0x20, leaves 0x7DE.
constexpr uint32_t kOneToTenButFive = 0x7DEu;

const Case kCases[] = {
    {"bytes for 0", {}, 0, Op::BytesNeeded, 0, 0, {}},
    {"bytes for 1", {}, 0, Op::BytesNeeded, 1, 4, {}},
    {"bytes for 31", {}, 0, Op::BytesNeeded, 31, 4, {}},
    {"bytes for 32", {}, 0, Op::BytesNeeded, 32, 8, {}},
    {"bytes for 100", {}, 0, Op::BytesNeeded, 100, 16, {}},
    {"bytes for the highest allowed", {}, 0, Op::BytesNeeded, 0x3FFFFFFE, 134217728, {}},
    {"bytes above the highest allowed", {}, 0, Op::BytesNeeded, 0x3FFFFFFF, 0, {}},

    {"clear sets every byte to 0", {kFull, 7, kFull}, 10, Op::Clear, 0, 0, {0, 0, 0xFFFF0000}},

    {"lowest on a clear table skips 0", {0, 0}, 8, Op::Acquire, 0, 1, {2, 0}},
    {"lowest reuses a released ID",
     {kOneToTenButFive, 0},
     8,
     Op::Acquire,
     0,
     5,
     {kOneToTenButFive | 0x20, 0}},
    {"lowest goes on to the next word", {kFull0, 0}, 8, Op::Acquire, 0, 32, {kFull0, 1}},
    {"lowest on a full table", {kFull0, kFull}, 8, Op::Acquire, 0, 0, {}},
    {"lowest ignores a partial word", {kFull0, 0}, 7, Op::Acquire, 0, 0, {}},
    {"after-highest on a clear table", {0, 0}, 8, Op::Acquire, 1, 1, {2, 0}},
    {"after-highest keeps counting past a hole",
     {kOneToTenButFive, 0},
     8,
     Op::Acquire,
     1,
     11,
     {kOneToTenButFive | 0x800, 0}},
    {"after-highest above 40 below 63", {0, 0x80000100}, 8, Op::Acquire, 1, 41, {0, 0x80000300}},
    {"after-highest in a word used at its top",
     {0, 0x80000000, 0},
     12,
     Op::Acquire,
     1,
     32,
     {0, 0x80000001, 0}},
    {"after-highest moves to the first empty word",
     {kFull0, 0},
     8,
     Op::Acquire,
     1,
     32,
     {kFull0, 1}},
    {"after-highest takes the first of several empty words",
     {kFull0, 0, kFull, 0},
     16,
     Op::Acquire,
     1,
     32,
     {kFull0, 1, kFull, 0}},
    {"after-highest with ID 0 marked too", {kFull, 0}, 8, Op::Acquire, 1, 32, {kFull, 1}},
    {"after-highest with only ID 0 marked", {1, 0}, 8, Op::Acquire, 1, 1, {3, 0}},
    {"after-highest on a full table", {kFull, kFull}, 8, Op::Acquire, 1, 0, {}},
    {"unknown mode", {0, 0}, 8, Op::Acquire, 2, 0, {}},
    {"no whole word", {0}, 3, Op::Acquire, 0, 0, {}},

    {"mark", {0, 0}, 8, Op::ByID, 33, StatusSuccess, {0, 2}},
    {"mark ID 0", {0, 0}, 8, Op::ByID, 0, StatusSuccess, {1, 0}},
    {"mark an ID in use", {0, 2}, 8, Op::ByID, 33, StatusAlreadyExists, {}},
    {"mark past the end", {0, 0}, 8, Op::ByID, 64, StatusInvalidData, {}},
    {"mark past the only whole word", {0, 0}, 6, Op::ByID, 32, StatusInvalidData, {}},
    {"release", {0x6, 0}, 8, Op::Release, 2, StatusSuccess, {0x2, 0}},
    {"release a free ID", {0x6, 0}, 8, Op::Release, 3, StatusNoSuchItem, {}},
    {"release past the end", {0, kFull}, 8, Op::Release, 64, StatusInvalidData, {}},
    {"verify an ID in use", {0, 0x80000000}, 8, Op::Verify, 63, StatusSuccess, {}},
    {"verify a free ID", {0, 0}, 8, Op::Verify, 63, StatusNoSuchItem, {}},
    {"verify past the end", {0, 0}, 8, Op::Verify, 64, StatusInvalidData, {}},

    {"min of nothing", {0, 0}, 8, Op::Min, 0, 0, {}},
    {"min in the second word", {0, 0x100}, 8, Op::Min, 0, 40, {}},
    {"min skips ID 0", {0x11, 0}, 8, Op::Min, 0, 4, {}},
    {"min stops at a word holding ID 0 alone", {1, 0x100}, 8, Op::Min, 0, 0, {}},
    {"max of nothing", {0, 0}, 8, Op::Max, 0, 0, {}},
    {"max in the last word", {0x10, 0x100}, 8, Op::Max, 0, 40, {}},
    {"max of ID 31", {0x80000001, 0}, 8, Op::Max, 0, 31, {}},
    {"max ignores ID 0", {1, 0}, 8, Op::Max, 0, 0, {}},

    {"first of 3 and 40", {0x8, 0x100}, 8, Op::First, 0, 3, {}, {}, {0, 3}},
    {"next of 3 and 40", {0x8, 0x100}, 8, Op::Next, 0, 40, {}, {0, 3}, {1, 8}},
    {"next at the end keeps the cursor", {0x8, 0x100}, 8, Op::Next, 0, 0, {}, {1, 8}, {1, 8}},
    {"next inside the last word", {0, 0x40004}, 8, Op::Next, 0, 50, {}, {1, 2}, {1, 18}},
    {"first in a one-word table", {0x8}, 4, Op::First, 0, 3, {}, {}, {0, 3}},
    {"first never reports ID 0", {0x1, 0}, 8, Op::First, 0, 0, {}, {}, {0, 0}},
    {"next with bit cursor 32 skips its word",
     {0x10, 0x1},
     8,
     Op::Next,
     0,
     32,
     {},
     {0, 32},
     {1, 0}},
    {"next with word cursor past the end", {0x10, 0x1}, 8, Op::Next, 0, 0, {}, {2, 0}, {2, 0}},
};

TEST(HashIDTest, Cases) {
    for (const Case &c : kCases) {
        std::vector<uint32_t> table = c.words;
        table.push_back(0xC0FFEEu);  // a guard word past the table
        // Next starts from the row's cursor; First must overwrite a stale one.
        Cursor cursor = c.op == Op::Next ? c.from : Cursor{77, 77};
        EXPECT_EQ(Call(c, table, cursor), c.result) << c.name;
        // An empty list stands for "unchanged", so a row whose table must stay as it was need not
        // repeat it.
        std::vector<uint32_t> expected = c.after.empty() ? c.words : c.after;
        // The guard is compared along with the table, so a write just past the given size shows up
        // as a mismatch.
        expected.push_back(0xC0FFEEu);
        EXPECT_EQ(table, expected) << c.name;
        // For the other operations the cursor still holds 77, 77 and the row's target is zero, so
        // comparing them would fail.
        bool moves = c.op == Op::First || c.op == Op::Next;
        EXPECT_TRUE(!moves || cursor == c.to) << c.name;
    }
}

// Two words have 64 bits, and with ID 0 held back 63 IDs remain. As nothing is released in
// between, both modes must give the same sequence.
TEST(HashIDTest, BothModesHandOutEveryIDInOrderThenNone) {
    for (uint32_t mode : {HashIDModeLowest, HashIDModeAfterHighest}) {
        uint32_t table[2] = {0, 0};
        for (uint32_t id = 1; id < 64; ++id)
            ASSERT_EQ(KQAcquireHashID(table, sizeof table, mode), id) << mode;
        EXPECT_EQ(KQAcquireHashID(table, sizeof table, mode), 0u) << mode;
    }
}

TEST(HashIDTest, NullTableHasNoWord) {
    uint32_t word = 0;
    uint32_t bit = 0;
    EXPECT_EQ(KQClearHashTable(nullptr, 8), 0u);
    EXPECT_EQ(KQAcquireHashID(nullptr, 8, HashIDModeLowest), 0u);
    EXPECT_EQ(KQAcquireHashIDByID(nullptr, 8, 1), StatusInvalidData);
    EXPECT_EQ(KQReleaseHashID(nullptr, 8, 1), StatusInvalidData);
    EXPECT_EQ(KQVerifyHashID(nullptr, 8, 1), StatusInvalidData);
    EXPECT_EQ(KQGetMinInUseID(nullptr, 8), 0u);
    EXPECT_EQ(KQGetMaxInUseID(nullptr, 8), 0u);
    EXPECT_EQ(KQFindFirstHashID(nullptr, 8, &word, &bit), 0u);
    EXPECT_EQ(KQFindNextHashID(nullptr, 8, &word, &bit), 0u);
    // ID 4 is in use here, so a 0 can only come from the missing cursor pointer and not from an
    // empty table.
    uint32_t table[2] = {0x10, 0};
    EXPECT_EQ(KQFindFirstHashID(table, 8, nullptr, &bit), 0u);
    EXPECT_EQ(KQFindNextHashID(table, 8, &word, nullptr), 0u);
}

// Tables of 512 MiB and more name every u32 ID without wrapping.
TEST(HashIDTest, LargeTablesReachTheHighestID) {
    // 0x20000000 bytes are 2^27 words or 2^32 bits, which makes 0xFFFFFFFF the very last bit.
    constexpr uint32_t kBytes = 0x20000000u;
    auto *table = static_cast<uint32_t *>(std::calloc(kBytes / 4, 4));  // pages stay untouched
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(KQVerifyHashID(table, kBytes, 0xFFFFFFFFu), StatusNoSuchItem);
    EXPECT_EQ(KQAcquireHashIDByID(table, kBytes, 0xFFFFFFFFu), StatusSuccess);
    // A size beyond the last nameable ID is used only up to it.
    EXPECT_EQ(KQGetMaxInUseID(table, 0xFFFFFFFCu), 0xFFFFFFFFu);
    // Index of the last word. Starting at bit 0, the search has to find bit 31 in the same word:
    // 0x07FFFFFF * 32 + 31 is 0xFFFFFFFF.
    uint32_t word = 0x07FFFFFFu;
    uint32_t bit = 0;
    EXPECT_EQ(KQFindNextHashID(table, kBytes, &word, &bit), 0xFFFFFFFFu);
    EXPECT_EQ(bit, 31u);
    // The last word is the last partly used one and its IDs sit at its top.
    EXPECT_EQ(KQAcquireHashID(table, kBytes, HashIDModeAfterHighest), 0xFFFFFFE0u);
    EXPECT_EQ(KQReleaseHashID(table, kBytes, 0xFFFFFFFFu), StatusSuccess);
    std::free(table);
}

}  // namespace
