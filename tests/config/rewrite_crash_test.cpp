// A writer of an INI or a property file killed at each named step of a rewrite: the next reader
// finds the old value or the new one, everything else as it was, the lock free, and the next
// write succeeds.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/ini_files.h"
#include "platform/fs.h"
#include "qxbrel64/config.h"
#include "qxbrel64/typed.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using brel::FsResult;
using brel::FsStep;
using brel::test::CrLf;
using brel::test::Listing;
using brel::test::ReadBytes;
using brel::test::WriteBytes;

// The file each step acts on.
enum class Role { File, Backup, Copy, Directory };

struct Step {
    const char *name;
    FsStep step;
    Role role;
    bool newFile;  // a rewrite that creates the file passes it too
};

// The steps of a rewrite, in the order they are taken. A new file has no file to open, no mode
// or owner to carry and no backup; only root carries the owner; a property file's directory is
// never made.
constexpr Step kSteps[] = {
    {"make directory", FsStep::MakeDir, Role::Directory, true},
    {"restore backup", FsStep::Rename, Role::Backup, true},
    {"open file", FsStep::Open, Role::File, false},
    {"create copy", FsStep::Open, Role::Copy, true},
    {"write copy", FsStep::Write, Role::Copy, true},
    {"set copy's owner", FsStep::SetOwner, Role::Copy, false},
    {"set copy's mode", FsStep::SetMode, Role::Copy, false},
    {"commit copy", FsStep::Commit, Role::Copy, true},
    {"file to backup", FsStep::Rename, Role::File, false},
    {"copy to file", FsStep::Rename, Role::Copy, true},
    {"commit directory", FsStep::CommitDir, Role::Directory, true},
    {"remove backup", FsStep::Remove, Role::Backup, false},
};

// Three sections, comments, a blank-line run before a header, CR LF on the disk.
const std::string kOriginal = CrLf(
    "; settings\n[Main]\nName=box\n\n; network next\n[Net]\nHost=h\nPort=1\n# end of net\n\n"
    "[Log]\nLevel=2\n");
const std::string kPortChanged = CrLf(
    "; settings\n[Main]\nName=box\n\n; network next\n[Net]\nHost=h\nPort=5\n# end of net\n\n"
    "[Log]\nLevel=2\n");
const std::string kSectionAdded = kOriginal + CrLf("\n[New]\nPort=5\n");
const std::string kCreated = CrLf("[Net]\nPort=5\n");

// Comments, a continued value and the key between them.
const std::string kProperties = CrLf("# app\nname box\nport: 1\npath=/a\\\n  /b\nlevel=2\n");
const std::string kPropertyChanged = CrLf("# app\nname box\nport=5\npath=/a\\\n  /b\nlevel=2\n");
const std::string kPropertyLess = CrLf("# app\nname box\npath=/a\\\n  /b\n");
const std::string kPropertyAdded = kPropertyLess + CrLf("port=5\n");

const uint32_t kNewPort = 5;

StatusCode WriteIni(const char *section, const std::string &path) {
    return KQWriteINIPathFileValue(section, "Port", 5, &kNewPort, 4, path.c_str(), 1);
}

// Waiting for nothing: a read that finds the lock taken gives 3.
StatusCode ReadIni(const char *section, const std::string &path, uint32_t *port) {
    uint32_t size = sizeof *port;
    return KQReadINIPathFileValue(section, "Port", 5, port, &size, nullptr, 0, path.c_str(), 0);
}

StatusCode WriteProperty(const char *, const std::string &path) {
    return KQPropertyFileWriteValue("port", XLTTypeU32, &kNewPort, 4, path.c_str(), 1);
}

StatusCode ReadProperty(const char *, const std::string &path, uint32_t *port) {
    uint32_t size = sizeof *port;
    return KQPropertyFileReadValue("port", XLTTypeU32, port, &size, nullptr, 0, path.c_str(), 0);
}

struct Operation {
    const char *name;
    const char *file, *backup;
    StatusCode (*write)(const char *section, const std::string &path);
    StatusCode (*read)(const char *section, const std::string &path, uint32_t *port);
    bool makesDirectory;
    const char *section;
    const std::string *before;  // null: no file
    const std::string *after;
    StatusCode oldStatus;  // what a read of the port gives before the change
    uint32_t oldPort;
};
const Operation kOperations[] = {
    {"INI: edit a key", "settings.ini", "settings.bak", WriteIni, ReadIni, true, "Net", &kOriginal,
     &kPortChanged, 0, 1},
    {"INI: add a section", "settings.ini", "settings.bak", WriteIni, ReadIni, true, "New",
     &kOriginal, &kSectionAdded, StatusSectionNotFound, 0},
    {"INI: create the file", "settings.ini", "settings.bak", WriteIni, ReadIni, true, "Net",
     nullptr, &kCreated, StatusFileNotReadable, 0},
    {"property: edit a key", "app.properties", "app.bak", WriteProperty, ReadProperty, false,
     nullptr, &kProperties, &kPropertyChanged, 0, 1},
    {"property: add a key", "app.properties", "app.bak", WriteProperty, ReadProperty, false,
     nullptr, &kPropertyLess, &kPropertyAdded, StatusKeyNotFound, 0},
};

