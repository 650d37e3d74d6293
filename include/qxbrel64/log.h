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

/* ---- log entry point ---- */

/* One event for the logs that `kind` names, in this order: the system's event log (bit 2, as
 * KQAppendToOSSysLog, with the description as its message), the default text log (bit 4) and
 * the default XML log (bit 8), each under its size limit and with its backup. 2 for kind 0;
 * else the status of the first file log that refuses or fails the entry (the XML log is then
 * not written when the text log failed), or 0. The event log's outcome never changes the
 * result; a kind with none of the three bits gives 0 and writes nothing. */
QXBREL_API StatusCode KQAppendToLog(LogKind kind, LogEventType type, uint16_t category,
                                    uint32_t eventID, const char *source, const char *description,
                                    const void *data, uint32_t dataLen);

/* ---- end log entry point ---- */

/* ---- clearing logs ---- */

/*
 * A cleared log starts again with one entry: type 4, event ID 0, the caller's category and
 * source, the description "Log was cleared" (KQClearLogEnh: "Severity: Informational,
 * Category: Audit, MessageID: LOG326, Message: The Alert Log was cleared."). The entry is
 * written into a fresh file beside the log, with the log's mode, which then takes the log's
 * place in one step under its lock: when the entry is refused (NULL or overlong source, a
 * category without a name, ...) its status is returned and the log stays as it was, and a
 * crash never leaves a log without its "cleared" entry. Backups are kept. A log that is
 * missing, not a regular file (a symbolic link included), or read-only (owner write bit
 * clear) gives 0xFFFFFFFF and is left alone. 272 when its lock cannot be made.
 *
 * kind: 2 for 0; 1 when bit 2 is set, and nothing is cleared; bit 4 the text log, then bit 8
 * the XML log, which is not cleared when the text log failed.
 */
QXBREL_API StatusCode KQClearLog(LogKind kind, uint16_t category, const char *source);
QXBREL_API StatusCode KQClearLogEnh(LogKind kind, uint16_t category, const char *source);

/* ---- end clearing logs ---- */

QXBREL_END_DECLS

#endif
