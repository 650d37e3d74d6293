#include "platform/sync.h"

#include <atomic>
#include <climits>

#include "platform/alloc.h"
#include "platform/objects.h"
#include "platform/posix/futex.h"

namespace brel {
namespace {

// A waker killed between its change and its wake delays the waiters by at most this.
constexpr uint64_t kSliceNs = 1000 * kNsPerMs;

using Word = std::atomic_ref<uint32_t>;

// Counts a thread in `waiters` for as long as it may sleep, so that wakers can skip the system
// call when nobody sleeps. The count is only a hint: a waiter killed while counted costs later
// wakers a needless call, and a count spoiled by another process delays waiters by a slice.
class WaiterCount {
public:
    explicit WaiterCount(uint32_t &waiters) : waiters_(waiters) {}
    ~WaiterCount() {
        if (counted_)
            Word(waiters_).fetch_sub(1);
    }
    WaiterCount(const WaiterCount &) = delete;
    WaiterCount &operator=(const WaiterCount &) = delete;

    // True the first time: the caller must read the state again before it sleeps.
    bool Register() {
        if (counted_)
            return false;
        Word(waiters_).fetch_add(1);
        counted_ = true;
        return true;
    }

private:
    uint32_t &waiters_;
    bool counted_ = false;
};

// Sleeps on `word` while it holds `seen`, with the waiter counted. Signalled means "look again".
PWait SleepOn(uint32_t &word, uint32_t seen, WaiterCount &count, const Deadline &deadline,
              bool shared) {
    uint64_t sleepNs = deadline.NextSleepNs(kSliceNs);
    if (sleepNs == 0)
        return PWait::Timeout;
    if (count.Register())
        return PWait::Signalled;
    return FutexWait(&word, seen, sleepNs, shared) ? PWait::Signalled : PWait::Failed;
}

void WakeWaiters(uint32_t &word, uint32_t &waiters, int count, bool shared) {
    if (Word(waiters).load() != 0)
        FutexWake(&word, count, shared);
}

// ---- event state ----

// state: bit 0 signalled, bit 1 manual reset (fixed at creation), bits 8 to 31 a generation.
// The generation advances with every pulse, every set of a manual-reset event, and every set
// that finds an automatic event still signalled while threads wait. pulseToken: for an automatic
// event, the generation of its last advance in bits 0 to 23 and kTokenClaimed once a waiter has
// taken that advance's release.
struct EventState {
    uint32_t state;
    uint32_t waiters;
    uint32_t pulseToken;
    uint32_t reserved;
};

constexpr uint32_t kSignalled = 1u;
constexpr uint32_t kManual = 2u;
constexpr uint32_t kEventFlags = kSignalled | kManual;
constexpr uint32_t kGenerationStep = 1u << 8;
constexpr uint32_t kTokenGeneration = 0x00FFFFFFu;
constexpr uint32_t kTokenClaimed = 0x80000000u;

void EventInit(EventState &e, bool manualReset, bool initialState) {
    e.state = (manualReset ? kManual : 0) | (initialState ? kSignalled : 0);
    e.waiters = 0;
    e.pulseToken = kTokenClaimed;  // generation 0 has nothing to give
    e.reserved = 0;
}

bool EventValid(EventState &e) {
    return (Word(e.state).load() & (kGenerationStep - 1) & ~kEventFlags) == 0;
}

// Moves the generation on from `s`, leaving the signalled bit as `signalled`; false (with `s`
// reloaded) when the state was no longer `s`. The token goes out before the generation, so a
// waiter that sees the new generation also finds its token. It moves on only from the
// generation of `s`: a publisher that read the state before others advanced it must not bring
// back a token that a waiter has taken (its state change then fails anyway).
bool AdvanceGeneration(EventState &e, uint32_t &s, uint32_t signalled) {
    const uint32_t next = ((s + kGenerationStep) & ~kSignalled) | signalled;
    if (!(s & kManual)) {
        Word token(e.pulseToken);
        uint32_t t = token.load();
        while ((t & kTokenGeneration) == s >> 8 && !token.compare_exchange_weak(t, next >> 8)) {
        }
    }
    return Word(e.state).compare_exchange_weak(s, next);
}

void EventSet(EventState &e, bool shared) {
    Word state(e.state);
    uint32_t s = state.load();
    for (;;) {
        if (s & kManual) {
            // The threads waiting now are released even if a reset comes before they run.
            if (AdvanceGeneration(e, s, kSignalled))
                return WakeWaiters(e.state, e.waiters, INT_MAX, shared);
        } else if (!(s & kSignalled)) {
            if (state.compare_exchange_weak(s, s | kSignalled))
                return WakeWaiters(e.state, e.waiters, 1, shared);
        } else if (Word(e.waiters).load() == 0) {
            return;
        } else if (AdvanceGeneration(e, s, kSignalled)) {
            // Still signalled: the waiter released last has not run yet. This set goes to
            // another waiter as a token, as if that one had gone already.
            return WakeWaiters(e.state, e.waiters, 1, shared);
        }
    }
}

void EventReset(EventState &e) {
    Word(e.state).fetch_and(~kSignalled);
}

void EventPulse(EventState &e, bool shared) {
    uint32_t s = Word(e.state).load();
    while (!AdvanceGeneration(e, s, 0)) {
    }
    WakeWaiters(e.state, e.waiters, INT_MAX, shared);
}

PWait EventWait(EventState &e, uint32_t timeoutMs, bool shared) {
    Word state(e.state);
    Deadline deadline(timeoutMs);
    WaiterCount count(e.waiters);
    uint32_t s = state.load();
    uint32_t entryGeneration = s >> 8;
    for (;;) {
        // A token first: the signalled bit may be a later set's, which another waiter can take.
        if ((s >> 8) != entryGeneration) {
            if (s & kManual)
                return PWait::Signalled;
            uint32_t token = s >> 8;
            if (Word(e.pulseToken).compare_exchange_strong(token, token | kTokenClaimed))
                return PWait::Signalled;
            entryGeneration = s >> 8;  // another waiter took this token
        }
        if (s & kSignalled) {
            if (s & kManual)
                return PWait::Signalled;
            if (state.compare_exchange_weak(s, s & ~kSignalled))
                return PWait::Signalled;
            continue;
        }
        PWait r = SleepOn(e.state, s, count, deadline, shared);
        if (r != PWait::Signalled)
            return r;
        s = state.load();
    }
}

// ---- semaphore state ----

struct SemaphoreState {
    uint32_t count;
    uint32_t maximum;
    uint32_t waiters;
    uint32_t reserved;
};

void SemaphoreInit(SemaphoreState &sem, uint32_t initialCount, uint32_t maximumCount) {
    sem.count = initialCount;
    sem.maximum = maximumCount;
    sem.waiters = 0;
    sem.reserved = 0;
}

bool SemaphoreValid(SemaphoreState &sem) {
    uint32_t maximum = Word(sem.maximum).load();
    return maximum != 0 && maximum <= kPlatSemaphoreLimit && Word(sem.count).load() <= maximum;
}

// `maximum` is the handle's own copy, taken when the state was checked: another process that may
// write the state can change the shared one. A count above it is refused as it is read.
PWait SemaphoreAcquire(SemaphoreState &sem, uint32_t maximum, uint32_t timeoutMs, bool shared) {
    Word countWord(sem.count);
    Deadline deadline(timeoutMs);
    WaiterCount count(sem.waiters);
    uint32_t c = countWord.load();
    for (;;) {
        if (c > maximum)
            return PWait::Failed;
        if (c != 0) {
            if (countWord.compare_exchange_weak(c, c - 1))
                return PWait::Signalled;
            continue;
        }
        PWait r = SleepOn(sem.count, 0, count, deadline, shared);
        if (r != PWait::Signalled)
            return r;
        c = countWord.load();
    }
}

bool SemaphoreRelease(SemaphoreState &sem, uint32_t maximum, uint32_t n, uint32_t *previous,
                      bool shared) {
    Word countWord(sem.count);
    uint32_t c = countWord.load();
    do {
        if (n == 0 || n > maximum || c > maximum - n)
            return false;
    } while (!countWord.compare_exchange_weak(c, c + n));
    if (previous)
        *previous = c;
    WakeWaiters(sem.count, sem.waiters, n > INT_MAX ? INT_MAX : int(n), shared);
    return true;
}

// ---- handles ----

// The state words of an event or semaphore: in its object file when it is named, in the handle
// itself when it is private to the process.
template <class State>
struct SyncObject {
    using StateType = State;
    State *state;
    ObjFile *file;
    State local;

