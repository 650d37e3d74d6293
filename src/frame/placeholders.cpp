// Placeholders for the load-chain steps of subsystems that are not built yet: each succeeds
// and holds nothing. A subsystem that lands removes its pair from here.
#include "frame/steps.h"

namespace brel {

uint32_t NetInit() {
    return 1;
}
void NetTerm() {}

uint32_t LogInit() {
    return 1;
}
void LogTerm() {}

uint32_t FLibAttach() {
    return 1;
}
void FLibDetach() {}

}  // namespace brel
