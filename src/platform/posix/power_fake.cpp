// The test side of the power action: it records each request and starts nothing.
#include "platform/power.h"

#include <atomic>

namespace brel {
namespace {

constinit std::atomic<uint32_t> gCalls{0};
constinit std::atomic<bool> gForce{false};
constinit std::atomic<bool> gReboot{false};
constinit std::atomic<bool> gAccept{true};

}  // namespace

bool PowerRequestShutdown(bool force, bool reboot) {
    gForce.store(force);
    gReboot.store(reboot);
    gCalls.fetch_add(1);
    return gAccept.load();
}

void PowerFakeReset(bool accept) {
    gCalls.store(0);
    gForce.store(false);
    gReboot.store(false);
    gAccept.store(accept);
}

PowerFakeRecord PowerFakeGetRecord() {
    return {gCalls.load(), gForce.load(), gReboot.load()};
}

}  // namespace brel
