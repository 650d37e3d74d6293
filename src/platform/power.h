// Shutting the machine down or restarting it. The real action is compiled only into the shared
// library (power_shlib.cpp); the test binaries link a recording fake in its place
// (power_fake.cpp), so no test can reach it.
#pragma once

#include <cstdint>

namespace brel {

// Starts an orderly power-off, or a restart when `reboot` is set; `force` does not wait for
// programs that ask to delay it. True when the system accepted the request.
bool PowerRequestShutdown(bool force, bool reboot);

// ---- The recording fake, linked into the tests only ----

struct PowerFakeRecord {
    uint32_t calls;  // requests since the last reset
    bool force;      // of the last request
    bool reboot;
};

// Forgets the requests made and sets what the next ones report.
void PowerFakeReset(bool accept);
PowerFakeRecord PowerFakeGetRecord();

}  // namespace brel
