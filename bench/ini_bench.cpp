// Reads and writes of one key in a 200-key file, against GLib's key files in the same binary
// (load, look up or set, save) when GLib is there. Each library call takes the file's lock,
// restores a left-over backup, and a write commits the copy and its directory to the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "frame/library.h"
#include "os/mutex.h"
#include "platform/objects.h"
#include "qxbrel64/config.h"

#ifdef QXBREL_HAVE_GLIB
#include <glib.h>
#endif

namespace {

// Ten sections of twenty keys; the key read and written is in the eighth section.
class IniFile {
public:
    IniFile() {
        // The file on the disk; its lock, as in production, in shared memory.
        char dir[] = "/tmp/ini_bench.XXXXXX";
        char objects[] = "/dev/shm/ini_bench.XXXXXX";
        if (mkdtemp(dir) == nullptr || mkdtemp(objects) == nullptr ||
            !brel::ObjSetDirForTest(objects))
            abort();
        dir_ = dir;
        objects_ = objects;
        path_ = dir_ + "/bench.ini";
        std::string text;
        for (int s = 0; s < 10; ++s) {
            text += "[section" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 20; ++k)
                text += "key" + std::to_string(k) + "=value " + std::to_string(s * 20 + k) + "\r\n";
            text += "\r\n";
        }
        FILE *file = fopen(path_.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    ~IniFile() {
        brel::ObjSetDirForTest(nullptr);
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(objects_);
    }
    const char *path() const { return path_.c_str(); }

private:
    std::string dir_;
    std::string objects_;
    std::string path_;
};

void BM_ReadKey_Library(benchmark::State &state) {
    IniFile file;
    char value[64];
    for (auto _ : state) {
        uint32_t size = sizeof value;
        if (KQReadINIPathFileValue("section7", "key13", 1, value, &size, nullptr, 0, file.path(),
                                   1) != StatusSuccess)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadKey_Library);

// The part of each call that is the file lock's: created, taken, released and destroyed.
void BM_FileLockCycle(benchmark::State &state) {
    IniFile file;
    for (auto _ : state) {
        brel::FileLock *lock = brel::FileLockCreate(file.path());
        if (brel::FileLockAcquire(lock, 1, 1) != StatusSuccess)
            state.SkipWithError("lock failed");
        brel::FileLockRelease(lock);
        brel::FileLockDestroy(lock);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileLockCycle);

void BM_WriteKey_Library(benchmark::State &state) {
    IniFile file;
    uint32_t n = 0;
    for (auto _ : state) {
        std::string value = "value " + std::to_string(n++);
        if (KQWriteINIPathFileValue("section7", "key13", 1, value.c_str(),
                                    uint32_t(value.size() + 1), file.path(), 1) != StatusSuccess)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteKey_Library)->UseRealTime();

#ifdef QXBREL_HAVE_GLIB
GKeyFile *Load(benchmark::State &state, const IniFile &file, GKeyFileFlags flags) {
    GKeyFile *keys = g_key_file_new();
    if (!g_key_file_load_from_file(keys, file.path(), flags, nullptr))
        state.SkipWithError("load failed");
    return keys;
}

void BM_ReadKey_GKeyFile(benchmark::State &state) {
    IniFile file;
    for (auto _ : state) {
        GKeyFile *keys = Load(state, file, G_KEY_FILE_NONE);
        gchar *value = g_key_file_get_string(keys, "section7", "key13", nullptr);
        benchmark::DoNotOptimize(value);
        g_free(value);
        g_key_file_free(keys);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadKey_GKeyFile);

void BM_WriteKey_GKeyFile(benchmark::State &state) {
    IniFile file;
    uint32_t n = 0;
    for (auto _ : state) {
        // Comments kept, as the library's rewrite keeps them.
        GKeyFile *keys = Load(state, file, G_KEY_FILE_KEEP_COMMENTS);
        std::string value = "value " + std::to_string(n++);
        g_key_file_set_string(keys, "section7", "key13", value.c_str());
        if (!g_key_file_save_to_file(keys, file.path(), nullptr))
            state.SkipWithError("save failed");
        g_key_file_free(keys);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteKey_GKeyFile)->UseRealTime();
#endif

// The library as a host holds it: attached for the whole run.
struct Attached {
    Attached() { brel::LibAttach(); }
    ~Attached() { brel::LibDetach(); }
} gAttached;

}  // namespace
