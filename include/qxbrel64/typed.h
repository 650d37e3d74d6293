/* Typed values, name=value parameters and self-describing objects. */
#ifndef QXBREL64_TYPED_H
#define QXBREL64_TYPED_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* The system's default language as a Windows language ID (1033 for English, US), zero-extended.
 * On Linux it is the process's: the first of LC_ALL, LC_MESSAGES and LANG that is set, and
 * 1033 when none is or its language is not one the library knows. */
QXBREL_API uint32_t KQGetLocalLanguageID(void);

QXBREL_END_DECLS

#endif
