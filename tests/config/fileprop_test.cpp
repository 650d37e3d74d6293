#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "config/ini_files.h"
#include "qxbrel64/config.h"
#include "support/temp_dir.h"

namespace {

using brel::test::WriteBytes;

void SetTime(const std::string &path, int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Step {
    const char *name;
    std::function<void()> change;
    uint32_t modified;
    int64_t recorded;  // the record's seconds after the test
};

TEST(FilePropTest, ChangesSeenOnceEach) {
    brel::test::TempDir dir;
    const std::string path = dir / "watched.ini";
    const std::string copy = dir / "copy.ini";
    WriteBytes(path, "a=1\n");
    SetTime(path, 1500, 0);
    FileProp *record = KQFilePropAlloc(path.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mtime, 1500);
    const Step steps[] = {
        {"right after the record is made", [] {}, 0, 1500},
        {"a later time", [&] { SetTime(path, 2000, 0); }, 1, 2000},
        {"no further change", [] {}, 0, 2000},
        {"a time set back", [&] { SetTime(path, 1000, 0); }, 1, 1000},
        {"the same second, other nanoseconds", [&] { SetTime(path, 1000, 500); }, 1, 1000},
        {"deleted: not modified, the old time kept", [&] { std::remove(path.c_str()); }, 0, 1000},
        {"still deleted", [] {}, 0, 1000},
        {"created again with another time",
         [&] {
             WriteBytes(path, "a=1\n");
             SetTime(path, 3000, 0);
         },
         1, 3000},
        {"a copy with the same time renamed into place",
         [&] {
             WriteBytes(copy, "a=1\n");
             SetTime(copy, 3000, 0);
             std::rename(copy.c_str(), path.c_str());
         },
         1, 3000},
        {"grown in place, the time put back",
         [&] {
             WriteBytes(path, "a=12\n");
             SetTime(path, 3000, 0);
         },
         1, 3000},
        {"the same time set again", [&] { SetTime(path, 3000, 0); }, 0, 3000},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(KQFilePropIsModified(record), step.modified);
        EXPECT_EQ(record->mtime, step.recorded);
    }
    EXPECT_EQ(std::string(record->path), path);
    KQFilePropFree(record);
}

TEST(FilePropTest, NothingToTrack) {
    brel::test::TempDir dir;
    EXPECT_EQ(KQFilePropAlloc((dir / "missing.ini").c_str()), nullptr);
    EXPECT_EQ(KQFilePropAlloc(nullptr), nullptr);
    EXPECT_EQ(KQFilePropIsModified(nullptr), 0u);
    KQFilePropFree(nullptr);
}

}  // namespace
