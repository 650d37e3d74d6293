// An export looked up through the shared-library registry, which keeps what it has resolved,
// against the loader's own look-up of the same name in the same library.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "os/library.h"

namespace {

constexpr const char *kPath = "libm.so.6";
constexpr const char *kName = "cos";

void BM_FLibCachedExport(benchmark::State &state) {
    static const bool attached = brel::FLibAttach() == 1;
    if (!attached || brel::FLibLinkToExportFN("bench", kPath, kName) == nullptr) {
        state.SkipWithError("no registry or no library");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(brel::FLibLinkToExportFN("bench", kPath, kName));
    brel::FLibUnLoad("bench", kPath);
}
BENCHMARK(BM_FLibCachedExport);

void BM_Dlsym(benchmark::State &state) {
    void *module = dlopen(kPath, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        state.SkipWithError("no library");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(dlsym(module, kName));
    dlclose(module);
}
BENCHMARK(BM_Dlsym);

}  // namespace
