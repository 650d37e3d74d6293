// Tests never read the machine's registry file: without QXBREL64_REGISTRY or a test source
// there is no registry.
#include "platform/registry.h"

namespace brel {

const char *RegDefaultFilePath() {
    return nullptr;
}

}  // namespace brel
