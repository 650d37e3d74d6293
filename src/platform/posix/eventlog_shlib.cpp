/*
 * Names the local syslog daemon's socket as the default destination.
 */
#include "platform/eventlog.h"

namespace brel {

const char *EventLogDefaultSocketPath() {
    return "/dev/log";
}

}  // namespace brel
