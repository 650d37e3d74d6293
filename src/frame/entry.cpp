// The loader's notifications, compiled only into the shared library. A constructor cannot
// fail a load: when the start-up chain fails the library stays mapped in the not-loaded
// state, and every export behaves as it does after tear-down.
#include "frame/library.h"

namespace {

__attribute__((constructor(101))) void QxbrelProcessAttach() {
    brel::DllMain(nullptr, brel::kReasonProcessAttach, nullptr);
}

__attribute__((destructor(101))) void QxbrelProcessDetach() {
    brel::DllMain(nullptr, brel::kReasonProcessDetach, nullptr);
}

}  // namespace
