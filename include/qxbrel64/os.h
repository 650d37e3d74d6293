/* Operating-system layer: kernel objects, locks, threads, libraries, event log, system services. */
#ifndef QXBREL64_OS_H
#define QXBREL64_OS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- kernel objects ---- */

/*
 * A library mutex: named mutexes are shared by every process that uses the same name.
 *
 * For every kind: only the first 257 bytes of a name count, so longer names that agree in
 * them name the same object; an empty name is refused. Create and Open give NULL on failure,
 * Open also when no object of that name exists.
 *
 * Calls on a handle give StatusInvalidParameter for NULL and StatusInvalidData for a handle of
 * another kind. A forked child may only destroy or free the handles it inherited.
 */
#ifdef __cplusplus
namespace brel {
struct OSMutex;
}
typedef brel::OSMutex OSMutex;
#else
typedef struct OSMutex OSMutex;
#endif

/* name: UTF-8 or NULL (private to the process). A named mutex is open to every account. */
QXBREL_API OSMutex *KQMutexCreate(const char *name);
/* word: the permission word (access codes for Administrators, Power Users and Users in bytes
   3, 2 and 1; bit 1, 0x2, the caller's own account). Only an access code with bit 0 set (full
   access) opens the object to that group, since every handle asks for all access. 0xFFFFFFFF
   is every group; 0 is the caller's account and its first group, which is Administrators for
   root and Users, so every account, for anyone else. */
QXBREL_API OSMutex *KQMutexCreate_s(const char *name, uint32_t word);
QXBREL_API OSMutex *KQMutexOpen(const char *name);
/* Not re-entrant: a second lock by the holding thread waits its timeout and returns
   StatusTimeout (at once with KQ_INFINITE). A lock abandoned by a holder that ended is granted
   with StatusSuccess. UnLock gives StatusFailure to a thread that does not hold the mutex.
   Destroy does not release a held mutex: other lockers wait until the holding thread ends. */
QXBREL_API StatusCode KQMutexLock(OSMutex *mutex, uint32_t timeoutMs);
QXBREL_API StatusCode KQMutexUnLock(OSMutex *mutex);
QXBREL_API void KQMutexDestroy(OSMutex *mutex);

/* ---- end kernel objects ---- */

/* ---- events, semaphores, shared memory ---- */

#ifdef __cplusplus
namespace brel {
struct OSEvent;
struct OSSemaphore;
struct OSSharedMem;
}  // namespace brel
typedef brel::OSEvent OSEvent;
typedef brel::OSSemaphore OSSemaphore;
typedef brel::OSSharedMem OSSharedMem;
#else
typedef struct OSEvent OSEvent;
typedef struct OSSemaphore OSSemaphore;
typedef struct OSSharedMem OSSharedMem;
#endif

/*
 * The plain creates open a named object to every local account, which may then signal it,
 * change its count or read and write its bytes; give anything sensitive a restrictive word
 * through the _s form (bit 1 alone: the caller's own account). Shared memory is only ever
 * plain data for its users: never place in it what a process must be able to trust. An account
 * that may write shared memory may also shrink it, and a process that then touches a view past
 * the new end is killed by SIGBUS.
 *
 * name: UTF-8, or NULL for an object private to the process (not shared memory). A create that
 * meets an existing object of that name opens it with its own settings. word: the permission
 * word, as for KQMutexCreate_s.
 */

/* manualReset non-zero: stays signalled until reset; initialState non-zero: signalled. */
QXBREL_API OSEvent *KQEventCreate(const char *name, int16_t manualReset, int16_t initialState);
QXBREL_API OSEvent *KQEventCreate_s(const char *name, int16_t manualReset, int16_t initialState,
                                    uint32_t word);
QXBREL_API OSEvent *KQEventOpen(const char *name);
/* Setting a signalled event changes nothing, except that an automatic event set again before
   the waiter it released has run releases one more waiter; a third set in that time may be
   lost. */
QXBREL_API StatusCode KQEventSet(OSEvent *event);
QXBREL_API StatusCode KQEventReset(OSEvent *event);
/* Releases the threads waiting at the time (all, or one of an automatic event), then leaves the
   event reset. Unreliable, as pulses are: a thread just arriving at its wait may miss it. */
