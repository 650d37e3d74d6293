/* Text and XML logs and the XML text builder. */
#ifndef QXBREL64_LOG_H
#define QXBREL64_LOG_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- log paths and sizes ---- */

/* LogKind bits. */
#define LogKindEventLog ((LogKind)2u)
#define LogKindText ((LogKind)4u)
#define LogKindXML ((LogKind)8u)

/* The default text log (bit 4) or XML log (bit 8; it wins when both are set): the directory
 * "log" under the logs path of the default component, then "qxsys64.log" or "qxsys64.xml".
 * *size must be at least 256 (else 16 and 256). 0; 2 (kind 0); 1 (bit 2: the event log has no
 * file); 271 (NULL argument); 272; 0xFFFFFFFF (an install path too long for a log path); the
 * install-path look-up's status. A kind with neither bit gives 0 and changes nothing. */
QXBREL_API StatusCode KQGetLogPathFileName(LogKind kind, char *out, uint32_t *size);
/* The backup name of that log: as above, then as KQGetBackupXMLLogPathFileName. */
QXBREL_API StatusCode KQGetBackupLogPathFileName(LogKind kind, char *out, uint32_t *size);
/* A log path with its last byte replaced by "_". 0; 16 with the size needed (a NULL out asks
 * for it); 271 (a path NULL or shorter than 2 bytes, or a NULL size). */
QXBREL_API StatusCode KQGetBackupXMLLogPathFileName(const char *path, char *out, uint32_t *size);
/* The maximum size of the log at `path` in this process, 1,048,576 unless set; a path first
 * looked up is stored with that default. 0; 271 (NULL or empty path, NULL maxSize). */
QXBREL_API StatusCode KQGetLogMaxSize(const char *path, uint32_t *maxSize);
/* Sets it for this process: 1,048,576 to 4,194,304 bytes, a path of at most 255 bytes, matched
 * byte for byte. 0; 271; 272; 0xFFFFFFFF. */
QXBREL_API StatusCode KQSetLogMaxSize(const char *path, uint32_t maxSize);

/* ---- end log paths and sizes ---- */

QXBREL_END_DECLS

#endif
