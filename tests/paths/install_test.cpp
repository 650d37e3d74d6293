#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "paths/install.h"
#include "platform/crt.h"
#include "platform/registry.h"
#include "qxbrel64/frame.h"
#include "qxbrel64/paths.h"
#include "support/alloc_fail.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kOverrides[] = {"vemuinstallpath",  "klepinstallpath", "hvmorvaneinstallpath",
                                      "zirtinstallpath",  "kru5installpath", "brellibinstallpath",
                                      "carrowinstallpath"};

struct RegEntry {
    std::string key;  // below "SOFTWARE\Varn Computer Corporation\"
    std::string name;
    std::string data;  // as written after "=" in the file
};

std::string Quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string RegFile(const std::vector<RegEntry> &entries) {
    std::string text = "Windows Registry Editor Version 5.00\r\n";
    for (const RegEntry &e : entries) {
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varn Computer Corporation\\" + e.key + "]\r\n";
        text += Quoted(e.name) + "=" + e.data + "\r\n";
    }
    return text;
}

// An expandable text as the registry editor writes it: hex(2) over UTF-16LE.
std::string ExpandSz(const std::string &ascii) {
    std::string out = "hex(2):";
    char byte[8];
    for (char c : ascii + '\0') {
        std::snprintf(byte, sizeof byte, "%02x,00,", unsigned(uint8_t(c)));
        out += byte;
    }
    out.pop_back();
    return out;
}

struct Result {
    StatusCode status;
    std::string path;
    uint32_t size;
};

// Every test starts from an empty environment of overrides and its own registry, and leaves
// the cache rebuilt from nothing.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : kOverrides) {
            ClearOverride(name);
            std::string upper(name);
            for (char &c : upper)
                c = brel::AsciiToUpper(c);
            ClearOverride(upper);
        }
        Registry({});
    }

    void TearDown() override {
        brel::RegSetSourceForTest(nullptr, 0);
        unsetenv("QXBREL64_REGISTRY");
        for (auto &[name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        brel::PathCacheReload();
    }

    void ClearOverride(const std::string &name) {
        const char *value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name.c_str());
    }

    void Override(const std::string &name, const std::string &value) {
        setenv(name.c_str(), value.c_str(), 1);
        brel::PathCacheReload();
    }

    // The registry served from memory, or from a file in the temporary tree.
    void Registry(const std::vector<RegEntry> &entries) {
        source_ = RegFile(entries);
        if (fromFile_) {
            brel::RegSetSourceForTest(nullptr, 0);
            WriteRegistryFile(source_);
        } else {
            brel::RegSetSourceForTest(source_.data(), source_.size());
        }
        brel::PathCacheReload();
    }

    void WriteRegistryFile(const std::string &text) {
        const std::string path = tree_ / "registry.reg";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
        setenv("QXBREL64_REGISTRY", path.c_str(), 1);
    }

    // A directory under the temporary tree, created.
    std::string Dir(const std::string &name) {
        fs::create_directories(tree_.path() / name);
        return tree_ / name;
    }

    static Result Get(int32_t product, uint32_t type, uint32_t capacity = 256) {
        char buffer[512] = "x";
        Result r{};
        r.size = capacity;
        r.status = KQGetPathByProductIDandType(product, type, buffer, &r.size);
        r.path = buffer;
        return r;
    }

    static std::string Path(int32_t product, uint32_t type = 2) {
        Result r = Get(product, type);
        return r.status == StatusSuccess ? r.path : "status " + std::to_string(r.status);
    }

    brel::test::TempDir tree_;
    bool fromFile_ = false;
    std::string source_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(InstallTest, EveryRowOfTheKeyTable) {
    const std::string d = tree_.path().string();
    Dir("a/shared");
    Dir("a/klep");
    Dir("a/morvane");
    Dir("a/truv");
    Dir("a/zirt");
    Dir("a/kru5");
    Dir("a/\xc3\xa9t\xc3\xa9");
    struct Case {
        const char *name;
        std::vector<RegEntry> registry;
        int32_t product;
        std::string path;
    } cases[] = {
        {"vemu shared",
         {{"Halvora\\Shared", "InstallPath", Quoted(d + "/a/shared/")}},
         -1,
         d + "/a/shared"},
        {"vemu from truv", {{"Varn TRUV", "InstallPath", Quoted(d + "/a/truv\\")}}, -1, d + "/a"},
        {"vemu from morvane",
         {{"Halvora\\Morvane", "HvInstallPath", Quoted(d + "/a/morvane")}},
         -1,
         d + "/a"},
        {"vemu empty shared falls back",
         {{"Halvora\\Shared", "InstallPath", "\"\""},
          {"Varn TRUV", "InstallPath", Quoted(d + "/a/truv")}},
         -1,
         d + "/a"},
        {"klep", {{"Halvora\\KLEP", "InstallPath", Quoted(d + "/a/klep/")}}, 33, d + "/a/klep"},
        {"morvane",
         {{"Halvora\\Morvane", "InstallPath", Quoted(d + "/a/morvane")}},
         34,
         d + "/a/morvane"},
        {"carrow", {{"Varn TRUV", "InstallPath", Quoted(d + "/a/truv\\")}}, 35, d + "/a/truv"},
        {"zirt", {{"VarnZIRT", "InstallPath", Quoted(d + "/a/zirt")}}, 44, d + "/a/zirt"},
        {"kru5", {{"Halvora\\KRU5", "installpath", Quoted(d + "/a/kru5")}}, 88, d + "/a/kru5"},
        {"brellib",
         {{"Halvora\\Morvane", "InstallPath", Quoted(d + "/a/morvane")}},
         45,
         d + "/a/shared"},
        {"brellib trailing",
         {{"Halvora\\Morvane", "InstallPath", Quoted(d + "/a/")}},
         45,
         d + "/a/shared"},
        {"second value name",
         {{"VarnZIRT", "InstallPath", "\"\""},
          {"VarnZIRT", "HvInstallPath", Quoted(d + "/a/zirt")}},
         44,
         d + "/a/zirt"},
        {"expandable",
         {{"VarnZIRT", "InstallPath", ExpandSz("%QX_INSTALL_TEST%/zirt")}},
         44,
         d + "/a/zirt"},
        {"non-ASCII",
         {{"VarnZIRT", "InstallPath", Quoted(d + "/a/\xc3\xa9t\xc3\xa9")}},
         44,
         d + "/a/\xc3\xa9t\xc3\xa9"},
        {"key names in any case",
         {{"halvora\\klep", "INSTALLPATH", Quoted(d + "/a/klep")}},
         33,
         d + "/a/klep"},
    };
    setenv("QX_INSTALL_TEST", (d + "/a").c_str(), 1);
    for (bool file : {false, true}) {
        fromFile_ = file;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (file ? " (file)" : " (memory)"));
            Registry(c.registry);
            EXPECT_EQ(Path(c.product), c.path);
        }
    }
    unsetenv("QX_INSTALL_TEST");
}

