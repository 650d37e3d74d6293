#include "os/security.h"

#include "platform/alloc.h"
#include "platform/identity.h"

namespace brel {

namespace {

constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kWordAllGroups = 0xFFFFFFFFu;
constexpr uint32_t kCodeAllAccess = 0xFF;
constexpr uint32_t kBitSelf = 0x2;
constexpr uint32_t kReadControl = 0x00020000u;
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kGenericExecute = 0x20000000u;

uint32_t MaskOfCode(uint32_t code) {
    if ((code & 0x1) != 0)
        return kAccessFull;
    uint32_t mask = 0;
    if ((code & 0x2) != 0)
        mask |= kGenericRead;
    if ((code & 0x4) != 0)
        mask |= kGenericWrite;
    if ((code & 0x8) != 0)
        mask |= kGenericExecute;
    return mask == 0 ? 0 : mask | kReadControl;
}

uint32_t AddEntry(OSSecAttr *acl, uint32_t mask, OSTrustee trustee, uint32_t uid) {
    if (acl == nullptr || mask == 0 || acl->count == kMaxAces)
        return kErrorInvalidParameter;
    acl->entries[acl->count++] = OSAce{trustee, mask, uid};
    return 0;
}

// The groups account `uid` belongs to here: root is the administrators, every account a user.
bool IsMember(OSTrustee group, uint32_t uid) {
    switch (group) {
    case OSTrustee::Administrators:
        return uid == 0;
    case OSTrustee::Users:
        return true;
    default:
        return false;
    }
}

// The group entries in the word's order: Administrators, Power Users, Users.
constexpr struct {
    OSTrustee trustee;
    unsigned shift;
} kGroups[] = {
    {OSTrustee::Administrators, 24},
    {OSTrustee::PowerUsers, 16},
    {OSTrustee::Users, 8},
};

bool HasFullAccess(const OSSecAttr &attributes, OSTrustee trustee) {
    for (uint32_t i = 0; i < attributes.count; ++i) {
        const OSAce &entry = attributes.entries[i];
        if (entry.trustee == trustee && entry.mask == kAccessFull)
            return true;
    }
    return false;
}

}  // namespace

OSSIDTable *OSSIDTableCreate() {
    return static_cast<OSSIDTable *>(MemAlloc(sizeof(OSSIDTable)));
}

void OSSIDTableFree(OSSIDTable *table) {
    MemFree(table);
}

uint32_t OSSecAddACE(OSSecAttr *acl, uint32_t code, OSTrustee trustee) {
    return AddEntry(acl, MaskOfCode(code), trustee, 0);
}

uint32_t OSSecAddCurrentUserACE(OSSecAttr *acl) {
    return AddEntry(acl, kAccessFull, OSTrustee::Self, IdentityEffectiveUid());
}

OSSecAttr *OSSecAttrCreate(const OSSIDTable *table, uint32_t word) {
    if (table == nullptr)
        return nullptr;
    auto *attributes = static_cast<OSSecAttr *>(MemAlloc(sizeof(OSSecAttr)));
    if (attributes == nullptr)
        return nullptr;
    *attributes = OSSecAttr{};
    if (word == kWordAllGroups) {
        for (const auto &group : kGroups)
            OSSecAddACE(attributes, kCodeAllAccess, group.trustee);
    } else if (word == 0) {
        // Asked once: every look costs a system call.
        const uint32_t uid = IdentityEffectiveUid();
        AddEntry(attributes, kAccessFull, OSTrustee::Self, uid);
        for (const auto &group : kGroups) {
            if (!IsMember(group.trustee, uid))
                continue;
            OSSecAddACE(attributes, kCodeAllAccess, group.trustee);
            break;
        }
    } else {
        if ((word & kBitSelf) != 0)
            OSSecAddCurrentUserACE(attributes);
        for (const auto &group : kGroups)
            OSSecAddACE(attributes, (word >> group.shift) & 0xFF, group.trustee);
    }
    return attributes;
}

// Freed even when the table went away meanwhile (an unload during a create), so nothing leaks.
void OSSecAttrFree(const OSSIDTable *, OSSecAttr *attributes) {
    MemFree(attributes);
}

uint32_t OSSecAttrFileMode(const OSSecAttr *attributes) {
    if (attributes == nullptr)
        return 0600;
    const bool users = HasFullAccess(*attributes, OSTrustee::Users);
    // Root passes file permissions anyway; the owner bits are for a creator that is not root.
    const bool owner = users || HasFullAccess(*attributes, OSTrustee::Self) ||
                       (IdentityIsAdmin() && HasFullAccess(*attributes, OSTrustee::Administrators));
    return (owner ? 0600u : 0u) | (users ? 0066u : 0u);
}

}  // namespace brel
