// Drives the registry file parser: any bytes must give values or a refusal, never a crash.
#include <cstddef>
#include <cstdint>

#include "platform/registry.h"

namespace {

void QueryAll(const char16_t *subkey) {
    static constexpr const char16_t *kNames[] = {u"InstallPath", u"HvInstallPath", u"v", u""};
    brel::RegKey *key = nullptr;
    if (brel::RegOpenKey(subkey, &key) != brel::RegResult::Success)
        return;
    for (const char16_t *name : kNames) {
        uint8_t data[512];
        uint32_t size = sizeof data;
        uint32_t type = 0;
        brel::RegQueryValue(key, name, &type, data, &size);
    }
    brel::RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    brel::RegSetSourceForTest(reinterpret_cast<const char *>(data), size);
    QueryAll(u"SOFTWARE\\Varn Computer Corporation\\Varn TRUV");
    QueryAll(u"K");
    brel::RegSetSourceForTest(nullptr, 0);
    return 0;
}
