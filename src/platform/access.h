// The C runtime's _access, for existence tests of recorded paths.
#pragma once

namespace brel {

// True when `path` exists, checked with the effective IDs so that a setuid caller sees what
// it can reach. `\` separates as `/` does.
bool FsExists(const char *path);

}  // namespace brel