TEST_F(InstallTest, OverrideReachesTheRootSlotsOnly) {
    const std::string over = Dir("override");
    const std::string reg = Dir("registry");
    struct Case {
        const char *name;
        bool override;
        bool registry;
        std::string slot2, slot32, slot64, slot8;
    } cases[] = {
        {"both", true, true, over, over, reg, reg},
        {"override only", true, false, over, over, over, over},
        {"registry only", false, true, reg, reg, reg, reg},
        {"neither", false, false, "status 256", "status 256", "status 256", "status 256"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.override)
            setenv("hvmorvaneinstallpath", over.c_str(), 1);
        else
            unsetenv("hvmorvaneinstallpath");
        std::vector<RegEntry> entries;
        if (c.registry)
            entries.push_back({"Halvora\\Morvane", "InstallPath", Quoted(reg)});
        Registry(entries);
        EXPECT_EQ(Path(34, 2), c.slot2);
        EXPECT_EQ(Path(34, 32), c.slot32);
        EXPECT_EQ(Path(34, 64), c.slot64);
        EXPECT_EQ(Path(34, 8), c.slot8);
        EXPECT_EQ(Path(34, 4), c.slot8);
        EXPECT_EQ(Path(34, 16), c.slot8);
    }
}

TEST_F(InstallTest, OverrideNamesAndValues) {
    const std::string lower = Dir("lower");
    const std::string upper = Dir("upper");
    const std::string literal = Dir("%HOME%");
    Override("CARROWINSTALLPATH", upper);
    EXPECT_EQ(Path(35), upper);
    Override("carrowinstallpath", lower);
    EXPECT_EQ(Path(35), lower);
    Override("carrowinstallpath", "");
    EXPECT_EQ(Path(35), upper);
    Override("carrowinstallpath", literal);  // used as given, never expanded
    EXPECT_EQ(Path(35), literal);
    unsetenv("CARROWINSTALLPATH");
    // 255 bytes and the terminator fit the override's 256; one more does not.
    Override("carrowinstallpath", "/" + std::string(254, 'x'));
    EXPECT_EQ(Get(35, 2).status, StatusInvalidData);
    Override("carrowinstallpath", "/" + std::string(255, 'x'));
    EXPECT_EQ(Get(35, 2).status, StatusNotFound);
    // A mixed-case name is another variable on Linux.
    unsetenv("carrowinstallpath");
    Override("CarrowInstallPath", lower);
    EXPECT_EQ(Get(35, 2).status, StatusNotFound);
    unsetenv("CarrowInstallPath");
}

