// The one reading of errno on the Linux side: every service turns FsResult into its own results.
#pragma once

#include <cerrno>

#include "platform/fs.h"

namespace brel {

inline FsResult FsResultOfErrno(int error) {
    switch (error) {
    case ENOENT:
        return FsResult::NotFound;
    case EEXIST:
        return FsResult::Exists;
    case ENOTEMPTY:
        return FsResult::NotEmpty;
    case EISDIR:
        return FsResult::IsDirectory;
    case ELOOP:  // a symbolic link where O_NOFOLLOW refuses one
    case ENXIO:  // a FIFO or socket where a file is expected
        return FsResult::NotAFile;
    case EACCES:
    case EPERM:
        return FsResult::AccessDenied;
    case ENOMEM:
        return FsResult::OutOfMemory;
    default:
        return FsResult::Failed;
    }
}

}  // namespace brel
