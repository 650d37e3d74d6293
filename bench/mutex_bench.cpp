// Uncontended lock and unlock of the library's mutex, unnamed and named, against the pthread
// mutex in the same binary.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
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
        if (threads > 1) thread_ = std::thread([this] { while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }
    ~OtherThread() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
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

void BM_UnnamedMutex(benchmark::State &state) { LockUnlock(state, brel::MutexCreate(nullptr, 0)); }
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

}  // namespace
