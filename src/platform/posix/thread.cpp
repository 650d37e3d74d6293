#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace brel {

constinit thread_local uint32_t detail::tThreadID = 0;

namespace {

constinit std::atomic<bool> gAtforkRegistered{false};

// The forking thread lives on in the child under another ID.
void InChildAfterFork() {
    detail::tThreadID = 0;
}

}  // namespace

uint32_t detail::ThreadGetIDFirst() {
    if (!gAtforkRegistered.exchange(true))
        pthread_atfork(nullptr, nullptr, InChildAfterFork);
    tThreadID = static_cast<uint32_t>(gettid());
    return tThreadID;
}

}  // namespace brel