std::vector<Step> StepsOf(const Operation &op) {
    std::vector<Step> steps;
    for (const Step &step : kSteps)
        if ((step.newFile || op.before != nullptr) &&
            (step.step != FsStep::MakeDir || op.makesDirectory) &&
            (step.step != FsStep::SetOwner || geteuid() == 0))
            steps.push_back(step);
    return steps;
}

// What the observer in the writer matches, set before the fork.
std::string gFile, gBackup, gDirectory;
Step gKillAt;
std::vector<Step> gSeen;

Role RoleOf(const char *path) {
    if (gFile == path)
        return Role::File;
    if (gBackup == path)
        return Role::Backup;
    if (gDirectory == path)
        return Role::Directory;
    return Role::Copy;
}

FsResult KillAtStep(FsStep step, const char *path, const char *) {
    if (step == gKillAt.step && RoleOf(path) == gKillAt.role)
        kill(getpid(), SIGKILL);
    return FsResult::Ok;
}

FsResult Record(FsStep step, const char *path, const char *) {
    gSeen.push_back({"", step, RoleOf(path), false});
    return FsResult::Ok;
}

// The names the observer matches, and the file as the operation finds it.
void Prepare(const brel::test::TempDir &dir, const Operation &op) {
    gDirectory = dir.path().string();
    gFile = dir / op.file;
    gBackup = dir / op.backup;
    if (op.before != nullptr)
        WriteBytes(gFile, *op.before);
}

// The order is what makes a 0 durable: the copy committed before the renames, the directory
// committed after them, and the backup removed only then.
TEST(RewriteCrashSteps, RewritesPassTheNamedStepsInOrder) {
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.name);
        brel::test::TempDir dir;
        Prepare(dir, op);
        gSeen.clear();
        brel::FsSetObserverForTest(Record);
        EXPECT_EQ(op.write(op.section, gFile), 0u);
        brel::FsSetObserverForTest(nullptr);
        const std::vector<Step> steps = StepsOf(op);
        ASSERT_EQ(gSeen.size(), steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(gSeen[i].step, steps[i].step) << steps[i].name;
            EXPECT_EQ(gSeen[i].role, steps[i].role) << steps[i].name;
        }
    }
}

TEST(RewriteCrashSteps, KilledAtEachStepNothingIsLost) {
    for (const Operation &op : kOperations) {
        const std::vector<Step> steps = StepsOf(op);
        for (size_t at = 0; at < steps.size(); ++at) {
            const Step &step = steps[at];
            SCOPED_TRACE(std::string(op.name) + ", killed before: " + step.name);
            brel::test::TempDir dir;
            Prepare(dir, op);
            gKillAt = step;
            brel::test::ChildProcess writer([&](brel::test::ChildProcess &) {
                brel::FsSetObserverForTest(KillAtStep);
                op.write(op.section, gFile);
                return 0;  // the step was never reached
            });
            ASSERT_EQ(writer.Wait(), 128 + SIGKILL);

            // The new value is there once the copy has the file's name; until then, the old.
            const bool renamed = at > size_t(std::find_if(steps.begin(), steps.end(),
                                                          [](const Step &s) {
                                                              return s.step == FsStep::Rename &&
                                                                     s.role == Role::Copy;
                                                          }) -
                                             steps.begin());
            uint32_t port = 0;
            StatusCode read = op.read(op.section, gFile, &port);
            EXPECT_EQ(read, renamed ? StatusSuccess : op.oldStatus);
            EXPECT_EQ(port, renamed ? 5u : op.oldPort);
            if (renamed || op.before != nullptr) {
                EXPECT_EQ(ReadBytes(gFile), renamed ? *op.after : *op.before);
            }
            // At most the copy the crash itself left beside the file.
            std::vector<std::string> left = Listing(dir.path());
            std::erase(left, "*.tmp");
            std::erase(left, op.backup);
            EXPECT_EQ(left, op.before != nullptr || renamed ? std::vector<std::string>{op.file}
                                                            : std::vector<std::string>{});

            // A later write succeeds and leaves no backup behind.
            EXPECT_EQ(op.write(op.section, gFile), 0u);
            EXPECT_EQ(ReadBytes(gFile), *op.after);
            left = Listing(dir.path());
            std::erase(left, "*.tmp");
            EXPECT_EQ(left, std::vector<std::string>{op.file});
        }
    }
}

}  // namespace
