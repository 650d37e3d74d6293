// Waits on an observable condition instead of a sleep: a test that needs another thread or
// process to have reached a state (asleep in a wait, say) polls for that state.
#pragma once

#include <chrono>
#include <thread>

namespace brel::test {

// True once `condition` holds; false only when it still does not after half a minute, which
// stands for a hang rather than a slow machine.
template <class Condition>
bool WaitUntil(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace brel::test
