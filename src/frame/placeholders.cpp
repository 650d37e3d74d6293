#include "frame/placeholders.h"

namespace brel {

uint32_t NetInit() {
    return 1;
}
void NetTerm() {}

uint32_t LogInit() {
    return 1;
}
void LogTerm() {}

}  // namespace brel
