#include "frame/library.h"

#include "format/print.h"
#include "log/paths.h"
#include "net/host.h"
#include "os/library.h"
#include "os/critsec.h"
#include "os/objects.h"
#include "os/system.h"
#include "paths/install.h"
#include "qxbrel64/frame.h"

namespace brel {
namespace {

constexpr LibStep kLibSteps[] = {
    {OSAttach, OSDetach},
    {PathCacheInit, PathCacheTerm},
    {NetInit, NetTerm},
    {OSStubAttach, OSStubDetach},
    {CritSecRegistryAttach, CritSecRegistryDetach},
    {LogInit, LogTerm},
    {FmtLockAttach, FmtLockDetach},
    {FLibAttach, FLibDetach},
};

}  // namespace

constinit LibFrame gLibFrame = {{0}, {0}, kLibSteps, sizeof kLibSteps / sizeof kLibSteps[0]};

uint32_t LibInitAll(const LibFrame &frame) {
    for (size_t k = 0; k < frame.stepCount; k++) {
        if ((frame.steps[k].init() & 0xFFFFu) == 0) {
            // Undo the steps before the failing one; its own term step is not run.
            while (k-- > 0)
                frame.steps[k].term();
            return 0;
        }
    }
    return 1;
}

uint32_t LibTermAll(const LibFrame &frame) {
    for (size_t k = frame.stepCount; k-- > 0;)
        frame.steps[k].term();
    return 1;
}

uint16_t LibAttach(LibFrame &frame) {
    if (frame.attachCount.load() > 0) {
        frame.attachCount.fetch_add(1);
        return 1;
    }
    frame.unloading.store(0);
    if ((LibInitAll(frame) & 0xFFFFu) != 1)
        return 0;
    frame.attachCount.fetch_add(1);
    return 1;
}

uint16_t LibDetach(LibFrame &frame) {
    if (frame.attachCount.load() < 1)
        return 0;
    if (frame.attachCount.fetch_sub(1) - 1 > 0)
        return 1;
    frame.unloading.store(1);
    LibTermAll(frame);
    return 1;
}

uint16_t LibAttach() {
    return LibAttach(gLibFrame);
}
uint16_t LibDetach() {
    return LibDetach(gLibFrame);
}
uint16_t LibIsUnloading() {
    return gLibFrame.unloading.load();
}

int32_t DllMain(void *, uint32_t reason, void *) {
    switch (reason) {
    case kReasonProcessAttach:
        return static_cast<int16_t>(LibAttach());
    case kReasonProcessDetach:
        return static_cast<int16_t>(LibDetach());
    default:
        return 1;  // thread attach and detach
    }
}

}  // namespace brel

extern "C" {

uint32_t BRELGetMajorVersion(void) {
    return 10;
}
uint32_t BRELGetMinorVersion(void) {
    return 13;
}
uint32_t BRELGetRevision(void) {
    return 2;
}
}