QXBREL_API StatusCode KQEventPulse(OSEvent *event);
/* StatusSuccess when signalled, StatusTimeout when timeoutMs passed (KQ_INFINITE: no limit). */
QXBREL_API StatusCode KQEventWait(OSEvent *event, uint32_t timeoutMs);
QXBREL_API void KQEventDestroy(OSEvent *event);

/* Counts from initialCount (0 to 32767) up to 32767. */
QXBREL_API OSSemaphore *KQSemaphoreCreate(const char *name, int32_t initialCount);
QXBREL_API OSSemaphore *KQSemaphoreCreate_s(const char *name, int32_t initialCount, uint32_t word);
QXBREL_API OSSemaphore *KQSemaphoreOpen(const char *name);
QXBREL_API StatusCode KQSemaphoreAcquireWait(OSSemaphore *semaphore, uint32_t timeoutMs);
/* Adds count; StatusFailure with the count unchanged when count is below 1 or the sum would
   pass 32767, StatusInvalidParameter when count itself is above 32767. previousCount (may be
   NULL) gets the count before, on success only. */
QXBREL_API StatusCode KQSemaphoreRelease(OSSemaphore *semaphore, int32_t count,
                                         int32_t *previousCount);
QXBREL_API void KQSemaphoreDestroy(OSSemaphore *semaphore);

/* A fresh object is size bytes of zeros (1 to 0x7FFFFFFF), reserved at once. An existing one is
   opened when it holds at least size bytes, and refused (NULL) when it is smaller; its whole
   size is mapped. */
QXBREL_API OSSharedMem *KQSharedMemCreate(const char *name, uint32_t size);
QXBREL_API OSSharedMem *KQSharedMemCreate_s(const char *name, uint32_t size, uint32_t word);
QXBREL_API OSSharedMem *KQSharedMemOpen(const char *name);
/* The address of this handle's view; NULL for a null handle or one of another kind. */
QXBREL_API void *KQSharedMemGetAddressPtr(OSSharedMem *mem);
QXBREL_API void KQSharedMemFree(OSSharedMem *mem);

/* ---- end events, semaphores, shared memory ---- */

/* ---- threads ---- */

#ifdef __cplusplus
namespace brel {
struct OSThread;
}
typedef brel::OSThread OSThread;
#else
typedef struct OSThread OSThread;
#endif

/*
 * Threads get the platform's default stack, at least 1 MiB. A handle from KQThreadStart is
 * used by one thread at a time and freed by exactly one KQThreadStop or KQThreadKill.
 */

/* Runs routine(argument) on a new thread; NULL for a NULL routine or when no thread starts. */
QXBREL_API OSThread *KQThreadStart(KQRoutine routine, void *argument);
/* Waits until the routine has returned and the thread has ended, then frees the handle:
   StatusSuccess, or StatusInvalidParameter for NULL. It does not ask the routine to end, so a
   stop of a routine that never returns does not return either. A thread that stops its own
   handle gets StatusSuccess at once and runs on until its routine returns. */
QXBREL_API StatusCode KQThreadStop(OSThread *thread);
/* Asks the thread to stop and frees the handle at once: StatusSuccess, or
   StatusInvalidParameter for NULL. There is no immediate kill: the thread stops at its next
   cancellation point of the C library (a sleep, a read or write, a wait on a condition
   variable, ...), unwinding its C++ frames. The waits of this library's mutexes, events and
   semaphores and KQThreadYield are not such points; a routine that reaches none keeps
   running. The library holds cancellation off while it holds
   a process-wide lock or loads or unloads a library, and frees none of the thread's memory. */
QXBREL_API StatusCode KQThreadKill(OSThread *thread);
/* Runs routine(argument) on a thread that nobody waits for; its result is dropped.
   StatusSuccess, StatusInvalidParameter for a NULL routine, StatusFailure when no thread
   starts. */
QXBREL_API StatusCode KQThreadStartAndRelease(KQThreadStartRoutine routine, void *argument);
/* The kernel's ID of the calling thread; IDs of ended threads are given out again. */
QXBREL_API uint32_t KQThreadGetID(void);
QXBREL_API void KQThreadYield(void);

