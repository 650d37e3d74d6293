// Name=value parameter arrays: look-up by name, the parts of one entry, typed conversion of a
// named value and the mapping of a named value through a table of enumerated names.
#pragma once

#include <cstdint>

#include "qxbrel64/typed.h"

namespace brel {

// The error value of the enumerated look-up.
constexpr int32_t kNVPEnumError = INT32_MIN;

// The value of the first of rows 1 to rows - 1 whose name equals `text` ignoring case, or
// `otherwise`: row 0 is the table's value for a text no row names.
int32_t NVPMatchEnumRow(const char *text, const NVPEnumEntry *table, int32_t rows,
                        int32_t otherwise);

// The position of the entry's first "=", or 0 when it has none or it is the first character
// (the entry then has no name).
uint32_t NVPGetNameLength(const char *entry);

int32_t NVPGetParamIndexByUTF8Name(int32_t count, char **array, const char *name,
                                   uint16_t ignoreCase);
char *NVPGetUTF8ParamValueByUTF8Name(int32_t count, char **array, const char *name,
                                     uint16_t ignoreCase);
char *NVPGetUTF8ParamName(char *entry);
char *NVPGetUTF8ParamValue(char *entry);
uint16_t IsValidParam(const char *entry);
StatusCode NVPUTF8ToTypeValue(int32_t count, char **array, const char *name, uint16_t ignoreCase,
                              void *value, uint32_t *size, XLTType type);
int32_t NVPGetEnums32Value(int32_t count, char **array, const char *name, uint16_t ignoreCase,
                           const NVPEnumEntry *table, int32_t rows, uint16_t bitSet);

}  // namespace brel
