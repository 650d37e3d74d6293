// The file system as the library uses it: every file and directory operation of the library goes
// through here. Paths are the library's 8-bit texts; each one handed to the system first goes
// through FsNativePath, which turns `\` into `/` so that callers' Windows-style relative paths
// keep working (the cost: no file whose name holds a `\` can be named). Descriptors are opened
// close-on-exec, results come from errno by its symbolic name, and renames never replace.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brel {

// The separator the library builds paths with; where it splits a path, both count.
inline constexpr char kPathSep = '/';
constexpr bool IsPathSep(char c) {
    return c == '/' || c == '\\';
}

// The index of the path's last separator, or -1 when it has none.
constexpr ptrdiff_t LastPathSep(const char *path) {
    ptrdiff_t last = -1;
    for (ptrdiff_t i = 0; path[i] != '\0'; ++i)
        if (IsPathSep(path[i]))
            last = i;
    return last;
}

// Longest native path with its terminator, as the kernel takes them.
inline constexpr size_t kFsPathMax = 4096;

enum class FsResult : uint8_t {
    Ok,
    NotFound,     // no such file, or a missing directory on the way
    Exists,       // the name is taken (a rename's target, an exclusive create)
    NotEmpty,     // a directory to remove still holds entries
    IsDirectory,  // a directory where a file is expected
    NotAFile,     // a symbolic link, FIFO or socket where a regular file is expected
    AccessDenied,
    OutOfMemory,
    Failed,  // anything else, a null or over-long path included
};

// The native form of `path` in `native`: `\` turned into `/`. Failed for a null path or one
// that does not fit.
FsResult FsNativePath(const char *path, char (&native)[kFsPathMax]);

// ---- Paths ----

enum class FsKind : uint8_t { File, Directory, Other };

struct FsStatus {
    FsKind kind;
    uint32_t mode;   // st_mode & 07777: what a rewritten copy carries over
    uint32_t owner;  // the owning account
    uint32_t group;
    uint64_t size;
    // The last modification (seconds since 1970 UTC and their nanoseconds) and the file's
    // identity, which a rename of a fresh copy into place changes.
    int64_t mtime;
    uint32_t mtimeNsec;
    uint64_t device;
    uint64_t inode;
};

// The status of what `path` names, following symbolic links; `status` may be null to ask
// whether anything of that name exists.
FsResult FsGetStatus(const char *path, FsStatus *status);
// The same for the last step itself: a symbolic link there is Other.
FsResult FsGetLinkStatus(const char *path, FsStatus *status);
// True when `path` names anything the caller can reach, checked with the effective IDs so that
// a setuid caller sees what it can reach (the C runtime's _access).
bool FsExists(const char *path);
// One level, mode 0777 under the umask.
FsResult FsMakeDir(const char *path);
// NotEmpty for a directory that holds entries (ENOTEMPTY or EEXIST, POSIX allows both).
FsResult FsRemoveDir(const char *path);
// Files only: a directory is never removed here (IsDirectory).
FsResult FsRemoveFile(const char *path);
// Never replaces: Exists when `to` is taken. The restore of an interrupted rewrite relies on it.
FsResult FsRename(const char *from, const char *to);
// Puts `from` in the place of `to` in one step, replacing it (a symbolic link at `to` is
// replaced, never followed); observed as a rename. Only for a file whose old content may go.
FsResult FsReplace(const char *from, const char *to);
// Makes the entries of the directory that holds `path` durable, as a rename that must survive
// a crash needs ("." when the path names no directory).
FsResult FsCommitDirOf(const char *path);

// A fresh name for a new file in `directory`: "qx", ten characters from [a-z0-9] drawn from the
// kernel's random source, ".tmp"; no separator. Nothing of that name existed when it was drawn,
// but nothing is created: open it with FsOpen::CreateNew. NotFound when the directory cannot
// be entered (missing, not a directory, not searchable, or too long to name), Exists when a
// hundred draws all found a name taken.
inline constexpr size_t kFsTempNameSize = 17;
FsResult FsTempName(const char *directory, char (&name)[kFsTempNameSize]);

// ---- Open files ----

struct FsFile;

enum class FsOpen : uint8_t {
    Read,       // an existing file, read only
    ReadWrite,  // an existing file
    Truncate,   // created or emptied, read and write
    Append,     // created when missing; every write goes to the end
    CreateNew,  // a new file only (O_EXCL), never through a symbolic link
    InPlace,    // read and write, created when missing, never emptied, never through a
                // symbolic link at the last step: a file other writers share in place
};

// Text files read CR LF as one line end and write every line end as CR LF, as the Windows
// runtime's text streams; positions are byte offsets in the file either way.
enum class FsForm : uint8_t { Binary, Text };

enum class FsFrom : uint8_t { Start, End };

// A directory is refused with IsDirectory. `result` may be null. A file the open creates gets
// `createMode` under the umask; a copy that will carry a private file's mode over is created
// 0600, so that no one can open it before the mode is set.
FsFile *FsOpenFile(const char *path, FsOpen mode, FsForm form, FsResult *result,
                   uint32_t createMode = 0666);
// The status of an open file.
FsResult FsFileStatus(FsFile *file, FsStatus *status);
// Bytes read into `data`, 0 at the end, -1 on an error.
int64_t FsRead(FsFile *file, void *data, size_t size);
// A line as the runtime's fgets reads it: at most capacity - 1 characters, up to and including
// the line end, then a terminator. The characters stored, 0 at the end, -1 on an error.
int64_t FsReadLine(FsFile *file, char *line, size_t capacity);
// Unbuffered: the data reach the system before the call returns.
bool FsWrite(FsFile *file, const void *data, size_t size);
int64_t FsTell(FsFile *file);
bool FsSeek(FsFile *file, int64_t offset, FsFrom from);
// fsync: what was written is on the disk.
FsResult FsCommit(FsFile *file);
// The open file's mode (st_mode & 07777), set on the file itself: no symbolic link or rename of
// its path can turn it against another file.
FsResult FsSetFileMode(FsFile *file, uint32_t mode);
// The open file's owner and group, set on the file itself as its mode is.
FsResult FsSetFileOwner(FsFile *file, uint32_t owner, uint32_t group);
void FsClose(FsFile *file);

// ---- Files shared in place ----

// Waits for the exclusive flock of the open file, released when it is closed. It belongs to
// the open file, so two threads, or two spellings of one path, exclude each other.
FsResult FsLockExclusive(FsFile *file);
// The open file's size, 64 bits.
FsResult FsGetSize(FsFile *file, uint64_t *size);
// Cuts the file to `size` bytes (observed as FsStep::Truncate); the position is left alone.
FsResult FsTruncate(FsFile *file, uint64_t size);

// ---- Test seam ----

// The steps an observer sees, each before it happens.
enum class FsStep : uint8_t {
    Open,
    Write,
    Commit,
    Rename,
    Remove,
    MakeDir,
    RemoveDir,
    SetMode,
    CommitDir,
    Truncate,
    SetOwner
};

// Called before each step with the native path (and a rename's native target, else null). Any
// result but Ok makes the step fail with that result without reaching the system; an observer
// may also end the process there, to leave the files as a crash at that step would.
using FsObserver = FsResult (*)(FsStep step, const char *path, const char *target);
// Null removes the observer. Set while no other thread uses the file system.
void FsSetObserverForTest(FsObserver observer);

}  // namespace brel
