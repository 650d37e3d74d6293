// Every test runs with the static core attached, as a host process that loaded the library.
#include <gtest/gtest.h>

#include "frame/library.h"

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(brel::LibAttach(), 1); }
    void TearDown() override { brel::LibDetach(); }
};

[[maybe_unused]] ::testing::Environment *const gLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace
