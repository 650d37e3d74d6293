// The library's own bounded formatted printing: a format and its arguments into a caller's
// buffer, never past its end. Every integer is read as 32 bits (16 under `h`; `l` changes
// nothing), as on the platform the library was written for.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace brel {

// Load step 7: the formatter lock.
uint32_t FmtLockAttach();
void FmtLockDetach();

// What the exports and the typed-value conversions call. They take the formatter lock only
// around state that threads share, and the engine has none, so prints run side by side.
uint32_t FmtSnprintf(char *buffer, uint32_t size, const char *format, ...);
uint32_t FmtVsnprintf(char *buffer, uint32_t size, const char *format, va_list args);

// The engine itself. The caller's list is read through a copy.
uint32_t FmtFormat(char *buffer, uint32_t size, const char *format, va_list args);

}  // namespace brel
