#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "paths/install.h"
#include "platform/locale.h"
#include "platform/registry.h"
#include "qxbrel64/frame.h"
#include "qxbrel64/paths.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kOverrides[] = {"vemuinstallpath", "VEMUINSTALLPATH", "carrowinstallpath",
                                      "CARROWINSTALLPATH"};
constexpr char kEmptyRegistry[] = "Windows Registry Editor Version 5.00\r\n";

// Replaces each "<root>" in `text` by `root`.
std::string WithRoot(std::string text, const std::string &root) {
    for (size_t at; (at = text.find("<root>")) != std::string::npos;)
        text.replace(at, 6, root);
    return text;
}

// The heap text of an export, freed, or nullopt for NULL.
std::optional<std::string> Take(char *text) {
    if (text == nullptr)
        return std::nullopt;
    std::string copy = text;
    KQFreeMem(text);
    return copy;
}

// Install paths only from the overrides a test sets, over an empty registry.
class BuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : kOverrides)
            unsetenv(name);
        brel::RegSetSourceForTest(kEmptyRegistry, sizeof kEmptyRegistry - 1);
        brel::PathCacheReload();
    }
    void TearDown() override {
        brel::RegSetSourceForTest(nullptr, 0);
        guard_.reset();
        brel::PathCacheReload();
    }

    void Root(const char *variable, const std::string &path) {
        setenv(variable, path.c_str(), 1);
        brel::PathCacheReload();
    }

    void Touch(const std::string &relative) {
        fs::path file = dir_.path() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    brel::test::TempDir dir_;
    std::optional<brel::test::EnvGuard> guard_{
        std::in_place, std::initializer_list<const char *>{kOverrides[0], kOverrides[1],
                                                           kOverrides[2], kOverrides[3]}};
};

enum class Shared { None, Present, Trailing, Missing };

struct ExpandCase {
    const char *name;
    Shared shared;
    std::string input;
    int64_t capacity;  // -1: one byte less than needed
    bool nullOutput;
    StatusCode status;
    std::string output;  // "<root>" for the root of component -1
    uint32_t size;       // 0: the output's length + 1
};

const std::string k254(254, 'a');
const std::string k255(255, 'a');

TEST_F(BuildTest, TokenExpansion) {
    const std::string apps = (dir_.path() / "Apps").string();
    fs::create_directory(apps);
    const ExpandCase cases[] = {
        {"capitals then backslash", Shared::Present, "@HVINSTALLPATH@\\bin", 512, false, 0,
         "<root>\\bin", 0},
        {"lower case then slash", Shared::Present, "@hvinstallpath@/bin", 512, false, 0,
         "<root>/bin", 0},
        {"only the first token, case kept", Shared::Present, "Pre@HvInstallPath@Mid@HVINSTALLPATH@",
         512, false, 0, "Pre<root>Mid@HVINSTALLPATH@", 0},
        // The root here is ".../Apps/": the text keeps both separators.
        {"a root with its separator kept as it is", Shared::Trailing, "@hvinstallpath@/bin", 512,
         false, 0, "<root>/bin", 0},
        {"no token needs no root", Shared::None, "C:\\Data/x", 512, false, 0, "C:\\Data/x", 0},
        {"token without a root", Shared::None, "@hvinstallpath@", 512, false, StatusNotFound, "",
         0},
        {"token with the root missing on disk", Shared::Missing, "@hvinstallpath@", 512, false,
         StatusInvalidData, "", 0},
        {"254 characters", Shared::None, k254, 512, false, 0, k254, 0},
        {"255 characters", Shared::None, k255, 512, false, StatusFailure, "", 0},
        {"one byte short", Shared::Present, "@hvinstallpath@/bin", -1, false, StatusBufferTooSmall,
         "", uint32_t(apps.size() + 5)},
        {"size query", Shared::Present, "x@hvinstallpath@", 0, true, StatusBufferTooSmall, "",
         uint32_t(apps.size() + 2)},
        {"no output with room", Shared::None, "abc", 512, true, StatusInvalidParameter, "", 0},
    };
    for (const ExpandCase &c : cases) {
        SCOPED_TRACE(c.name);
        unsetenv("vemuinstallpath");
        brel::PathCacheReload();
        if (c.shared != Shared::None)
            Root("vemuinstallpath", c.shared == Shared::Trailing  ? apps + "/"
                                    : c.shared == Shared::Missing ? apps + "-gone"
                                                                  : apps);
        const std::string expected =
            WithRoot(c.output, c.shared == Shared::Trailing ? apps + "/" : apps);
        const uint32_t wanted = c.size != 0 ? c.size : uint32_t(expected.size() + 1);
        std::vector<char> output(600, '#');
        uint32_t size = c.capacity >= 0 ? uint32_t(c.capacity) : wanted - 1;
        StatusCode status = KQExpandHvInstallPathString(
            c.input.c_str(), c.nullOutput ? nullptr : output.data(), &size);
        EXPECT_EQ(status, c.status);
        if (status == StatusSuccess) {
            EXPECT_EQ(std::string(output.data()), expected);
            EXPECT_EQ(size, wanted);
        } else {
            EXPECT_EQ(output[0], '#');
            EXPECT_EQ(size, c.status == StatusBufferTooSmall ? wanted : 0u);
        }
    }
    uint32_t size = 9;
    EXPECT_EQ(KQExpandHvInstallPathString("x", nullptr, nullptr), StatusInvalidParameter);
    EXPECT_EQ(KQExpandHvInstallPathString(nullptr, nullptr, &size), StatusInvalidParameter);
    EXPECT_EQ(size, 0u);
}

