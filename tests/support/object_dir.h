// The object store's directory in tests: every test process gets a fresh temporary one, so no
// test meets the machine's real named objects; a scope can point the store at its own.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace brel::test {

// The directory the store uses while no ObjectDirScope is active.
const std::string &ObjectDir();

class ObjectDirScope {
public:
    ObjectDirScope();
    ~ObjectDirScope();
    ObjectDirScope(const ObjectDirScope &) = delete;
    ObjectDirScope &operator=(const ObjectDirScope &) = delete;

    std::string operator/(const std::string &name) const { return dir_ / name; }
    const std::filesystem::path &path() const { return dir_.path(); }
    // Names of the files in the directory, sorted.
    std::string Listing() const;

private:
    TempDir dir_;
};

}  // namespace brel::test
