/*
 * Loads two small test libraries and checks the outcome against the loader itself and against
 * counters of library starts and stops. The KQLib calls give a caller a handle of its own to
 * unload, while the KQFLib calls let named clients share one registered load, which ends when the
 * last client lets go. The fixture insists that neither library is loaded before or after a test,
 * so each test must give back every load it causes, and a leaked reference fails the test that
 * leaked it.
 */
#include "os/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "os/mutex.h"
#include "qxbrel64/os.h"
#include "support/alloc_fail.h"
#include "support/temp_dir.h"
#include "testlib/counts.h"

namespace brel {
namespace {

// The position is also the number that the library's TestLibIndex returns and its place in the
// start and stop counters.
const char *const kLib[2] = {QXBREL_TESTLIB0_PATH, QXBREL_TESTLIB1_PATH};

// Asks the loader itself, without loading.
bool IsLoaded(const char *path) {
    // RTLD_NOLOAD gives a handle just when the library is loaded already, but that handle counts
    // as a reference. Without the dlclose, asking would itself keep the library loaded.
    void *module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        dlclose(module);
    return module != nullptr;
}

using IndexFn = int (*)();
using TwiceFn = int (*)(int);

// Every test starts and ends with neither library loaded.
class LibraryTest : public ::testing::Test {
protected:
    // The counters run on from test to test, so their present values are saved and Starts and
    // Stops report the difference. A fatal failure here keeps the test body from running on a
    // library left over from before.
    void SetUp() override {
        ASSERT_FALSE(IsLoaded(kLib[0]));
        ASSERT_FALSE(IsLoaded(kLib[1]));
        for (int i = 0; i < 2; ++i) {
            starts_[i] = gTestLibStarts[i];
            stops_[i] = gTestLibStops[i];
        }
    }
    void TearDown() override {
        EXPECT_FALSE(IsLoaded(kLib[0]));
        EXPECT_FALSE(IsLoaded(kLib[1]));
        EXPECT_EQ(FLibViewForTest("").records, 0);
    }
    int Starts(int index) const { return gTestLibStarts[index] - starts_[index]; }
    int Stops(int index) const { return gTestLibStops[index] - stops_[index]; }

private:
    int starts_[2] = {};
    int stops_[2] = {};
};

TEST_F(LibraryTest, LoadLinkAndUnload) {
    OSLib *library = KQLibLoad(kLib[0]);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(IsLoaded(kLib[0]));
    EXPECT_EQ(Starts(0), 1);
    auto index = reinterpret_cast<IndexFn>(KQLibLinkToExportFN(library, "TestLibIndex"));
    auto twice = reinterpret_cast<TwiceFn>(KQLibLinkToExportFN(library, "TestLibTwice"));
    ASSERT_NE(index, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(KQLibLinkToExportFN(library, "TestLibMissing"), nullptr);
    // Unlinking takes the address that the look-up gave, and the handle stays good for the unload
    // that follows.
    EXPECT_EQ(KQLibUnLinkFromExportFN(library, reinterpret_cast<void *>(twice)), StatusSuccess);
    EXPECT_EQ(KQLibUnLoad(library), StatusSuccess);
    EXPECT_EQ(Stops(0), 1);
}

// The lambdas of both tables capture by reference, so the handles set up here must stay alive
// until the last case has run; the clean-up is at the end for that reason.
TEST_F(LibraryTest, PlainResults) {
    OSLib *library = KQLibLoad(kLib[0]);
    ASSERT_NE(library, nullptr);
    OSMutex *mutex = MutexCreate(nullptr, 0);
    ASSERT_NE(mutex, nullptr);
    // A live mutex serves as the handle of another kind: it is real memory with a kind to read, so
    // the call can look at it and refuse.
    auto *otherKind = reinterpret_cast<OSLib *>(mutex);
    uint64_t zeroes[4] = {};  // kind 0, no name, no library
    auto *empty = reinterpret_cast<OSLib *>(zeroes);
    // With a null export name the call returns the shared library handle instead of an address.
    OSLib *shared = static_cast<OSLib *>(KQFLibLinkToExportFN("client", kLib[1], nullptr));
    ASSERT_NE(shared, nullptr);
    void *export_ = KQLibLinkToExportFN(library, "TestLibIndex");
    ASSERT_NE(export_, nullptr);

    const std::string tooLong = "/" + std::string(299, 'x');
    struct PointerCase {
        const char *name;
        std::function<void *()> call;
    };
    // The ordinal case passes the number 1 in place of a name pointer, as Windows callers do to
    // ask for an export by number. It must be refused without being read as a string, since
    // nothing is mapped at that address.
    const PointerCase nulls[] = {
        {"load, null path", [] { return KQLibLoad(nullptr); }},
        {"load, empty path", [] { return KQLibLoad(""); }},
        {"load, missing file", [] { return KQLibLoad("/nonexistent/libqxmissing.so"); }},
        {"load, missing bare name", [] { return KQLibLoad("libqxbrel_no_such_library.so"); }},
        {"load, 300 characters", [&] { return KQLibLoad(tooLong.c_str()); }},
        {"load, not convertible", [] { return KQLibLoad("/tmp/\xF8\x88\x80\x80\x80.so"); }},
        {"link, null handle", [] { return KQLibLinkToExportFN(nullptr, "TestLibIndex"); }},
        {"link, other kind", [&] { return KQLibLinkToExportFN(otherKind, "TestLibIndex"); }},
        {"link, no library", [&] { return KQLibLinkToExportFN(empty, "TestLibIndex"); }},
        {"link, null name", [&] { return KQLibLinkToExportFN(library, nullptr); }},
        {"link, ordinal",
         [&] { return KQLibLinkToExportFN(library, reinterpret_cast<const char *>(1)); }},
        {"link, missing export", [&] { return KQLibLinkToExportFN(library, "TestLibMissing"); }},
    };
    for (const PointerCase &c : nulls)
        EXPECT_EQ(c.call(), nullptr) << c.name;

    struct StatusCase {
        const char *name;
        std::function<StatusCode()> call;
        StatusCode expected;
    };
    // A null argument gives StatusInvalidParameter; a handle that is there but cannot be used
    // gives StatusInvalidData. The registry's handle belongs to the second group: its clients let
    // go of it through KQFLibUnLoad, so a plain unload must not take it from them.
    const StatusCase statuses[] = {
        {"unlink", [&] { return KQLibUnLinkFromExportFN(library, export_); }, StatusSuccess},
        {"unlink, null handle", [&] { return KQLibUnLinkFromExportFN(nullptr, export_); },
         StatusInvalidParameter},
        {"unlink, other kind", [&] { return KQLibUnLinkFromExportFN(otherKind, export_); },
         StatusInvalidData},
        {"unlink, no library", [&] { return KQLibUnLinkFromExportFN(empty, export_); },
         StatusInvalidData},
        {"unlink, null address", [&] { return KQLibUnLinkFromExportFN(library, nullptr); },
         StatusInvalidParameter},
        {"unload, null", [] { return KQLibUnLoad(nullptr); }, StatusInvalidParameter},
        {"unload, other kind", [&] { return KQLibUnLoad(otherKind); }, StatusInvalidData},
        {"unload, no library", [&] { return KQLibUnLoad(empty); }, StatusInvalidData},
        {"unload, the registry's handle", [&] { return KQLibUnLoad(shared); }, StatusInvalidData},
    };
    for (const StatusCase &c : statuses)
        EXPECT_EQ(c.call(), c.expected) << c.name;

    EXPECT_TRUE(IsLoaded(kLib[1]));  // the refused unload left the registry's library alone
    EXPECT_EQ(KQFLibUnLoad("client", kLib[1]), StatusSuccess);
    EXPECT_EQ(KQLibUnLoad(library), StatusSuccess);
    MutexDestroy(mutex);
}

TEST_F(LibraryTest, PathLimitAndSeparators) {
    // A name of its own for the library, so that the loader takes it for another file.
    test::TempDir dir;
    std::string path = dir / "";
    // Fills the path up to exactly 255 characters. If the directory part has 20, then 232 letters
    // and the 3 of ".so" are added.
    path += std::string(255 - path.size() - 3, 'l') + ".so";
    ASSERT_EQ(path.size(), 255u);
    ASSERT_EQ(symlink(kLib[0], path.c_str()), 0);
    OSLib *longest = KQLibLoad(path.c_str());
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(KQLibUnLoad(longest), StatusSuccess);
    // One letter more makes 256. The link is really created, so the null result comes from the
    // length and not from a missing file.
    const std::string over = path.substr(0, path.size() - 3) + "l.so";
    ASSERT_EQ(symlink(kLib[0], over.c_str()), 0);
    EXPECT_EQ(KQLibLoad(over.c_str()), nullptr);  // 256 units do not fit

    // On Linux a backslash is an ordinary character in a file name, so this path loads only if the
    // separators are converted first. Asking for the original path then shows that the same file
    // was loaded.
    std::string backslashes = kLib[0];
    std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
    OSLib *library = KQLibLoad(backslashes.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(IsLoaded(kLib[0]));
    EXPECT_EQ(KQLibUnLoad(library), StatusSuccess);
}

TEST_F(LibraryTest, ClientsShareOneLoadUntilTheLastLetsGo) {
    void *first = KQFLibLinkToExportFN("alpha", kLib[1], "TestLibIndex");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<IndexFn>(first)(), 1);
    // Both clients get the same address because there is one load behind them.
    EXPECT_EQ(KQFLibLinkToExportFN("beta", kLib[1], "TestLibIndex"), first);
    EXPECT_EQ(KQFLibLinkToExportFN("alpha", kLib[1], "TestLibIndex"), first);  // from the cache
    EXPECT_NE(KQFLibLinkToExportFN("alpha", kLib[1], "TestLibTwice"), nullptr);
    EXPECT_EQ(Starts(1), 1);
    FLibView view = FLibViewForTest(kLib[1]);
    EXPECT_EQ(view.records, 1);
    EXPECT_EQ(view.clients, 2);  // alpha once, however often it asks
    EXPECT_EQ(view.exports, 2);

    // One unload is enough although alpha asked three times, since a client is counted by its name
    // and not by its requests. The library stays because beta still uses it.
    EXPECT_EQ(KQFLibUnLoad("alpha", kLib[1]), StatusSuccess);
    EXPECT_EQ(KQFLibUnLoad("gamma", kLib[1]), StatusSuccess);  // not a client: nothing changes
    EXPECT_TRUE(IsLoaded(kLib[1]));
    EXPECT_EQ(FLibViewForTest(kLib[1]).clients, 1);
    EXPECT_EQ(Stops(1), 0);
    EXPECT_EQ(KQFLibUnLoad("beta", kLib[1]), StatusSuccess);
    EXPECT_FALSE(IsLoaded(kLib[1]));
    EXPECT_EQ(Stops(1), 1);
    EXPECT_EQ(FLibViewForTest(kLib[1]).records, 0);
}

TEST_F(LibraryTest, SharedHandleServesThePlainLookUp) {
    auto *library = static_cast<OSLib *>(KQFLibLinkToExportFN("alpha", kLib[0], nullptr));
    ASSERT_NE(library, nullptr);
    auto twice = reinterpret_cast<TwiceFn>(KQLibLinkToExportFN(library, "TestLibTwice"));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(4), 8);
    // The second client receives the same handle but is a user in its own right, so both have to
    // unload.
    EXPECT_EQ(KQFLibLinkToExportFN("beta", kLib[0], nullptr), library);
    EXPECT_EQ(KQFLibUnLoad("alpha", kLib[0]), StatusSuccess);
    EXPECT_EQ(KQFLibUnLoad("beta", kLib[0]), StatusSuccess);
}

TEST_F(LibraryTest, SharedResults) {
    struct Case {
        const char *name;
        std::function<uintptr_t()> call;
        // Wide enough for a pointer or a status, so one table can hold both kinds of call; for the
        // links 0 means null.
        uintptr_t expected;
        int32_t records;  // registered afterwards
        int32_t clients;
    };
    // The order matters, as each case starts from what the one before left. The missing export
    // makes alpha a client although the look-up fails, the three unloads after it must change
    // nothing, and the last one empties the registry.
    const Case cases[] = {
        {"link, null client",
         [] { return uintptr_t(KQFLibLinkToExportFN(nullptr, kLib[0], "TestLibIndex")); }, 0, 0, 0},
        {"link, null path",
         [] { return uintptr_t(KQFLibLinkToExportFN("alpha", nullptr, "TestLibIndex")); }, 0, 0, 0},
        {"link, missing library",
         [] {
             return uintptr_t(
                 KQFLibLinkToExportFN("alpha", "/nonexistent/libqxmissing.so", "TestLibIndex"));
         },
         0, 0, 0},
        {"link, missing export: the client stays",
         [] { return uintptr_t(KQFLibLinkToExportFN("alpha", kLib[0], "TestLibMissing")); }, 0, 1,
         1},
        {"unload, null client", [] { return uintptr_t(KQFLibUnLoad(nullptr, kLib[0])); },
         StatusInvalidParameter, 1, 1},
        {"unload, null path", [] { return uintptr_t(KQFLibUnLoad("alpha", nullptr)); },
         StatusInvalidParameter, 1, 1},
        {"unload, path not loaded", [] { return uintptr_t(KQFLibUnLoad("alpha", kLib[1])); },
         StatusSuccess, 1, 1},
        {"unload, the last client", [] { return uintptr_t(KQFLibUnLoad("alpha", kLib[0])); },
         StatusSuccess, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        // Looks at the first library even after the case that unloads the second, which shows that
        // unloading an unknown path leaves the other record alone.
        const FLibView view = FLibViewForTest(kLib[0]);
        EXPECT_EQ(view.records, c.records) << c.name;
        EXPECT_EQ(view.clients, c.clients) << c.name;
    }
}

// Whichever allocation fails, a request fails whole: nothing registered and nothing left
// loaded, the first client's name included.
TEST_F(LibraryTest, EveryAllocationFailureLeavesNothing) {
    void *library = nullptr;
    // Allows one more allocation on each round until the request goes through, so each allocation
    // it makes is the failing one once.
    for (int64_t successes = 0; library == nullptr; ++successes) {
        {
            // The guard ends with this block, so the checks below run with allocation working
            // again.
            test::AllocFailGuard fail(successes);
            library = KQFLibLinkToExportFN("alpha", kLib[0], nullptr);
        }
        if (library == nullptr) {
            EXPECT_EQ(FLibViewForTest(kLib[0]).records, 0) << successes;
            EXPECT_FALSE(IsLoaded(kLib[0])) << successes;
        }
    }
    // One client, not several: the failed rounds left no trace of alpha.
    EXPECT_EQ(FLibViewForTest(kLib[0]).clients, 1);
    EXPECT_EQ(KQFLibUnLoad("alpha", kLib[0]), StatusSuccess);
}

// The tear-down inside the library's own unload frees the registry and unloads nothing.
TEST_F(LibraryTest, DetachLeavesLibrariesLoaded) {
    ASSERT_NE(KQFLibLinkToExportFN("alpha", kLib[0], "TestLibIndex"), nullptr);
    EXPECT_EQ(FLibAttach(), 0u);  // attached already
    FLibDetach();
    EXPECT_TRUE(IsLoaded(kLib[0]));
    EXPECT_EQ(Stops(0), 0);
    // The library is still loaded, but without a registry the request is refused instead of
    // starting a new one.
    EXPECT_EQ(KQFLibLinkToExportFN("alpha", kLib[0], "TestLibIndex"), nullptr);  // no registry
    // The new registry starts empty and knows nothing of the load that the old one made.
    ASSERT_EQ(FLibAttach(), 1u);
    EXPECT_EQ(FLibViewForTest(kLib[0]).records, 0);
    // Undo the load the registry let go of, for the tests after this one.
    void *module = dlopen(kLib[0], RTLD_NOW | RTLD_NOLOAD);
    // Two closes for one dlopen: the first gives back the reference taken just above, the second
    // the one that the detached registry left behind. The library stops only with the second.
    ASSERT_NE(module, nullptr);
    dlclose(module);
    dlclose(module);
    EXPECT_EQ(Stops(0), 1);
}

}  // namespace
}  // namespace brel
