// The load-chain steps of subsystems that are not built yet: each succeeds and holds nothing.
// A subsystem that lands declares its pair in its own header (the keyed critical sections step
// 5), and the pair leaves here.
#pragma once

#include <cstdint>

namespace brel {

uint32_t CritSecRegistryAttach();
void CritSecRegistryDetach();

}  // namespace brel
