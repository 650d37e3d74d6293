/* Install paths and product data. */
#ifndef QXBREL64_PATHS_H
#define QXBREL64_PATHS_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_END_DECLS

#endif
