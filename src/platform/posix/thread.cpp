#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

namespace brel {

constinit thread_local uint32_t detail::tThreadID = 0;

namespace {

constinit pthread_once_t gAtforkOnce = PTHREAD_ONCE_INIT;

// The forking thread lives on in the child under another ID.
void InChildAfterFork() {
    detail::tThreadID = 0;
}

void AddForkHandler() {
    pthread_atfork(nullptr, nullptr, InChildAfterFork);
}

}  // namespace

uint32_t detail::ThreadGetIDFirst() {
    // Every caller waits until the handler is in place: an ID cached before that would live on
    // in a child forked meanwhile.
    pthread_once(&gAtforkOnce, AddForkHandler);
    tThreadID = static_cast<uint32_t>(gettid());
    return tThreadID;
}

}  // namespace brel
