/* INI files, file helpers, property files, string-ID and PCI device-name files. */
#ifndef QXBREL64_CONFIG_H
#define QXBREL64_CONFIG_H

#include "types.h"

QXBREL_BEGIN_DECLS

QXBREL_END_DECLS

#endif
