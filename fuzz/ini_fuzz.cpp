// Drives the INI reader over any bytes as a file: every look-up gives a status and never a
// value with a line end in it; a list or value that did not fit reads whole at the size asked.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/ini_read.h"
#include "scratch_file.h"

namespace {

using fuzz::ScratchPath;

using Lookup = StatusCode (*)(const char *section, const char *key, char *buffer, uint32_t *size,
                              brel::FsFile *stream);

StatusCode Run(Lookup lookup, const char *section, const char *key, std::vector<char> &buffer,
               uint32_t *size) {
    brel::FsFile *stream =
        brel::FsOpenFile(ScratchPath(), brel::FsOpen::Read, brel::FsForm::Text, nullptr);
    if (stream == nullptr)
        abort();
    buffer.assign(*size + 1, '\x7f');
    StatusCode status = lookup(section, key, buffer.data(), size, stream);
    brel::FsClose(stream);
    return status;
}

// A small buffer first; on 16 the size it names must hold the whole result.
void Check(Lookup lookup, const char *section, const char *key, bool list) {
    std::vector<char> buffer;
    uint32_t size = 8;
    StatusCode status = Run(lookup, section, key, buffer, &size);
    if (status == StatusBufferTooSmall) {
        uint32_t needed = size;
        status = Run(lookup, section, key, buffer, &size);
        if (status != StatusSuccess || size != needed)
            abort();
    }
    if (status != StatusSuccess)
        return;
    if (buffer[size - 1] != '\0' || (list && size >= 2 && buffer[size - 2] != '\0'))
        abort();
    if (!list && std::memchr(buffer.data(), '\n', size) != nullptr)
        abort();
}

StatusCode Sections(const char *, const char *, char *buffer, uint32_t *size,
                    brel::FsFile *stream) {
    return brel::INIListSections(buffer, size, stream);
}

StatusCode Keys(const char *section, const char *, char *buffer, uint32_t *size,
                brel::FsFile *stream) {
    return brel::INIListKeys(section, buffer, size, stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::WriteScratch(data, size);

    Check(Sections, nullptr, nullptr, true);
    // The first section's name and its first key line, as the input spells them.
    std::string text(reinterpret_cast<const char *>(data), size);
    char name[brel::kININameMax + 1] = "";
    size_t start = 0;
    bool found = false;
    while (start < text.size() && !found) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        found = brel::INIParseSectionName(line.c_str(), name) == StatusSuccess;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    std::string key = text.substr(start, text.find_first_of("=\n", start) - start);
    key.erase(0, key.find_first_not_of(" \t"));
    for (const char *section : {static_cast<const char *>(name), "S", ""}) {
        Check(Keys, section, nullptr, true);
        for (const char *k : {key.c_str(), "k", ""})
            Check(brel::INIGetValue, section, k, false);
    }
    return 0;
}
