// What the INI and property-file tests need of the disk: a file's bytes as they stand, written
// and read raw, and its lock held by another process.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "os/mutex.h"
#include "support/child_process.h"

namespace brel::test {

inline void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// LF line ends turned into CR LF, as the writer puts them on the disk.
inline std::string CrLf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The names in a directory, sorted, temporary copies shown as "*.tmp".
inline std::vector<std::string> Listing(const std::filesystem::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        names.push_back(entry.path().extension() == ".tmp" ? "*.tmp" : name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The body of a child that takes the file's lock, reports Ready and holds it until killed; it
// ends with 1 when it cannot take the lock.
inline std::function<int(ChildProcess &)> HoldingFileLock(const std::string &path) {
    return [path](ChildProcess &self) {
        FileLock *lock = FileLockCreate(path.c_str());
        if (FileLockAcquire(lock, 2, 1) != StatusSuccess)
            return 1;
        self.Ready();
        for (;;)
            pause();
    };
}

}  // namespace brel::test
