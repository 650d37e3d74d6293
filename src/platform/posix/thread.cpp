#include "platform/thread.h"

#include <unistd.h>

namespace brel {

uint32_t ThreadGetID() {
    return static_cast<uint32_t>(gettid());
}

}  // namespace brel
