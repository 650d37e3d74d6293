/* Typed values, name=value parameters and self-describing objects. */
#ifndef QXBREL64_TYPED_H
#define QXBREL64_TYPED_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_END_DECLS

#endif
