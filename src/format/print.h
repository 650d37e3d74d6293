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

// The engine, which the exports and the typed-value conversions call. It keeps no state that
// threads share, so prints take no lock and run side by side. The caller's list is read
// through a copy.
uint32_t FmtSnprintf(char *buffer, uint32_t size, const char *format, ...);
uint32_t FmtFormat(char *buffer, uint32_t size, const char *format, va_list args);

}  // namespace brel
