// A temporary install tree for the log tests: the default component's paths point at it, the
// registry is empty, and the host name and the wall clock are fixed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "paths/install.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace brel::test {

inline constexpr int64_t kLogTestTime = 1700000000;  // Tue Nov 14 22:13:20 2023 UTC
inline constexpr char kLogTestHost[] = "host1";

class LogTree : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        unsetenv("CARROWINSTALLPATH");
        setenv("carrowinstallpath", tree_.path().c_str(), 1);
        RegSetSourceForTest(kEmptyRegistry, sizeof kEmptyRegistry - 1);
        PathCacheReload();
        NetSetHostForTest(&host_);
        ClockSetSourceForTest(ClockKind::Wall, [] { return kLogTestTime; });
    }
    void TearDown() override {
        ClockSetSourceForTest(ClockKind::Wall, nullptr);
        NetSetHostForTest(nullptr);
        RegSetSourceForTest(nullptr, 0);
    }

    std::string Path(const std::string &name) const { return tree_ / name; }
    const std::filesystem::path &Root() const { return tree_.path(); }

    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string &path, const std::string &bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    static constexpr char kEmptyRegistry[] = "Windows Registry Editor Version 5.00\r\n";
    // Destroyed last, once the variables are back: the cache is rebuilt from them.
    struct ReloadOnExit {
        ~ReloadOnExit() { PathCacheReload(); }
    } reload_;
    EnvGuard env_{"TZ", "carrowinstallpath", "CARROWINSTALLPATH"};
    TempDir tree_;
    NetHostForTest host_{kLogTestHost, nullptr};
};

}  // namespace brel::test
