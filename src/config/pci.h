// Display names of PCI devices from a tab-separated device-names file at a caller's path:
// "V" vendor lines, their "D" device lines, and under a device the "O" subsystem-vendor and
// "S" subsystem-device lines that refine its name. The file is read once from the top and
// nothing is kept.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// An ID field as the file's "%04X" reads it: blanks, then at most four characters of a sign,
// a "0x" and hex digits; the low 16 bits. -1 when the field holds no hex digit.
int32_t PCIReadID(const char *field);

// Sizes: the capacities in, the lengths of the names stored (without terminator) out. 0 both
// found; 7 the file cannot be opened or lacks the vendor or the device; 271 a null argument,
// an empty path or a zero capacity (sizes 0); 272 no memory.
StatusCode ReadPCIDevFile(uint16_t vendorID, uint16_t deviceID, uint16_t subVendorID,
                          uint16_t subDeviceID, const char *path, char *vendorName,
                          uint32_t *vendorNameSize, char *deviceName, uint32_t *deviceNameSize);

}  // namespace brel
