// The product's user-visible texts by number: string-ID files in the INI format, one value per
// (language, string ID), with a fall-back to the default English section; and the product's
// own string-ID file, after OEM string IDs are moved by a range read once per process.
#pragma once

#include <cstdint>

namespace brel {

// The text (cut to 256 bytes at a character boundary) into `buffer`; the result and *size are
// its size with the terminator, or 0 (not found, or no room). With neither buffer nor size the
// result is the size needed.
uint32_t GetUTF8StrFromIDPathFile(uint32_t stringID, uint32_t *language, const char *path,
                                  char *buffer, uint32_t *size);
// The same from "qxrusk64.ini" in the default component's ini directory, as UCS-2 (sizes in
// bytes).
uint32_t GetUCS2StrFromID(uint32_t stringID, uint32_t *language, char16_t *buffer, uint32_t *size);

}  // namespace brel
