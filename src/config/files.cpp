#include "config/files.h"

#include <cstring>

#include "qxbrel64/config.h"

namespace brel {

uint32_t MkDir(const char *path) {
    FsResult result = FsMakeDir(path);
    if (result == FsResult::Ok || result == FsResult::Exists)
        return StatusSuccess;
    return FsExists(path) ? StatusSuccess : StatusFailure;
}

uint32_t RmDir(const char *path) {
    switch (FsRemoveDir(path)) {
    case FsResult::Ok:
        return StatusSuccess;
    case FsResult::NotEmpty:
        return StatusInvalidData;
    case FsResult::NotFound:
        return StatusNotFound;
    default:
        return StatusFailure;
    }
}

int32_t DeleteFile(const char *path) {
    return FsRemoveFile(path) == FsResult::Ok ? 0 : -1;
}

int32_t FileGetStreamSize(FsFile *stream) {
    if (stream == nullptr)
        return -1;
    int64_t position = FsTell(stream);
    if (position < 0 || !FsSeek(stream, 0, FsFrom::End))
        return -1;
    int64_t size = FsTell(stream);
    if (!FsSeek(stream, position, FsFrom::Start))
        return -1;
    // Sizes are signed 32-bit positions: a file of 2 GiB or more has none.
    return size >= 0 && size <= INT32_MAX ? int32_t(size) : -1;
}

uint32_t GetSizeOfFile(const char *path, uint32_t *size) {
    if (size == nullptr)
        return StatusFailure;
    *size = 0;
    FsFile *file = FsOpenFile(path, FsOpen::Read, FsForm::Binary, nullptr);
    if (file == nullptr)
        return StatusFailure;
    int32_t streamSize = FileGetStreamSize(file);
    FsClose(file);
    if (streamSize < 0)
        return StatusFailure;
    *size = uint32_t(streamSize);
    return StatusSuccess;
}

uint32_t FileGetMode(const char *path, uint32_t defaultMode) {
    FsStatus status;
    return FsGetStatus(path, &status) == FsResult::Ok ? status.mode : defaultMode;
}

StatusCode GetTmpFile(const char *directory, char *name, uint32_t *size) {
    if (directory == nullptr || size == nullptr)
        return StatusInvalidParameter;
    char fresh[kFsTempNameSize];
    switch (FsTempName(directory, fresh)) {
    case FsResult::Ok:
        break;
    case FsResult::NotFound:
        return StatusNotFound;
    default:
        return StatusAlreadyExists;
    }
    uint32_t needed = uint32_t(std::strlen(fresh) + 1);
    bool fits = name != nullptr && *size >= needed;
    *size = needed;
    if (!fits)
        return StatusBufferTooSmall;
    std::memcpy(name, fresh, needed);
    return StatusSuccess;
}

}  // namespace brel

extern "C" {

uint32_t KQMkDir(const char *path) {
    return brel::MkDir(path);
}

uint32_t KQRmDir(const char *path) {
    return brel::RmDir(path);
}

int32_t KQDeleteFile(const char *path) {
    return brel::DeleteFile(path);
}

uint32_t KQGetSizeOfFile(const char *path, uint32_t *size) {
    return brel::GetSizeOfFile(path, size);
}

StatusCode KQGetTmpFile(const char *directory, char *name, uint32_t *size) {
    return brel::GetTmpFile(directory, name, size);
}

}  // extern "C"
