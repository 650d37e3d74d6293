// The crash-safe rewrite of a text configuration file, shared by the INI and property writers:
// the new content is made in a private copy in the file's own directory, committed to disk and
// renamed into place through the backup name, under the file's lock the caller holds. A process
// that dies at any step leaves the old file or the new one, whole, and at worst a stale copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fs.h"
#include "qxbrel64/types.h"

namespace brel {

// The line reader's limit of the text configuration files: a piece holds at most 8449
// characters, line end included, counted after CR LF became one line end; a longer line is
// read as several pieces, each handled as a line.
inline constexpr size_t kConfigLineCapacity = 8450;

// Blank, where the writers and the property readers trim lines: wider than the INI readers'
// space and TAB, so that a line of CR or LF only counts as blank.
constexpr bool IsLineBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The copy being written and the file it is made from. Lines collect in a buffer that goes to
// the copy in large writes: the copy is private until it is renamed into place, so a crash
// while it is written loses nothing.
struct RewriteCopy {
    static constexpr size_t kBufferSize = 64 * 1024;
    FsFile *in = nullptr;  // null when the rewrite makes a new file
    FsFile *out = nullptr;
    uint64_t inSize = 0;  // the file's size as the rewrite found it
    size_t used = 0;
    size_t lineLength = 0;
    bool writeFailed = false;
    // The last byte put was not a line end: the input's last line had none.
    bool lineOpen = false;
    char line[kConfigLineCapacity];
    char buffer[kBufferSize];
};

void RewritePut(RewriteCopy &copy, std::string_view text);
// The next line of the input into `copy.line`: 1, 0 at its end, -1 on a read error.
int RewriteReadLine(RewriteCopy &copy);
// The line just read, whole: a zero byte in it does not end it.
void RewritePutLine(RewriteCopy &copy);

// The directory of `path` ("." when it names none, "/" for a file at the root); false when it
// passes 255 characters.
bool RewriteDirectoryOf(const char *path, char (&directory)[256]);

// Writes the copy from `copy.in` (null when the file does not exist yet) and returns
// StatusSuccess, or the status that ends the rewrite with the file left as it was.
using RewriteEdit = StatusCode (*)(RewriteCopy &copy, void *context);

// The rewrite under the caller's lock: the file opened (260) when it `exists`, the copy created
// exclusively in `directory` with a fresh name (7, 0xFFFFFFFF), written by `edit`, given the
// file's mode (and, for root, its owner and group), committed (19), then swapped in through
// `backup` (0xFFFFFFFF, 258, 270). A new file is its copy renamed to the file's name without
// replacing (258). Every failure before the swap removes the copy.
StatusCode RewriteFile(const char *path, const char *directory, const char *backup, bool exists,
                       RewriteEdit edit, void *context);

}  // namespace brel
