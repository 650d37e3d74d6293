#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/ini_files.h"
#include "paths/install.h"
#include "qxbrel64/config.h"
#include "support/alloc_fail.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using brel::test::ReadBytes;
using brel::test::WriteBytes;

const std::string kFixture = QXBREL_SOURCE_DIR "/tests/config/data/strid.ini";

// "a" and 150 two-byte characters, cut to whole characters within 256 bytes.
std::string CutValue() {
    std::string text = "a";
    for (int i = 0; i < 127; ++i)
        text += "\xc3\xa9";
    return text;
}

struct UTF8Case {
    const char *name;
    uint32_t id;
    uint32_t language;
    uint32_t capacity;
    std::string text;  // when the result is not 0
    uint32_t result;
    uint32_t languageAfter;
};

TEST(StrIDTest, LookUpsInAStringFile) {
    const UTF8Case cases[] = {
        {"first entry", 1, 0, 64, "First entry", 12, 0},
        {"last entry", 0xFFFFFFFF, 0, 64, "Last entry", 11, 0},
        {"CR LF ends the value", 0x1F4, 0, 64, "Hello", 6, 0},
        {"a lone CR ends the value", 9, 0, 64, "Hi", 3, 0},
        {"empty value", 2, 0, 64, "", 1, 0},
        {"bytes outside UTF-8 as they stand", 5, 0, 64, "\xff\xfe", 3, 0},
        {"a long value cut at a whole character", 6, 0, 300, CutValue(), 256, 0},
        {"a value of 2048 bytes or more is absent", 7, 0, 300, "", 0, 0},
        {"missing ID", 0x42, 0, 64, "", 0, 0},
        {"a line without = is no entry", 3, 0, 64, "", 0, 0},
        {"the language's text, language kept", 0x1F4, 1031, 64, "Hallo", 6, 1031},
        {"the default text for a missing one, language 0", 0x900, 1031, 64, "id 2304", 8, 0},
        {"missing in both sections", 0x42, 1036, 64, "", 0, 0},
        {"437 is the default section", 0x1F4, 437, 64, "Hello", 6, 0},
        {"1033 is the default section", 0x1F4, 1033, 64, "Hello", 6, 0},
        {"exactly the room needed", 0x1F4, 0, 6, "Hello", 6, 0},
        {"one byte too small", 0x1F4, 0, 5, "", 0, 0},
    };
    for (const UTF8Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer(c.capacity + 1, '#');
        uint32_t language = c.language;
        uint32_t size = c.capacity;
        uint32_t result =
            KQGetUTF8StrFromIDPathFile(c.id, &language, kFixture.c_str(), buffer.data(), &size);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(size, c.result);
        EXPECT_EQ(language, c.languageAfter);
        if (c.result != 0) {
            EXPECT_EQ(std::string(buffer.data()), c.text);
        }
        EXPECT_EQ(buffer[c.capacity], '#');
    }
}