struct MakeCase {
    const char *name;
    bool trailingRoot;
    const char *sub;
    std::string file;
    std::optional<std::string> expected;  // "<root>" for the root of component 35
};

const std::string k255File(255, 'f');
const std::string k256File(256, 'f');
const std::string k256Sub(256, 's');

TEST_F(BuildTest, FileNameUnderAnInstallPath) {
    const std::string carrow = (dir_.path() / "Carrow").string();
    fs::create_directory(carrow);
    const MakeCase cases[] = {
        {"no sub", false, nullptr, "a.ini", "<root>/a.ini"},
        {"empty sub", false, "", "a.ini", "<root>/a.ini"},
        {"sub", false, "ini", "a.ini", "<root>/ini/a.ini"},
        {"root ending in a separator", true, "ini", "a.ini", "<root>/ini/a.ini"},
        {"sub ending in a slash", false, "ini/", "a.ini", "<root>/ini/a.ini"},
        {"sub ending in a backslash", false, "ini\\", "a.ini", "<root>/ini\\a.ini"},
        {"mixed separators kept", false, "ini\\x", "a.ini", "<root>/ini\\x/a.ini"},
        {"file of 255 bytes", false, nullptr, k255File, "<root>/" + k255File},
        {"file of 256 bytes", false, nullptr, k256File, std::nullopt},
        {"sub of 256 bytes", false, k256Sub.c_str(), "a.ini", std::nullopt},
    };
    for (const MakeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Root("carrowinstallpath", c.trailingRoot ? carrow + "/" : carrow);
        std::optional<std::string> made = Take(KQMakePathFileNameByPID(35, c.sub, c.file.c_str()));
        EXPECT_EQ(made, c.expected ? std::optional(WithRoot(*c.expected, carrow)) : std::nullopt);
    }
    EXPECT_EQ(Take(KQMakePathFileNameByPIDAndType(35, 64, "x", "a.ini")), carrow + "/x/a.ini");
    EXPECT_EQ(Take(KQMakePathFileNameByPID(35, "ini", nullptr)), std::nullopt);
}

// A component without a path costs one rebuild of the cache, not one per look-up.
TEST_F(BuildTest, UninstalledComponentGivesNullAfterOneRebuild) {
    uint64_t before = brel::RegKeyOpenCount();
    brel::PathCacheReload();
    const uint64_t perRebuild = brel::RegKeyOpenCount() - before;
    ASSERT_GT(perRebuild, 0u);
    before = brel::RegKeyOpenCount();
    EXPECT_EQ(Take(KQMakePathFileNameByPID(33, "ini", "a.ini")), std::nullopt);
    EXPECT_EQ(brel::RegKeyOpenCount() - before, perRebuild);
}

struct LocalCase {
    const char *name;
    std::vector<std::string> existing;  // below the base
    const char *locale;
    const char *sub2;
    const char *found;  // below the base; nullptr: NULL
};

