/* Operating-system layer: kernel objects, locks, threads, libraries, event log, system services. */
#ifndef QXBREL64_OS_H
#define QXBREL64_OS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- kernel objects ---- */

/* A library mutex: named mutexes are shared by every process that uses the same name. */
#ifdef __cplusplus
namespace brel { struct OSMutex; }
typedef brel::OSMutex OSMutex;
#else
typedef struct OSMutex OSMutex;
#endif

/* name: UTF-8 or NULL (private to the process). A named mutex is open to every account. */
QXBREL_API OSMutex *KQMutexCreate(const char *name);
/* word: the permission word (access codes for Administrators, Power Users and Users in bytes
   3, 2 and 1; bit 1 the caller's own account). */
QXBREL_API OSMutex *KQMutexCreate_s(const char *name, uint32_t word);
QXBREL_API OSMutex *KQMutexOpen(const char *name);
/* Not re-entrant: a second lock by the holding thread waits its timeout and returns
   StatusTimeout. A lock abandoned by a holder that ended is granted with StatusSuccess. */
QXBREL_API StatusCode KQMutexLock(OSMutex *mutex, uint32_t timeoutMs);
QXBREL_API StatusCode KQMutexUnLock(OSMutex *mutex);
QXBREL_API void KQMutexDestroy(OSMutex *mutex);

/* ---- end kernel objects ---- */

/* ---- system services ---- */

/* Starts a shutdown, or a restart when reboot is non-zero; force does not wait for programs
 * that ask to delay it. 1 when the system accepted the request, else 0. */
QXBREL_API uint16_t KQOSShutdown(int16_t force, int16_t reboot);
/* Always 1. */
QXBREL_API uint32_t KQOSTypeGet(void);
/* Milliseconds of a monotonic clock since the library was loaded; -1 stands for no value. */
QXBREL_API int64_t KQRefTicksGet(void);
/* 1 with the difference (now - start, 0 when not positive) and the flags stored through the
 * non-null pointers; 0 when start or now is -1, nothing stored. A timeout of -1 is none. */
QXBREL_API uint16_t KQRefTicksDiffCheckTimer(int64_t start, int64_t now, int64_t timeout,
                                             int64_t *difference, uint16_t *passed,
                                             uint16_t *timedOut);
/* A copy of the variable's value, freed with KQFreeMem, and its size with the terminator;
 * null, the size untouched, for a null name, a variable not set or no memory. A setuid or
 * setgid process sees no variables. Reading races a setenv in another thread. */
QXBREL_API char *KQEnvDup(const char *name, uint32_t *size);
QXBREL_API void KQGetExportContext(uint32_t *out);
QXBREL_API void KQSetExportContext(void *save, uint32_t *context);
QXBREL_API void KQResetExportContext(void *save);
QXBREL_API uint32_t KQLongFileNamesDisable(void);
QXBREL_API uint32_t KQLongFileNamesEnable(void);
/* Non-zero when input is waiting on standard input (a key pressed, on a terminal). */
QXBREL_API int32_t KQkbhit(void);

/* ---- end system services ---- */

QXBREL_END_DECLS

#endif
