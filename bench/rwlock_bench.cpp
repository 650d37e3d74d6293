// Read-lock and write-lock acquire + release of the library's reader/writer lock against the
// pthread rwlock in the same binary: one thread, and four threads on one lock.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include "os/rwlock.h"
#include "qxbrel64/types.h"

namespace {

// Peer and Op are template arguments of the functions below, so each instantiation fixes its
// branch at compile time and the timed loop makes no run-time choice.
enum class Peer { Pthread, Ours };
enum class Op { Read, Write };

pthread_rwlock_t gPthread;
// Null before SetUp, after TearDown, or when creation failed; BM_Lock tests for that.
brel::RWLock *gOurs;

// The benchmark library calls this once per run, before the threads start, so all four threads
// contend for one lock.
template <Peer peer>
void SetUp(const benchmark::State &) {
    if (peer == Peer::Pthread)
        pthread_rwlock_init(&gPthread, nullptr);
    else
        gOurs = brel::RWLCreate(nullptr);
}

template <Peer peer>
void TearDown(const benchmark::State &) {
    if (peer == Peer::Pthread) {
        pthread_rwlock_destroy(&gPthread);
    } else {
        brel::RWLDestroy(gOurs);
        gOurs = nullptr;
    }
}

template <Peer peer, Op op>
void BM_Lock(benchmark::State &state) {
    if (peer == Peer::Ours && gOurs == nullptr) {
        state.SkipWithError("no lock");
        return;
    }
    // Each iteration is one uncontended or contended acquire and release with an empty critical
    // section.
    for (auto _ : state) {
        if (peer == Peer::Pthread) {
            op == Op::Read ? pthread_rwlock_rdlock(&gPthread) : pthread_rwlock_wrlock(&gPthread);
            pthread_rwlock_unlock(&gPthread);
        } else if (op == Op::Read) {
            brel::RWLReadLockGet(gOurs, KQ_INFINITE);
            brel::RWLReadLockRelease(gOurs);
        } else {
            brel::RWLWriteLockGet(gOurs, KQ_INFINITE);
            brel::RWLWriteLockRelease(gOurs);
        }
    }
}

// RWLOCK_BENCH(Ours, Read) registers "Read/Ours" at one and four threads. Wall-clock time is used
// because CPU time would miss threads asleep on the lock.
#define RWLOCK_BENCH(peer, op)             \
    BENCHMARK(BM_Lock<Peer::peer, Op::op>) \
        ->Name(#op "/" #peer)              \
        ->Setup(SetUp<Peer::peer>)         \
        ->Teardown(TearDown<Peer::peer>)   \
        ->Threads(1)                       \
        ->Threads(4)                       \
        ->UseRealTime()
RWLOCK_BENCH(Pthread, Read);
RWLOCK_BENCH(Ours, Read);
RWLOCK_BENCH(Pthread, Write);
RWLOCK_BENCH(Ours, Write);

}  // namespace
