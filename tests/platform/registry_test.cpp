#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/registry.h"
#include "support/alloc_fail.h"
#include "support/temp_dir.h"

namespace {

using brel::RegResult;
using Bytes = std::vector<uint8_t>;

struct Value {
    uint32_t type;
    Bytes data;
};

Bytes Units(std::u16string_view text) {
    Bytes out;
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

// A text as the registry returns it: UTF-16LE with its terminator.
Bytes Wide(std::u16string_view text) {
    return Units(std::u16string(text) + u'\0');
}

class RegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        brel::RegSetSourceForTest(nullptr, 0);
        unsetenv("QXBREL64_REGISTRY");
    }

    void Serve(const std::string &text) {
        source_ = text;
        brel::RegSetSourceForTest(source_.data(), source_.size());
    }

    static RegResult Open(const char16_t *key) {
        brel::RegKey *handle = nullptr;
        RegResult result = brel::RegOpenKey(key, &handle);
        brel::RegCloseKey(handle);
        return result;
    }

    static std::optional<Value> Query(const char16_t *key, const char16_t *name) {
        brel::RegKey *handle = nullptr;
        if (brel::RegOpenKey(key, &handle) != RegResult::Success)
            return std::nullopt;
        Value value{};
        uint32_t size = 0;
        std::optional<Value> result;
        if (brel::RegQueryValue(handle, name, &value.type, nullptr, &size) == RegResult::Success) {
            value.data.resize(size);
            if (brel::RegQueryValue(handle, name, &value.type, value.data.data(), &size) ==
                RegResult::Success)
                result = value;
        }
        brel::RegCloseKey(handle);
        return result;
    }

    std::string source_;
};

constexpr const char *kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; written by hand\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varn\\Tool]\r\n"
    "\"InstallPath\"=\"/opt/varn/tool\"\r\n"
    "\"Quoted\"=\"a \\\"b\\\" c\\\\d\"\r\n"
    "\"Count\"=dword:0000000a\r\n"
    "\"Blob\"=hex:01,ff,\\\r\n"
    "  7e\r\n"
    "\"Expand\"=hex(2):25,00,48,00,25,00,00,00\r\n"
    "\"NoEnd\"=hex(2):41,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Empty\"=hex:\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varn\\Empty\\Below]\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Varn\\Tool]\r\n"
    "\"Other\"=\"hive\"\r\n";

TEST_F(RegistryTest, ReadsEveryFormOfAnExport) {
    Serve(kExport);
    const char16_t *key = u"SOFTWARE\\Varn\\Tool";
    struct Case {
        const char16_t *name;
        uint32_t type;
        Bytes data;
    } cases[] = {
        {u"InstallPath", brel::kRegSz, Wide(u"/opt/varn/tool")},
        {u"installpath", brel::kRegSz, Wide(u"/opt/varn/tool")},
        {u"Quoted", brel::kRegSz, Wide(u"a \"b\" c\\d")},
        {u"Count", brel::kRegDword, {0x0a, 0, 0, 0}},
        {u"Blob", brel::kRegBinary, {0x01, 0xff, 0x7e}},
        {u"Expand", brel::kRegExpandSz, Wide(u"%H%")},
        {u"NoEnd", brel::kRegExpandSz, Wide(u"A")},
        {u"Multi", brel::kRegMultiSz, Units(std::u16string(u"a\0b\0\0", 5))},
        {u"Empty", brel::kRegBinary, {}},
        {u"", brel::kRegSz, Wide(u"default")},
        {nullptr, brel::kRegSz, Wide(u"default")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name != nullptr
                         ? std::string(c.name, c.name + std::u16string_view(c.name).size())
                         : "null");
        std::optional<Value> value = Query(key, c.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->data, c.data);
    }
    EXPECT_TRUE(Query(u"software\\VARN\\tool", u"INSTALLPATH").has_value());
    EXPECT_FALSE(Query(key, u"Missing").has_value());
    EXPECT_FALSE(Query(key, u"Other").has_value());
}

