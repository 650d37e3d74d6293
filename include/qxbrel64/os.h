/* Operating-system layer: kernel objects, locks, threads, libraries, event log, system services. */
#ifndef QXBREL64_OS_H
#define QXBREL64_OS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- kernel objects ---- */

/* ---- end kernel objects ---- */

/* ---- system services ---- */

/* ---- end system services ---- */

QXBREL_END_DECLS

#endif
