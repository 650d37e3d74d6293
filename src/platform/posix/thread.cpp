#include "platform/thread.h"

#include <unistd.h>

#include "platform/fork.h"

namespace brel {

constinit thread_local uint32_t detail::tThreadID = 0;

uint32_t detail::ThreadGetIDFirst() {
    // The fork handler resets the cached ID in a child.
    ForkHandlerEnsure();
    tThreadID = static_cast<uint32_t>(gettid());
    return tThreadID;
}

}  // namespace brel
