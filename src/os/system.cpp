#include "os/system.h"

#include <atomic>
#include <cstring>

#include "platform/alloc.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/power.h"
#include "qxbrel64/os.h"

namespace brel {
namespace {

constexpr int64_t kInvalidTicks = -1;

// The clock's reading at the first load (or the first tick asked for before it); ticks count
// from it.
constinit std::atomic<int64_t> gTicksBase{kInvalidTicks};

int64_t TicksBase(int64_t now) {
    int64_t base = gTicksBase.load(std::memory_order_relaxed);
    if (base != kInvalidTicks)
        return base;
    // The first reading wins; a thread that loses the race takes the winner's.
    return gTicksBase.compare_exchange_strong(base, now) ? now : base;
}

}  // namespace

uint32_t OSStubAttach() {
    if (int64_t now = ClockMonotonicMs(); now != kInvalidTicks)
        TicksBase(now);
    return 1;
}

void OSStubDetach() {}

uint16_t OSShutdown(int16_t force, int16_t reboot) {
    // Linux has no screen saver to close first and no shutdown privilege to enable in a token:
    // the system itself decides whether the caller may stop it.
    return PowerRequestShutdown(force != 0, reboot != 0) ? 1 : 0;
}

uint32_t OSTypeGet() {
    return 1;
}

int64_t RefTicksGet() {
    int64_t now = ClockMonotonicMs();
    if (now == kInvalidTicks)
        return kInvalidTicks;
    return now - TicksBase(now);
}

uint16_t RefTicksDiffCheckTimer(int64_t start, int64_t now, int64_t timeout, int64_t *difference,
                                uint16_t *passed, uint16_t *timedOut) {
    if (start == kInvalidTicks || now == kInvalidTicks)
        return 0;
    // Values from outside may lie far apart: a difference beyond the range saturates.
    int64_t elapsed;
    if (__builtin_sub_overflow(now, start, &elapsed))
        elapsed = now > start ? INT64_MAX : 0;
    if (elapsed < 1)
        elapsed = 0;
    uint16_t hasPassed;
    uint16_t hasTimedOut;
    if (timeout == -1) {
        hasPassed = elapsed > 0;
        hasTimedOut = 0;
    } else {
        hasPassed = hasTimedOut = elapsed > timeout;
    }
    if (difference != nullptr)
        *difference = elapsed;
    if (passed != nullptr)
        *passed = hasPassed;
    if (timedOut != nullptr)
        *timedOut = hasTimedOut;
    return 1;
}

char *EnvDup(const char *name, uint32_t *size) {
    const char *value = EnvGetForCaller(name);
    if (value == nullptr)
        return nullptr;
    size_t needed = std::strlen(value) + 1;
    auto *copy = static_cast<char *>(MemAlloc(needed));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, value, needed);
    if (size != nullptr)
        *size = uint32_t(needed);
    return copy;
}

void GetExportContext(uint32_t *out) {
    if (out != nullptr)
        *out = 0;
}

void SetExportContext(void *, uint32_t *) {}

void ResetExportContext(void *) {}

}  // namespace brel

extern "C" {

uint16_t KQOSShutdown(int16_t force, int16_t reboot) {
    return brel::OSShutdown(force, reboot);
}

uint32_t KQOSTypeGet(void) {
    return brel::OSTypeGet();
}

int64_t KQRefTicksGet(void) {
    return brel::RefTicksGet();
}

uint16_t KQRefTicksDiffCheckTimer(int64_t start, int64_t now, int64_t timeout, int64_t *difference,
                                  uint16_t *passed, uint16_t *timedOut) {
    return brel::RefTicksDiffCheckTimer(start, now, timeout, difference, passed, timedOut);
}

char *KQEnvDup(const char *name, uint32_t *size) {
    return brel::EnvDup(name, size);
}

void KQGetExportContext(uint32_t *out) {
    brel::GetExportContext(out);
}

void KQSetExportContext(void *save, uint32_t *context) {
    brel::SetExportContext(save, context);
}

void KQResetExportContext(void *save) {
    brel::ResetExportContext(save);
}

// Linux names are long everywhere: there is nothing to switch.
uint32_t KQLongFileNamesDisable(void) {
    return 0;
}

uint32_t KQLongFileNamesEnable(void) {
    return 0;
}

int32_t KQkbhit(void) {
    return brel::ConsoleInputWaiting() ? 1 : 0;
}

}  // extern "C"
