// Paths built on the install paths: the install-path token expanded in a caller's text, the
// full name of a file under a component's install path, and the best-matching localized copy
// of a file under a directory tree. Results that are heap text are freed with KQFreeMem.
#pragma once

#include <cstdint>

#include "qxbrel64/types.h"

namespace brel {

StatusCode ExpandHvInstallPathString(const char *input, char *output, uint32_t *size);
char *MakePathFileNameByPIDAndType(int32_t productID, uint32_t installPathType, const char *sub,
                                   const char *file);
char *GetLocalizedPathFileName(const char *base, const char *sub1, const char *locale,
                               const char *sub2, const char *file);

}  // namespace brel
