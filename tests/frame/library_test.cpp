#include "frame/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brel {
namespace {

// Eight fake steps that record their calls; step `failing` (1-based) fails its init.
struct FakeChain {
    static inline std::vector<std::string> calls;
    static inline int failing = 0;

    template <int K>
    static uint32_t Init() {
        calls.push_back("init" + std::to_string(K));
        // Only the low 16 bits count: 0x10000 is a failure.
        return K == failing ? 0x10000u : 0x20001u;
    }
    template <int K>
    static void Term() {
        calls.push_back("term" + std::to_string(K));
    }

    static constexpr LibStep steps[] = {
        {Init<1>, Term<1>}, {Init<2>, Term<2>}, {Init<3>, Term<3>}, {Init<4>, Term<4>},
        {Init<5>, Term<5>}, {Init<6>, Term<6>}, {Init<7>, Term<7>}, {Init<8>, Term<8>},
    };
};

class LibFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeChain::calls.clear();
        FakeChain::failing = 0;
    }
    LibFrame frame{{0}, {0}, FakeChain::steps, 8};
};

std::vector<std::string> Seq(const char *prefix, int from, int to) {
    std::vector<std::string> out;
    for (int k = from; from <= to ? k <= to : k >= to; from <= to ? k++ : k--)
        out.push_back(prefix + std::to_string(k));
    return out;
}

TEST_F(LibFrameTest, FailingStepRollsBackTheStepsBeforeItInReverse) {
    for (int k = 1; k <= 8; k++) {
        SCOPED_TRACE("failing step " + std::to_string(k));
        FakeChain::calls.clear();
        FakeChain::failing = k;
        EXPECT_EQ(LibAttach(frame), 0);
        EXPECT_EQ(frame.attachCount.load(), 0);
        std::vector<std::string> expected = Seq("init", 1, k);
        if (k > 1) {
            std::vector<std::string> terms = Seq("term", k - 1, 1);
            expected.insert(expected.end(), terms.begin(), terms.end());
        }
        EXPECT_EQ(FakeChain::calls, expected);
        // The loader's detach after a failed attach changes nothing.
        FakeChain::calls.clear();
        EXPECT_EQ(LibDetach(frame), 0);
        EXPECT_TRUE(FakeChain::calls.empty());
    }
}

TEST_F(LibFrameTest, OnlyTheFirstAttachAndLastDetachRunTheChains) {
    EXPECT_EQ(LibAttach(frame), 1);
    EXPECT_EQ(FakeChain::calls, Seq("init", 1, 8));
    EXPECT_EQ(frame.unloading.load(), 0);

    FakeChain::calls.clear();
    EXPECT_EQ(LibAttach(frame), 1);
    EXPECT_EQ(frame.attachCount.load(), 2);
    EXPECT_EQ(LibDetach(frame), 1);
    EXPECT_EQ(frame.attachCount.load(), 1);
    EXPECT_TRUE(FakeChain::calls.empty());
    EXPECT_EQ(frame.unloading.load(), 0);

    EXPECT_EQ(LibDetach(frame), 1);
    EXPECT_EQ(frame.attachCount.load(), 0);
    EXPECT_EQ(frame.unloading.load(), 1);
    EXPECT_EQ(FakeChain::calls, Seq("term", 8, 1));

    FakeChain::calls.clear();
    EXPECT_EQ(LibDetach(frame), 0);
    EXPECT_TRUE(FakeChain::calls.empty());
    EXPECT_EQ(frame.unloading.load(), 1);
}

TEST_F(LibFrameTest, ReattachAfterUnloadClearsTheUnloadingFlag) {
    ASSERT_EQ(LibAttach(frame), 1);
    ASSERT_EQ(LibDetach(frame), 1);
    ASSERT_EQ(frame.unloading.load(), 1);
    EXPECT_EQ(LibAttach(frame), 1);
    EXPECT_EQ(frame.unloading.load(), 0);
    EXPECT_EQ(LibDetach(frame), 1);
}

TEST(DllMainTest, ThreadNotificationsReturnOneAndChangeNothing) {
    int32_t before = gLibFrame.attachCount.load();
    EXPECT_EQ(DllMain(nullptr, 2, nullptr), 1);
    EXPECT_EQ(DllMain(nullptr, 3, nullptr), 1);
    EXPECT_EQ(gLibFrame.attachCount.load(), before);
}

TEST(DllMainTest, ProcessAttachAndDetachDriveTheProcessFrame) {
    // The test environment holds the first attach, as a host process would.
    ASSERT_EQ(gLibFrame.attachCount.load(), 1);
    EXPECT_EQ(LibIsUnloading(), 0);
    EXPECT_EQ(DllMain(nullptr, kReasonProcessAttach, nullptr), 1);
    EXPECT_EQ(gLibFrame.attachCount.load(), 2);
    EXPECT_EQ(DllMain(nullptr, kReasonProcessDetach, nullptr), 1);
    EXPECT_EQ(gLibFrame.attachCount.load(), 1);
    EXPECT_EQ(LibIsUnloading(), 0);
}

}  // namespace
}  // namespace brel
