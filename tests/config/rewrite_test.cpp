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

}  // namespace
