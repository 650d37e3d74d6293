/* Bounded formatted printing. */
#ifndef QXBREL64_FORMAT_H
#define QXBREL64_FORMAT_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_END_DECLS

#endif
