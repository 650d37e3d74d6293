#include "platform/registry.h"

namespace brel {

const char *RegDefaultFilePath() {
    return "/etc/qxbrel64/registry.reg";
}

}  // namespace brel
