// PCI device look-ups per second in a device-names file of 30,000 lines: 1,000 vendors, each
// with 29 lines of devices and their subsystem names. Each look-up opens the file and reads
// it from the top until its answer is complete, so the cost grows with the entry's place in
// the file. There is no peer to measure against.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/pci.h"

namespace {

constexpr int kVendors = 1000;
constexpr int kLinesPerVendor = 30;

class DeviceFile {
public:
    DeviceFile() {
        char dir[] = "/tmp/pci_bench.XXXXXX";
        if (mkdtemp(dir) == nullptr)
            abort();
        dir_ = dir;
        path_ = dir_ + "/pcidevs.txt";
        std::string text;
        char line[192];
        int lines = 0;
        for (int v = 0; v < kVendors; ++v) {
            std::snprintf(line, sizeof line, "V\t%04X\tVendor number %d, Incorporated\r\n",
                          0x1000 + v, v);
            text += line;
            // Seven devices of four lines: the device, two subsystem vendors, one device.
            for (int d = 0; d < 7; ++d) {
                std::snprintf(line, sizeof line,
                              "D\t%04X\tDevice %d of vendor %d; a comment\r\n"
                              "O\t1028\tSubsystem vendor A\r\n"
                              "O\t1043\tSubsystem vendor B\r\n"
                              "S\t%04X\tSubsystem device\r\n",
                              d, d, v, d);
                text += line;
            }
            std::snprintf(line, sizeof line, "D\t00FF\tLast device of vendor %d\r\n", v);
            text += line;
            lines += kLinesPerVendor;
        }
        if (lines != 30000)
            abort();
        FILE *file = fopen(path_.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    ~DeviceFile() { std::filesystem::remove_all(dir_); }
    const char *path() const { return path_.c_str(); }

private:
    std::string dir_;
    std::string path_;
};

const DeviceFile &File() {
    static DeviceFile file;
    return file;
}

void LookUp(benchmark::State &state, uint16_t vendor, uint16_t device, StatusCode expected) {
    const char *path = File().path();
    char vendorName[64];
    char deviceName[64];
    for (auto _ : state) {
        uint32_t vendorSize = sizeof vendorName;
        uint32_t deviceSize = sizeof deviceName;
        StatusCode status = brel::ReadPCIDevFile(vendor, device, 0x1028, 3, path, vendorName,
                                                 &vendorSize, deviceName, &deviceSize);
        if (status != expected)
            abort();
        benchmark::DoNotOptimize(deviceName);
    }
    state.counters["lookups/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PCIFirstVendor(benchmark::State &state) {
    LookUp(state, 0x1000, 3, StatusSuccess);
}
void BM_PCIMiddleVendor(benchmark::State &state) {
    LookUp(state, 0x1000 + kVendors / 2, 3, StatusSuccess);
}
void BM_PCILastVendor(benchmark::State &state) {
    LookUp(state, 0x1000 + kVendors - 1, 0xFF, StatusSuccess);
}
// The whole file read for an answer that is not there.
void BM_PCIMissingVendor(benchmark::State &state) {
    LookUp(state, 0x0FFF, 1, StatusFileOpenError);
}

BENCHMARK(BM_PCIFirstVendor);
BENCHMARK(BM_PCIMiddleVendor);
BENCHMARK(BM_PCILastVendor);
BENCHMARK(BM_PCIMissingVendor);

}  // namespace
