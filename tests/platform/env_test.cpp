/*
 * Checks reading of environment variables, as a plain pointer and as a copy into a sized buffer.
 * The fixture removes the test's variable after each case, so each one starts with it unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/env.h"

namespace {

constexpr const char *kName = "QXBREL_ENV_TEST_VALUE";

class EnvTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv(kName); }
};

TEST_F(EnvTest, GetReadsTheValueOrNull) {
    EXPECT_EQ(brel::EnvGet(kName), nullptr);
    EXPECT_EQ(brel::EnvGet(nullptr), nullptr);
    setenv(kName, "abc", 1);
    EXPECT_STREQ(brel::EnvGet(kName), "abc");
}

TEST_F(EnvTest, GetSFollowsTheRuntimeSizeRules) {
    char buf[4] = "xyz";
    // Starts at a value no call should leave, so the 0 below must have been written.
    size_t size = 99;
    EXPECT_EQ(brel::EnvGetS(&size, buf, sizeof buf, kName), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(buf, "");

    setenv(kName, "abc", 1);
    // A null buffer of size 0 asks for the needed size: three characters plus the terminator.
    EXPECT_EQ(brel::EnvGetS(&size, nullptr, 0, kName), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(brel::EnvGetS(&size, buf, 4, kName), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(brel::EnvGetS(&size, buf, 3, kName), 34);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buf, "");

    EXPECT_EQ(brel::EnvGetS(nullptr, buf, 4, kName), 22);
    EXPECT_EQ(brel::EnvGetS(&size, buf, 4, nullptr), 22);
    EXPECT_EQ(brel::EnvGetS(&size, nullptr, 4, kName), 22);
}

}  // namespace
