// A caller's record of a file's path and last modification, to learn once per change that
// the file has changed since it last looked.
#pragma once

#include <cstdint>

#include "qxbrel64/config.h"

namespace brel {

FileProp *FilePropAlloc(const char *path);
uint32_t FilePropIsModified(FileProp *record);
void FilePropFree(FileProp *record);

}  // namespace brel
