// What the INI tests need of the disk: a file's bytes as they stand, written and read raw.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace brel::test
