/*
 * Checks the file layer against the real file system: paths, opening, text and binary streams,
 * renames, temporary names and recovery after a crash. Most tests prepare or inspect files with
 * raw helpers that go round the layer, so that a mistake in it cannot hide itself by being made
 * both ways. The last part installs an observer, which the layer calls before a step reaches the
 * system; it records the steps, refuses them, or kills a child process at a chosen one. The
 * observer and its variables are global, so the fixture resets them for each test.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using brel::FsResult;

std::string ReadRaw(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller opens it again.
void WriteRaw(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

bool Exists(const std::string &path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// The whole file through the layer, as its form reads it.
std::string ReadAll(const std::string &path, brel::FsForm form) {
    brel::FsFile *file = brel::FsOpenFile(path.c_str(), brel::FsOpen::Read, form, nullptr);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr)
        return {};
    std::string text;
    char chunk[7];  // small, so that reads cross the layer's buffer in odd steps
    // Ends at the first result that is not above 0, so the text holds whatever was read until
    // then.
    for (int64_t got; (got = brel::FsRead(file, chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(got));
    brel::FsClose(file);
    return text;
}

// `content` written raw to `path`, then the file opened through the layer.
brel::FsFile *OpenWith(const std::string &path, const std::string &content, brel::FsOpen mode,
                       brel::FsForm form) {
    WriteRaw(path, content);
    return brel::FsOpenFile(path.c_str(), mode, form, nullptr);
}

TEST(FsPathTest, BackslashesBecomeSlashes) {
    char native[brel::kFsPathMax];
    EXPECT_EQ(brel::FsNativePath("ini\\sub/a.ini", native), FsResult::Ok);
    EXPECT_STREQ(native, "ini/sub/a.ini");
    EXPECT_EQ(brel::FsNativePath(nullptr, native), FsResult::Failed);
    // kFsPathMax counts the terminator: a path of kFsPathMax - 1 characters still fits, and one
    // more must fail rather than be cut short.
    std::string longest(brel::kFsPathMax - 1, 'a');
    EXPECT_EQ(brel::FsNativePath(longest.c_str(), native), FsResult::Ok);
    longest += 'a';
    EXPECT_EQ(brel::FsNativePath(longest.c_str(), native), FsResult::Failed);

    // Every call goes through the mapping: a Windows-style path names the same file.
    brel::test::TempDir dir;
    ASSERT_EQ(brel::FsMakeDir((dir / "sub").c_str()), FsResult::Ok);
    WriteRaw(dir / "sub/a.txt", "x");
    // To the system a backslash is an ordinary character in a name, so this path finds the file
    // only if the layer maps it.
    std::string windows = dir.path().string() + "\\sub\\a.txt";
    brel::FsStatus status;
    ASSERT_EQ(brel::FsGetStatus(windows.c_str(), &status), FsResult::Ok);
    EXPECT_EQ(status.kind, brel::FsKind::File);
    EXPECT_EQ(status.size, 1u);
    EXPECT_EQ(brel::FsRemoveFile(windows.c_str()), FsResult::Ok);
    EXPECT_FALSE(Exists(dir / "sub/a.txt"));
}

TEST(FsRenameTest, NeverReplacesAnExistingFile) {
    brel::test::TempDir dir;
    WriteRaw(dir / "a", "old");
    WriteRaw(dir / "b", "new");
    // The plain POSIX rename would silently replace the target. The refusal must leave both files
    // with their own content.
    EXPECT_EQ(brel::FsRename((dir / "b").c_str(), (dir / "a").c_str()), FsResult::Exists);
    EXPECT_EQ(ReadRaw(dir / "a"), "old");
    EXPECT_EQ(ReadRaw(dir / "b"), "new");

    EXPECT_EQ(brel::FsRename((dir / "b").c_str(), (dir / "c").c_str()), FsResult::Ok);
    EXPECT_FALSE(Exists(dir / "b"));
    EXPECT_EQ(ReadRaw(dir / "c"), "new");
    // The rename before has moved "b" away, so now the source is missing.
    EXPECT_EQ(brel::FsRename((dir / "b").c_str(), (dir / "d").c_str()), FsResult::NotFound);
}

TEST(FsOpenTest, ModesRefuseWhatTheyMust) {
    brel::test::TempDir dir;
    WriteRaw(dir / "file", "data");
    ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
    struct Case {
        const char *name;
        brel::FsOpen mode;
        FsResult expected;
    } cases[] = {
        {"missing", brel::FsOpen::Read, FsResult::NotFound},
        {"missing", brel::FsOpen::ReadWrite, FsResult::NotFound},
        {".", brel::FsOpen::Read, FsResult::IsDirectory},
        {".", brel::FsOpen::Truncate, FsResult::IsDirectory},
        {"file", brel::FsOpen::CreateNew, FsResult::Exists},
        {"link", brel::FsOpen::CreateNew, FsResult::Exists},
        {"gone-link", brel::FsOpen::CreateNew, FsResult::Exists},
    };
    // Must come before the loop; the table holds just the names, which are looked up when each
    // case runs.
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "gone-link").c_str()), 0);
    for (const Case &c : cases) {
        // Starts as Ok, which no case expects, so an open that fails without setting the result is
        // noticed.
        FsResult result = FsResult::Ok;
        EXPECT_EQ(brel::FsOpenFile((dir / c.name).c_str(), c.mode, brel::FsForm::Binary, &result),
                  nullptr)
            << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
    }
    // A dangling link is never followed to create its target.
    EXPECT_FALSE(Exists(dir / "nowhere"));
    // CreateNew was tried on this file by name and through the link; neither may have emptied it.
    EXPECT_EQ(ReadRaw(dir / "file"), "data");
}

TEST(FsOpenTest, CreatesWithTheGivenModeAndCloseOnExec) {
    brel::test::TempDir dir;
    std::string path = dir / "private";
    brel::FsFile *file = brel::FsOpenFile(path.c_str(), brel::FsOpen::CreateNew,
                                          brel::FsForm::Binary, nullptr, 0600);
    ASSERT_NE(file, nullptr);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. A usual umask clears bits for
    // group and others, none of which 0600 has, so the match can be exact.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Find the descriptor among the process's own.
    int flags = -1;
    // The test has no descriptor to ask for, so it looks through the links in /proc/self/fd for
    // the one that leads to the path. This must happen while the file is open.
    DIR *fds = opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    for (dirent *entry; (entry = readdir(fds)) != nullptr;) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink writes no terminator; the returned length marks the end.
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        // The length check comes first: "." and ".." are not links, so readlink fails on them and
        // std::stoi never sees their names.
        if (length > 0 && std::string(target, size_t(length)) == path)
            flags = fcntl(std::stoi(entry->d_name), F_GETFD);
    }
    closedir(fds);
    brel::FsClose(file);
    // Still -1 if no descriptor matched, which would otherwise pass the flag test below, as all
    // bits of -1 are set.
    ASSERT_GE(flags, 0);
    EXPECT_TRUE(flags & FD_CLOEXEC);
}

TEST(FsStreamTest, TextFormReadsAndWritesCrLf) {
    brel::test::TempDir dir;
    std::string path = dir / "t.ini";
    brel::FsFile *file =
        brel::FsOpenFile(path.c_str(), brel::FsOpen::Truncate, brel::FsForm::Text, nullptr);
    ASSERT_NE(file, nullptr);
    std::string lines = "[a]\nk=v\n\nend";
    // Each of the three LFs gains a CR, so 12 characters become 15 bytes. The last line has no
    // line end and gets none.
    ASSERT_TRUE(brel::FsWrite(file, lines.data(), lines.size()));
    brel::FsClose(file);
    EXPECT_EQ(ReadRaw(path), "[a]\r\nk=v\r\n\r\nend");
    EXPECT_EQ(ReadAll(path, brel::FsForm::Text), lines);
    EXPECT_EQ(ReadAll(path, brel::FsForm::Binary), "[a]\r\nk=v\r\n\r\nend");

    // A lone CR is a character; a CR LF split across the read buffer is still one line end.
    std::string filler(4095, 'x');
    // The CR is byte 4095 and the LF byte 4096, so the pair lies across a 4096-byte boundary. The
    // CR at the very end has no successor and must be kept.
    WriteRaw(path, filler + "\r\nx\ry\r");
    EXPECT_EQ(ReadAll(path, brel::FsForm::Text), filler + "\nx\ry\r");
}

TEST(FsStreamTest, ReadLineTakesPiecesOfAtMostCapacity) {
    brel::test::TempDir dir;
    brel::FsFile *file =
        OpenWith(dir / "lines", "abcdef\r\ng\r\n", brel::FsOpen::Read, brel::FsForm::Text);
    ASSERT_NE(file, nullptr);
    // The capacity includes the terminator, so a piece holds at most four characters: "abcdef"
    // gives "abcd", and the rest follows with its line end.
    char line[5];
    std::vector<std::string> pieces;
    for (int64_t got; (got = brel::FsReadLine(file, line, sizeof line)) > 0;)
        pieces.emplace_back(line, size_t(got));
    EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "ef\n", "g\n"}));
    // Positions are byte offsets in the file, line ends counted as on disk.
    EXPECT_EQ(brel::FsTell(file), 11);
    brel::FsClose(file);
}

// Against a model of the runtime's text stream and fgets: CR LF is one line end wherever the
// read buffer splits it, and a piece ends at a line end or after capacity - 1 characters.
TEST(FsStreamTest, ReadLineMatchesTheTextStreamModel) {
    brel::test::TempDir dir;
    // A fixed seed gives the same data on each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition. The shift drops the low bits, which repeat after
    // short periods in a generator of this kind, and leaves values from 0 to 65535.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    // An array rather than a string literal, so sizeof counts just these five characters. The zero
    // byte checks that lengths come from the returned count and not from a terminator.
    const char alphabet[] = {'a', '\r', '\n', '\0', 'b'};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::string content(next() % 9000, 'x');
        for (char &c : content)
            c = alphabet[next() % sizeof alphabet];
        // From 2 to 17 in even rounds and from 2 to 5001 in odd ones. Two is the least that leaves
        // room for a character beside the terminator.
        const size_t capacity = 2 + next() % (round % 2 == 0 ? 16 : 5000);
        const bool text = round % 3 != 0;
        std::vector<std::string> expected;
        std::string piece;
        for (size_t i = 0; i < content.size(); ++i) {
            // Looks one byte ahead. For "a\r\nb" in text form with capacity 3 the pieces are "a\n"
            // and "b"; with capacity 2 they are "a", "\n" and "b".
            const bool crlf =
                text && content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n';
            piece += crlf ? '\n' : content[i];
            // Steps over the LF of a pair that has already been added as one character.
            i += crlf ? 1 : 0;
            // The exchange hands the finished piece over and leaves an empty one to go on with.
            if (piece.back() == '\n' || piece.size() + 1 == capacity)
                expected.push_back(std::exchange(piece, ""));
        }
        // Content that ends without a line end leaves a shorter last piece.
        if (!piece.empty())
            expected.push_back(piece);

        brel::FsFile *file = OpenWith(dir / "model", content, brel::FsOpen::Read,
                                      text ? brel::FsForm::Text : brel::FsForm::Binary);
        ASSERT_NE(file, nullptr);
        std::vector<std::string> pieces;
        std::vector<char> line(capacity);
        for (int64_t got; (got = brel::FsReadLine(file, line.data(), capacity)) > 0;) {
            // The terminator must stand right after the counted characters, even when the piece
            // itself contains zero bytes.
            ASSERT_EQ(line[size_t(got)], '\0');
            pieces.emplace_back(line.data(), size_t(got));
        }
        // Holds for text form too: the position counts both bytes of each CR LF.
        EXPECT_EQ(brel::FsTell(file), int64_t(content.size()));
        brel::FsClose(file);
        EXPECT_EQ(pieces, expected);
    }
}

// The runtime's fgets is the model: over the bytes as they are (binary), or with each CR LF
// read as one LF (text). The data cross the read buffer's edges at every kind of byte.
TEST(FsStreamTest, ReadLineAgreesWithFgets) {
    brel::test::TempDir dir;
    std::string data;
    uint32_t seed = 12345;
    // The last step may add two bytes, so the size can end at 30001.
    while (data.size() < 30000) {
        seed = seed * 1103515245 + 12345;
        const uint32_t pick = (seed >> 16) % 16;
        // Of the 16 values three give line end bytes. A lone CR may happen to be followed by a
        // lone LF, which then forms a pair like any other.
        data += pick == 0 ? "\r" : pick == 1 ? "\n" : pick == 2 ? "\r\n" : "x";
    }
    std::string collapsed;
    for (size_t i = 0; i < data.size(); ++i) {
        // Drops just the CR directly before an LF: "\r\r\n" becomes "\r\n", with the first CR kept
        // as a character.
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            continue;
        collapsed += data[i];
    }
    for (brel::FsForm form : {brel::FsForm::Binary, brel::FsForm::Text}) {
        std::string model = form == brel::FsForm::Text ? collapsed : data;
        for (size_t capacity : {size_t(2), size_t(3), size_t(7), size_t(4097), size_t(8450)}) {
            SCOPED_TRACE(std::to_string(capacity) + (form == brel::FsForm::Text ? " text" : ""));
            // The stream reads from the model's own memory, so the model must outlive it.
            FILE *peer = fmemopen(model.data(), model.size(), "r");
            ASSERT_NE(peer, nullptr);
            brel::FsFile *file = OpenWith(dir / "lines", data, brel::FsOpen::Read, form);
            ASSERT_NE(file, nullptr);
            std::vector<char> expected(capacity);
            std::vector<char> line(capacity);
            for (;;) {
                const bool more = fgets(expected.data(), int(capacity), peer) != nullptr;
                const int64_t got = brel::FsReadLine(file, line.data(), capacity);
                // fgets returns no count, so strlen supplies it; this works because the data
                // contain no zero byte. At the end of the data both sides must stop in the same
                // round.
                ASSERT_EQ(got, more ? int64_t(std::strlen(expected.data())) : 0);
                if (!more)
                    break;
                ASSERT_STREQ(line.data(), expected.data());
            }
            EXPECT_EQ(brel::FsTell(file), int64_t(data.size()));
            brel::FsClose(file);
            fclose(peer);
        }
    }
}

TEST(FsStreamTest, WriteLandsAtTheLogicalPosition) {
    brel::test::TempDir dir;
    std::string path = dir / "rw";
    brel::FsFile *file = OpenWith(path, "abcdef", brel::FsOpen::ReadWrite, brel::FsForm::Binary);
    ASSERT_NE(file, nullptr);
    char two[2];
    ASSERT_EQ(brel::FsRead(file, two, 2), 2);  // the layer reads ahead of this
    EXPECT_EQ(brel::FsTell(file), 2);
    // The read ahead may have moved the system's offset to the end of the file, but the logical
    // position is 2, so "XY" must replace "cd".
    ASSERT_TRUE(brel::FsWrite(file, "XY", 2));
    EXPECT_EQ(brel::FsTell(file), 4);
    // Reading resumes behind the written bytes, at 4, and must not return stale data from the
    // buffer.
    ASSERT_EQ(brel::FsRead(file, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "ef");
    EXPECT_EQ(brel::FsCommit(file), FsResult::Ok);
    brel::FsClose(file);
    EXPECT_EQ(ReadRaw(path), "abXYef");

    file = brel::FsOpenFile(path.c_str(), brel::FsOpen::Append, brel::FsForm::Binary, nullptr);
    ASSERT_NE(file, nullptr);
    // Append ignores this position: the byte lands behind the six already there, and the position
    // becomes 7.
    ASSERT_TRUE(brel::FsSeek(file, 0, brel::FsFrom::Start));
    ASSERT_TRUE(brel::FsWrite(file, "!", 1));
    EXPECT_EQ(brel::FsTell(file), 7);
    brel::FsClose(file);
    EXPECT_EQ(ReadRaw(path), "abXYef!");
}

TEST(FsTempNameTest, FreshUnpredictableNamesInTheDirectory) {
    brel::test::TempDir dir;
    char first[brel::kFsTempNameSize];
    char second[brel::kFsTempNameSize];
    ASSERT_EQ(brel::FsTempName(dir.path().c_str(), first), FsResult::Ok);
    ASSERT_EQ(brel::FsTempName(dir.path().c_str(), second), FsResult::Ok);
    EXPECT_TRUE(std::regex_match(first, std::regex("qx[a-z0-9]{10}\\.tmp"))) << first;
    // No file was created in between, so the difference cannot come from the first name being
    // taken.
    EXPECT_STRNE(first, second);
    EXPECT_FALSE(Exists(dir / first));  // nothing is created

    WriteRaw(dir / "plain", "");
    EXPECT_EQ(brel::FsTempName((dir / "missing").c_str(), first), FsResult::NotFound);
    // A plain file in place of the directory gives the same result as a missing one.
    EXPECT_EQ(brel::FsTempName((dir / "plain").c_str(), first), FsResult::NotFound);
}

// ---- The observer ----

struct Seen {
    brel::FsStep step;
    std::string path;
};
std::vector<Seen> gSeen;
// What Record answers: Ok lets the step go on, while a failure becomes the result of the layer's
// call.
FsResult gVerdict = FsResult::Ok;

FsResult Record(brel::FsStep step, const char *path, const char *) {
    // Seen holds the path as a string of its own, so the record does not depend on how long the
    // caller's buffer lives.
    gSeen.push_back({step, path});
    return gVerdict;
}

class FsObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSeen.clear();
        gVerdict = FsResult::Ok;
        brel::FsSetObserverForTest(Record);
    }
    // Without this, later tests would still report to the observer.
    void TearDown() override { brel::FsSetObserverForTest(nullptr); }
};

TEST_F(FsObserverTest, AVerdictStopsTheStepBeforeTheSystem) {
    brel::test::TempDir dir;
    WriteRaw(dir / "a", "a");
    gVerdict = FsResult::Failed;
    EXPECT_EQ(brel::FsRename((dir / "a").c_str(), (dir / "b").c_str()), FsResult::Failed);
    EXPECT_EQ(brel::FsRemoveFile((dir / "a").c_str()), FsResult::Failed);
    EXPECT_EQ(brel::FsMakeDir((dir / "d").c_str()), FsResult::Failed);
    EXPECT_TRUE(Exists(dir / "a"));
    EXPECT_FALSE(Exists(dir / "b"));
    EXPECT_FALSE(Exists(dir / "d"));
}

TEST_F(FsObserverTest, DirectoryCommitNamesTheDirectoryOfThePath) {
    brel::test::TempDir dir;
    std::string windows = dir.path().string() + "\\x.ini";
    // The file need not exist, since just its directory is committed. The three cases are a
    // backslash as the last separator, no separator at all, and a file directly under the root.
    const char *paths[] = {windows.c_str(), "x.ini", "/x.ini"};
    for (const char *path : paths)
        EXPECT_EQ(brel::FsCommitDirOf(path), FsResult::Ok) << path;
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0].path, dir.path().string());
    EXPECT_EQ(gSeen[1].path, ".");
    EXPECT_EQ(gSeen[2].path, "/");
}

// A rewrite in the shape the configuration writers use: a private copy, committed, then the
// file to its backup name, the copy to the file's name, the directory committed, the backup
// removed. A process killed before any step must leave files from which the old or the new
// content is recovered whole.
struct CrashStep {
    const char *name;
    brel::FsStep step;
    bool newContent;  // what recovery finds after a kill before this step
};
// Order matters, as the index is the number of steps passed before the kill. Before "copy to file"
// the old content exists just under the backup name. Once that rename is done the new file is in
// place, and a killed process, unlike a power loss, does not undo it, so the last two entries
// expect new content.
constexpr CrashStep kCrashSteps[] = {
    {"create copy", brel::FsStep::Open, false},
    {"write copy", brel::FsStep::Write, false},
    {"commit copy", brel::FsStep::Commit, false},
    {"file to backup", brel::FsStep::Rename, false},
    {"copy to file", brel::FsStep::Rename, false},
    {"commit directory", brel::FsStep::CommitDir, true},
    {"remove backup", brel::FsStep::Remove, true},
};
size_t gKillAt;
size_t gStepsSeen;

FsResult KillAtStep(brel::FsStep, const char *, const char *) {
    // Compares before counting, so 0 kills at the first step. An index past the last step never
    // matches, and the count then tells how many steps were passed.
    if (gStepsSeen++ == gKillAt)
        kill(getpid(), SIGKILL);
    return FsResult::Ok;
}

void Rewrite(const brel::test::TempDir &dir, const std::string &content) {
    std::string file = dir / "a.ini";
    std::string backup = dir / "a.bak";
    char temp[brel::kFsTempNameSize];
    // Failures return without a message; the crash test notices them because fewer steps were
    // counted.
    if (brel::FsTempName(dir.path().c_str(), temp) != FsResult::Ok)
        return;
    std::string copy = dir / temp;
    brel::FsFile *out =
        brel::FsOpenFile(copy.c_str(), brel::FsOpen::CreateNew, brel::FsForm::Text, nullptr, 0600);
    // The commit comes before both renames, so the file's name never passes to content that has
    // not been committed.
    if (out == nullptr || !brel::FsWrite(out, content.data(), content.size()) ||
        brel::FsCommit(out) != FsResult::Ok)
        return;
    brel::FsClose(out);
    // The old file must move first, because FsRename refuses a target that exists. The short
    // circuit stops at the first failure and so keeps the backup.
    if (brel::FsRename(file.c_str(), backup.c_str()) != FsResult::Ok ||
        brel::FsRename(copy.c_str(), file.c_str()) != FsResult::Ok ||
        brel::FsCommitDirOf(file.c_str()) != FsResult::Ok)
        return;
    brel::FsRemoveFile(backup.c_str());
}

// What the next writer does first: a left-over backup goes back to the file's name unless the
// new file made it there, which the non-replacing rename tells; stray copies are dropped.
void Recover(const brel::test::TempDir &dir) {
    std::string file = dir / "a.ini";
    std::string backup = dir / "a.bak";
    // With a backup and no file, the rename itself restores the old content. With both present,
    // the new file is complete and the backup goes. With no backup, the rename finds nothing and
    // the file stays as it is.
    if (brel::FsRename(backup.c_str(), file.c_str()) == FsResult::Exists)
        brel::FsRemoveFile(backup.c_str());
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".tmp")
            brel::FsRemoveFile(entry.path().c_str());
}

TEST(FsCrashTest, KilledAtEachStepTheFilesRecover) {
    const std::string oldContent = "[s]\nk=old\n";
    const std::string newContent = "[s]\nk=new, longer\n";
    // Runs one round past the table, in which nothing is killed and the rewrite must finish.
    for (size_t at = 0; at <= std::size(kCrashSteps); ++at) {
        const char *name = at < std::size(kCrashSteps) ? kCrashSteps[at].name : "no crash";
        SCOPED_TRACE(name);
        brel::test::TempDir dir;
        // Written raw with CR LF, as the text form would store oldContent, so that reading it back
        // gives LF again.
        WriteRaw(dir / "a.ini", "[s]\r\nk=old\r\n");
        brel::test::ChildProcess child([&](brel::test::ChildProcess &) {
            // Set inside the child, so the parent's Recover runs without the observer.
            gKillAt = at;
            gStepsSeen = 0;
            brel::FsSetObserverForTest(KillAtStep);
            Rewrite(dir, newContent);
            // Exit code 0 requires all steps of the table, which shows up a rewrite that gave up
            // early.
            return gStepsSeen == std::size(kCrashSteps) ? 0 : 1;
        });
        int status = child.Wait();
        if (at < std::size(kCrashSteps)) {
            // Death by a signal is reported as 128 plus its number, so 137 here; an ordinary exit
            // would mean the step was never reached.
            ASSERT_EQ(status, 128 + SIGKILL);
        } else {
            ASSERT_EQ(status, 0) << "the rewrite did not pass every step";
        }

        Recover(dir);
        // The first test also keeps the index inside the table in the round without a crash.
        bool expectNew = at == std::size(kCrashSteps) || kCrashSteps[at].newContent;
        EXPECT_EQ(ReadAll(dir / "a.ini", brel::FsForm::Text), expectNew ? newContent : oldContent);
        std::vector<std::string> left;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        // Neither the backup nor a temporary copy may remain after recovery.
        EXPECT_EQ(left, std::vector<std::string>{"a.ini"});
    }
}

// The step names of the table are the ones the rewrite passes, in order.
TEST_F(FsObserverTest, RewritePassesTheNamedSteps) {
    brel::test::TempDir dir;
    WriteRaw(dir / "a.ini", "old");
    Rewrite(dir, "new");
    // Stops the test on a mismatch, so the loop below cannot index past the table.
    ASSERT_EQ(gSeen.size(), std::size(kCrashSteps));
    for (size_t i = 0; i < gSeen.size(); ++i)
        EXPECT_EQ(gSeen[i].step, kCrashSteps[i].step) << kCrashSteps[i].name;
}

}  // namespace
