/*
 * Loads, searches and unloads shared libraries; symbols are bound at load, so an unresolved one
 * fails the open, not a later call.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

#include "platform/thread_ctl.h"

namespace brel {

void *DynLibOpen(const char *path) {
    PCancelBlock noCancel;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void *DynLibSymbol(void *module, const char *name) {
    return dlsym(module, name);
}

bool DynLibClose(void *module) {
    PCancelBlock noCancel;
    return dlclose(module) == 0;
}

}  // namespace brel
