/*
 * Puts files and directories behind one interface over the POSIX calls. Steps that change
 * something, and file opens, first ask a test observer, which can make them fail before the system
 * is touched. An open file keeps a read buffer beside its descriptor, so the logical position may
 * lie behind the descriptor's offset; reads consume the buffer, while writes and seeks discard it
 * and bring the two together again. Text form turns CR LF into LF on reading and LF into CR LF on
 * writing.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/alloc.h"
#include "platform/posix/errno_map.h"

namespace brel {

// Allocated in one block with the path behind it, so FsClose frees both at once. It has no lock of
// its own.
struct FsFile {
    int fd;
    bool text;
    // The read buffer holds the file's bytes from `bufferStart`; the descriptor's offset is
    // always bufferStart + bufferLength.
    int64_t bufferStart;
    uint32_t bufferLength;
    // Never above bufferLength; the position the caller sees is bufferStart + bufferPos.
    uint32_t bufferPos;
    char buffer[4096];
    char path[];  // native, for the observer
};

namespace {

constinit std::atomic<FsObserver> gObserver{nullptr};

// Without an observer each step is allowed. Any answer but Ok becomes the result of the step,
// whose system call is then not made.
FsResult Observe(FsStep step, const char *path, const char *target = nullptr) {
    FsObserver observer = gObserver.load(std::memory_order_acquire);
    return observer != nullptr ? observer(step, path, target) : FsResult::Ok;
}

FsStatus StatusOf(const struct stat &st) {
    const FsKind kind = S_ISREG(st.st_mode)   ? FsKind::File
                        : S_ISDIR(st.st_mode) ? FsKind::Directory
                                              : FsKind::Other;
    // The mode keeps only the permission, set-ID and sticky bits; the file type is already in
    // `kind`, where a link seen by lstat is Other.
    return {kind,
            uint32_t(st.st_mode & 07777),
            uint32_t(st.st_uid),
            uint32_t(st.st_gid),
            uint64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec),
            uint32_t(st.st_mtim.tv_nsec),
            uint64_t(st.st_dev),
            uint64_t(st.st_ino)};
}

// `get` is stat, which follows a final symbolic link, or lstat, which reports the link itself. A
// null `status` only asks whether the lookup succeeds.
FsResult StatusOfPath(const char *path, FsStatus *status, int (*get)(const char *, struct stat *)) {
    char native[kFsPathMax];
    if (FsResult result = FsNativePath(path, native); result != FsResult::Ok)
        return result;
    struct stat st;
    if (get(native, &st) != 0)
        return FsResultOfErrno(errno);
    if (status != nullptr)
        *status = StatusOf(st);
    return FsResult::Ok;
}

// The native path, then the observer's verdict on the step, then the system call.
template <typename Call>
FsResult PathStep(FsStep step, const char *path, Call call) {
    char native[kFsPathMax];
    if (FsResult result = FsNativePath(path, native); result != FsResult::Ok)
        return result;
    if (FsResult result = Observe(step, native); result != FsResult::Ok)
        return result;
    return call(native) == 0 ? FsResult::Ok : FsResultOfErrno(errno);
}

// Both native paths, then the observer's verdict on the rename, then the system's.
template <typename Call>
FsResult RenameStep(const char *from, const char *to, Call call) {
    char nativeFrom[kFsPathMax];
    char nativeTo[kFsPathMax];
    if (FsResult result = FsNativePath(from, nativeFrom); result != FsResult::Ok)
        return result;
    if (FsResult result = FsNativePath(to, nativeTo); result != FsResult::Ok)
        return result;
    if (FsResult result = Observe(FsStep::Rename, nativeFrom, nativeTo); result != FsResult::Ok)
        return result;
    return call(nativeFrom, nativeTo);
}

bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a failure; trying again could loop for ever.
        if (written <= 0)
            return false;
        // write may accept only part of the data, so the loop goes on with the rest.
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Forgets what was read ahead and puts the descriptor at the file's logical position.
bool DropReadAhead(FsFile *file) {
    // With nothing buffered the descriptor already stands at bufferStart, the logical position.
    if (file->bufferLength == 0)
        return true;
    // With 4096 bytes buffered from offset 4096 and 10 of them used, the descriptor is at 8192 and
    // goes back to 4106.
    int64_t position = file->bufferStart + file->bufferPos;
    if (lseek(file->fd, position, SEEK_SET) < 0)
        return false;
    file->bufferStart = position;
    file->bufferLength = file->bufferPos = 0;
    return true;
}

// 1 when bytes are buffered, 0 at the end, -1 on an error.
int Fill(FsFile *file) {
    if (file->bufferPos < file->bufferLength)
        return 1;
    // Moves the start past the used-up bytes before the read, so that FsTell stays right even when
    // the read finds the end or fails.
    file->bufferStart += file->bufferLength;
    file->bufferLength = file->bufferPos = 0;
    ssize_t got;
    do
        got = read(file->fd, file->buffer, sizeof file->buffer);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got == 0 ? 0 : -1;
    file->bufferLength = uint32_t(got);
    return 1;
}

// The next character as the file's form reads it: EOF at the end, -2 on an error.
int NextChar(FsFile *file) {
    int state = Fill(file);
    if (state <= 0)
        return state == 0 ? EOF : -2;
    // Taken out before the Fill below, which may overwrite the buffer when a CR is its last byte.
    char c = file->buffer[file->bufferPos++];
    if (c == '\r' && file->text) {
        state = Fill(file);
        if (state < 0)
            return -2;
        // Only a CR with an LF right behind it is folded; a lone CR, or one at the end of the
        // file, is returned as it is.
        if (state > 0 && file->buffer[file->bufferPos] == '\n') {
            ++file->bufferPos;
            return '\n';
        }
    }
    return static_cast<unsigned char>(c);
}

// Read, ReadWrite and the creating modes other than CreateNew and InPlace follow a final symbolic
// link. CreateNew fails when the name exists; InPlace opens or creates the file but keeps its
// contents.
int OpenFlags(FsOpen mode) {
    switch (mode) {
    case FsOpen::Read:
        return O_RDONLY;
    case FsOpen::ReadWrite:
        return O_RDWR;
    case FsOpen::Truncate:
        return O_RDWR | O_CREAT | O_TRUNC;
    case FsOpen::Append:
        // O_APPEND puts each write at the current end, whatever the offset was, which is why
        // FsWrite asks for the offset afterwards.
        return O_WRONLY | O_CREAT | O_APPEND;
    case FsOpen::CreateNew:
        return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case FsOpen::InPlace:
        return O_RDWR | O_CREAT | O_NOFOLLOW;
    }
    return O_RDONLY;
}

}  // namespace

FsResult FsNativePath(const char *path, char (&native)[kFsPathMax]) {
    if (path == nullptr)
        return FsResult::Failed;
    size_t i = 0;
    for (; path[i] != '\0'; ++i) {
        // The longest path accepted has kFsPathMax - 1 characters, which leaves the last byte for
        // the terminator. A longer one fails instead of being cut, since a cut path would name
        // another file.
        if (i + 1 == kFsPathMax)
            return FsResult::Failed;
        native[i] = path[i] == '\\' ? '/' : path[i];
    }
    native[i] = '\0';
    return FsResult::Ok;
}

FsResult FsGetStatus(const char *path, FsStatus *status) {
    return StatusOfPath(path, status, stat);
}

FsResult FsGetLinkStatus(const char *path, FsStatus *status) {
    return StatusOfPath(path, status, lstat);
}

FsResult FsFileStatus(FsFile *file, FsStatus *status) {
    struct stat st;
    if (fstat(file->fd, &st) != 0)
        return FsResultOfErrno(errno);
    *status = StatusOf(st);
    return FsResult::Ok;
}

bool FsExists(const char *path) {
    char native[kFsPathMax];
    return FsNativePath(path, native) == FsResult::Ok &&
           faccessat(AT_FDCWD, native, F_OK, AT_EACCESS) == 0;
}

FsResult FsMakeDir(const char *path) {
    return PathStep(FsStep::MakeDir, path, [](const char *native) { return mkdir(native, 0777); });
}

FsResult FsRemoveDir(const char *path) {
    FsResult result =
        PathStep(FsStep::RemoveDir, path, [](const char *native) { return rmdir(native); });
    // POSIX lets rmdir report a directory with entries as EEXIST or ENOTEMPTY; callers see one
    // result for both.
    return result == FsResult::Exists ? FsResult::NotEmpty : result;
}

FsResult FsRemoveFile(const char *path) {
    // unlink, not remove(): remove() would also take an empty directory.
    return PathStep(FsStep::Remove, path, [](const char *native) { return unlink(native); });
}

// Never replaces an existing target: that gives Exists. FsReplace is the variant that overwrites.
FsResult FsRename(const char *from, const char *to) {
    return RenameStep(from, to, [](const char *nativeFrom, const char *nativeTo) {
        // The kernel checks for the target and renames in one step, so no other process can create
        // the name in between.
        if (renameat2(AT_FDCWD, nativeFrom, AT_FDCWD, nativeTo, RENAME_NOREPLACE) == 0)
            return FsResult::Ok;
        if (errno != EINVAL && errno != ENOSYS)
            return FsResultOfErrno(errno);
        // A file system without the flag: a hard link cannot replace either.
        if (link(nativeFrom, nativeTo) != 0)
            return FsResultOfErrno(errno);
        // If the old name cannot be removed, the new one is taken back so that the file does not
        // keep two names. The error is saved first because the second unlink may change errno.
        if (unlink(nativeFrom) != 0) {
            int error = errno;
            unlink(nativeTo);
            return FsResultOfErrno(error);
        }
        return FsResult::Ok;
    });
}

FsResult FsReplace(const char *from, const char *to) {
    return RenameStep(from, to, [](const char *nativeFrom, const char *nativeTo) {
        // rename swaps the target in one step: others see the old file or the new one, never a
        // missing name.
        return rename(nativeFrom, nativeTo) == 0 ? FsResult::Ok : FsResultOfErrno(errno);
    });
}

// Syncs the directory that holds `path`, so that a create, rename or removal in it survives a
// crash; syncing the file alone does not promise that for its name.
FsResult FsCommitDirOf(const char *path) {
    char native[kFsPathMax];
    if (FsResult result = FsNativePath(path, native); result != FsResult::Ok)
        return result;
    // "a/b" gives "a", "b" gives "." and "/b" gives "/"; cutting the last at its slash would leave
    // an empty path.
    char *last = std::strrchr(native, '/');
    const char *directory = native;
    if (last == nullptr)
        directory = ".";
    else if (last == native)
        directory = "/";
    else
        *last = '\0';
    if (FsResult result = Observe(FsStep::CommitDir, directory); result != FsResult::Ok)
        return result;
    int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FsResultOfErrno(errno);
    FsResult result = fsync(fd) == 0 ? FsResult::Ok : FsResultOfErrno(errno);
    close(fd);
    return result;
}

// Finds a free name but does not create the file. Another process may take the name before it is
// used, so open it with FsOpen::CreateNew, which refuses an existing one.
FsResult FsTempName(const char *directory, char (&name)[kFsTempNameSize]) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr size_t kRandomChars = 10;
    static constexpr int kDraws = 100;
    char native[kFsPathMax];
    if (FsNativePath(directory, native) != FsResult::Ok)
        return FsResult::NotFound;
    // O_PATH needs only the right to search the directory, as entering it would.
    int dirFd = open(native, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return FsResult::NotFound;
    FsResult result = FsResult::Exists;
    for (int draw = 0; draw < kDraws && result == FsResult::Exists; ++draw) {
        std::memcpy(name, "qx", 2);
        // Five bytes, so the terminator is copied too: 2 + 10 + 5 = 17 bytes are written in all.
        std::memcpy(name + 2 + kRandomChars, ".tmp", 5);
        // 252 is 7 * 36, so the bytes below it cover the alphabet exactly seven times; 252 to 255
        // would favour the first four characters. Dropped bytes may call for another round.
        for (size_t filled = 0; filled < kRandomChars;) {
            unsigned char bytes[16];
            if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
                if (errno == EINTR)
                    continue;
                result = FsResult::Failed;
                break;
            }
            // Bytes of 252 and up are dropped so that every character is equally likely.
            for (size_t i = 0; i < sizeof bytes && filled < kRandomChars; ++i)
                if (bytes[i] < 252)
                    name[2 + filled++] = kAlphabet[bytes[i] % 36];
        }
        if (result == FsResult::Failed)
            break;
        struct stat st;
        // The lookup failing with ENOENT is the good case: the name is free. When it succeeds the
        // result stays Exists and another name is drawn, up to kDraws times.
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A directory that may not be searched is one that could not be entered.
            result = errno == ENOENT   ? FsResult::Ok
                     : errno == EACCES ? FsResult::NotFound
                                       : FsResultOfErrno(errno);
        }
    }
    close(dirFd);
    return result;
}

// Returns a file that the caller must give to FsClose, or null with the reason in `result` when
// that is not null. `createMode` matters only when the open creates the file, and the umask still
// applies to it.
FsFile *FsOpenFile(const char *path, FsOpen mode, FsForm form, FsResult *result,
                   uint32_t createMode) {
    FsResult ignored;
    FsResult &outcome = result != nullptr ? *result : ignored;
    char native[kFsPathMax];
    if (outcome = FsNativePath(path, native); outcome != FsResult::Ok)
        return nullptr;
    if (outcome = Observe(FsStep::Open, native); outcome != FsResult::Ok)
        return nullptr;
    size_t pathSize = std::strlen(native) + 1;
    // Allocated before the open, so running out of memory cannot leave a file freshly created or
    // truncated.
    auto *file = static_cast<FsFile *>(MemAlloc(sizeof(FsFile) + pathSize));
    if (file == nullptr) {
        outcome = FsResult::OutOfMemory;
        return nullptr;
    }
    // Non-blocking at first, so that a FIFO put where a file should be cannot hang the caller.
    int fd;
    do
        fd = open(native, OpenFlags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  mode_t(createMode & 07777));
    while (fd < 0 && errno == EINTR);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
        // Directories, FIFOs and sockets are turned away with an errno that FsResultOfErrno maps
        // to IsDirectory or NotAFile.
        int refused = S_ISDIR(st.st_mode)                            ? EISDIR
                      : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? ENXIO
                                                                     : 0;
        // Devices such as terminals get blocking reads and writes back; regular files are not
        // affected by the flag.
        if (refused == 0 && !S_ISREG(st.st_mode))
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (refused != 0) {
            close(fd);
            fd = -1;
            // Set after the close, which may change errno, and read by the shared failure path
            // below.
            errno = refused;
        }
    }
    if (fd < 0) {
        outcome = FsResultOfErrno(errno);
        MemFree(file);
        return nullptr;
    }
    file->fd = fd;
    file->text = form == FsForm::Text;
    file->bufferStart = 0;
    file->bufferLength = file->bufferPos = 0;
    std::memcpy(file->path, native, pathSize);
    return file;
}

// Returns fewer bytes than asked only at the end of the file, and -1 on an error even if some
// bytes were already copied. In text form the size counts characters after folding: "a\r\nb"
// yields 3.
int64_t FsRead(FsFile *file, void *data, size_t size) {
    auto *out = static_cast<char *>(data);
    size_t got = 0;
    while (got < size) {
        if (!file->text) {
            int state = Fill(file);
            if (state <= 0)
                return state < 0 ? -1 : int64_t(got);
            // Takes what is buffered or what is still wanted, whichever is less; a larger request
            // goes round the loop and refills.
            size_t take = file->bufferLength - file->bufferPos;
            take = take < size - got ? take : size - got;
            std::memcpy(out + got, file->buffer + file->bufferPos, take);
            file->bufferPos += uint32_t(take);
            got += take;
            continue;
        }
        int c = NextChar(file);
        if (c < 0)
            return c == EOF ? int64_t(got) : -1;
        out[got++] = char(c);
    }
    return int64_t(got);
}

// Runs of plain bytes are copied from the read buffer at once; a text file's CR goes through
// NextChar, which reads it with a following LF as one line end.
int64_t FsReadLine(FsFile *file, char *line, size_t capacity) {
    // Even an empty line needs room for its terminator. The line end is kept in the result, so
    // with a capacity above 1 a return of 0 means the end of the file.
    if (capacity == 0)
        return -1;
    size_t length = 0;
    while (length + 1 < capacity) {
        int state = Fill(file);
        if (state < 0)
            return -1;
        if (state == 0)
            break;
        // The bytes up to a line end, or a CR that may start one, are copied in one run.
        const char *start = file->buffer + file->bufferPos;
        // Limited by both the buffered bytes and the space left in the line, with one byte kept
        // for the terminator.
        size_t run = std::min<size_t>(file->bufferLength - file->bufferPos, capacity - 1 - length);
        const size_t room = run;
        if (const void *end = std::memchr(start, '\n', run))
            run = size_t(static_cast<const char *>(end) - start);
        if (const void *cr = file->text ? std::memchr(start, '\r', run) : nullptr)
            run = size_t(static_cast<const char *>(cr) - start);
        std::memcpy(line + length, start, run);
        length += run;
        file->bufferPos += uint32_t(run);
        // No line end was found in this stretch: either the buffer is used up and is refilled, or
        // the line is full and the loop ends.
        if (run == room)
            continue;
        // For "ab\r\ncd" in text form the run copies "ab" and this call returns LF for both bytes,
        // giving "ab\n". A lone CR is stored and the line goes on.
        int c = NextChar(file);
        if (c == -2)
            return -1;
        line[length++] = char(c);
        if (c == '\n')
            break;
    }
    line[length] = '\0';
    return int64_t(length);
}

bool FsWrite(FsFile *file, const void *data, size_t size) {
    // The read-ahead must go before the write; otherwise the data would land after the buffered
    // bytes, not at the position the caller sees.
    if (Observe(FsStep::Write, file->path) != FsResult::Ok || !DropReadAhead(file))
        return false;
    const auto *in = static_cast<const char *>(data);
    bool ok = true;
    if (!file->text) {
        ok = WriteAll(file->fd, in, size);
    } else {
        char chunk[1024];
        size_t used = 0;
        for (size_t i = 0; i < size && ok; ++i) {
            if (in[i] == '\n')
                chunk[used++] = '\r';
            chunk[used++] = in[i];
            // Sends the chunk while two bytes are still free, since the next character may be an
            // LF that needs both, and after the last character. "a\nb" goes out as four bytes.
            if (used + 2 > sizeof chunk || i + 1 == size) {
                ok = WriteAll(file->fd, chunk, used);
                used = 0;
            }
        }
    }
    // The offset moved by what was written, or to the end for an appending file.
    off_t offset = lseek(file->fd, 0, SEEK_CUR);
    // Done even after a failed write, part of which may have reached the file, so that FsTell
    // follows the real offset.
    if (offset >= 0)
        file->bufferStart = offset;
    return ok && offset >= 0;
}

// Counts bytes in the file, not characters delivered: a folded CR LF moves it by 2.
int64_t FsTell(FsFile *file) {
    return file->bufferStart + file->bufferPos;
}

bool FsSeek(FsFile *file, int64_t offset, FsFrom from) {
    // Both origins are absolute, so the read-ahead does not disturb the result, and it is
    // discarded only once the seek has worked.
    off_t position = lseek(file->fd, offset, from == FsFrom::Start ? SEEK_SET : SEEK_END);
    if (position < 0)
        return false;
    file->bufferStart = position;
    file->bufferLength = file->bufferPos = 0;
    return true;
}

// Makes the contents durable; a newly created or renamed file also needs FsCommitDirOf for its
// name.
FsResult FsCommit(FsFile *file) {
    if (FsResult result = Observe(FsStep::Commit, file->path); result != FsResult::Ok)
        return result;
    return fsync(file->fd) == 0 ? FsResult::Ok : FsResultOfErrno(errno);
}

FsResult FsSetFileMode(FsFile *file, uint32_t mode) {
    if (FsResult result = Observe(FsStep::SetMode, file->path); result != FsResult::Ok)
        return result;
    // Unlike the mode given at creation, this one is not reduced by the umask.
    return fchmod(file->fd, mode_t(mode & 07777)) == 0 ? FsResult::Ok : FsResultOfErrno(errno);
}

FsResult FsSetFileOwner(FsFile *file, uint32_t owner, uint32_t group) {
    if (FsResult result = Observe(FsStep::SetOwner, file->path); result != FsResult::Ok)
        return result;
    return fchown(file->fd, uid_t(owner), gid_t(group)) == 0 ? FsResult::Ok
                                                             : FsResultOfErrno(errno);
}

void FsClose(FsFile *file) {
    if (file == nullptr)
        return;
    close(file->fd);
    MemFree(file);
}

// Waits without limit until no other open of the file holds a lock. The lock is advisory, binding
// only those who also use flock, and belongs to the open file, so it ends when the last descriptor
// for it closes.
FsResult FsLockExclusive(FsFile *file) {
    int got;
    do
        got = flock(file->fd, LOCK_EX);
    while (got != 0 && errno == EINTR);
    return got == 0 ? FsResult::Ok : FsResultOfErrno(errno);
}

FsResult FsGetSize(FsFile *file, uint64_t *size) {
    struct stat st;
    if (fstat(file->fd, &st) != 0)
        return FsResultOfErrno(errno);
    *size = uint64_t(st.st_size);
    return FsResult::Ok;
}

FsResult FsTruncate(FsFile *file, uint64_t size) {
    if (FsResult result = Observe(FsStep::Truncate, file->path); result != FsResult::Ok)
        return result;
    // off_t is signed, so a larger size would turn negative in the cast below.
    if (size > uint64_t(INT64_MAX))
        return FsResult::Failed;
    return ftruncate(file->fd, off_t(size)) == 0 ? FsResult::Ok : FsResultOfErrno(errno);
}

// Applies to the whole process, including files already open; null lifts it.
void FsSetObserverForTest(FsObserver observer) {
    gObserver.store(observer, std::memory_order_release);
}

}  // namespace brel
