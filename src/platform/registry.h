// The registry, read only. It comes from a text file in the registry editor's export format
// ("REGEDIT4" or "Windows Registry Editor Version 5.00"): /etc/qxbrel64/registry.reg, or the
// file the variable QXBREL64_REGISTRY names (ignored by setuid and setgid processes). The file
// is read again at every key open, so a change is seen at the next open. A file that does not
// parse, that is larger than 1 MiB, or that anyone but root or the effective user could write
// yields no keys at all rather than a part of its values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brel {

// Value types, with their Windows numbers.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;

enum class RegResult : uint8_t {
    Success,
    NotFound,  // no registry, no such key or no such value
    MoreData,  // the value's data exceeds the capacity; the size needed is reported
    BadFile,   // the registry file is refused: it does not parse, is too large or untrusted
    OutOfMemory,
};

struct RegKey;

// Opens a key below HKEY_LOCAL_MACHINE, the only hive the library reads. Key names match
// without regard to ASCII case; a key exists when the file names it or a key below it.
RegResult RegOpenKey(const char16_t *subkey, RegKey **key);

// The value's type and data. Null or empty `name` is the key's default value. On entry
// *bytes is the capacity of `data` (null data asks for the size); on return the data's size.
// Texts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are UTF-16LE and always end in a zero unit
// (a multi-string in two), so a value that fits is never cut short.
RegResult RegQueryValue(RegKey *key, const char16_t *name, uint32_t *type, void *data,
                        uint32_t *bytes);

void RegCloseKey(RegKey *key);

// ExpandEnvironmentStrings for REG_EXPAND_SZ texts: each %NAME% of a set variable (looked up
// as written, then in upper case; names are ASCII) becomes its value, and any other % stays as
// written. Returns the units of the whole result with its terminator, written to `out` only
// when they fit in `capacity`; 0 for a null text or a value that is not UTF-8.
uint32_t RegExpandEnvironmentStrings(const char16_t *text, char16_t *out, uint32_t capacity);

// Test seam: serve the registry from `text` (a file's contents, not copied, to stay valid
// while in use) instead of the file; null returns to the file. Set while no other thread
// opens keys.
void RegSetSourceForTest(const char *text, size_t size);
// Key opens since the process started, for tests that count the registry's look-ups.
uint64_t RegKeyOpenCount();

// The default file's path; tests link a side that names none, so they never read /etc.
const char *RegDefaultFilePath();

}  // namespace brel
