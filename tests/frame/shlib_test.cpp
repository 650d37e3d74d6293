// Tests of the built shared library itself: what it exports, and its load hook.
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/elf_symbols.h"
#include "support/temp_dir.h"

namespace {

std::set<std::string> ExportList() {
    std::ifstream in(QXBREL_EXPORTS_PATH);
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.insert(line);
    return names;
}

TEST(ExportsTest, ListHoldsTheSortedUniqueNames) {
    std::ifstream in(QXBREL_EXPORTS_PATH);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines.size(), 263u);
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_EQ(ExportList().size(), lines.size());
}

TEST(ExportsTest, SharedLibraryExportsOnlyListedNames) {
    std::set<std::string> list = ExportList();
    std::vector<std::string> exported = brel::test::ElfDefinedDynamicSymbols(QXBREL_SHLIB_PATH);
    ASSERT_FALSE(exported.empty());
    size_t built = 0;
    for (const std::string &name : exported) {
        EXPECT_TRUE(list.count(name)) << "exported but not in the list: " << name;
        built += list.count(name);
    }
    std::printf("exports built: %zu of %zu\n", built, list.size());
    RecordProperty("exports_built", static_cast<int>(built));
}

// A listed function defined without the public declaration in sight is built but hidden.
TEST(ExportsTest, EveryListedNameTheLibraryDefinesIsExported) {
    const std::set<std::string> list = ExportList();
    const std::vector<std::string> exported =
        brel::test::ElfDefinedDynamicSymbols(QXBREL_SHLIB_PATH);
    const std::set<std::string> dynamic(exported.begin(), exported.end());
    for (const std::string &name : brel::test::ElfDefinedSymbols(QXBREL_SHLIB_PATH))
        EXPECT_TRUE(!list.count(name) || dynamic.count(name)) << "defined but hidden: " << name;
}

TEST(SharedLibraryTest, LoadRunsTheChainAndUnloadTearsItDown) {
    void *lib = dlopen(QXBREL_SHLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();

    // The frame is internal; find it through the full symbol table and the load base.
    std::optional<uint64_t> offset =
        brel::test::ElfSymbolOffset(QXBREL_SHLIB_PATH, "_ZN4brel9gLibFrameE");
    ASSERT_TRUE(offset.has_value());
    link_map *map = nullptr;
    ASSERT_EQ(dlinfo(lib, RTLD_DI_LINKMAP, &map), 0);
    auto *count = reinterpret_cast<std::atomic<int32_t> *>(map->l_addr + *offset);
    EXPECT_EQ(count->load(), 1);

    using U32Fn = uint32_t (*)();
    auto major = reinterpret_cast<U32Fn>(dlsym(lib, "BRELGetMajorVersion"));
    auto minor = reinterpret_cast<U32Fn>(dlsym(lib, "BRELGetMinorVersion"));
    auto revision = reinterpret_cast<U32Fn>(dlsym(lib, "BRELGetRevision"));
    ASSERT_TRUE(major && minor && revision);
    EXPECT_EQ(major(), 10u);
    EXPECT_EQ(minor(), 13u);
    EXPECT_EQ(revision(), 2u);

    using AllocFn = void *(*)(uint32_t);
    using FreeFn = void (*)(void *);
    auto alloc = reinterpret_cast<AllocFn>(dlsym(lib, "KQAllocMem"));
    auto release = reinterpret_cast<FreeFn>(dlsym(lib, "KQFreeMem"));
    ASSERT_TRUE(alloc && release);
    void *block = alloc(32);
    EXPECT_NE(block, nullptr);
    release(block);

    EXPECT_EQ(dlsym(lib, "_ZN4brel9LibAttachEv"), nullptr) << "internal names stay hidden";
    EXPECT_EQ(dlclose(lib), 0);
}

size_t OpenDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

// Each load that used a named object must give back the object directory it opened.
TEST(SharedLibraryTest, LoadUnloadCyclesWithNamedObjectsLeaveNoDescriptor) {
    brel::test::TempDir objects;
    const std::optional<uint64_t> setDir =
        brel::test::ElfSymbolOffset(QXBREL_SHLIB_PATH, "_ZN4brel16ObjSetDirForTestEPKc");
    ASSERT_TRUE(setDir.has_value());
    const size_t before = OpenDescriptors();
    for (int cycle = 0; cycle < 200; ++cycle) {
        void *lib = dlopen(QXBREL_SHLIB_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        link_map *map = nullptr;
        ASSERT_EQ(dlinfo(lib, RTLD_DI_LINKMAP, &map), 0);
        auto objSetDir = reinterpret_cast<bool (*)(const char *)>(map->l_addr + *setDir);
        ASSERT_TRUE(objSetDir(objects.path().c_str()));
        auto create = reinterpret_cast<void *(*)(const char *)>(dlsym(lib, "KQMutexCreate"));
        auto destroy = reinterpret_cast<void (*)(void *)>(dlsym(lib, "KQMutexDestroy"));
        ASSERT_TRUE(create && destroy);
        void *mutex = create("load-cycle");
        ASSERT_NE(mutex, nullptr);
        destroy(mutex);
        ASSERT_EQ(dlclose(lib), 0);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
