// The account the calling process acts as, for the access control of named objects.
#pragma once

#include <cstdint>

namespace brel {

uint32_t IdentityEffectiveUid();
// Root stands for the administrators: it passes every file permission.
bool IdentityIsAdmin();

// Test seam: answer as if the effective uid were `uid`; -1 lifts the force.
void IdentityForceUidForTest(int64_t uid);

}  // namespace brel