TEST_F(InstallTest, BufferSizeConvention) {
    const std::string dir = Dir("carrow");
    Override("carrowinstallpath", dir);
    const uint32_t length = uint32_t(dir.size() + 1);

    uint32_t size = 0;
    EXPECT_EQ(KQGetInstallPath(nullptr, &size), StatusBufferTooSmall);
    EXPECT_EQ(size, length);

    Result small = Get(35, 2, length - 1);
    EXPECT_EQ(small.status, StatusBufferTooSmall);
    EXPECT_EQ(small.size, length);
    EXPECT_EQ(small.path, "");

    Result exact = Get(35, 2, length);
    EXPECT_EQ(exact.status, StatusSuccess);
    EXPECT_EQ(exact.size, length);
    EXPECT_EQ(exact.path, dir);

    // A buffer said to hold nothing is never written.
    char none[1] = {'x'};
    size = 0;
    EXPECT_EQ(KQGetInstallPath(none, &size), StatusBufferTooSmall);
    EXPECT_EQ(none[0], 'x');

    char buffer[8] = "x";
    EXPECT_EQ(KQGetInstallPathByProductID(35, buffer, nullptr), StatusInvalidParameter);
    EXPECT_EQ(buffer[0], '\0');
    size = 1000;
    EXPECT_EQ(KQGetInstallPathByProductID(35, nullptr, &size), StatusSuccess);
    EXPECT_EQ(size, length);
}

