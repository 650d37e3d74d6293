/*
 * Brings a tree into use and retires it through its lock pointer, which attach stores last and
 * detach clears first.
 */
#include "os/guarded_tree.h"

#include "qxbrel64/os.h"

namespace brel {

uint32_t GuardedTreeAttach(GuardedTree &tree) {
    if (tree.lock.load(std::memory_order_relaxed) != nullptr)
        return 1;
    OSMutex *lock = MutexCreate(nullptr, 0);
    if (lock == nullptr)
        return 0;
    RedBlackTreeAttach(&tree.root);
    // Release order: a thread that loads this pointer with acquire also sees the root attached
    // above.
    tree.lock.store(lock, std::memory_order_release);
    return 1;
}

void GuardedTreeDetach(GuardedTree &tree, RedBlackTreeFreeFn release) {
    // A repeated detach gets null here, so nothing is freed twice.
    OSMutex *lock = tree.lock.exchange(nullptr, std::memory_order_acq_rel);
    if (lock == nullptr)
        return;
    const bool held = MutexLock(lock, KQ_INFINITE) == StatusSuccess;
    RedBlackTreeDelete(&tree.root, nullptr, release);
    RedBlackTreeDetach(&tree.root);
    if (held)
        MutexUnLock(lock);
    MutexDestroy(lock);
}

}  // namespace brel