/* ---- end threads ---- */

/* ---- libraries ---- */

#ifdef __cplusplus
namespace brel {
struct OSLib;
}
typedef brel::OSLib OSLib;
#else
typedef struct OSLib OSLib;
#endif

/*
 * path: UTF-8, at most 255 UTF-16 units. A path with a '/' (a '\' counts as one) is a file; a
 * relative one resolves against the working directory, so prefer absolute paths. A bare name
 * is searched as the dynamic loader does (LD_LIBRARY_PATH, the runpath, the loader's cache and
 * its default directories, not the working directory), and no suffix is added. Every symbol
 * the library needs is bound at load, and its own symbols stay local to it.
 */
QXBREL_API OSLib *KQLibLoad(const char *path);
/* NULL for a NULL or unusable handle, a NULL name, a name that is a small number (there are
   no ordinals) or a missing export. */
QXBREL_API void *KQLibLinkToExportFN(OSLib *library, const char *name);
/* Checks only: StatusSuccess; StatusInvalidParameter for a NULL handle or address;
   StatusInvalidData for another kind of handle or one with no library. */
QXBREL_API StatusCode KQLibUnLinkFromExportFN(OSLib *library, void *address);
/* StatusSuccess; StatusInvalidParameter for NULL; StatusInvalidData for another kind of
   handle, one with no library, or the handle of a shared library (given by
   KQFLibLinkToExportFN, which keeps it); StatusFailure when the library cannot be unloaded
   (the handle stays valid). */
QXBREL_API StatusCode KQLibUnLoad(OSLib *library);

/*
 * Shared libraries: each path (compared byte for byte) is loaded once for any number of named
 * clients and unloaded when its last client lets go; resolved exports are kept. With a NULL
 * export name the result is the library's handle, which stays the registry's: use it with
 * KQLibLinkToExportFN, never with KQLibUnLoad. NULL on failure; a client registered by a call
 * whose export is missing stays registered. A library's own start-up or shut-down code must not
 * call these two (the call fails).
 */
QXBREL_API void *KQFLibLinkToExportFN(const char *client, const char *path, const char *name);
/* StatusSuccess, also for a path not loaded or a client it does not hold;
   StatusInvalidParameter for a NULL argument; StatusFailure when the client could not be
   removed. */
QXBREL_API StatusCode KQFLibUnLoad(const char *client, const char *path);

/* ---- end libraries ---- */

/* ---- reader/writer locks ---- */

#ifdef __cplusplus
namespace brel {
struct RWLock;
}
typedef brel::RWLock RWLock;
#else
typedef struct RWLock RWLock;
#endif

/* Any number of readers or one writer; a writer that has begun its request goes before readers
   that arrive after it. name: UTF-8, or NULL for a lock private to the process; an empty name
   gives NULL. A named lock's parts (its guard mutex and two semaphores) are kernel objects that
   every handle of that name shares, in any process, created with permission word 0 (as for
   KQMutexCreate_s). But each handle counts its own readers and writers:
   readers and writers exclude each other only among the users of one handle, not across
   handles or processes. Use a named mutex for exclusion between processes. */
QXBREL_API RWLock *KQRWLCreate(const char *name);
/* periodMs bounds each single wait on the lock's semaphore, after which the request looks
   again; a request never times out. StatusSuccess once granted; StatusWriteError when
   0x7FFFFFFF requests of that side already wait; StatusFailure when the lock is destroyed or
   the library unloads while waiting. */
QXBREL_API StatusCode KQRWLReadLockGet(RWLock *lock, uint32_t periodMs);
QXBREL_API StatusCode KQRWLWriteLockGet(RWLock *lock, uint32_t periodMs);
/* A release does not check that the caller holds the lock; NULL or another kind is ignored. */
QXBREL_API void KQRWLReadLockRelease(RWLock *lock);
QXBREL_API void KQRWLWriteLockRelease(RWLock *lock);
/* Wakes every waiting request, which then gives StatusFailure, and frees the lock once they
   have all returned. Holders are not waited for: the lock must not be used after this. */
