// Threads of the platform.
#pragma once

#include <cstdint>

namespace brel {

// The kernel's ID of the calling thread (unique across the system while the thread lives).
uint32_t ThreadGetID();

}  // namespace brel
