// Drives the string-ID look-up over any bytes as a string-ID file: a text comes back whole,
// terminated, without a line end and within 256 bytes, at the size the query names, and a
// buffer one byte short receives nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/strid.h"
#include "scratch_file.h"

namespace {

void Check(uint32_t id, uint32_t language) {
    const char *path = fuzz::ScratchPath();
    const uint32_t needed = brel::GetUTF8StrFromIDPathFile(id, &language, path, nullptr, nullptr);
    if (needed > 257)
        abort();
    std::vector<char> buffer(300, '\x7f');
    uint32_t size = 300;
    uint32_t result = brel::GetUTF8StrFromIDPathFile(id, &language, path, buffer.data(), &size);
    if (result != needed || size != result)
        abort();
    if (result != 0 && (std::strlen(buffer.data()) != result - 1 ||
                        std::strpbrk(buffer.data(), "\r\n") != nullptr))
        abort();
    if (result > 1) {
        size = result - 1;
        std::fill(buffer.begin(), buffer.end(), '\x7f');
        if (brel::GetUTF8StrFromIDPathFile(id, &language, path, buffer.data(), &size) != 0 ||
            size != 0 || buffer[0] != '\x7f')
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::UsePrivateObjectDir();
    fuzz::WriteScratch(data, size);
    Check(0, 0);
    Check(1, 1031);
    // The first key of the input that reads as "language:ID", so that its value is found.
    std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t colon = text.find(':'); colon != std::string::npos;
         colon = text.find(':', colon + 1)) {
        size_t start = text.find_last_of("\n", colon);
        start = start == std::string::npos ? 0 : start + 1;
        std::string language = text.substr(start, colon - start);
        std::string id = text.substr(colon + 1, text.find('=', colon) - colon - 1);
        char *end = nullptr;
        uint32_t languageID = uint32_t(strtoul(language.c_str(), &end, 16));
        if (end == language.c_str())
            continue;
        Check(uint32_t(strtoul(id.c_str(), nullptr, 16)), languageID);
        break;
    }
    return 0;
}
