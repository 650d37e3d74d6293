// Clone and compare of config objects through their flat forms, and the change of one value
// inside an SDO binary the caller holds.
#pragma once

#include <cstdint>

#include "qxbrel64/typed.h"

namespace brel {

SDOConfig *SDOConfigClone(SDOConfig *cfg);
uint16_t SDOConfigCompareByValue(SDOConfig *a, SDOConfig *b);
StatusCode SDOBinarySetData(SDOBinary *bin, uint32_t *size, uint16_t id, uint8_t type,
                            const void *data, uint32_t dataSize);

}  // namespace brel
