// Replays a fuzz target over every file of its corpus directory as a GoogleTest, so that each
// build, the sanitizer builds above all, checks again what the fuzzer once found.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

const char *gCorpus = nullptr;

TEST(FuzzCorpus, ReplaysEveryInput) {
    ASSERT_NE(gCorpus, nullptr) << "usage: <replay> [gtest flags] corpus-directory";
    size_t count = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(gCorpus)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> data{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
        EXPECT_EQ(LLVMFuzzerTestOneInput(data.data(), data.size()), 0);
        count++;
    }
    EXPECT_GT(count, 0u) << "empty corpus";
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc == 2)
        gCorpus = argv[1];
    return RUN_ALL_TESTS();
}
