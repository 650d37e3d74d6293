#include "config/fileprop.h"

#include "platform/alloc.h"
#include "platform/fs.h"
#include "strings/utf8.h"

namespace brel {

namespace {

// The file's stamp as the record keeps it. Beyond the seconds, the nanoseconds catch a second
// write within the same second, and the file's identity and size catch a copy renamed into
// place (as every INI rewrite does) within one tick of the file system's clock.
bool ReadStamp(const char *path, FileProp *stamp) {
    FsStatus status;
    if (FsGetStatus(path, &status) != FsResult::Ok)
        return false;
    stamp->mtime = status.mtime;
    stamp->mtimeNsec = status.mtimeNsec;
    stamp->device = status.device;
    stamp->inode = status.inode;
    stamp->size = status.size;
    return true;
}

bool SameStamp(const FileProp &a, const FileProp &b) {
    return a.mtime == b.mtime && a.mtimeNsec == b.mtimeNsec && a.device == b.device &&
           a.inode == b.inode && a.size == b.size;
}

}  // namespace

FileProp *FilePropAlloc(const char *path) {
    FileProp stamp{};
    if (path == nullptr || !ReadStamp(path, &stamp))
        return nullptr;
    auto *record = static_cast<FileProp *>(MemAlloc(sizeof(FileProp)));
    if (record == nullptr)
        return nullptr;
    *record = stamp;
    record->path = UTF8Strdup(path);
    if (record->path == nullptr) {
        MemFree(record);
        return nullptr;
    }
    return record;
}

uint32_t FilePropIsModified(FileProp *record) {
    if (record == nullptr)
        return 0;
    FileProp now = *record;
    if (!ReadStamp(record->path, &now) || SameStamp(now, *record))
        return 0;
    *record = now;
    return 1;
}

void FilePropFree(FileProp *record) {
    if (record == nullptr)
        return;
    MemFree(record->path);
    *record = FileProp{};
    MemFree(record);
}

}  // namespace brel

extern "C" {

FileProp *KQFilePropAlloc(const char *path) {
    return brel::FilePropAlloc(path);
}

uint32_t KQFilePropIsModified(FileProp *record) {
    return brel::FilePropIsModified(record);
}

void KQFilePropFree(FileProp *record) {
    brel::FilePropFree(record);
}

}  // extern "C"
