// A red-black tree shared by the library's threads, made with the mutex that guards it by a
// load step and emptied under that mutex by the unload step.
#pragma once

#include <atomic>
#include <cstdint>

#include "containers/rbtree.h"
#include "os/mutex.h"

namespace brel {

struct GuardedTree {
    std::atomic<OSMutex *> lock;  // published whole; null before the load and after the unload
    RedBlackTreeRoot root;        // guarded by `lock`
};

// The load step: 1 when the tree is ready. The lock is the step's once-flag: a failed create
// leaves nothing, so a later load tries again.
uint32_t GuardedTreeAttach(GuardedTree &tree);
// The unload step: the lock is taken once more, so that a caller inside finishes first, and
// every node goes, with `release` (may be null) called on each datum.
void GuardedTreeDetach(GuardedTree &tree, RedBlackTreeFreeFn release);

}  // namespace brel
