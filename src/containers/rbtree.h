// Red-black tree of caller data ordered by caller comparators. The caller owns the data and the
// root; the tree owns its nodes and takes no lock, so callers serialise all use of one tree.
// A delete may move a successor's datum into the removed node, so node addresses are not
// stable per datum: hold data pointers, never node pointers, across changes.
#pragma once

#include <cstdint>

#include "qxbrel64/containers.h"

namespace brel {

void RedBlackTreeAttach(RedBlackTreeRoot *root);
void RedBlackTreeDetach(RedBlackTreeRoot *root);
uint32_t RedBlackTreeIsEmpty(RedBlackTreeRoot root);
// StatusAlreadyExists when a datum with an equal key is present; the tree is then unchanged.
StatusCode RedBlackTreeDataInsert(RedBlackTreeRoot *root, void *datum, void *key,
                                  RedBlackTreeCompareFn compare);
// The removed datum is not freed: the caller keeps its own reference.
StatusCode RedBlackTreeDataDelete(RedBlackTreeRoot *root, void *key, RedBlackTreeCompareFn compare);
// Swaps in a datum that must order as the old one did; returns the old one.
void *RedBlackTreeDataReplace(RedBlackTreeRoot *root, void *datum, void *key,
                              RedBlackTreeCompareFn compare);
void *RedBlackTreeDataWalk(RedBlackTreeRoot root, void *context, RedBlackTreeWalkFn walk,
                           uint32_t order);
// Frees every node, handing each datum to `release` (may be null) right, left, then node.
void RedBlackTreeDelete(RedBlackTreeRoot *root, void *context, RedBlackTreeFreeFn release);

// The node whose datum matches `key`, or null.
RedBlackTreeNode *RBTreeFind(RedBlackTreeNode *root, void *key, RedBlackTreeCompareFn compare);

// Typed look-up for the library's own tables.
template <typename T>
T *RBTreeFindData(RedBlackTreeRoot root, void *key, RedBlackTreeCompareFn compare) {
    RedBlackTreeNode *node = RBTreeFind(root, key, compare);
    return node != nullptr ? static_cast<T *>(node->datum) : nullptr;
}

}  // namespace brel
