/* Linked lists, the red-black tree and the ID table. */
#ifndef QXBREL64_CONTAINERS_H
#define QXBREL64_CONTAINERS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- red-black tree ---- */

#define RedBlackTreeBlack ((uint32_t)0u)
#define RedBlackTreeRed   ((uint32_t)1u)

/* One node per datum. Absent children are NULL and count as black; the root's parent is NULL. */
typedef struct RedBlackTreeNode {
    struct RedBlackTreeNode *left;
    struct RedBlackTreeNode *right;
    struct RedBlackTreeNode *parent;
    void *datum;
    uint32_t colour;
} RedBlackTreeNode;

/* Caller-owned; NULL is the empty tree. */
typedef RedBlackTreeNode *RedBlackTreeRoot;

/* 0: the datum matches the key; negative: the key orders before it; positive: after it. */
typedef int32_t (*RedBlackTreeCompareFn)(void *key, void *datum);
/* 0 ends the walk at this datum. */
typedef int32_t (*RedBlackTreeWalkFn)(void *context, void *datum);
/* Hands a datum back when the whole tree is deleted; the result is ignored. */
typedef int32_t (*RedBlackTreeFreeFn)(void *context, void *datum);

/* Walk orders. */
#define RedBlackTreeWalkRoot     ((uint32_t)0u)
#define RedBlackTreeWalkInOrder  ((uint32_t)1u)
#define RedBlackTreeWalkReverse  ((uint32_t)2u)
#define RedBlackTreeWalkKeyed    ((uint32_t)3u)
#define RedBlackTreeWalkDirected ((uint32_t)4u)

QXBREL_API void KQRedBlackTreeAttach(RedBlackTreeRoot *root);
QXBREL_API void KQRedBlackTreeDetach(RedBlackTreeRoot *root);
QXBREL_API uint32_t KQRedBlackTreeIsEmpty(RedBlackTreeRoot root);
QXBREL_API StatusCode KQRedBlackTreeDataInsert(RedBlackTreeRoot *root, void *datum, void *key,
                                               RedBlackTreeCompareFn compare);
QXBREL_API StatusCode KQRedBlackTreeDataDelete(RedBlackTreeRoot *root, void *key,
                                               RedBlackTreeCompareFn compare);
QXBREL_API void *KQRedBlackTreeDataReplace(RedBlackTreeRoot *root, void *datum, void *key,
                                           RedBlackTreeCompareFn compare);
QXBREL_API void *KQRedBlackTreeDataWalk(RedBlackTreeRoot root, void *context,
                                        RedBlackTreeWalkFn walk, uint32_t order);
QXBREL_API void KQRedBlackTreeDelete(RedBlackTreeRoot *root, void *context,
                                     RedBlackTreeFreeFn release);

/* ---- end red-black tree ---- */

QXBREL_END_DECLS

#endif
