// INI files as the library reads them: sections of key=value lines, read under the file's
// cross-process lock after the restore of an interrupted rewrite, converted to one of nine
// value types. The format rules and the file-lock session here are shared with the rewrite.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string_view>

#include "config/rewrite.h"
#include "os/mutex.h"
#include "platform/fs.h"
#include "qxbrel64/config.h"

namespace brel {

// The INI type codes.
inline constexpr uint32_t INITypeString = 1;
inline constexpr uint32_t INITypeUCS2String = 2;
inline constexpr uint32_t INITypeByteList = 3;
inline constexpr uint32_t INITypeBoolean = 4;
inline constexpr uint32_t INITypeU32 = 5;
inline constexpr uint32_t INITypeS32 = 6;
inline constexpr uint32_t INITypeU64 = 7;
inline constexpr uint32_t INITypeS64 = 8;
inline constexpr uint32_t INITypeDouble = 9;

// The component whose ini directory the exports without a path read and write.
inline constexpr int32_t kINIDefaultProductID = 35;

inline constexpr size_t kINILineCapacity = kConfigLineCapacity;
// Section names, keys and INI paths hold at most 255 characters.
inline constexpr size_t kININameMax = 255;
// A value's text with its terminator.
inline constexpr uint32_t kINIValueSize = 8193;
// A typed reader's text buffer (the byte list and UCS-2 readers take a whole line).
inline constexpr uint32_t kINITextSize = 8193;
inline constexpr uint32_t kINILineTextSize = 8451;

// 0 for a header (its name stored), 261 for a malformed one, 0xFFFFFFFF for a line that is no
// header (an empty name stored in both).
StatusCode INIParseSectionName(const char *line, char (&name)[kININameMax + 1]);

// Whether `size` bytes are a UCS-2 text whose only zero unit is its last, so that a caller
// reading them as one cannot run past them.
bool INIIsUCS2Text(const void *data, uint32_t size);

// The backup copy's name: the file name's extension (after its last `.` that is not its first
// character) replaced by "bak", or ".bak" appended when it has none. StatusBadArgument for a
// null or empty path, one of 256 characters or more, or one whose backup name would be.
StatusCode INIMakeBackupName(const char *path, char (&backup)[kININameMax + 1]);

// A MultiString built into a caller's buffer while it fits; the total needed is counted on. A
// NULL buffer or a capacity of 0 receives nothing, not even the empty list.
class ListBuilder {
public:
    ListBuilder(char *buffer, uint32_t capacity);
    void Add(std::string_view item);
    // `empty` when nothing was added (size kept); else the total in *size, 0 or 16.
    StatusCode Finish(uint32_t *size, StatusCode empty) const;

private:
    char *buffer_;
    uint64_t capacity_;
    uint64_t total_ = 1;
    uint64_t items_ = 0;
    bool full_ = false;
};

// The file's lock taken (access mode 1 read, 2 write), then a backup copy left by an
// interrupted rewrite renamed back to the path. The rename never replaces, so the backup
// returns only when the file itself is missing. On failure nothing is held.
StatusCode INILockFile(const char *path, uint32_t accessMode, uint16_t wait, FileLock **lock);
void INIUnlockFile(FileLock *lock);

// The path of `fileName` in the ini directory of a component: 0; 2 for a null name; 16 when the
// joined path would pass 254 characters; 0xFFFFFFFF when the component has no such directory.
StatusCode INIProductPath(int32_t productID, const char *fileName, char (&path)[256]);

// Lookups on an open text stream, from its start.
StatusCode INIGetValue(const char *section, const char *key, char *buffer, uint32_t *size,
                       FsFile *stream);
StatusCode INIListKeys(const char *section, char *buffer, uint32_t *size, FsFile *stream);
StatusCode INIListSections(char *buffer, uint32_t *size, FsFile *stream);

// The type 1 read under the file's lock: a value (with the default on a failed lookup), the
// list of keys of `section` (null key) or the list of sections (null section).
StatusCode INIReadString(const char *section, const char *key, char *buffer, uint32_t *size,
                         const void *defaultValue, uint32_t defaultSize, const char *path,
                         uint16_t wait);

StatusCode ReadINIPathFileValue(const char *section, const char *key, uint32_t type, void *buffer,
                                uint32_t *size, const void *defaultValue, uint32_t defaultSize,
                                const char *path, uint16_t wait);
StatusCode INIReadValueByProductID(const char *section, const char *key, uint32_t type,
                                   void *buffer, uint32_t *size, const void *defaultValue,
                                   uint32_t defaultSize, int32_t productID, const char *fileName,
                                   uint16_t wait);
char *ReadINISectionKeyUTF8Value(const char *section, const char *key, const char *defaultValue,
                                 uint32_t *length, const char *path, uint16_t wait);
uint32_t ReadINIEnums32Value(const char *section, const char *key, const NVPEnumEntry *table,
                             int32_t count, uint16_t multiple, const char *path, uint16_t wait);

}  // namespace brel
