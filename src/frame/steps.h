// The start-up and tear-down steps of the load chain, each defined by its own subsystem.
// An init step succeeds when the low 16 bits of its result are not 0; a step that fails must
// undo its own partial work, since its term step is not run.
#pragma once

#include <cstdint>

namespace brel {

uint32_t OSAttach();
void OSDetach();
uint32_t PathCacheInit();
void PathCacheTerm();
uint32_t NetInit();
void NetTerm();
uint32_t OSStubAttach();
void OSStubDetach();
uint32_t LogInit();
void LogTerm();
uint32_t FmtLockAttach();
void FmtLockDetach();
uint32_t FLibAttach();
void FLibDetach();

}  // namespace brel
