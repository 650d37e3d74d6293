// The file a fuzz target writes its input to before the library reads it, and the places of a
// target that the library writes: one of each per process, removed at exit.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/objects.h"

namespace fuzz {

inline const char *ScratchPath() {
    static char path[] = "/tmp/qxbrel_fuzz.XXXXXX";
    static const bool made = [] {
        int fd = mkstemp(path);
        if (fd < 0)
            abort();
        close(fd);
        atexit([] { unlink(path); });
        return true;
    }();
    (void)made;
    return path;
}

// The input as the scratch file's whole content.
inline void WriteScratch(const uint8_t *data, size_t size) {
    FILE *file = fopen(ScratchPath(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
}

// A directory of this process's own, for files the library rewrites beside their backups.
inline const char *ScratchDir() {
    static char dir[] = "/tmp/qxbrel_fuzz_dir.XXXXXX";
    static const bool made = [] {
        if (mkdtemp(dir) == nullptr)
            abort();
        atexit([] { std::filesystem::remove_all(dir); });
        return true;
    }();
    (void)made;
    return dir;
}

// The file locks the library takes are named objects: keep them in a directory of this
// process's own, not in the machine's.
inline void UsePrivateObjectDir() {
    static char dir[] = "/tmp/qxbrel_fuzz_objects.XXXXXX";
    static const bool made = [] {
        if (mkdtemp(dir) == nullptr || !brel::ObjSetDirForTest(dir))
            abort();
        atexit([] { rmdir(dir); });
        return true;
    }();
    (void)made;
}

}  // namespace fuzz
