// Environment variables. The library's own configuration is read through secure_getenv, so a
// setuid or setgid process sees none of it and cannot be steered by the user who started it.
#pragma once

#include <cstddef>

namespace brel {

// The variable's value, or null when it is not set (or the process is setuid or setgid). The
// text belongs to the environment and is valid until the variable is next changed (a concurrent
// setenv is the host's data race).
const char *EnvGet(const char *name);
// The same as getenv reads it, setuid or not: for a variable a caller names and asks for itself.
const char *EnvGetForCaller(const char *name);

// The C runtime's getenv_s: *size receives the value's size with its terminator, 0 when the
// variable is not set (and the buffer, when there is one, is emptied). A null buffer with
// capacity 0 asks for the size. Returns 0, 22 for a null size pointer or name or a null
// buffer with a capacity, or 34 when the value and its terminator exceed the capacity.
int EnvGetS(size_t *size, char *buffer, size_t capacity, const char *name);

}  // namespace brel
