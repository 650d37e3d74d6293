// Access control of named kernel objects: the permission word becomes a list of access entries
// for four trustees, and the list becomes the mode of the object's file.
//
// Permission word: bits 24-31, 16-23 and 8-15 hold the access codes of Administrators, Power
// Users and Users; bit 1 grants full access to the caller's own account. 0xFFFFFFFF gives the
// three groups full access; 0 gives it to the caller and to the first group the caller belongs
// to. On this platform Administrators are root, Users are every account and Power Users are
// nobody.
#pragma once

#include <cstdint>

namespace brel {

// The groups of the process, built at load. Access entries name their trustee directly, so the
// table holds nothing: its presence is what lets a create build security attributes (after the
// unload, creates get the default security).
struct OSSIDTable {};

enum class OSTrustee : uint8_t { Self, Administrators, PowerUsers, Users };

struct OSAce {
    OSTrustee trustee;
    uint32_t mask;
    uint32_t uid;  // the account, for Self
};

inline constexpr uint32_t kAccessFull = 0x101FFFFFu;
inline constexpr uint32_t kMaxAces = 4;

// The security attributes of one create call: the access entries in the order added. An empty
// list grants nothing to anybody.
struct OSSecAttr {
    uint32_t count;
    OSAce entries[kMaxAces];
};

OSSIDTable *OSSIDTableCreate();
void OSSIDTableFree(OSSIDTable *table);

// The word of the plain creates (those without a word of their own): a named object is open to
// every account, an unnamed one gets word 0.
constexpr uint32_t OSSecDefaultWord(const char *name) {
    return name != nullptr ? 0xFFFFFFFFu : 0u;
}

// Null when the table is null or memory runs out: the object then gets default security.
OSSecAttr *OSSecAttrCreate(const OSSIDTable *table, uint32_t word);
void OSSecAttrFree(const OSSIDTable *table, OSSecAttr *attributes);

// 0 when added; 87 when the list is null or the code (its four low bits) grants nothing.
uint32_t OSSecAddACE(OSSecAttr *acl, uint32_t code, OSTrustee trustee);
uint32_t OSSecAddCurrentUserACE(OSSecAttr *acl);

// The file mode of an object created with these attributes (null: default security, the
// creator only). A trustee may use the object only with full access, since every handle is
// opened for all access; rights of the groups fold into the owner, group and other classes.
uint32_t OSSecAttrFileMode(const OSSecAttr *attributes);

}  // namespace brel