TEST_F(RegistryTest, KeysExistWhenNamedOrAboveANamedKey) {
    Serve(kExport);
    EXPECT_EQ(Open(u"SOFTWARE\\Varn\\Empty\\Below"), RegResult::Success);
    EXPECT_EQ(Open(u"SOFTWARE\\Varn\\Empty"), RegResult::Success);
    EXPECT_EQ(Open(u"SOFTWARE"), RegResult::Success);
    EXPECT_EQ(Open(u"SOFTWARE\\Varn\\Emp"), RegResult::NotFound);
    EXPECT_EQ(Open(u"SOFTWARE\\Varn\\Tool\\Sub"), RegResult::NotFound);
    EXPECT_EQ(Open(u"SOFTWARE\\Other"), RegResult::NotFound);
}

TEST_F(RegistryTest, LaterLinesOverrideAndDelete) {
    Serve(
        "REGEDIT4\n"
        "[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"one\"\n\"gone\"=\"x\"\n"
        "[HKEY_LOCAL_MACHINE\\A\\B]\n\"w\"=\"kept?\"\n"
        "[hkey_local_machine\\a]\n\"V\"=\"two\"\n\"GONE\"=-\n"
        "[-HKEY_LOCAL_MACHINE\\A\\B]\n"
        "[-HKEY_LOCAL_MACHINE\\C]\n"
        "[HKEY_LOCAL_MACHINE\\C\\D]\n\"x\"=\"back\"\n");
    EXPECT_EQ(Query(u"A", u"v")->data, Wide(u"two"));
    EXPECT_FALSE(Query(u"A", u"gone").has_value());
    EXPECT_EQ(Open(u"A\\B"), RegResult::NotFound);
    EXPECT_EQ(Query(u"C\\D", u"x")->data, Wide(u"back"));
}

TEST_F(RegistryTest, Regedit4TextsInHexAreEightBit) {
    // "é" in UTF-8, and a UTF-16LE file with its byte-order mark.
    Serve("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"e\"=hex(2):25,c3,a9,00\n");
    EXPECT_EQ(Query(u"K", u"e")->data, Wide(u"%\u00e9"));

    Bytes v5 = Units(
        u"\xfeffWindows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
        u"\"e\"=\"\u00e9\"\r\n");
    Serve(std::string(v5.begin(), v5.end()));
    EXPECT_EQ(Query(u"K", u"e")->data, Wide(u"\u00e9"));
}

