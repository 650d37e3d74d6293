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

/* ---- XML text builder and XML escaping ---- */

/* An XML text in the making. The first three fields are an SSUTF8Str (text, capacity in bytes,
 * length in bytes without the terminator), which callers read directly; the text is always
 * zero-terminated. `status` is sticky: StatusOutOfMemory once a piece could not be appended
 * (or the text could not be re-allocated), after which every tag and value call appends
 * nothing and returns it, so a half-built text is never taken for a whole one. */
typedef struct XGBuf {
    char *text;
    uint32_t capacity;
    uint32_t length;
    StatusCode status;
} XGBuf;

/* How a value is written: `flags` is ORed into the XLTType word (only its text-format byte,
 * 0xFF00, counts); `escapePasses` runs the XML escaping over a text value that many times (0
 * none, above 16 counts as 16). */
typedef struct XGValueFormat {
    uint16_t flags;
    uint8_t escapePasses;
} XGValueFormat;

/* A buffer of at least 64 bytes; declaration 1 begins it with
 * <?xml version="1.0" encoding="UTF-8"?>. NULL without memory. */
QXBREL_API XGBuf *KQXGBufAlloc(uint32_t capacity, uint16_t declaration);
/* Drops the text and starts a new one of exactly `capacity` bytes (and the declaration when
 * asked); the new text, or NULL (capacity 0 or no memory: the buffer then has no text and its
 * status is StatusOutOfMemory). */
QXBREL_API char *KQXGBufReAllocContent(XGBuf *buf, uint32_t capacity, uint16_t declaration);
/* Frees the text and the buffer; returns NULL. */
QXBREL_API char *KQXGBufFree(XGBuf *buf);
/* Frees the buffer and hands its text to the caller, who frees it with KQXGBufFreeContent. */
QXBREL_API char *KQXGBufFreeGetContent(XGBuf *buf);
QXBREL_API void KQXGBufFreeContent(char *text);

/* Tags: "<name>" (or "<name attributes>"), "<name />" (or "<name attributes />") and
 * "</name>". Names are neither checked nor escaped, and cut to 256 bytes; the attribute list
 * (a second buffer, built with KQXGBufCatAttribute) is placed whole. 0; 271 (NULL buffer or
 * name); the sticky StatusOutOfMemory of either buffer. */
QXBREL_API StatusCode KQXGBufCatBeginNode(XGBuf *buf, const char *name, const XGBuf *attributes);
QXBREL_API StatusCode KQXGBufCatEmptyNode(XGBuf *buf, const char *name, const XGBuf *attributes);
QXBREL_API StatusCode KQXGBufCatEndNode(XGBuf *buf, const char *name);
/* Appends name="value" to an attribute list, one space after an attribute before it; the
 * closing quotation mark comes whatever the value's status, which is returned. 271 for a NULL
 * list, name or value. */
QXBREL_API StatusCode KQXGBufCatAttribute(XGBuf *attributes, const char *name, const void *value,
                                          uint32_t size, uint8_t type, const XGValueFormat *format);
/* A value as text. Types 0 to 12 and 33 to 40 go through KQXLTTypeValueToUTF8 (the type word
 * is the type ORed with the format's 0xFF00 bits); 13, 48 and 50 are UTF-8 texts (13: `value`
 * is the text and `size` its length plus 1; 48, 50: `value` points to a text pointer), copied
 * up to size - 1 bytes or their first zero byte (size 0 or 1: up to 256 bytes); 14 and 49 are
 * UCS-2 texts (49: a pointer to one), converted. 0; 256 (NULL value, nothing appended); 271
 * (NULL buffer); 0xFFFFFFFF (another type, or a UCS-2 text that does not convert); the
 * conversion's status; StatusOutOfMemory. */
QXBREL_API StatusCode KQXGBufCatNodeValue(XGBuf *buf, const void *value, uint32_t size,
                                          uint8_t type, const XGValueFormat *format);
/* Begin tag, value and end tag. A NULL value gives an empty element and 0; a failing value
 * leaves the element open and its status is returned. */
QXBREL_API StatusCode KQXGBufCatNode(XGBuf *buf, const char *name, const XGBuf *attributes,
                                     const void *value, uint32_t size, uint8_t type,
                                     const XGValueFormat *format);
/* The text with " & ' < > turned into &quot; &amp; &apos; &lt; &gt;, `passes` times (at most
 * 16); *length sizes the first buffer on entry (0 gives NULL) and holds the result's length
 * on return. Other bytes pass unchanged. Free the result with KQFreeMem; NULL for a NULL
 * argument, passes 0 or no memory. */
QXBREL_API char *KQXGEscapeXMLUTF8Str(const char *text, uint32_t *length, uint32_t passes);

/* ---- end XML text builder and XML escaping ---- */

/* ---- XML log ---- */

/* Appends one LogEntry to the XML log at `path`, first moving a log that the entry would bring
 * to `maxSize` to its backup name (the fresh log then begins with a "Log backup created"
 * entry). Caller texts are written as well-formed character data: user info, source and
 * description cut to at most 256 bytes at a character boundary, bytes that are not UTF-8 or
 * not allowed in XML replaced by U+FFFD, and <, > and an & that begins no reference escaped;
 * the link is written whole, escaped once. dataLen 0 gives an empty Data element whatever
 * `data` is. The entry and the closing tag are written with one write under the file's lock
 * and committed; a log left without its closing tag by an interrupted append is closed again
 * after its last whole entry. 0; 2 (NULL path, data missing for a dataLen, dataLen above
 * 32768, an empty user info, source or description); 257 (a file that is not an XML log);
 * 19 (the write failed: the log is left as it was); 272; 0xFFFFFFFF (unknown category, a
 * read-only log, a file that cannot be opened, a symbolic link); the host name's status. */
QXBREL_API StatusCode KQAppendToXMLLog(const char *path, LogEventType type, uint16_t category,
                                       uint32_t eventID, const char *userInfo, const char *source,
                                       const char *description, const char *link, const void *data,
                                       uint32_t dataLen, uint32_t maxSize);
/* Returns 0 and changes nothing. */
QXBREL_API StatusCode KQForceXMLLogExists(const char *path, uint16_t category, const char *userInfo,
                                          const char *source);

/* ---- end XML log ---- */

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
/* The XML log at `path` (any XML log, not only the default one), as above; the entry's user
 * info is `userInfo` (NULL: empty), that of the default logs' entries "Local System". */
QXBREL_API StatusCode KQClearXMLLog(const char *path, uint16_t category, const char *userInfo,
                                    const char *source);

/* ---- end clearing logs ---- */

QXBREL_END_DECLS

#endif
