#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/files.h"
#include "qxbrel64/config.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kFailure = 0xFFFFFFFF;

bool IsDir(const std::string &path) {
    return std::filesystem::is_directory(path);
}

std::string WorkingDirectory() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

// A tree with one of each kind of name the helpers meet.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "empty");
        std::filesystem::create_directory(dir / "full");
        std::ofstream(dir / "full/x") << "x";
        std::ofstream(dir / "plain") << "hello";
    }
    brel::test::TempDir dir;
};

TEST_F(FilesTest, MakeRemoveAndDeleteResults) {
    struct Case {
        const char *what;
        char op;  // m: KQMkDir, r: KQRmDir, d: KQDeleteFile
        const char *name;
        uint32_t expected;
        bool dirAfter;  // whether a directory of that name is there afterwards
    } cases[] = {
        {"make new", 'm', "new", 0, true},
        {"make existing directory", 'm', "empty", 0, true},
        {"make over a plain file", 'm', "plain", 0, false},
        {"make under a missing parent", 'm', "none/new", kFailure, false},
        {"make with backslashes", 'm', "full\\sub", 0, true},
        {"remove non-empty", 'r', "full", StatusInvalidData, true},
        {"remove missing", 'r', "missing", StatusNotFound, false},
        {"remove a plain file", 'r', "plain", kFailure, false},
        {"remove empty", 'r', "empty", 0, false},
        {"delete a directory", 'd', "new", kFailure, true},
        {"delete missing", 'd', "missing", kFailure, false},
        {"delete a file", 'd', "plain", 0, false},
    };
    for (const Case &c : cases) {
        std::string path = dir / c.name;
        uint32_t result = c.op == 'm'   ? KQMkDir(path.c_str())
                          : c.op == 'r' ? KQRmDir(path.c_str())
                                        : uint32_t(KQDeleteFile(path.c_str()));
        EXPECT_EQ(result, c.expected) << c.what;
        std::string native = path;
        std::replace(native.begin(), native.end(), '\\', '/');
        EXPECT_EQ(IsDir(native), c.dirAfter) << c.what;
    }
    EXPECT_EQ(KQMkDir(nullptr), kFailure);
    EXPECT_EQ(KQRmDir(nullptr), kFailure);
    EXPECT_EQ(KQDeleteFile(nullptr), -1);
}

TEST_F(FilesTest, SizeOfFile) {
    // Sparse files, so that the large sizes cost no disk.
    for (auto [name, length] : {std::pair{"max", off_t(INT32_MAX)}, {"2g", off_t(1) << 31}}) {
        std::ofstream(dir / name).close();
        ASSERT_EQ(truncate((dir / name).c_str(), length), 0);
    }
    std::ofstream(dir / "zero").close();
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // must not wait for a writer
    struct Case {
        const char *name;
        uint32_t expected;
        uint32_t size;
    } cases[] = {
        {"plain", 0, 5},       {"zero", 0, 0},           {"max", 0, INT32_MAX},
        {"2g", kFailure, 0},   {"missing", kFailure, 0}, {"empty", kFailure, 0},  // a directory
        {"fifo", kFailure, 0}, {"/dev/null", 0, 0},  // devices still open
    };
    for (const Case &c : cases) {
        uint32_t size = 99;
        EXPECT_EQ(KQGetSizeOfFile((dir / c.name).c_str(), &size), c.expected) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    EXPECT_EQ(KQGetSizeOfFile((dir / "plain").c_str(), nullptr), kFailure);
}

TEST_F(FilesTest, StreamSizeKeepsThePosition) {
    brel::FsFile *file = brel::FsOpenFile((dir / "plain").c_str(), brel::FsOpen::Read,
                                          brel::FsForm::Binary, nullptr);
    ASSERT_NE(file, nullptr);
    char two[2];
    ASSERT_EQ(brel::FsRead(file, two, 2), 2);
    EXPECT_EQ(brel::FileGetStreamSize(file), 5);
    EXPECT_EQ(brel::FsTell(file), 2);
    ASSERT_EQ(brel::FsRead(file, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "ll");
    brel::FsClose(file);
    EXPECT_EQ(brel::FileGetStreamSize(nullptr), -1);
}

TEST_F(FilesTest, ModeIsCarriedWhole) {
    EXPECT_EQ(brel::FileGetMode((dir / "missing").c_str(), 0x180), 0x180u);
    ASSERT_EQ(chmod((dir / "plain").c_str(), 02640), 0);
    EXPECT_EQ(brel::FileGetMode((dir / "plain").c_str(), 0x180), 02640u);
}

TEST_F(FilesTest, TmpFileNamesAFreshFileAndStaysPut) {
    std::string before = WorkingDirectory();
    char name[256];
    uint32_t size = sizeof name;
    ASSERT_EQ(KQGetTmpFile(dir.path().c_str(), name, &size), StatusSuccess);
    EXPECT_EQ(size, strlen(name) + 1);
    EXPECT_EQ(std::string(name).find_first_of("/\\"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / name));
    EXPECT_EQ(WorkingDirectory(), before);

    char small[2] = "x";
    uint32_t smallSize = sizeof small;
    EXPECT_EQ(KQGetTmpFile(dir.path().c_str(), small, &smallSize), StatusBufferTooSmall);
    EXPECT_EQ(smallSize, size);
    EXPECT_STREQ(small, "x");

    size = sizeof name;
    EXPECT_EQ(KQGetTmpFile((dir / "missing").c_str(), name, &size), StatusNotFound);
    EXPECT_EQ(KQGetTmpFile((dir / "plain").c_str(), name, &size), StatusNotFound);
    const std::string tooLong = dir.path().string() + "/" + std::string(5000, 'd');
    EXPECT_EQ(KQGetTmpFile(tooLong.c_str(), name, &size), StatusNotFound);
    EXPECT_EQ(KQGetTmpFile(nullptr, name, &size), StatusInvalidParameter);
    EXPECT_EQ(KQGetTmpFile(dir.path().c_str(), name, nullptr), StatusInvalidParameter);
    EXPECT_EQ(size, sizeof name);
    EXPECT_EQ(WorkingDirectory(), before);
}

TEST_F(FilesTest, TmpFileNamesNeverCollideAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kNames = 200;
    std::string before = WorkingDirectory();
    std::atomic<bool> done{false};
    std::atomic<bool> moved{false};
    std::thread watcher([&] {
        while (!done.load())
            if (WorkingDirectory() != before)
                moved = true;
    });
    // Each thread takes names in its own directory and in one shared by all, and creates
    // every file exclusively: a name handed out twice, or taken, would fail the create.
    std::vector<std::vector<std::string>> taken(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        std::filesystem::create_directory(dir / std::to_string(t));
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) {
                std::string in = i % 2 ? dir / std::to_string(t) : dir.path().string();
                char name[32];
                uint32_t size = sizeof name;
                if (KQGetTmpFile(in.c_str(), name, &size) != StatusSuccess) {
                    ++failures;
                    continue;
                }
                std::string path = in + "/" + name;
                brel::FsResult result;
                brel::FsFile *file = brel::FsOpenFile(path.c_str(), brel::FsOpen::CreateNew,
                                                      brel::FsForm::Binary, &result);
                if (file == nullptr)
                    ++failures;
                brel::FsClose(file);
                taken[t].push_back(path);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    done = true;
    watcher.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(moved.load());
    std::set<std::string> all;
    for (const auto &names : taken)
        all.insert(names.begin(), names.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kNames));
}

}  // namespace
