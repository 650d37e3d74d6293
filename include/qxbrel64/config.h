/* INI files, file helpers, property files, string-ID and PCI device-name files. */
#ifndef QXBREL64_CONFIG_H
#define QXBREL64_CONFIG_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- file helpers ---- */

/* Paths may use `\` or `/`; both separate directories. */

/* 0 when the directory was made or anything of that name exists, else 0xFFFFFFFF. Only the
 * last level is made. */
QXBREL_API uint32_t KQMkDir(const char *path);
/* 0; 257 (not empty); 256 (missing); 0xFFFFFFFF otherwise. */
QXBREL_API uint32_t KQRmDir(const char *path);
/* Files only: 0, or -1. */
QXBREL_API int32_t KQDeleteFile(const char *path);
/* 0 with the size; 0xFFFFFFFF with *size 0 for a file that cannot be opened, a directory or a
 * file of 2 GiB or more; 0xFFFFFFFF for a NULL size. */
QXBREL_API uint32_t KQGetSizeOfFile(const char *path, uint32_t *size);
/* A fresh, unpredictable name (without the directory) for a new file in `directory`. No file
 * is created: open the name exclusively (O_CREAT | O_EXCL), as another process may take it.
 * *size is the capacity in (a null name counts as none) and the size needed out. 0; 16 (too
 * small); 256 (the directory cannot be entered); 258 (no free name); 271 (null directory or
 * size). The working directory is left alone. */
QXBREL_API StatusCode KQGetTmpFile(const char *directory, char *name, uint32_t *size);

/* ---- end file helpers ---- */

/* ---- INI files ---- */

/*
 * Sections of key=value lines. Reads and writes take the file's cross-process lock; `wait` 1
 * waits for it without limit, any other value gives 3 when another holder has it. Before
 * anything else, a backup copy that an interrupted rewrite left ("settings.bak" beside
 * "settings.ini"; an extension-less "name" has "name.bak") is renamed back when the file
 * itself is missing. Sibling files with the same stem ("a.ini", "a.conf") share one backup name
 * and must not both be managed here. Paths hold at most 255 characters (so must their backup
 * names), else 2. CR LF and LF both end a line; lines are written with CR LF.
 *
 * Types: 1 UTF-8 text, 2 UCS-2 text (stored as its bytes), 3 byte list ("0x01,0x02"), 4 boolean
 * (u16; "TRUE"/"FALSE"), 5 u32, 6 s32, 7 u64, 8 s64, 9 double ("%.8f"). Statuses: 0; 2 bad
 * argument; 3 lock busy; 16 buffer too small (needed size in *size); 260 file not readable; 261
 * malformed section header; 262 no such section; 263 no such key; 264 bad value; 272 no memory;
 * 0xFFFFFFFF failure.
 */

/* The value of `key` in `section` into `buffer` (*size: capacity in, size out). Type 1 with a
 * NULL section lists the sections, with a NULL key the keys of `section`, as a MultiString.
 * When the lookup fails, `defaultValue` (cut to *size) is delivered and the lookup's status
 * returned; typed reads (2 to 9) deliver it on any failure. */
QXBREL_API StatusCode KQReadINIPathFileValue(const char *section, const char *key, uint32_t type,
                                             void *buffer, uint32_t *size, const void *defaultValue,
                                             uint32_t defaultSize, const char *path, uint16_t wait);
/* The same for `fileName` in the ini directory of the default component; 16 when the joined
 * path passes 254 characters, 0xFFFFFFFF when the component has no ini directory. */
QXBREL_API StatusCode KQReadINIFileValue(const char *section, const char *key, uint32_t type,
                                         void *buffer, uint32_t *size, const void *defaultValue,
                                         uint32_t defaultSize, const char *fileName, uint16_t wait);
/* The value (or list) in a new block freed with KQFreeMem, up to 32768 bytes, or the default
 * when the lookup failed; NULL otherwise. *length (may be NULL) gets the size with the
 * terminator, 0 with NULL. */
QXBREL_API char *KQReadINISectionKeyUTF8Value(const char *section, const char *key,
                                              const char *defaultValue, uint32_t *length,
                                              const char *path, uint16_t wait);
/* The value mapped through `table` (count >= 2), names matched ignoring ASCII case against rows
 * 1 to count - 1: row 0's value when none matches, row 1's when the key cannot be read. With
 * `multiple` 1 the value is a comma-separated list whose matches are ORed. 0x80000000 for bad
 * arguments. */
QXBREL_API uint32_t KQReadINIEnums32Value(const char *section, const char *key,
                                          const NVPEnumEntry *table, int32_t count,
                                          uint16_t multiple, const char *path, uint16_t wait);

/* Sets `key` in `section` to `data` of `size` bytes (type 1: the text and its length + 1, at
 * most 8193); NULL data with size 0 deletes the key, and type 1 with a NULL key deletes the
 * section. The file and its last directory level are created when missing. The change is made
 * in a private copy in the file's directory, committed to disk and renamed into place, so a
 * crash at any point leaves the old file or the new one. Sections with `]`, keys with `=` or
 * starting with a blank, `;`, `#` or `[`, and either with a line end give 2; a text value
 * with a line end gives 264. Also: 258 the copy could not take the file's place (the old file
 * is kept); 264 value size rules, or a delete in a missing file or section; 270 the backup copy
 * could not be removed (the new content is in place). */
QXBREL_API StatusCode KQWriteINIPathFileValue(const char *section, const char *key, uint32_t type,
                                              const void *data, uint32_t size, const char *path,
                                              uint16_t wait);
/* The same for `fileName` in the ini directory of the default component. */
QXBREL_API StatusCode KQWriteINIFileValue(const char *section, const char *key, uint32_t type,
                                          const void *data, uint32_t size, const char *fileName,
                                          uint16_t wait);

/* ---- end INI files ---- */

/* ---- string-ID files ---- */

/*
 * Texts by number in an INI file: section "ASCII EN_US DEFAULT STRING ID SECTION" holds the
 * default texts under keys "0:<ID>", section "MISCELLANEOUS STRING ID SECTION" the other
 * languages under "<language>:<ID>" (upper-case hex, no leading zeros). A value ends at its first
 * CR or LF and is cut to 256 bytes at a character boundary; one of 2048 bytes or more counts as
 * absent. *language (may be NULL): 0, 437 and 1033 mean the default section; set to 0 whenever
 * the default section was used.
 *
 * KQGetUTF8StrFromIDPathFile: the text into `buffer` (capacity *size); the result, and *size,
 * is its size with the terminator, or 0 when it is missing or did not fit. The size of a text
 * is learnt with neither buffer nor size, which returns it. A NULL path gives the text
 * "Invalid Path File Name".
 *
 * KQGetUCS2StrFromID: the same from "qxrusk64.ini" in the ini directory of component 35, as
 * UCS-2 (sizes in bytes), after the IDs BaseID to BaseID + oemRange of section "OEM
 * Configuration" of "qxpelm64.ini" there (2304 and 32 when not set) are moved by its "offset";
 * that file is read at the first call of the process. With a buffer and a size: the bytes
 * written, twice the UTF-8 size when the buffer is smaller (nothing written), or an empty text
 * and 2 for a missing ID or a value that is not UTF-8. 0 when the ini directory is missing.
 */
QXBREL_API uint32_t KQGetUTF8StrFromIDPathFile(uint32_t stringID, uint32_t *language,
                                               const char *path, char *buffer, uint32_t *size);
QXBREL_API uint32_t KQGetUCS2StrFromID(uint32_t stringID, uint32_t *language, char16_t *buffer,
                                       uint32_t *size);

/* ---- end string-ID files ---- */

/* ---- PCI device names ---- */

/*
 * The vendor's and the device's display names from a file of lines "<tag> TAB <hex ID> TAB
 * <name>": tag V (vendor), D (its devices), O (a device's subsystem vendors), S (their subsystem
 * devices), any case; ";" starts a comment. A matching O line, then a matching S line, replace
 * the device's name. Sizes: the capacities in; the lengths of the names stored, without their
 * terminator, out (a name is cut to 256 bytes and to the capacity less one). 0 both found; 7
 * the file cannot be opened or lacks the vendor or the device (what was found is returned);
 * 271 a NULL argument, an empty path or a capacity of 0 (sizes 0); 272 no memory.
 */
QXBREL_API StatusCode KQReadPCIDevFile(uint16_t vendorID, uint16_t deviceID, uint16_t subVendorID,
                                       uint16_t subDeviceID, const char *path, char *vendorName,
                                       uint32_t *vendorNameSize, char *deviceName,
                                       uint32_t *deviceNameSize);

/* ---- end PCI device names ---- */

/* ---- file modification tracking ---- */

/* A file's path and last modification, owned by the caller from KQFilePropAlloc to
 * KQFilePropFree. The fields after `mtime` are the rest of the file's status that a change is
 * also seen by. */
typedef struct FileProp {
    char *path;
    int64_t mtime; /* seconds since 1970-01-01 UTC */
    uint32_t mtimeNsec;
    uint64_t device;
    uint64_t inode;
    uint64_t size;
} FileProp;

/* NULL for a NULL path or a file whose status cannot be read. */
QXBREL_API FileProp *KQFilePropAlloc(const char *path);
/* 1, recording the new status, when the file's modification time (seconds or nanoseconds),
 * identity (device, inode) or size differs from the record's; 0 otherwise, and for a NULL
 * record or a file that cannot be examined now (the record is kept). */
QXBREL_API uint32_t KQFilePropIsModified(FileProp *record);
/* NULL is ignored. */
QXBREL_API void KQFilePropFree(FileProp *record);

/* ---- end file modification tracking ---- */

/* ---- property files ---- */

/*
 * Flat lines of "key=value" ("key: value" and "key value" too) without sections, read and
 * written under the file's cross-process lock (`wait` as for INI files) after a backup copy
 * left by an interrupted rewrite is renamed back. Lines starting with ";", "#", "!" or "//" are
 * comments, and lines of one character are ignored. The key runs to the first TAB, space, ":"
 * or "="; the separators after it are skipped, at most 256 characters of the value are read and
 * one trailing blank is dropped. A value ending in a single "\" goes on in the next line, with
 * a line end in place of the "\". Keys match whole and case-sensitively. CR LF and LF both end
 * a line; lines are written with CR LF. Paths hold at most 255 characters (so must their
 * backup names, as for INI files), else 271.
 */

/* With a key, its value converted to `type` (an XLTType word) into `buffer`, *size the
 * capacity in and the value's size out; a NULL buffer asks for the size (16). With a NULL key
 * and type 13, the keys as a MultiString; a NULL key with another type reads nothing (0). On a
 * failure other than 16 after the lock was taken (260 for a file that cannot be read and 263
 * for a missing key included), `defaultValue` is delivered whole when `defaultSize` fits both
 * the capacity and *size, and the failure's status is returned. Also: 3 lock busy; 271 NULL
 * path or size; 272 no memory; 0xFFFFFFFF failure; the typed values' statuses. */
QXBREL_API StatusCode KQPropertyFileReadValue(const char *key, uint32_t type, void *buffer,
                                              uint32_t *size, const void *defaultValue,
                                              uint32_t defaultSize, const char *path,
                                              uint16_t wait);
/* Sets `key` in the existing file to the text of `value` (`valueSize` bytes) under `type`: its
 * first line and the lines its value goes on in become "key=text"; a key the file lacks is
 * added as its last line. The change is made in a private copy in the file's directory,
 * committed and renamed into place, so a crash leaves the old file or the new one. 271: NULL
 * key or path, and keys or value texts that would not read back as themselves (a key that is
 * empty, holds a TAB, space, line end, ":" or "=", or starts a comment; a text with a line end,
 * longer than 256 bytes, starting with a separator, ending in a blank or a single "\"). Also:
 * 3; 7 no copy created; 19 write failed; 258, 270 as for INI files; 260 no readable file; the
 * typed values' statuses. */
QXBREL_API StatusCode KQPropertyFileWriteValue(const char *key, uint32_t type, const void *value,
                                               uint32_t valueSize, const char *path,
                                               uint16_t wait);

/* ---- end property files ---- */

QXBREL_END_DECLS

#endif
