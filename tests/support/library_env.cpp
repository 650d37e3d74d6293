// Every test runs with the static core attached, as a host process that loaded the library.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/library.h"

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Even the real library, loaded by a test, must refuse to stop the machine.
        setenv("QXBREL64_NO_SHUTDOWN", "1", 1);
        ASSERT_EQ(brel::LibAttach(), 1);
    }
    void TearDown() override { brel::LibDetach(); }
};

[[maybe_unused]] ::testing::Environment *const gLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace
