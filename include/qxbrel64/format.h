/* Bounded formatted printing. */
#ifndef QXBREL64_FORMAT_H
#define QXBREL64_FORMAT_H

#include <stdarg.h>

#include "types.h"

QXBREL_BEGIN_DECLS

/*
 * Prints into buffer, never more than size - 1 bytes, and terminates what it stored. Sizes
 * are 1 to 2^31: size 0 stores nothing, a larger size only the terminator. Returns the count
 * of bytes stored; with a NULL buffer, the count that would be stored in a buffer of that
 * size. A "%n" at the end of the format learns the length of the whole text, cut off or not.
 *
 * The grammar is the library's own: every integer is 32 bits ("l" changes nothing, "h" makes
 * it 16), "%S" takes UCS-2 text, "%p" prints the low 32 bits, and there is no locale.
 *
 * The format must be a constant of the program: "%n" writes through an argument, so pass
 * outside text as the argument of "%s", never as the format.
 */
QXBREL_API uint32_t KQsnprintf(char *buffer, uint32_t size, const char *format, ...);
/* As KQsnprintf. On some platforms this consumes args: va_copy it first to use it again. */
QXBREL_API uint32_t KQvsnprintf(char *buffer, uint32_t size, const char *format, va_list args);

QXBREL_END_DECLS

#endif
