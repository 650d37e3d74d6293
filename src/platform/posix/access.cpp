/*
 * Tells whether a path exists, judged with the effective user's rights; backslashes become
 * slashes, and a null or overlong path counts as absent.
 */
#include "platform/access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace brel {

bool FsExists(const char *path) {
    char native[4096];
    size_t length = path != nullptr ? strnlen(path, sizeof native) : sizeof native;
    if (length == sizeof native)
        return false;
    for (size_t i = 0; i <= length; ++i)
        native[i] = path[i] == '\\' ? '/' : path[i];
    return faccessat(AT_FDCWD, native, F_OK, AT_EACCESS) == 0;
}

}  // namespace brel