TEST_F(RegistryTest, TheExampleFileParses) {
    std::ifstream in(std::string(QXBREL_SOURCE_DIR) + "/examples/registry.reg", std::ios::binary);
    Serve(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    const char16_t *prefix = u"SOFTWARE\\Varn Computer Corporation\\";
    EXPECT_EQ(Query((std::u16string(prefix) + u"Varn TRUV").c_str(), u"InstallPath")->data,
              Wide(u"/opt/varn/truv"));
    std::optional<Value> morvane =
        Query((std::u16string(prefix) + u"Halvora\\Morvane").c_str(), u"HvInstallPath");
    ASSERT_TRUE(morvane.has_value());
    EXPECT_EQ(morvane->type, brel::kRegExpandSz);
    EXPECT_EQ(morvane->data, Wide(u"%VARN_ROOT%/morvane"));
}

TEST_F(RegistryTest, SizeQueryTooSmallAndExactFit) {
    // 255 characters take exactly the 512 bytes a reader of 256 units has; 256 do not.
    std::string text =
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"" + std::string(255, 'a') + "\"\n";
    Serve(text);
    brel::RegKey *key = nullptr;
    ASSERT_EQ(brel::RegOpenKey(u"K", &key), RegResult::Success);
    uint8_t data[512];
    uint32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(brel::RegQueryValue(key, u"v", &type, nullptr, &size), RegResult::Success);
    EXPECT_EQ(size, 512u);
    size = 511;
    EXPECT_EQ(brel::RegQueryValue(key, u"v", &type, data, &size), RegResult::MoreData);
    EXPECT_EQ(size, 512u);
    EXPECT_EQ(brel::RegQueryValue(key, u"v", &type, data, &size), RegResult::Success);
    EXPECT_EQ(data[510], 0);
    EXPECT_EQ(data[511], 0);
    brel::RegCloseKey(key);
}

TEST_F(RegistryTest, MalformedFilesGiveNoValues) {
    const std::string key = "[HKEY_LOCAL_MACHINE\\K]\n\"good\"=\"yes\"\n";
    const std::string v5 = "Windows Registry Editor Version 5.00\n" + key;
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"no header", key},
        {"wrong header", "Windows Registry Editor Version 4.00\n" + key},
        {"unterminated string", v5 + "\"bad\"=\"open\n"},
        {"unterminated name", v5 + "\"bad=\"x\"\n"},
        {"unknown escape", v5 + "\"bad\"=\"C:\\Program Files\"\n"},
        {"odd hex digit", v5 + "\"bad\"=hex:1,02\n"},
        {"not hex", v5 + "\"bad\"=hex:zz\n"},
        {"trailing comma", v5 + "\"bad\"=hex:01,\n"},
        {"missing comma", v5 + "\"bad\"=hex:01 02\n"},
        {"bad type", v5 + "\"bad\"=hex(q):01\n"},
        {"long dword", v5 + "\"bad\"=dword:000000001\n"},
        {"empty dword", v5 + "\"bad\"=dword:\n"},
        {"odd UTF-16 text", v5 + "\"bad\"=hex(2):41\n"},
        {"broken UTF-8 in REGEDIT4 hex", "REGEDIT4\n" + key + "\"bad\"=hex(1):c3\n"},
        {"trailing text", v5 + "\"bad\"=\"x\" y\n"},
        {"unknown data", v5 + "\"bad\"=str:x\n"},
        {"value before a key", "REGEDIT4\n\"bad\"=\"x\"\n" + key},
        {"value under a deleted key", v5 + "[-HKEY_LOCAL_MACHINE\\K]\n\"bad\"=\"x\"\n"},
        {"unclosed key", v5 + "[HKEY_LOCAL_MACHINE\\L\n"},
        {"stray line", v5 + "InstallPath=/opt\n"},
        {"invalid UTF-8", v5 + "\"bad\"=\"\xc3\x28\"\n"},
        {"encoded surrogate", v5 + "\"bad\"=\"\xed\xa0\x80\"\n"},
        {"overlong", v5 + "\"bad\"=\"\xc0\xaf\"\n"},
        {"NUL", v5 + std::string("\"bad\"=\"a\0b\"\n", 12)},
        {"huge", v5 + "; " + std::string(1 << 20, 'x') + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.text);
        EXPECT_EQ(Open(u"K"), RegResult::BadFile);
        EXPECT_FALSE(Query(u"K", u"good").has_value());
    }
    Serve(v5);
    EXPECT_TRUE(Query(u"K", u"good").has_value());
}

TEST_F(RegistryTest, OutOfMemoryFailsCleanly) {
    Serve(kExport);
    for (int64_t n = 0;; ++n) {
        brel::test::AllocFailGuard guard(n);
        brel::RegKey *key = nullptr;
        RegResult opened = brel::RegOpenKey(u"SOFTWARE\\Varn\\Tool", &key);
        if (opened == RegResult::OutOfMemory)
            continue;
        ASSERT_EQ(opened, RegResult::Success);
        uint8_t data[64];
        uint32_t size = sizeof data;
        RegResult queried = brel::RegQueryValue(key, u"Multi", nullptr, data, &size);
        brel::RegCloseKey(key);
        if (queried == RegResult::OutOfMemory)
            continue;
        EXPECT_EQ(queried, RegResult::Success);
        break;
    }
}

class ExpandTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QX_EXPAND_A", "/opt", 1);
        setenv("QX_EXPAND_B", "up", 1);
        setenv("QX_EXPAND_WIDE", "\xf0\x9f\x98\x80\xc3\xa9", 1);
        setenv("QX_EXPAND_BAD", "\xff", 1);
    }
    void TearDown() override {
        for (const char *name : {"QX_EXPAND_A", "QX_EXPAND_B", "QX_EXPAND_WIDE", "QX_EXPAND_BAD"})
            unsetenv(name);
    }
};

