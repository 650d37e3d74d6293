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

/* ---- end system services ---- */

QXBREL_END_DECLS

#endif
