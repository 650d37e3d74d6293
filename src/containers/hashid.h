// Small non-zero IDs over a caller-owned bitmap of u32 words; the caller passes the table and
// its size in bytes to every call. No state, no allocation, no lock.
#pragma once

#include <cstdint>

#include "qxbrel64/containers.h"

namespace brel {

uint32_t HashTableBytesNeeded(uint32_t highestID);
uint32_t ClearHashTable(HashIDTable *table, uint32_t bytes);
// mode 0: the lowest free ID; mode 1: the ID after the highest in use. 0 when none is free.
uint32_t AcquireHashID(HashIDTable *table, uint32_t bytes, uint32_t mode);
StatusCode AcquireHashIDByID(HashIDTable *table, uint32_t bytes, uint32_t id);
StatusCode ReleaseHashID(HashIDTable *table, uint32_t bytes, uint32_t id);
StatusCode VerifyHashID(HashIDTable *table, uint32_t bytes, uint32_t id);
uint32_t GetMinInUseID(HashIDTable *table, uint32_t bytes);
uint32_t GetMaxInUseID(HashIDTable *table, uint32_t bytes);
uint32_t FindFirstHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                         uint32_t *bitCursor);
uint32_t FindNextHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                        uint32_t *bitCursor);

}  // namespace brel