TEST_F(ExpandTest, ExpandsSetVariablesAndKeepsTheRest) {
    struct Case {
        const char16_t *text;
        const char16_t *expanded;
    } cases[] = {
        {u"%QX_EXPAND_A%/x", u"/opt/x"},
        {u"%qx_expand_b%", u"up"},
        {u"%QX_EXPAND_WIDE%", u"\U0001F600\u00e9"},
        {u"%QX_EXPAND_UNSET%", u"%QX_EXPAND_UNSET%"},
        {u"%QX_EXPAND_UNSET%QX_EXPAND_A%", u"%QX_EXPAND_UNSET/opt"},
        {u"100% %%", u"100% %%"},
        {u"", u""},
    };
    for (const Case &c : cases) {
        char16_t out[64];
        uint32_t count = brel::RegExpandEnvironmentStrings(c.text, out, 64);
        EXPECT_EQ(std::u16string(out), c.expanded);
        EXPECT_EQ(count, std::u16string(c.expanded).size() + 1);
    }
}

TEST_F(ExpandTest, MeasuresWhatDoesNotFitAndRefusesBadValues) {
    char16_t out[4] = u"xyz";
    EXPECT_EQ(brel::RegExpandEnvironmentStrings(u"%QX_EXPAND_A%/x", out, 4), 7u);
    EXPECT_EQ(out[0], u'\0');
    EXPECT_EQ(brel::RegExpandEnvironmentStrings(u"%QX_EXPAND_A%", nullptr, 0), 5u);
    EXPECT_EQ(brel::RegExpandEnvironmentStrings(u"a%QX_EXPAND_BAD%", out, 4), 0u);
    EXPECT_EQ(brel::RegExpandEnvironmentStrings(nullptr, out, 4), 0u);
}

class RegistryFileTest : public RegistryTest {
protected:
    std::string Write(const std::string &name, const std::string &text, mode_t mode = 0644) {
        std::string path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return path;
    }

    std::string Fifo(const std::string &name) {
        std::string path = dir_ / name;
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
        return path;
    }

    brel::test::TempDir dir_;
};

TEST_F(RegistryFileTest, ReadsTheFileTheVariableNames) {
    std::string path = Write("registry.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"file\"\n");
    EXPECT_EQ(Open(u"K"), RegResult::NotFound);  // tests have no default file
    setenv("QXBREL64_REGISTRY", path.c_str(), 1);
    uint64_t before = brel::RegKeyOpenCount();
    EXPECT_EQ(Query(u"K", u"v")->data, Wide(u"file"));
    EXPECT_EQ(brel::RegKeyOpenCount(), before + 1);

    // Read again at every open.
    Write("registry.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"changed\"\n");
    EXPECT_EQ(Query(u"K", u"v")->data, Wide(u"changed"));

    setenv("QXBREL64_REGISTRY", (dir_ / "missing.reg").c_str(), 1);
    EXPECT_EQ(Open(u"K"), RegResult::NotFound);
}

std::string gOpened;

// The file is read through the file layer, like every other file: its observer sees the open,
// and the path's `\` separators are turned into `/`.
TEST_F(RegistryFileTest, IsReadThroughTheFileLayer) {
    std::string path = Write("registry.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"file\"\n");
    std::string windowsStyle = path;
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    setenv("QXBREL64_REGISTRY", windowsStyle.c_str(), 1);
    brel::FsSetObserverForTest([](brel::FsStep step, const char *native, const char *) {
        if (step == brel::FsStep::Open)
            gOpened = native;
        return brel::FsResult::Ok;
    });
    EXPECT_EQ(Query(u"K", u"v")->data, Wide(u"file"));
    brel::FsSetObserverForTest(nullptr);
    EXPECT_EQ(gOpened, path);
}

TEST_F(RegistryFileTest, RefusesFilesOthersCouldWriteOrThatAreNotFiles) {
    const std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"x\"\n";
    struct Case {
        const char *name;
        std::string path;
    } cases[] = {
        {"group-writable", Write("group.reg", text, 0664)},
        {"world-writable", Write("world.reg", text, 0646)},
        {"directory", dir_.path().string()},
        {"FIFO", Fifo("pipe.reg")},
        {"huge", Write("huge.reg", "REGEDIT4\n;" + std::string((1 << 20) + 1, 'x'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setenv("QXBREL64_REGISTRY", c.path.c_str(), 1);
        EXPECT_EQ(Open(u"K"), RegResult::BadFile);
    }
}

}  // namespace
