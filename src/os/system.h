// Small services of the operating-system layer: shutdown, reference ticks and their timer
// check, an environment copy, the export-context hooks and the console key check.
#pragma once

#include <cstdint>

namespace brel {

// Load step 4: the reference ticks' base.
uint32_t OSStubAttach();
void OSStubDetach();

// 1 when the shutdown (or the restart, for any non-zero `reboot`) was started, else 0.
uint16_t OSShutdown(int16_t force, int16_t reboot);
uint32_t OSTypeGet();
// Milliseconds of a monotonic clock since the library was first loaded in the process; -1 only
// when the clock cannot be read.
int64_t RefTicksGet();
uint16_t RefTicksDiffCheckTimer(int64_t start, int64_t now, int64_t timeout, int64_t *difference,
                                uint16_t *passed, uint16_t *timedOut);
// A heap copy of the variable's value (freed with KQFreeMem), or null.
char *EnvDup(const char *name, uint32_t *size);
void GetExportContext(uint32_t *out);
void SetExportContext(void *save, uint32_t *context);
void ResetExportContext(void *save);

}  // namespace brel
