/* Text and XML logs and the XML text builder. */
#ifndef QXBREL64_LOG_H
#define QXBREL64_LOG_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_END_DECLS

#endif
