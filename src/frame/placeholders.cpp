#include "frame/placeholders.h"

namespace brel {

uint32_t CritSecRegistryAttach() {
    return 1;
}
void CritSecRegistryDetach() {}

uint32_t LogInit() {
    return 1;
}
void LogTerm() {}

}  // namespace brel
