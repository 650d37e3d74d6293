/* Linked lists, the red-black tree and the ID table. */
#ifndef QXBREL64_CONTAINERS_H
#define QXBREL64_CONTAINERS_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_END_DECLS

#endif
