// The frame of every network operation (the network-initialised flag, the socket library
// started around the work) and the local host's names.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

// Load step 3: sets the network-initialised flag, which every network operation tests.
uint32_t NetInit();
void NetTerm();

// The socket library at version 2.2 or better: 0, or StatusFailure (nothing to stop then).
StatusCode NetWSAStart();
void NetWSAStop();
// The frame's steps after the argument checks: StatusNotInitialized while the flag is clear,
// else NetWSAStart. On 0 the caller owes one NetWSAStop.
StatusCode NetFrameStart();

// Each takes the in/out size. The host name falls back to the short computer name when the
// buffer cannot hold the host name.
StatusCode GetIPHostName(char *buffer, uint32_t *size);
StatusCode GetIPFQDN(char *buffer, uint32_t *size);
// The resolved official name after its first dot; a NULL buffer asks for the size.
StatusCode GetDNSSuffixNameName(char *buffer, uint32_t *size);
// Sizes in bytes; the codec's rules (a too-small buffer leaves the size as it was).
StatusCode UCS2GetIPHostName(char16_t *buffer, uint32_t *size);
StatusCode UCS2GetIPFQDN(char16_t *buffer, uint32_t *size);

}  // namespace brel
