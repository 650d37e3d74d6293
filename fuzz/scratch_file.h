// The file a fuzz target writes its input to before the library reads it: one per process,
// removed at exit.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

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

}  // namespace fuzz