TEST_F(InstallTest, MissesRebuildOnceAndOtherFailuresNever) {
    const std::string dir = Dir("carrow");
    Registry({{"Varn TRUV", "InstallPath", Quoted(dir)}});
    uint64_t before = brel::RegKeyOpenCount();
    brel::PathCacheReload();
    const uint64_t perBuild = brel::RegKeyOpenCount() - before;
    ASSERT_GT(perBuild, 0u);

    struct Case {
        const char *name;
        int32_t product;
        uint32_t type;
        StatusCode status;
        uint32_t size;  // after a call with capacity 256
        uint64_t builds;
    } cases[] = {
        {"invalid type", 35, 3, StatusInvalidParameter, 256, 0},
        {"no product 0", 0, 2, StatusNotFound, 256, 1},
        {"no product 99", 99, 2, StatusNotFound, 256, 1},
        {"no product, invalid type", 0, 3, StatusNotFound, 256, 1},
        {"not installed", 88, 2, StatusNotFound, 0, 1},
        {"installed", 35, 8, StatusSuccess, uint32_t(dir.size() + 1), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        before = brel::RegKeyOpenCount();
        Result r = Get(c.product, c.type);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(brel::RegKeyOpenCount() - before, c.builds * perBuild);
    }

    fs::remove(dir);
    before = brel::RegKeyOpenCount();
    Result gone = Get(35, 2);
    EXPECT_EQ(gone.status, StatusInvalidData);
    EXPECT_EQ(gone.size, 0u);
    EXPECT_EQ(brel::RegKeyOpenCount(), before);
    Dir("carrow");
    EXPECT_EQ(Path(35), dir);
}

TEST_F(InstallTest, SharedPathMustLeaveRoomForItsName) {
    // A cut path of 248 bytes still takes "/shared" in 256; one of 249 does not.
    const std::string fits = "/" + std::string(247, 'a');
    const std::string tooLong = "/" + std::string(248, 'a');
    Registry({{"Halvora\\Morvane", "InstallPath", Quoted(fits + "/m")}});
    EXPECT_EQ(Get(45, 2).status, StatusInvalidData);  // recorded, not on disk
    Registry({{"Halvora\\Morvane", "InstallPath", Quoted(tooLong + "/m")}});
    EXPECT_EQ(Get(45, 2).status, StatusNotFound);
}

TEST_F(InstallTest, ValuesThatCannotBePaths) {
    const std::string d = Dir("x");
    struct Case {
        const char *name;
        std::string data;
    } cases[] = {
        {"256 characters", Quoted("/" + std::string(255, 'a'))},
        {"dword without a zero unit", "dword:00410041"},
        {"binary without a zero unit", "hex:2f,00,61,00"},
        {"lone surrogate", "hex(1):00,d8,00,00"},
        {"expands to nothing", ExpandSz("%QX_INSTALL_EMPTY%")},
        {"expands too far", ExpandSz("%QX_INSTALL_LONG%")},
        {"one separator", Quoted("/")},
    };
    setenv("QX_INSTALL_EMPTY", "", 1);
    setenv("QX_INSTALL_LONG", std::string(300, 'a').c_str(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Registry({{"VarnZIRT", "InstallPath", c.data}});
        EXPECT_EQ(Get(44, 2).status, StatusNotFound);
    }
    unsetenv("QX_INSTALL_EMPTY");
    unsetenv("QX_INSTALL_LONG");
}

TEST_F(InstallTest, ABadRegistryFileGivesNoPaths) {
    const std::string dir = Dir("carrow");
    fromFile_ = true;
    Registry({{"Varn TRUV", "InstallPath", Quoted(dir)}});
    ASSERT_EQ(Path(35), dir);
    WriteRegistryFile(RegFile({{"Varn TRUV", "InstallPath", Quoted(dir)}}) + "\"open\"=\"x\r\n");
    brel::PathCacheReload();
    EXPECT_EQ(Get(35, 2).status, StatusNotFound);
}

TEST_F(InstallTest, OutOfMemoryDuringReloadLeavesNoCache) {
    const std::string dir = Dir("carrow");
    const std::string klep = Dir("klep");
    Registry({{"Varn TRUV", "InstallPath", Quoted(dir)},
              {"VarnZIRT", "InstallPath", Quoted(dir)},
              {"Halvora\\KLEP", "InstallPath", Quoted(klep)}});
    Override("klepinstallpath", dir);
    // The whole cache or none of it: never a slot left empty or holding the root instead of
    // the registry's value. Product 35 is built last.
    auto lookup = [](int32_t product, uint32_t type) {
        char buffer[256];
        uint32_t size = sizeof buffer;
        StatusCode status = brel::PathCacheLookup(product, type, buffer, &size);
        return status == StatusSuccess ? std::string(buffer) : "status " + std::to_string(status);
    };
    for (int64_t n = 0;; ++n) {
        SCOPED_TRACE(n);
        {
            brel::test::AllocFailGuard guard(n);
            brel::PathCacheReload();
        }
        std::vector<std::string> got = {lookup(35, 2), lookup(44, 2), lookup(33, 2), lookup(33, 8)};
        if (got[0] == dir) {
            EXPECT_EQ(got, (std::vector<std::string>{dir, dir, dir, klep}));
            break;
        }
        EXPECT_EQ(got, std::vector<std::string>(4, "status 256"));
        uint32_t size = 256;
        brel::PathCacheLookup(35, 2, nullptr, &size);
        EXPECT_EQ(size, 0u);
        ASSERT_LT(n, 1000);
    }
}

TEST_F(InstallTest, OutOfMemoryFailsTheStartUpStep) {
    brel::PathCacheTerm();
    for (int64_t n = 0;; ++n) {
        uint32_t built;
        {
            brel::test::AllocFailGuard guard(n);
            built = brel::PathCacheInit();
        }
        if (built != 0)
            break;
        uint32_t size = 256;
        EXPECT_EQ(brel::PathCacheLookup(35, 2, nullptr, &size), StatusNotFound);
        ASSERT_LT(n, 1000);
    }
}

// A reload has no cache while it builds: a look-up meanwhile waits for the new one.
TEST_F(InstallTest, LookupsDuringReloadsFindThePath) {
    const std::string dir = Dir("carrow");
    Override("carrowinstallpath", dir);
    std::atomic<int> lookups{0};
    std::atomic<bool> reloading{true};
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        // Each reload starts while the look-ups run, not while they wait for the lock.
        for (int i = 0, seen = 0; i < 200; ++i, seen = lookups) {
            while (lookups == seen) {
            }
            brel::PathCacheReload();
        }
        reloading = false;
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (reloading) {
                char buffer[256];
                uint32_t size = sizeof buffer;
                if (brel::PathCacheLookup(35, 2, buffer, &size) != StatusSuccess)
                    ++misses;
                ++lookups;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(Path(35), dir);
}

TEST(ProductTableTest, ConvertsBetweenSIDsAndIDs) {
    struct Case {
        const char *sid;
        int32_t id;
    } cases[] = {
        {"vemu", -1}, {"klep", 33},    {"HvMorvane", 34}, {"zirt", 44},
        {"kru5", 88}, {"brellib", 45}, {"Carrow", 35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sid);
        EXPECT_EQ(KQProductSIDToID(c.sid), c.id);
        char *sid = KQProductIDToSID(c.id);
        ASSERT_NE(sid, nullptr);
        EXPECT_STREQ(sid, c.sid);
        KQFreeMem(sid);
    }
    EXPECT_EQ(KQProductSIDToID("CARROW"), 35);
    EXPECT_EQ(KQProductSIDToID("hvmorvane"), 34);
    EXPECT_EQ(KQProductSIDToID("x"), 0);
    EXPECT_EQ(KQProductSIDToID("Carrow2"), 0);
    EXPECT_EQ(KQProductSIDToID(""), 0);
    EXPECT_EQ(KQProductSIDToID(nullptr), 0);
    EXPECT_EQ(KQProductIDToSID(0), nullptr);
    EXPECT_EQ(KQProductIDToSID(99), nullptr);
}

}  // namespace
