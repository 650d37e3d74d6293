// What a rewrite by either writer carries from the file over to the copy that replaces it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ini_files.h"
#include "platform/fs.h"
#include "qxbrel64/config.h"
#include "qxbrel64/typed.h"
#include "support/temp_dir.h"

namespace {

using brel::FsResult;
using brel::FsStep;
using brel::test::Listing;
using brel::test::ReadBytes;
using brel::test::WriteBytes;

const uint32_t kNewPort = 5;

struct Writer {
    const char *name;
    const char *file;
    const char *before;
    const char *after;
    StatusCode (*write)(const std::string &path);
};
const Writer kWriters[] = {
    {"INI", "settings.ini", "[Net]\r\nPort=1\r\n", "[Net]\r\nPort=5\r\n",
     [](const std::string &path) {
         return KQWriteINIPathFileValue("Net", "Port", 5, &kNewPort, 4, path.c_str(), 1);
     }},
    {"property", "app.properties", "port=1\r\n", "port=5\r\n",
     [](const std::string &path) {
         return KQPropertyFileWriteValue("port", XLTTypeU32, &kNewPort, 4, path.c_str(), 1);
     }},
};

bool IsCopy(const char *path) {
    return std::string_view(path).ends_with(".tmp");
}

// Where the copy stood when its mode was set: a link to `gVictim` in its place.
std::string gVictim;
FsResult LinkInPlaceOfCopy(FsStep step, const char *path, const char *) {
    if (step == FsStep::SetMode && IsCopy(path)) {
        unlink(path);
        symlink(gVictim.c_str(), path);
    }
    return FsResult::Ok;
}

// A link put where the copy was named never turns the mode against another file.
TEST(RewriteCarriesOver, ModeGoesToTheCopyItself) {
    for (const Writer &writer : kWriters) {
        SCOPED_TRACE(writer.name);
        brel::test::TempDir dir;
        const std::string path = dir / writer.file;
        gVictim = dir / "victim";
        WriteBytes(path, writer.before);
        chmod(path.c_str(), 0644);
        WriteBytes(gVictim, "secret");
        chmod(gVictim.c_str(), 0600);
        brel::FsSetObserverForTest(LinkInPlaceOfCopy);
        writer.write(path);
        brel::FsSetObserverForTest(nullptr);
        struct stat st;
        ASSERT_EQ(stat(gVictim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

bool gFailOwner;
FsResult FailOwner(FsStep step, const char *, const char *) {
    return step == FsStep::SetOwner && gFailOwner ? FsResult::AccessDenied : FsResult::Ok;
}

// A rewrite by root leaves another account's file that account's, so a private file stays
// within its owner's reach; where the owner cannot be given, the rewrite still succeeds and
// leaves no copy behind.
TEST(RewriteCarriesOver, RootKeepsTheOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char *name;
        bool failOwner;
        uid_t owner;
    } cases[] = {
        {"owner and group kept", false, kOther},
        {"the owner refused", true, 0},
    };
    for (const Writer &writer : kWriters) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ": " + c.name);
            brel::test::TempDir dir;
            const std::string path = dir / writer.file;
            WriteBytes(path, writer.before);
            ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
            ASSERT_EQ(chmod(path.c_str(), 0600), 0);
            gFailOwner = c.failOwner;
            brel::FsSetObserverForTest(FailOwner);
            EXPECT_EQ(writer.write(path), StatusSuccess);
            brel::FsSetObserverForTest(nullptr);
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, gid_t(c.owner));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(ReadBytes(path), writer.after);
            EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{writer.file});
        }
    }
}

}  // namespace
