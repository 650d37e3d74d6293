// Lock and unlock of the library's mutex, unnamed and named, against the pthread mutex in the
// same binary: uncontended, and with 2 and 4 threads taking turns on one mutex.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "os/mutex.h"
#include "platform/objects.h"

namespace {

// `threads` 2 keeps a second thread alive, as in the multi-threaded hosts the library serves:
// glibc's mutex skips its atomic operations while a process has one thread.
class OtherThread {
public:
    explicit OtherThread(int64_t threads) {
        if (threads > 1)
            thread_ = std::thread([this] {
                while (!stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    }
    ~OtherThread() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_PthreadMutex(benchmark::State &state) {
    OtherThread other(state.range(0));
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_destroy(&mutex);
}
BENCHMARK(BM_PthreadMutex)->Arg(1)->Arg(2);

// The peer of a named mutex: one that other processes may share.
void BM_PthreadSharedMutex(benchmark::State &state) {
    OtherThread other(state.range(0));
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attributes);
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_destroy(&mutex);
    pthread_mutexattr_destroy(&attributes);
}
BENCHMARK(BM_PthreadSharedMutex)->Arg(1)->Arg(2);

void LockUnlock(benchmark::State &state, brel::OSMutex *mutex) {
    OtherThread other(state.range(0));
    for (auto _ : state) {
        brel::MutexLock(mutex, 0xFFFFFFFFu);
        brel::MutexUnLock(mutex);
    }
    brel::MutexDestroy(mutex);
}

void BM_UnnamedMutex(benchmark::State &state) {
    LockUnlock(state, brel::MutexCreate(nullptr, 0));
}
BENCHMARK(BM_UnnamedMutex)->Arg(1)->Arg(2);

// The named object lives in a private directory, not in the machine's object directory.
void BM_NamedMutex(benchmark::State &state) {
    std::string dir = "/tmp/qxbrel-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || !brel::ObjSetDirForTest(dir.c_str())) {
        state.SkipWithError("no object directory");
        return;
    }
    LockUnlock(state, brel::MutexCreate("bench", 0));
    rmdir(dir.c_str());
}
BENCHMARK(BM_NamedMutex)->Arg(1)->Arg(2);

// ---- Contended: every thread takes one mutex around a short critical section ----

enum class Peer { Pthread, PthreadShared, Unnamed, Named };

pthread_mutex_t gPthread;
brel::OSMutex *gOurs;
char gDir[] = "/tmp/qxbrel-bench-XXXXXX";
uint64_t gCounter;

template <Peer peer>
void SetUpContended(const benchmark::State &) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    if (peer == Peer::PthreadShared)
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(&gPthread, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (peer == Peer::Unnamed)
        gOurs = brel::MutexCreate(nullptr, 0);
    if (peer == Peer::Named && mkdtemp(gDir) != nullptr && brel::ObjSetDirForTest(gDir))
        gOurs = brel::MutexCreate("bench", 0);
}

template <Peer peer>
void TearDownContended(const benchmark::State &) {
    pthread_mutex_destroy(&gPthread);
    if (peer == Peer::Unnamed || peer == Peer::Named)
        brel::MutexDestroy(gOurs);
    gOurs = nullptr;
    if (peer == Peer::Named) {
        brel::ObjSetDirForTest(nullptr);
        rmdir(gDir);
        std::strcpy(gDir + std::strlen(gDir) - 6, "XXXXXX");
    }
}

template <Peer peer>
void BM_Contended(benchmark::State &state) {
    const bool ours = peer == Peer::Unnamed || peer == Peer::Named;
    if (ours && gOurs == nullptr) {
        state.SkipWithError("no mutex");
        return;
    }
    for (auto _ : state) {
        if (ours) {
            brel::MutexLock(gOurs, 0xFFFFFFFFu);
        } else {
            pthread_mutex_lock(&gPthread);
        }
        for (int i = 0; i < 8; ++i)
            benchmark::DoNotOptimize(++gCounter);
        if (ours) {
            brel::MutexUnLock(gOurs);
        } else {
            pthread_mutex_unlock(&gPthread);
        }
    }
}

#define CONTENDED(peer)                           \
    BENCHMARK(BM_Contended<Peer::peer>)           \
        ->Name("Contended/" #peer)                \
        ->Setup(SetUpContended<Peer::peer>)       \
        ->Teardown(TearDownContended<Peer::peer>) \
        ->Threads(2)                              \
        ->Threads(4)                              \
        ->UseRealTime()
CONTENDED(Pthread);
CONTENDED(PthreadShared);
CONTENDED(Unnamed);
CONTENDED(Named);

}  // namespace
