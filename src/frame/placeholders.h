// The load-chain steps of subsystems that are not built yet: each succeeds and holds nothing.
// A subsystem that lands declares its pair in its own header (the net frame step 3, the log
// step 6), and the pair leaves here.
#pragma once

#include <cstdint>

namespace brel {

uint32_t NetInit();
void NetTerm();
uint32_t LogInit();
void LogTerm();

}  // namespace brel