    bool Shared() const { return file != nullptr; }
};

template <class Obj>
Obj *NewPrivate() {
    auto *obj = static_cast<Obj *>(MemAlloc(sizeof(Obj)));
    if (!obj)
        return nullptr;
    obj->file = nullptr;
    obj->state = &obj->local;
    return obj;
}

template <class Obj>
void CloseObject(Obj *obj) {
    if (!obj)
        return;
    ObjFileClose(obj->file);
    MemFree(obj);
}

// Creates or opens the named object of `request`; its state must pass `valid`, since any process
// that can open the file may have written it.
template <class Obj>
Obj *OpenNamed(const ObjRequest &request, bool (*valid)(typename Obj::StateType &)) {
    auto *obj = static_cast<Obj *>(MemAlloc(sizeof(Obj)));
    if (!obj)
        return nullptr;
    obj->file = ObjFileOpen(request, nullptr);
    if (obj->file) {
        obj->state = static_cast<typename Obj::StateType *>(ObjFileState(obj->file));
        if (valid(*obj->state))
            return obj;
    }
    CloseObject(obj);
    return nullptr;
}

// A named object is created or opened in the store; an unnamed one lives on the heap, private to
// the process. Either way `init` fills a fresh state from `settings`.
template <class Obj>
Obj *CreateObject(const char *name, uint16_t kind, uint32_t mode,
                  void (*init)(void *state, const void *context), const void *settings,
                  bool (*valid)(typename Obj::StateType &)) {
    if (name) {
        const ObjRequest request{name, kind,    sizeof(typename Obj::StateType), true, mode,
                                 init, settings};
        return OpenNamed<Obj>(request, valid);
    }
    Obj *obj = NewPrivate<Obj>();
    if (obj)
        init(obj->state, settings);
    return obj;
}

template <class Obj>
Obj *OpenObject(const char *name, uint16_t kind, bool (*valid)(typename Obj::StateType &)) {
    const ObjRequest request{name,    kind,   sizeof(typename Obj::StateType), false, 0,
                             nullptr, nullptr};
    return OpenNamed<Obj>(request, valid);
}

struct EventSettings {
    bool manualReset, initialState;
};

void InitEventFile(void *state, const void *context) {
    auto *settings = static_cast<const EventSettings *>(context);
    EventInit(*static_cast<EventState *>(state), settings->manualReset, settings->initialState);
}

struct SemaphoreSettings {
    uint32_t initialCount, maximumCount;
};

void InitSemaphoreFile(void *state, const void *context) {
    auto *settings = static_cast<const SemaphoreSettings *>(context);
    SemaphoreInit(*static_cast<SemaphoreState *>(state), settings->initialCount,
                  settings->maximumCount);
}

}  // namespace

struct PlatEvent : SyncObject<EventState> {};
struct PlatSemaphore : SyncObject<SemaphoreState> {
    uint32_t maximum;
};

PlatEvent *PlatEventCreate(const char *name, bool manualReset, bool initialState, uint32_t mode) {
    const EventSettings settings{manualReset, initialState};
    return CreateObject<PlatEvent>(name, kKindEvent, mode, InitEventFile, &settings, EventValid);
}

PlatEvent *PlatEventOpen(const char *name) {
    return OpenObject<PlatEvent>(name, kKindEvent, EventValid);
}

void PlatEventSet(PlatEvent *event) {
    EventSet(*event->state, event->Shared());
}

void PlatEventReset(PlatEvent *event) {
    EventReset(*event->state);
}

void PlatEventPulse(PlatEvent *event) {
    EventPulse(*event->state, event->Shared());
}

PWait PlatEventWait(PlatEvent *event, uint32_t timeoutMs) {
    return EventWait(*event->state, timeoutMs, event->Shared());
}

void PlatEventClose(PlatEvent *event) {
    CloseObject(event);
}

uint32_t PlatEventWaitersForTest(const PlatEvent *event) {
    return Word(event->state->waiters).load();
}

uint32_t PlatSemaphoreWaitersForTest(const PlatSemaphore *semaphore) {
    return Word(semaphore->state->waiters).load();
}

namespace {

// An existing semaphore must have the maximum the caller knows it by; the handle keeps it.
PlatSemaphore *WithMaximum(PlatSemaphore *semaphore, uint32_t maximumCount) {
    if (semaphore != nullptr && Word(semaphore->state->maximum).load() != maximumCount) {
        CloseObject(semaphore);
        return nullptr;
    }
    if (semaphore != nullptr)
        semaphore->maximum = maximumCount;
    return semaphore;
}

}  // namespace

PlatSemaphore *PlatSemaphoreCreate(const char *name, uint32_t initialCount, uint32_t maximumCount,
                                   uint32_t mode) {
    if (maximumCount == 0 || maximumCount > kPlatSemaphoreLimit || initialCount > maximumCount)
        return nullptr;
    const SemaphoreSettings settings{initialCount, maximumCount};
    return WithMaximum(CreateObject<PlatSemaphore>(name, kKindSemaphore, mode, InitSemaphoreFile,
                                                   &settings, SemaphoreValid),
                       maximumCount);
}

PlatSemaphore *PlatSemaphoreOpen(const char *name, uint32_t maximumCount) {
    return WithMaximum(OpenObject<PlatSemaphore>(name, kKindSemaphore, SemaphoreValid),
                       maximumCount);
}

PWait PlatSemaphoreAcquire(PlatSemaphore *semaphore, uint32_t timeoutMs) {
    return SemaphoreAcquire(*semaphore->state, semaphore->maximum, timeoutMs, semaphore->Shared());
}

bool PlatSemaphoreRelease(PlatSemaphore *semaphore, uint32_t count, uint32_t *previous) {
    return SemaphoreRelease(*semaphore->state, semaphore->maximum, count, previous,
                            semaphore->Shared());
}

void PlatSemaphoreClose(PlatSemaphore *semaphore) {
    CloseObject(semaphore);
}

ObjFile *PlatSharedMemCreate(const char *name, uint32_t size, uint32_t mode) {
    return ObjFileOpen({name, kKindSharedMem, size, true, mode, nullptr, nullptr}, nullptr);
}

ObjFile *PlatSharedMemOpen(const char *name) {
    return ObjFileOpen({name, kKindSharedMem, 0, false, 0, nullptr, nullptr}, nullptr);
}

}  // namespace brel
