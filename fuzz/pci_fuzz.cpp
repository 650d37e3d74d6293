// Drives the PCI device-name look-up over any bytes as a device-names file, the IDs and the
// two capacities taken from the input's first ten bytes: the result is 0 or 7, nothing is
// written past a buffer, and each size is the length of a name without line ends, tabs or
// comments.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "config/pci.h"
#include "scratch_file.h"

namespace {

constexpr size_t kHeader = 10;

uint16_t ID(const uint8_t *data, size_t at) {
    return uint16_t(data[at] << 8 | data[at + 1]);
}

void CheckName(const std::vector<char> &buffer, uint32_t capacity, uint32_t size) {
    if (size >= capacity || buffer[capacity] != '\x7f' || std::strlen(buffer.data()) != size ||
        std::strpbrk(buffer.data(), "\t\r\n;") != nullptr)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader)
        return 0;
    fuzz::WriteScratch(data + kHeader, size - kHeader);
    const uint32_t vendorCapacity = 1 + data[8] % 64 * 5;
    const uint32_t deviceCapacity = 1 + data[9] % 64 * 5;
    std::vector<char> vendor(vendorCapacity + 1, '\x7f');
    std::vector<char> device(deviceCapacity + 1, '\x7f');
    uint32_t vendorSize = vendorCapacity;
    uint32_t deviceSize = deviceCapacity;
    StatusCode status = brel::ReadPCIDevFile(ID(data, 0), ID(data, 2), ID(data, 4), ID(data, 6),
                                             fuzz::ScratchPath(), vendor.data(), &vendorSize,
                                             device.data(), &deviceSize);
    if (status != StatusSuccess && status != StatusFileOpenError)
        abort();
    CheckName(vendor, vendorCapacity, vendorSize);
    CheckName(device, deviceCapacity, deviceSize);
    return 0;
}
