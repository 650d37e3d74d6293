// Tests never reach the machine's log: without a test socket every report fails as it does
// where no daemon listens.
#include "platform/eventlog.h"

namespace brel {

const char *EventLogDefaultSocketPath() {
    return nullptr;
}

}  // namespace brel
