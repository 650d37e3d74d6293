// Separated-value lists: a text split on one separator byte, its items trimmed and joined with
// another; separator 0 on either side stands for a MultiString.
#pragma once

#include <cstdint>

namespace brel {

// Split (`xSep` not 0): every kept item is followed by `ySep`, blank items are dropped, and
// `size` counts the bytes written with the terminator. A text longer than the UTF-8 copy bound
// is refused. Join (`xSep` 0): UTF8MultiStringToYSV. NULL for NULL text or no memory; `count`
// and `size` (either may be NULL) are then 0. The result is freed with KQFreeMem.
char *UTF8ConvertXSVToYSV(const char *text, char xSep, char ySep, uint32_t *count, uint32_t *size);
// The items of a MultiString joined by `ySep`, the list's final zero byte kept after the
// terminator; `count` is the items less one, `size` the joined text with its terminator. NULL
// for a NULL or empty list.
char *UTF8MultiStringToYSV(const char *list, char ySep, uint32_t *count, uint32_t *size);

}  // namespace brel
