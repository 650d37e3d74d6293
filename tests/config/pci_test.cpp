/*
 * Looks up vendor and device names in tab-separated ID files and checks the names, their lengths
 * and the status. Most tests go through LookUp, which supplies guarded buffers; BadArguments calls
 * KQReadPCIDevFile itself because it needs null pointers and a capacity of 0. The files are a
 * fixture from the source tree or are written by the test. The last test compares the parser for
 * ID fields with the C library.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/ini_files.h"
#include "config/pci.h"
#include "qxbrel64/config.h"
#include "support/temp_dir.h"

namespace {

using brel::test::WriteBytes;

const std::string kFixture = QXBREL_SOURCE_DIR "/tests/config/data/pci.txt";

// The sizes work both ways: LookUp sets them to the buffer capacities, and the call replaces them
// with the lengths of the names, without the NUL.
struct Names {
    StatusCode status;
    std::string vendor;
    std::string device;
    uint32_t vendorSize;
    uint32_t deviceSize;
};

// One look-up with buffers of the given capacities, each followed by a guard byte that must
// stay untouched.
Names LookUp(const std::string &path, uint16_t vendor, uint16_t device, uint16_t subVendor = 0,
             uint16_t subDevice = 0, uint32_t vendorCapacity = 300, uint32_t deviceCapacity = 300) {
    std::vector<char> vendorName(vendorCapacity + 1, '#');
    std::vector<char> deviceName(deviceCapacity + 1, '#');
    Names out{};
    out.vendorSize = vendorCapacity;
    out.deviceSize = deviceCapacity;
    out.status =
        KQReadPCIDevFile(vendor, device, subVendor, subDevice, path.c_str(), vendorName.data(),
                         &out.vendorSize, deviceName.data(), &out.deviceSize);
    EXPECT_EQ(vendorName[vendorCapacity], '#');
    EXPECT_EQ(deviceName[deviceCapacity], '#');
    // Reads up to the first NUL, so the call must have written at least an empty name even when it
    // failed. That holds for capacities of 1 and more.
    out.vendor = vendorName.data();
    out.device = deviceName.data();
    return out;
}

struct PCICase {
    const char *name;
    uint16_t vendor, device, subVendor, subDevice;
    StatusCode status;
    const char *vendorName;
    const char *deviceName;
};

// The device name starts as that of the D line, gives way to the name of a matching subsystem
// vendor and then to that of a matching device below it. For 8086/5678, subsystem 1028/3 stops at
// "Subsystem Vendor Name", while 1028/2 goes on to "Subsystem Device Two". If the device is not
// found, the vendor name is still delivered, but with StatusFileOpenError.
TEST(PCITest, LookUpsInTheFixture) {
    const PCICase cases[] = {
        {"first entry", 0x1000, 0x0001, 0, 0, 0, "First Vendor", "First Device"},
        {"last entry", 0xFFFE, 0xFFFF, 0, 0, 0, "Last Vendor", "Last Device"},
        {"device: cut at ';' and at a tab", 0x8086, 0x5678, 0, 0, 0, "Wanted Vendor",
         "Wanted Device"},
        {"subsystem vendor replaces the name", 0x8086, 0x5678, 0x1028, 3, 0, "Wanted Vendor",
         "Subsystem Vendor Name"},
        {"subsystem device replaces it again", 0x8086, 0x5678, 0x1028, 2, 0, "Wanted Vendor",
         "Subsystem Device Two"},
        {"a subsystem device under another subsystem vendor", 0x8086, 0x5678, 0x1043, 1, 0,
         "Wanted Vendor", "Other Subsystem Vendor"},
        {"the next D line ends the device block", 0x8086, 0x1234, 0x1028, 1, 0, "Wanted Vendor",
         "Other Device"},
        {"vendor without the device", 0x8086, 0x4321, 0, 0, StatusFileOpenError, "Wanted Vendor",
         ""},
        {"the device under another vendor", 0x1000, 0x1234, 0, 0, StatusFileOpenError,
         "First Vendor", ""},
        {"lower-case tags and runs of tabs", 0xABCD, 0x00EF, 0, 0, 0, "lower-case vendor",
         "lower-case device"},
        {"missing vendor: short, tab-less and unknown lines skipped", 0x4242, 1, 0, 0,
         StatusFileOpenError, "", ""},
        {"an unreadable vendor ID is not vendor 0", 0x0000, 0x5678, 0, 0, StatusFileOpenError,
         "Vendor zero", ""},
        {"an unreadable device ID is not device 0", 0x0000, 0x0000, 0, 0, 0, "Vendor zero",
         "Device zero"},
    };
    for (const PCICase &c : cases) {
        SCOPED_TRACE(c.name);
        Names got = LookUp(kFixture, c.vendor, c.device, c.subVendor, c.subDevice);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.vendor, c.vendorName);
        EXPECT_EQ(got.device, c.deviceName);
        EXPECT_EQ(got.vendorSize, got.vendor.size());
        EXPECT_EQ(got.deviceSize, got.device.size());
    }
}

// Cutting a name is not an error. A capacity of 6 leaves 5 characters and the NUL, and a capacity
// of 1 holds the NUL alone.
TEST(PCITest, NamesCutToTheirBuffers) {
    Names got = LookUp(kFixture, 0x8086, 0x5678, 0, 0, 6, 1);
    EXPECT_EQ(got.status, StatusSuccess);
    EXPECT_EQ(got.vendor, "Wante");
    EXPECT_EQ(got.vendorSize, 5u);
    EXPECT_EQ(got.device, "");
    EXPECT_EQ(got.deviceSize, 0u);
}

// A line longer than a piece, in a file of several MiB: the piece's name is cut at 256 bytes,
// the rest of the line is a line of its own, and the entry at the end is still found.
TEST(PCITest, LongLinesAndALargeFile) {
    brel::test::TempDir dir;
    std::string text = "V\t7777\t" + std::string(9000, 'x') + "\r\nD\t0001\tAfter the long line\n";
    // Filler entries of the same vendor push the file past 3 MiB, so device 3 of vendor 7778 is
    // reached only by reading through all of them.
    for (int i = 0; i < 150000; ++i)
        text += "D\t0002\tfiller device " + std::to_string(i) + "\n";
    text += "V\t7778\tAt the end\nD\t0003\tLast\n";
    ASSERT_GT(text.size(), 3u << 20);
    WriteBytes(dir / "big.txt", text);
    Names got = LookUp(dir / "big.txt", 0x7777, 1);
    EXPECT_EQ(got.status, StatusSuccess);
    EXPECT_EQ(got.vendor, std::string(256, 'x'));
    EXPECT_EQ(got.device, "After the long line");
    got = LookUp(dir / "big.txt", 0x7778, 3);
    EXPECT_EQ(got.status, StatusSuccess);
    EXPECT_EQ(got.device, "Last");
}

TEST(PCITest, FilesWithoutEntries) {
    brel::test::TempDir dir;
    WriteBytes(dir / "empty.txt", "");
    WriteBytes(dir / "notabs.txt", "V 8086 Vendor\nD 5678 Device\n");
    for (const char *name : {"empty.txt", "notabs.txt", "missing.txt"}) {
        SCOPED_TRACE(name);
        Names got = LookUp(dir / name, 0x8086, 0x5678);
        EXPECT_EQ(got.status, StatusFileOpenError);
        EXPECT_EQ(got.vendorSize, 0u);
        EXPECT_EQ(got.deviceSize, 0u);
    }
    EXPECT_EQ(LookUp(dir.path().string(), 0x8086, 0x5678).status, StatusFileOpenError);
}

TEST(PCITest, BadArguments) {
    char vendor[8] = "#";
    char device[8] = "#";
    uint32_t vendorSize = sizeof vendor;
    uint32_t deviceSize = sizeof device;
    const char *path = kFixture.c_str();
    EXPECT_EQ(KQReadPCIDevFile(1, 1, 0, 0, nullptr, vendor, &vendorSize, device, &deviceSize),
              StatusInvalidParameter);
    EXPECT_EQ(vendorSize, 0u);
    EXPECT_EQ(deviceSize, 0u);
    // Set again because the refused call stored 0. The next call leaves out one buffer and the
    // other size, and the size it did get must still become 0.
    vendorSize = sizeof vendor;
    EXPECT_EQ(KQReadPCIDevFile(1, 1, 0, 0, path, nullptr, &vendorSize, device, nullptr),
              StatusInvalidParameter);
    EXPECT_EQ(vendorSize, 0u);
    vendorSize = deviceSize = sizeof vendor;
    EXPECT_EQ(KQReadPCIDevFile(1, 1, 0, 0, "", vendor, &vendorSize, device, &deviceSize),
              StatusInvalidParameter);
    EXPECT_EQ(vendor[0], '\0');
    // A capacity of 0 has no room even for an empty name: nothing is written.
    vendor[0] = device[0] = '#';
    vendorSize = 0;
    deviceSize = sizeof device;
    // Vendor 1000 with device 1 is in the fixture, so the refusal comes from the capacity and not
    // from a missing entry.
    EXPECT_EQ(KQReadPCIDevFile(0x1000, 1, 0, 0, path, vendor, &vendorSize, device, &deviceSize),
              StatusInvalidParameter);
    EXPECT_EQ(vendor[0], '#');
    EXPECT_EQ(device[0], '#');
    EXPECT_EQ(deviceSize, 0u);
}

// The ID field read as the C library's "%04X" reads it, and no ID where that finds none.
TEST(PCITest, IDFieldsReadAsScanfReadsThem) {
    for (const char *field : {"8086", "abcd", "0x1A", "0X1a", "12345", "-1", "+F", " 1F", "\v7",
                              "0", "0x", "0xZ", "1g", "zz", "", "-", "+", "-0x1", "FFFF"}) {
        SCOPED_TRACE(field);
        unsigned value = 0;
        // sscanf supplies the expected result. The width of 4 reads "12345" as 0x1234, and "-1"
        // wraps round to 0xFFFF after the mask. A field without a number gives -1, which lies
        // outside 0 to 65535 and so cannot be mistaken for ID 0.
        int expected = std::sscanf(field, "%04X", &value) == 1 ? int(value & 0xFFFF) : -1;
        EXPECT_EQ(brel::PCIReadID(field), expected);
    }
}

}  // namespace
