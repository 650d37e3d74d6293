// Dynamic libraries: load by path or bare name, look up an export, unload. Loading and
// unloading run the library's own start-up and shut-down code, with cancellation held off.
#pragma once

namespace brel {

// Binds every symbol the library needs at once and keeps its own symbols local to it. A name
// without '/' is searched by the loader's rules; nothing is appended. Null on failure.
void *DynLibOpen(const char *path);
void *DynLibSymbol(void *module, const char *name);
// False when the loader refused; the module then stays loaded.
bool DynLibClose(void *module);

}  // namespace brel