TEST(StrIDTest, SizeProtocolAndMessages) {
    const char *path = kFixture.c_str();
    char buffer[64];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(KQGetUTF8StrFromIDPathFile(0x1F4, nullptr, path, nullptr, nullptr), 6u);
    EXPECT_EQ(KQGetUTF8StrFromIDPathFile(0x1F4, nullptr, path, nullptr, &size), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(KQGetUTF8StrFromIDPathFile(0x1F4, nullptr, path, buffer, nullptr), 0u);
    uint32_t language = 1031;
    size = sizeof buffer;
    EXPECT_EQ(KQGetUTF8StrFromIDPathFile(1, &language, nullptr, buffer, &size), 23u);
    EXPECT_STREQ(buffer, "Invalid Path File Name");
    EXPECT_EQ(language, 1031u);
    size = sizeof buffer;
    {
        brel::test::AllocFailGuard fail(0);
        EXPECT_EQ(KQGetUTF8StrFromIDPathFile(1, &language, path, buffer, &size), 26u);
    }
    EXPECT_STREQ(buffer, "Failed to allocate memory");
    EXPECT_EQ(language, 1031u);
    brel::test::TempDir dir;
    size = sizeof buffer;
    EXPECT_EQ(KQGetUTF8StrFromIDPathFile(1, nullptr, (dir / "none.ini").c_str(), buffer, &size),
              0u);
}

// The OEM range is read once per process, so each configuration runs in a child of its own;
// the child's result is the number of the first row that failed, 0 when all passed.
int InChild(const std::function<int()> &body) {
    brel::test::ChildProcess child([&](brel::test::ChildProcess &) { return body(); });
    return child.Wait();
}

// The default component's ini directory in `dir`, holding the fixture as the product's
// string file, and the OEM file when `oem` is not empty.
void InstallStringFiles(const brel::test::TempDir &dir, const std::string &oem) {
    fs::create_directory(dir.path() / "ini");
    WriteBytes(dir / "ini/qxrusk64.ini", ReadBytes(kFixture));
    if (!oem.empty())
        WriteBytes(dir / "ini/qxpelm64.ini", oem);
    setenv("carrowinstallpath", dir.path().c_str(), 1);
    brel::PathCacheReload();
}

const char kOEM100[] = "[OEM Configuration]\r\nBaseID=2304\r\noemRange=32\r\noffset=100\r\n";

struct UCS2Case {
    const char *name;
    uint32_t id;
    uint32_t language;
    uint32_t capacity;
    std::u16string text;  // written, or empty when nothing is
    uint32_t result;
    uint32_t languageAfter;
};

int CheckUCS2(const std::vector<UCS2Case> &cases) {
    int row = 0;
    for (const UCS2Case &c : cases) {
        ++row;
        std::vector<char16_t> buffer(c.capacity / 2 + 2, u'#');
        buffer.back() = u'\0';
        uint32_t language = c.language;
        uint32_t size = c.capacity;
        uint32_t result = KQGetUCS2StrFromID(c.id, &language, buffer.data(), &size);
        bool written = c.text.empty() && c.result != 2 ? buffer[0] == u'#'
                                                       : std::u16string(buffer.data()) == c.text;
        if (result != c.result || size != c.result || language != c.languageAfter || !written)
            return row;
    }
    return 0;
}

// The rows in a child after `setup`; a failure names the first row that failed.
void ExpectRowsInChild(const std::vector<UCS2Case> &cases, const std::function<void()> &setup) {
    int failed = InChild([&] {
        setup();
        return CheckUCS2(cases);
    });
    EXPECT_EQ(failed, 0) << (failed > 0 && size_t(failed) <= cases.size() ? cases[failed - 1].name
                                                                          : "the child failed");
}

TEST(StrIDTest, OEMRemappingInTheProductsStringFile) {
    const std::vector<UCS2Case> remapped = {
        {"below the range", 2303, 0, 64, u"id 2303", 16, 0},
        {"first of the range", 2304, 0, 64, u"id 2404", 16, 0},
        {"last of the range", 2336, 0, 64, u"id 2436", 16, 0},
        {"above the range", 2337, 0, 64, u"id 2337", 16, 0},
        {"the language's text", 0x1F4, 1031, 64, u"Hallo", 12, 1031},
        {"Hello needs 12 bytes", 0x1F4, 0, 12, u"Hello", 12, 0},
        {"a byte short: the size needed, nothing written", 0x1F4, 0, 11, u"", 12, 0},
        {"missing ID: an empty text", 0x42, 0, 64, u"", 2, 0},
        {"no UTF-8: an empty text, not the capacity", 5, 0, 64, u"", 2, 0},
    };
    brel::test::TempDir dir;
    ExpectRowsInChild(remapped, [&] { InstallStringFiles(dir, kOEM100); });
    const std::vector<UCS2Case> unmapped = {
        {"no OEM file: first of the range", 2304, 0, 64, u"id 2304", 16, 0},
        {"no OEM file: last of the range", 2336, 0, 64, u"id 2336", 16, 0},
    };
    brel::test::TempDir plain;
    ExpectRowsInChild(unmapped, [&] { InstallStringFiles(plain, ""); });
    // Without an ini directory there is nothing to read.
    EXPECT_EQ(InChild([&] {
                  setenv("carrowinstallpath", (plain / "none").c_str(), 1);
                  brel::PathCacheReload();
                  char16_t buffer[8];
                  uint32_t size = sizeof buffer;
                  return int(KQGetUCS2StrFromID(1, nullptr, buffer, &size) + size);
              }),
              0);
}

// Two first callers together: each must see the whole range, never a base without its
// offset.
TEST(StrIDThreads, FirstCallsTogetherSeeTheWholeRange) {
    brel::test::TempDir dir;
    for (int round = 0; round < 16; ++round) {
        EXPECT_EQ(InChild([&] {
                      InstallStringFiles(dir, kOEM100);
                      std::barrier start(2);
                      std::atomic<int> wrong{0};
                      auto call = [&] {
                          char16_t buffer[16];
                          uint32_t size = sizeof buffer;
                          start.arrive_and_wait();
                          KQGetUCS2StrFromID(2304, nullptr, buffer, &size);
                          if (std::u16string(buffer) != u"id 2404")
                              ++wrong;
                      };
                      std::thread other(call);
                      call();
                      other.join();
                      return wrong.load();
                  }),
                  0)
            << "round " << round;
    }
}

}  // namespace
