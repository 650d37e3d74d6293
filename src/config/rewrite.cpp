#include "config/rewrite.h"

#include <cstring>
#include <new>

#include "config/files.h"
#include "platform/alloc.h"
#include "platform/identity.h"

namespace brel {

namespace {

// Tries at a fresh temporary name before giving up on the directory.
constexpr int kTempAttempts = 8;
constexpr size_t kDirectoryMax = 255;
// A directory of at most 255 characters, the separator and a temporary name.
constexpr size_t kTempPathSize = kDirectoryMax + 1 + kFsTempNameSize;

void Flush(RewriteCopy &copy) {
    if (copy.used != 0 && !FsWrite(copy.out, copy.buffer, copy.used))
        copy.writeFailed = true;
    copy.used = 0;
}

// A new file in `directory` under a fresh unpredictable name, created exclusively and never
// through a symbolic link, so that no other writer's copy or planted link can be taken.
StatusCode CreateTemp(const char *directory, uint32_t createMode, char (&tempPath)[kTempPathSize],
                      FsFile **out) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        char name[kFsTempNameSize];
        uint32_t size = sizeof name;
        if (GetTmpFile(directory, name, &size) != StatusSuccess)
            return StatusFailure;
        size_t length = std::strlen(directory);
        std::memcpy(tempPath, directory, length);
        tempPath[length] = kPathSep;
        std::memcpy(tempPath + length + 1, name, size);
        FsResult result;
        *out = FsOpenFile(tempPath, FsOpen::CreateNew, FsForm::Text, &result, createMode);
        if (*out != nullptr)
            return StatusSuccess;
        if (result != FsResult::Exists)
            return StatusFileOpenError;
    }
    return StatusFailure;
}

// The committed copy takes the file's place: the file to its backup name, the copy to the
// file's name, the directory committed, the backup removed. Neither rename replaces, so a
// reader or writer that finds only the backup knows a swap was cut short and renames it back.
StatusCode SwapInTempFile(const char *path, const char *backup, const char *tempPath) {
    FsResult toBackup = FsRename(path, backup);
    if (toBackup == FsResult::Exists) {
        // A backup beside its file is left by a swap cut short after its second rename. No one
        // restores it while the file exists, so it is stale: removed, or every later write
        // would fail here.
        FsRemoveFile(backup);
        toBackup = FsRename(path, backup);
    }
    if (toBackup != FsResult::Ok) {
        FsRemoveFile(tempPath);
        return StatusFailure;
    }
    if (FsRename(tempPath, path) != FsResult::Ok) {
        FsRename(backup, path);
        FsRemoveFile(tempPath);
        return StatusAlreadyExists;
    }
    // Some file systems cannot commit a directory; the renames stand all the same.
    FsCommitDirOf(path);
    return FsRemoveFile(backup) == FsResult::Ok ? StatusSuccess : StatusBackupNotRemoved;
}

}  // namespace

void RewritePut(RewriteCopy &copy, std::string_view text) {
    if (copy.used + text.size() > RewriteCopy::kBufferSize)
        Flush(copy);
    std::memcpy(copy.buffer + copy.used, text.data(), text.size());
    copy.used += text.size();
    if (!text.empty())
        copy.lineOpen = text.back() != '\n';
}

int RewriteReadLine(RewriteCopy &copy) {
    int64_t got = FsReadLine(copy.in, copy.line, kConfigLineCapacity);
    copy.lineLength = got > 0 ? size_t(got) : 0;
    return got > 0 ? 1 : int(got);
}

void RewritePutLine(RewriteCopy &copy) {
    RewritePut(copy, {copy.line, copy.lineLength});
}

bool RewriteDirectoryOf(const char *path, char (&directory)[256]) {
    ptrdiff_t last = LastPathSep(path);
    if (last < 0) {
        std::memcpy(directory, ".", 2);
        return true;
    }
    size_t length = last == 0 ? 1 : size_t(last);
    if (length > kDirectoryMax)
        return false;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    return true;
}

StatusCode RewriteFile(const char *path, const char *directory, const char *backup, bool exists,
                       RewriteEdit edit, void *context) {
    FsStatus status{};
    status.kind = FsKind::File;
    status.mode = 0600;
    if (exists)
        FsGetStatus(path, &status);
    auto *copy = static_cast<RewriteCopy *>(MemAlloc(sizeof(RewriteCopy)));
    if (copy == nullptr)
        return StatusFailure;
    new (copy) RewriteCopy;
    copy->inSize = status.size;
    StatusCode result = StatusSuccess;
    if (exists) {
        copy->in = FsOpenFile(path, FsOpen::Read, FsForm::Text, nullptr);
        result = copy->in != nullptr ? StatusSuccess : StatusFileNotReadable;
    }
    char tempPath[kTempPathSize];
    // A copy that carries a file's mode over starts private, so no one opens it in between.
    if (result == StatusSuccess)
        result = CreateTemp(directory, exists ? 0600 : 0666, tempPath, &copy->out);
    if (result == StatusSuccess) {
        result = edit(*copy, context);
        Flush(*copy);
        if (result == StatusSuccess && copy->writeFailed)
            result = StatusWriteError;
        // A copy root makes would leave the file root's, out of its owner's reach. The owner
        // was never promised, so a copy that cannot have it is used all the same. Set before
        // the mode, which a change of owner may clear bits of.
        if (result == StatusSuccess && exists && IdentityIsAdmin())
            FsSetFileOwner(copy->out, status.owner, status.group);
        // On the open copy, never through its name: whoever may write the directory could put
        // a link to another file there.
        if (result == StatusSuccess && exists &&
            FsSetFileMode(copy->out, status.mode) != FsResult::Ok)
            result = StatusFailure;
        if (result == StatusSuccess && FsCommit(copy->out) != FsResult::Ok)
            result = StatusWriteError;
        FsClose(copy->out);
        if (result != StatusSuccess)
            FsRemoveFile(tempPath);
    }
    FsClose(copy->in);
    MemFree(copy);
    if (result != StatusSuccess)
        return result;
    if (exists)
        return SwapInTempFile(path, backup, tempPath);
    if (FsRename(tempPath, path) != FsResult::Ok) {
        FsRemoveFile(tempPath);
        return StatusAlreadyExists;
    }
    FsCommitDirOf(path);
    return StatusSuccess;
}

}  // namespace brel
