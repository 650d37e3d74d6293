#include <gtest/gtest.h>

#include <cstring>

#include "platform/alloc.h"
#include "qxbrel64/frame.h"
#include "support/alloc_fail.h"

namespace {

TEST(VersionTest, IsTen13Two) {
    EXPECT_EQ(BRELGetMajorVersion(), 10u);
    EXPECT_EQ(BRELGetMinorVersion(), 13u);
    EXPECT_EQ(BRELGetRevision(), 2u);
}

TEST(MemoryTest, AllocReallocFree) {
    auto *p = static_cast<char *>(KQAllocMem(16));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789abcdef", 16);
    p = static_cast<char *>(KQReAllocMem(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    EXPECT_EQ(KQReAllocMem(p, 0), nullptr);  // frees the block

    void *q = KQReAllocMem(nullptr, 8);  // behaves as an allocation
    ASSERT_NE(q, nullptr);
    KQFreeGeneric(q);
    void *z = KQAllocMem(0);  // a unique block, freed like any other
    EXPECT_NE(z, nullptr);
    KQFreeMem(z);
    KQFreeMem(nullptr);
    KQFreeGeneric(nullptr);
}

TEST(MemoryTest, AllocationSeamFailsAfterTheGivenCount) {
    void *blocks[2];
    {
        brel::test::AllocFailGuard guard(2);
        blocks[0] = brel::MemAlloc(8);
        blocks[1] = brel::MemAlloc(8);
        EXPECT_EQ(brel::MemAlloc(8), nullptr);
        EXPECT_EQ(brel::MemRealloc(blocks[0], 64), nullptr);  // old block stays valid
        // The exports are plain heap calls, outside the seam.
        void *plain = KQAllocMem(8);
        EXPECT_NE(plain, nullptr);
        KQFreeMem(plain);
    }
    ASSERT_NE(blocks[0], nullptr);
    ASSERT_NE(blocks[1], nullptr);
    // Internal blocks are released by callers with the exported free.
    KQFreeMem(blocks[0]);
    KQFreeMem(blocks[1]);
    void *after = brel::MemAlloc(8);
    EXPECT_NE(after, nullptr);
    brel::MemFree(after);
}

}  // namespace
