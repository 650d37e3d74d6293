#include "config/pci.h"

#include <cstring>

#include "platform/alloc.h"
#include "platform/crt.h"
#include "platform/fs.h"
#include "qxbrel64/config.h"
#include "typed/convert.h"

namespace brel {

namespace {

// Lines are read in pieces of at most 8449 characters, each handled as a line of its own.
constexpr size_t kLineCapacity = 8450;
// A name is cut at this many bytes, and at the caller's capacity less one.
constexpr size_t kNameMax = 256;
constexpr size_t kIDWidth = 4;
constexpr int32_t kAnyVendor = 0xFFFF;

// Plain loops: on lines this short, the library's set scans cost more in set-up than they save.
void CutLine(char *line) {
    char *p = line;
    while (*p != '\0' && *p != '\n' && *p != '\r' && *p != ';')
        ++p;
    *p = '\0';
}

// The next field: runs of tabs separate, leading ones are skipped. Null when none is left.
char *NextField(char **cursor) {
    char *p = *cursor;
    while (*p == '\t')
        ++p;
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char *field = p;
    while (*p != '\0' && *p != '\t')
        ++p;
    if (*p != '\0')
        *p++ = '\0';
    *cursor = p;
    return field;
}

uint32_t StoreName(const char *name, char *buffer, uint32_t capacity) {
    size_t length = strnlen(name, kNameMax);
    if (length > capacity - 1)
        length = capacity - 1;
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return uint32_t(length);
}

// Where the scan stands in the file's hierarchy; -1 marks a line whose ID did not read, so
// that nothing under it matches.
struct ScanState {
    int32_t vendor = kAnyVendor;
    int32_t device = 0;
    int32_t subVendor = kAnyVendor;
    bool vendorFound = false;
    bool deviceFound = false;
};

}  // namespace

int32_t PCIReadID(const char *field) {
    while (AsciiIsSpace(uint8_t(*field)))
        ++field;
    char digits[kIDWidth + 1];
    const size_t length = strnlen(field, kIDWidth);
    std::memcpy(digits, field, length);
    digits[length] = '\0';
    const char *end = digits;
    const uint32_t value = XLTStrtoul(digits, &end, 16);
    return end != digits ? int32_t(value & 0xFFFF) : -1;
}

StatusCode ReadPCIDevFile(uint16_t vendorID, uint16_t deviceID, uint16_t subVendorID,
                          uint16_t subDeviceID, const char *path, char *vendorName,
                          uint32_t *vendorNameSize, char *deviceName, uint32_t *deviceNameSize) {
    const uint32_t vendorCapacity = vendorNameSize != nullptr ? *vendorNameSize : 0;
    const uint32_t deviceCapacity = deviceNameSize != nullptr ? *deviceNameSize : 0;
    if (vendorNameSize != nullptr)
        *vendorNameSize = 0;
    if (deviceNameSize != nullptr)
        *deviceNameSize = 0;
    // A capacity of 0 leaves no room even for the empty name.
    if (path == nullptr || vendorName == nullptr || deviceName == nullptr || vendorCapacity == 0 ||
        deviceCapacity == 0)
        return StatusInvalidParameter;
    vendorName[0] = '\0';
    deviceName[0] = '\0';
    if (*path == '\0')
        return StatusInvalidParameter;
    auto *line = static_cast<char *>(MemAlloc(kLineCapacity + 1));
    if (line == nullptr)
        return StatusOutOfMemory;
    FsFile *file = FsOpenFile(path, FsOpen::Read, FsForm::Text, nullptr);
    if (file == nullptr) {
        MemFree(line);
        return StatusFileOpenError;
    }
    ScanState at;
    uint32_t vendorLength = 0;
    uint32_t deviceLength = 0;
    const auto inDevice = [&] {
        return at.vendor == vendorID && at.device == deviceID && at.subVendor == subVendorID;
    };
    bool done = false;
    while (!done && FsReadLine(file, line, kLineCapacity) > 0) {
        CutLine(line);
        char *cursor = line;
        const char *tag = NextField(&cursor);
        const char *idText = NextField(&cursor);
        const char *name = NextField(&cursor);
        if (name == nullptr || tag[1] != '\0')
            continue;
        const char kind = AsciiToUpper(tag[0]);
        // Subsystem lines change nothing outside the wanted device.
        if ((kind == 'O' || kind == 'S') && (at.vendor != vendorID || at.device != deviceID))
            continue;
        const int32_t id = PCIReadID(idText);
        switch (kind) {
        case 'V':
            done = at.vendorFound;
            if (done)
                break;
            at.vendor = id;
            at.device = 0;
            at.subVendor = kAnyVendor;
            if (id == vendorID) {
                vendorLength = StoreName(name, vendorName, vendorCapacity);
                at.vendorFound = true;
            }
            break;
        case 'D':
            done = at.deviceFound;
            if (done)
                break;
            at.device = id;
            at.subVendor = kAnyVendor;
            if (at.vendor == vendorID && id == deviceID) {
                deviceLength = StoreName(name, deviceName, deviceCapacity);
                at.deviceFound = true;
            }
            break;
        case 'O':
            at.subVendor = id;
            if (inDevice())
                deviceLength = StoreName(name, deviceName, deviceCapacity);
            break;
        case 'S':
            if (inDevice() && id == subDeviceID)
                deviceLength = StoreName(name, deviceName, deviceCapacity);
            break;
        default:
            break;
        }
    }
    FsClose(file);
    MemFree(line);
    *vendorNameSize = vendorLength;
    *deviceNameSize = deviceLength;
    return at.vendorFound && at.deviceFound ? StatusSuccess : StatusFileOpenError;
}

}  // namespace brel

extern "C" {

StatusCode KQReadPCIDevFile(uint16_t vendorID, uint16_t deviceID, uint16_t subVendorID,
                            uint16_t subDeviceID, const char *path, char *vendorName,
                            uint32_t *vendorNameSize, char *deviceName, uint32_t *deviceNameSize) {
    return brel::ReadPCIDevFile(vendorID, deviceID, subVendorID, subDeviceID, path, vendorName,
                                vendorNameSize, deviceName, deviceNameSize);
}

}  // extern "C"
