// Environment variables. Every read goes through secure_getenv, so a setuid or setgid process
// sees no variables at all and cannot be steered by the user who started it.
#pragma once

#include <cstddef>

namespace brel {

// The variable's value, or null when it is not set. The text belongs to the environment and
// is valid until the variable is next changed (a concurrent setenv is the host's data race).
const char *EnvGet(const char *name);

// The C runtime's getenv_s: *size receives the value's size with its terminator, 0 when the
// variable is not set (and the buffer, when there is one, is emptied). A null buffer with
// capacity 0 asks for the size. Returns 0, 22 for a null size pointer or name or a null
// buffer with a capacity, or 34 when the value and its terminator exceed the capacity.
int EnvGetS(size_t *size, char *buffer, size_t capacity, const char *name);

}  // namespace brel
