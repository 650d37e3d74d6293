/* qxbrel64: the support library's whole public interface. */
#ifndef QXBREL64_H
#define QXBREL64_H

#include "qxbrel64/config.h"
#include "qxbrel64/containers.h"
#include "qxbrel64/format.h"
#include "qxbrel64/frame.h"
#include "qxbrel64/log.h"
#include "qxbrel64/net.h"
#include "qxbrel64/os.h"
#include "qxbrel64/paths.h"
#include "qxbrel64/strings.h"
#include "qxbrel64/typed.h"
#include "qxbrel64/types.h"

#endif
