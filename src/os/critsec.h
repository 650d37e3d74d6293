// Critical sections keyed by a caller's routine: every call with the same routine runs alone,
// calls with different routines run side by side. The registry of sections is process-wide,
// built by start-up step 5 and torn down with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// Runs routine(argument) under the routine's own section; runs nothing for a null routine, a
// timeout other than KQ_INFINITE, a registry that is not there or no memory.
void CriticalSectionExecute(KQRoutine routine, void *argument, uint32_t timeout);

// Start-up step 5 and its tear-down, in the step table's form: 1 when the registry is ready,
// else 0.
uint32_t CritSecRegistryAttach();
void CritSecRegistryDetach();

// Entries in the registry (routines being run or waited for), and their users summed into
// `users` when it is not null; 0 when there is no registry.
size_t CritSecRegistryCountForTest(int64_t *users = nullptr);

}  // namespace brel