TEST_F(BuildTest, LocalizedSearchOrder) {
    const std::vector<std::string> all = {"help/de/DE/html/x.htm", "help/de/html/x.htm",
                                          "help/html/x.htm"};
    const LocalCase cases[] = {
        {"all three: the country's", all, "de_DE", "html", "help/de/DE/html/x.htm"},
        {"the language's and the plain one",
         {all[1], all[2]},
         "de_DE",
         "html",
         "help/de/html/x.htm"},
        {"only the second", {all[1]}, "de_DE", "html", "help/de/html/x.htm"},
        {"only the third", {all[2]}, "de_DE", "html", "help/html/x.htm"},
        {"none", {}, "de_DE", "html", nullptr},
        {"language alone skips the middle form", {all[0], all[2]}, "de", "html", "help/html/x.htm"},
        {"language alone", {all[1]}, "de", "html", "help/de/html/x.htm"},
        {"eight characters",
         {"help/abcd/EFG/html/x.htm"},
         "abcd_EFG",
         "html",
         "help/abcd/EFG/html/x.htm"},
        {"nine characters", all, "abcd_EFGH", "html", nullptr},
        {"hyphen kept in one component",
         {"help/pt-BR/html/x.htm"},
         "pt-BR",
         "html",
         "help/pt-BR/html/x.htm"},
        {"parent directory refused", {"x.htm", all[2]}, "..", nullptr, nullptr},
        {"separator refused", all, "de/DE", "html", nullptr},
        {"two joins refused", all, "de_DE_x", "html", nullptr},
        {"null sub2 left out", {"help/de/DE/x.htm"}, "de_DE", nullptr, "help/de/DE/x.htm"},
        {"empty sub2 left out", {"help/de/x.htm"}, "de_DE", "", "help/de/x.htm"},
        {"system language", {all[0], all[1]}, nullptr, "html", "help/de/html/x.htm"},
    };
    brel::LocaleSetLanguageIDForTest(1031);
    const std::string base = dir_.path().string();
    for (const LocalCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "help");
        fs::remove(dir_.path() / "x.htm");
        for (const std::string &file : c.existing)
            Touch(file);
        std::optional<std::string> found =
            Take(KQGetLocalizedPathFileName(base.c_str(), "help", c.locale, c.sub2, "x.htm"));
        if (c.found == nullptr)
            EXPECT_EQ(found, std::nullopt);
        else
            EXPECT_EQ(found, base + "/" + c.found);
    }
    brel::LocaleSetLanguageIDForTest(0);
    EXPECT_EQ(Take(KQGetLocalizedPathFileName(base.c_str(), nullptr, "de", "html", "x.htm")),
              std::nullopt);
    EXPECT_EQ(Take(KQGetLocalizedPathFileName(base.c_str(), "help", "de", "html", nullptr)),
              std::nullopt);
}

// A candidate that does not fit its 256 bytes counts as absent; a cut one could name another
// file.
TEST_F(BuildTest, LocalizedCandidatePastTheLimitIsSkipped) {
    const std::string first = "/help/de/DE/html/x.htm";
    const std::string base =
        (dir_.path() / std::string(256 - first.size() - dir_.path().string().size() - 1, 'b'))
            .string();
    ASSERT_EQ((base + first).size(), 256u);
    fs::create_directories(base + "/help/de/DE/html");
    fs::create_directories(base + "/help/de/html");
    std::ofstream(base + first) << "x";
    std::ofstream(base + "/help/de/html/x.htm") << "x";
    EXPECT_EQ(Take(KQGetLocalizedPathFileName(base.c_str(), "help", "de_DE", "html", "x.htm")),
              base + "/help/de/html/x.htm");
}

TEST_F(BuildTest, LocalizedSearchFromTheWorkingDirectory) {
    Touch("help/de/html/x.htm");
    const fs::path saved = fs::current_path();
    fs::current_path(dir_.path());
    std::optional<std::string> found =
        Take(KQGetLocalizedPathFileName(nullptr, "help", "de_DE", "html", "x.htm"));
    fs::current_path(saved);
    EXPECT_EQ(found, "./help/de/html/x.htm");
}

}  // namespace
