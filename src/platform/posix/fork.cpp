#include "platform/fork.h"

#include <pthread.h>

#include "platform/mutex.h"
#include "platform/thread.h"

namespace brel {

constinit std::atomic<uint32_t> detail::gForkGeneration{0};
constinit std::atomic<bool> detail::gForkHandlerReady{false};

namespace {

constinit pthread_once_t gForkOnce = PTHREAD_ONCE_INIT;

void InChildAfterFork() {
    detail::tThreadID = 0;     // the forking thread lives on under another ID
    detail::tHeldMutexes = 0;  // the mutex words name the parent's threads
    detail::gForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

void AddHandler() {
    pthread_atfork(nullptr, nullptr, InChildAfterFork);
    detail::gForkHandlerReady.store(true, std::memory_order_release);
}

}  // namespace

void detail::ForkHandlerInstall() {
    pthread_once(&gForkOnce, AddHandler);
}

}  // namespace brel
