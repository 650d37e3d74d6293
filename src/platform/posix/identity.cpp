#include "platform/identity.h"

#include <unistd.h>

#include <atomic>

namespace brel {

namespace {

constinit std::atomic<int64_t> gForcedUid{-1};

}  // namespace

uint32_t IdentityEffectiveUid() {
    const int64_t forced = gForcedUid.load(std::memory_order_relaxed);
    return forced >= 0 ? static_cast<uint32_t>(forced) : static_cast<uint32_t>(geteuid());
}

bool IdentityIsAdmin() {
    return IdentityEffectiveUid() == 0;
}

void IdentityForceUidForTest(int64_t uid) {
    gForcedUid.store(uid, std::memory_order_relaxed);
}

}  // namespace brel
