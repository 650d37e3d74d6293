#include "frame/placeholders.h"

namespace brel {

uint32_t CritSecRegistryAttach() {
    return 1;
}
void CritSecRegistryDetach() {}

}  // namespace brel
