// Typed values and their UTF-8 text forms under one XLTType word: the text layer of the
// name=value arrays, the property files and the XML builder. The type codes and formats are
// the XLTType* and XLTFormat* constants of qxbrel64/typed.h.
#pragma once

#include <cstdint>

#include "qxbrel64/typed.h"
#include "qxbrel64/types.h"

namespace brel {

constexpr uint32_t kXLTValueTypeMask = 0xFF;

// Texts are measured no further than these bounds; a longer one is refused (StatusFailure,
// size 0) rather than cut.
constexpr uint32_t kXLTBytesTextBound = 512;
constexpr uint32_t kXLTHexBytesTextBound = 256;
constexpr uint32_t kXLTUTF8TextBound = 4096;
// The bytes of an XLTTypeHexBytes value that its text shows.
constexpr uint32_t kXLTHexBytesShown = 63;

// The value at `value` as text into `text`, `*size` its capacity in and the text's size with
// its terminator out. StatusBufferTooSmall with the needed size for a NULL text or a short
// capacity; see KQXLTTypeValueToUTF8 for the sizes and the traps of XLTTypeUCS2 and
// XLTTypeIPv4, whose converters' statuses pass through unchanged.
StatusCode XLTTypeValueToUTF8(const void *value, uint32_t valueSize, char *text, uint32_t *size,
                              XLTType type);

// `text` read as a value of the type into `value`, `*size` its capacity in bytes in (0 with a
// NULL value asks for the size) and the value's size out, whatever the status. Nothing is
// stored unless the result is StatusSuccess.
StatusCode XLTUTF8ToTypeValue(const char *text, void *value, uint32_t *size, XLTType type);

}  // namespace brel