QXBREL_API void KQRWLDestroy(RWLock *lock);

/* ---- end reader/writer locks ---- */

/* ---- keyed critical sections ---- */

/* Runs routine(argument) under a critical section that belongs to the routine: calls with the
   same routine, from any thread of the process, run one at a time; calls with different
   routines run side by side. A routine may call this again, with itself (run at once, on the
   same thread) or with another. Nothing is run, and nothing reported, for a NULL routine, a
   timeout other than KQ_INFINITE, a library not loaded, or no memory. */
QXBREL_API void KQCriticalSectionExecute(KQRoutine routine, void *argument, uint32_t timeout);

/* ---- end keyed critical sections ---- */

/* ---- system services ---- */

/* Starts a shutdown, or a restart when reboot is non-zero; force does not wait for programs
 * that ask to delay it. 1 when the system accepted the request, else 0; always 0 while the
 * variable QXBREL64_NO_SHUTDOWN is set. */
QXBREL_API uint16_t KQOSShutdown(int16_t force, int16_t reboot);
/* Always 1. */
QXBREL_API uint32_t KQOSTypeGet(void);
/* Milliseconds of a monotonic clock since the library was loaded; -1 stands for no value. */
QXBREL_API int64_t KQRefTicksGet(void);
/* 1 with the difference (now - start, 0 when not positive) and the flags stored through the
 * non-null pointers; 0 when start or now is -1, nothing stored. passed and timedOut: the
 * difference exceeds timeout. A timeout of -1 is none: passed means a positive difference and
 * timedOut is 0. */
QXBREL_API uint16_t KQRefTicksDiffCheckTimer(int64_t start, int64_t now, int64_t timeout,
                                             int64_t *difference, uint16_t *passed,
                                             uint16_t *timedOut);
/* A copy of the variable's value, freed with KQFreeMem, and its size with the terminator;
 * null, the size untouched, for a null name, a variable not set or no memory. A setuid or
 * setgid process sees no variables. Reading races a setenv in another thread. */
QXBREL_API char *KQEnvDup(const char *name, uint32_t *size);
/* Kept for callers; there is no export context here: Get stores 0, Set and Reset do nothing. */
QXBREL_API void KQGetExportContext(uint32_t *out);
QXBREL_API void KQSetExportContext(void *save, uint32_t *context);
QXBREL_API void KQResetExportContext(void *save);
/* Names are long everywhere on Linux: nothing to switch, both return 0. */
QXBREL_API uint32_t KQLongFileNamesDisable(void);
QXBREL_API uint32_t KQLongFileNamesEnable(void);
/* 1 when input is waiting on standard input (a key pressed, on a terminal), else 0. */
QXBREL_API int32_t KQkbhit(void);

/* ---- end system services ---- */

/* ---- the system's event log ---- */

/* One event for the system's log under `source` (UTF-8; the record's tag is the source cut to
 * 32 bytes of [A-Za-z0-9._-], any other character "_"). type: LogEventType; 0, 1, 2, 8 and 16
 * as they are, any other value information. The message (UTF-8) goes to the record with its
 * control characters as "#" and three octal digits; the data as hex, its first 1024 bytes. A
 * registry value "OSLOG" beginning with "disabled" under HKEY_LOCAL_MACHINE\SOFTWARE\Varn
 * Computer Corporation\Halvora\Applications\Tovrani turns reporting off; it is read at the
 * first call in the process. 0 reported or switched off; 16 source or message over 1023
 * UTF-16 units; 257 not UTF-8; 271 NULL source or message, or NULL data with a size;
 * 0xFFFFFFFF no memory, data over 61440 bytes, or the system's log did not take the record at
 * once (no log daemon, or its queue full): reporting never waits. The data reaches the
 * system's log as it is; keep secrets out of it. */
QXBREL_API StatusCode KQAppendToOSSysLog(LogEventType type, uint16_t category, uint32_t eventID,
                                         const char *source, const char *message, const void *data,
                                         uint32_t dataSize);

/* ---- end the system's event log ---- */

QXBREL_END_DECLS

#endif
