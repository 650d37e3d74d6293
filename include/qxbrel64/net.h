/* Host names and addresses. */
#ifndef QXBREL64_NET_H
#define QXBREL64_NET_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_END_DECLS

#endif
