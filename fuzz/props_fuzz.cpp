// Drives the property-file reader and rewrite over any bytes as a file: the key list and each
// value read whole at the size a query names, never past it; then one key set. Afterwards the
// key reads as written, every other key as before, and the key list is the same, or gains the
// key at its end when the file lacked it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/props.h"
#include "qxbrel64/typed.h"
#include "scratch_file.h"

namespace {

// Keys whose values are compared before and after the write.
constexpr size_t kKeysCompared = 8;

using Lookup = StatusCode (*)(brel::FsFile *stream, const char *key, char *buffer, uint32_t *size);

StatusCode Run(const std::string &path, Lookup lookup, const char *key, std::vector<char> &buffer,
               uint32_t *size) {
    brel::FsFile *stream =
        brel::FsOpenFile(path.c_str(), brel::FsOpen::Read, brel::FsForm::Text, nullptr);
    if (stream == nullptr)
        abort();
    const uint32_t capacity = *size;
    buffer.assign(capacity + 1, '\x7f');
    StatusCode status = lookup(stream, key, buffer.data(), size);
    brel::FsClose(stream);
    if (buffer[capacity] != '\x7f')
        abort();
    return status;
}

// The result at the size first asked for, then at the size it names; "" with `found` false
// for 263.
std::string Whole(const std::string &path, Lookup lookup, const char *key, bool *found) {
    std::vector<char> buffer;
    uint32_t size = 4;
    StatusCode status = Run(path, lookup, key, buffer, &size);
    if (status == StatusBufferTooSmall) {
        uint32_t needed = size;
        status = Run(path, lookup, key, buffer, &size);
        if (size != needed)
            abort();
    }
    *found = status == StatusSuccess;
    if (status == StatusKeyNotFound)
        return "";
    if (status != StatusSuccess || size == 0 || buffer[size - 1] != '\0')
        abort();
    return {buffer.data(), size};
}

StatusCode Keys(brel::FsFile *stream, const char *, char *buffer, uint32_t *size) {
    return brel::PropListKeys(stream, buffer, size);
}

std::vector<std::string> KeyList(const std::string &path) {
    bool found = false;
    std::string list = Whole(path, Keys, nullptr, &found);
    std::vector<std::string> keys;
    if (!found)
        return keys;
    if (list.size() < 2 || list.back() != '\0' || list[list.size() - 2] != '\0')
        abort();
    for (size_t at = 0; at + 1 < list.size(); at += keys.back().size() + 1) {
        keys.emplace_back(list.c_str() + at);
        if (keys.back().empty() || keys.back().find_first_of("\t\n\r :=") != std::string::npos)
            abort();
    }
    return keys;
}

std::string Value(const std::string &path, const std::string &key) {
    bool found = false;
    std::string value = Whole(path, brel::PropReadRawValue, key.c_str(), &found);
    if (found && std::strlen(value.c_str()) + 1 != value.size())
        abort();
    return found ? value : "(absent)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::UsePrivateObjectDir();
    const std::string path = std::string(fuzz::ScratchDir()) + "/in.properties";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));

    const std::vector<std::string> keys = KeyList(path);
    std::vector<std::string> values;
    for (size_t i = 0; i < keys.size() && i < kKeysCompared; ++i)
        values.push_back(Value(path, keys[i]));
    uint32_t number = 0, numberSize = sizeof number;
    brel::PropertyFileReadValue(keys.empty() ? "k" : keys[0].c_str(), XLTTypeU32, &number,
                                &numberSize, nullptr, 0, 0, path.c_str(), 0);

    // The last key compared is set, so that the ones before it must stay as they were.
    const std::string key = keys.empty() ? "k" : keys[values.size() - 1];
    const StatusCode written =
        brel::PropertyFileWriteValue(key.c_str(), XLTTypeUTF8, "v1", 3, 0, path.c_str(), 0);
    if (written == StatusInvalidParameter && key.size() + 4 >= 8450)
        return 0;
    if (written != StatusSuccess)
        abort();
    std::vector<std::string> expected = keys;
    bool present = false;
    for (const std::string &k : keys)
        present = present || k == key;
    if (!present)
        expected.push_back(key);
    if (KeyList(path) != expected || Value(path, key) != std::string("v1", 3))
        abort();
    for (size_t i = 0; i < values.size(); ++i)
        if (keys[i] != key && Value(path, keys[i]) != values[i])
            abort();
    return 0;
}
