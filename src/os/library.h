// Libraries loaded by path. The plain handle (OSLib) wraps one loaded library; the shared
// registry loads each path once for any number of named clients, keeps every export it has
// resolved, and unloads the library when its last client lets go.
#pragma once

#include <cstdint>

#include "qxbrel64/os.h"

namespace brel {

OSLib *LibLoad(const char *path);
void *LibLinkToExportFN(OSLib *library, const char *name);
StatusCode LibUnLinkFromExportFN(OSLib *library, void *address);
StatusCode LibUnLoad(OSLib *library);

void *FLibLinkToExportFN(const char *client, const char *path, const char *name);
StatusCode FLibUnLoad(const char *client, const char *path);

// Load-chain step: the registry and its lock. 1 ready, 0 failed.
uint32_t FLibAttach();
// Frees the registry but unloads none of its libraries: this runs inside the library's own
// unload, where unloading others could run their shut-down code after it has already run or
// unmap code still in use. The process's end unloads them.
void FLibDetach();

// What the registry holds: its records, and the clients and exports of the record of `path`
// (0 when there is none).
struct FLibView {
    int32_t records;
    int32_t clients;
    int32_t exports;
};
FLibView FLibViewForTest(const char *path);

}  // namespace brel
