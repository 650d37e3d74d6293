#include "containers/rbtree.h"

#include <cstddef>

#include "platform/alloc.h"

// Callers walk the nodes themselves, so the layout is part of the interface.
static_assert(sizeof(RedBlackTreeNode) == 40 && offsetof(RedBlackTreeNode, datum) == 24 &&
              offsetof(RedBlackTreeNode, colour) == 32);

namespace brel {
namespace {

using Node = RedBlackTreeNode;
// One child link of a node: `&Node::left` or `&Node::right`. Each mirrored step of the
// rebalancing is written once over a pair of these.
using Link = Node *Node::*;

bool IsRed(const Node *node) {
    return node != nullptr && node->colour == RedBlackTreeRed;
}

Link Other(Link side) {
    return side == &Node::left ? &Node::right : &Node::left;
}

Node *RBTreeNodeAlloc(Node *parent, void *datum) {
    auto *node = static_cast<Node *>(MemAlloc(sizeof(Node)));
    if (node != nullptr)
        *node = Node{nullptr, nullptr, parent, datum, RedBlackTreeRed};
    return node;
}

void RBTreeNodeFree(Node *node) {
    MemFree(node);
}

// Points the link that held `old` (its parent's child link, or the root) at `node`.
void ReplaceChild(RedBlackTreeRoot *root, Node *parent, const Node *old, Node *node) {
    if (parent == nullptr)
        *root = node;
    else if (parent->left == old)
        parent->left = node;
    else
        parent->right = node;
}

// Rotates x toward `down` (left or right): x's child on the other side takes its place.
void Rotate(RedBlackTreeRoot *root, Node *x, Link down) {
    Link up = Other(down);
    Node *y = x->*up;
    x->*up = y->*down;
    if (y->*down != nullptr)
        (y->*down)->parent = x;
    y->parent = x->parent;
    ReplaceChild(root, x->parent, x, y);
    y->*down = x;
    x->parent = y;
}

void RBTreeInsertFixup(RedBlackTreeRoot *root, Node *node) {
    while (IsRed(node->parent)) {
        Node *parent = node->parent;
        Node *grandparent = parent->parent;  // present: a red parent is never the root
        Link near = grandparent->left == parent ? &Node::left : &Node::right;
        Link far = Other(near);
        Node *uncle = grandparent->*far;
        if (IsRed(uncle)) {
            parent->colour = RedBlackTreeBlack;
            uncle->colour = RedBlackTreeBlack;
            grandparent->colour = RedBlackTreeRed;
            node = grandparent;
            continue;
        }
        if (node == parent->*far) {  // inner grandchild: turn it outward first
            node = parent;
            Rotate(root, node, near);
            parent = node->parent;
        }
        parent->colour = RedBlackTreeBlack;
        grandparent->colour = RedBlackTreeRed;
        Rotate(root, grandparent, far);
    }
    (*root)->colour = RedBlackTreeBlack;
}

// x took the removed node's place and may be absent, so its parent comes apart.
void RBTreeDeleteFixup(RedBlackTreeRoot *root, Node *x, Node *parent) {
    while (x != *root && !IsRed(x)) {
        // An absent x is the left child when the parent's left link is null.
        Link near = parent->left == x ? &Node::left : &Node::right;
        Link far = Other(near);
        Node *sibling = parent->*far;  // present: x's side is one black short
        if (IsRed(sibling)) {
            sibling->colour = RedBlackTreeBlack;
            parent->colour = RedBlackTreeRed;
            Rotate(root, parent, near);
            sibling = parent->*far;
        }
        if (!IsRed(sibling->left) && !IsRed(sibling->right)) {
            sibling->colour = RedBlackTreeRed;
            x = parent;
            parent = x->parent;
            continue;
        }
        if (!IsRed(sibling->*far)) {
            (sibling->*near)->colour = RedBlackTreeBlack;
            sibling->colour = RedBlackTreeRed;
            Rotate(root, sibling, far);
            sibling = parent->*far;
        }
        sibling->colour = parent->colour;
        parent->colour = RedBlackTreeBlack;
        (sibling->*far)->colour = RedBlackTreeBlack;
        Rotate(root, parent, near);
        x = *root;
    }
    if (x != nullptr)
        x->colour = RedBlackTreeBlack;
}

Node *Leftmost(Node *node) {
    while (node->left != nullptr)
        node = node->left;
    return node;
}

// In order when `first` is the left link, reverse order when it is the right one.
void *WalkSorted(Node *node, void *context, RedBlackTreeWalkFn walk, Link first) {
    if (node == nullptr)
        return nullptr;
    if (void *found = WalkSorted(node->*first, context, walk, first))
        return found;
    if (walk(context, node->datum) == 0)
        return node->datum;
    return WalkSorted(node->*Other(first), context, walk, first);
}

// The callback's sign picks which subtree is searched first; both are searched.
void *WalkDirected(Node *node, void *context, RedBlackTreeWalkFn walk) {
    if (node == nullptr)
        return nullptr;
    int32_t result = walk(context, node->datum);
    if (result == 0)
        return node->datum;
    Link first = result < 0 ? &Node::left : &Node::right;
    if (void *found = WalkDirected(node->*first, context, walk))
        return found;
    return WalkDirected(node->*Other(first), context, walk);
}

void DeleteSubtree(Node **link, void *context, RedBlackTreeFreeFn release) {
    Node *node = *link;
    if (node == nullptr)
        return;
    DeleteSubtree(&node->right, context, release);
    DeleteSubtree(&node->left, context, release);
    if (release != nullptr)
        release(context, node->datum);
    RBTreeNodeFree(node);
    *link = nullptr;
}

}  // namespace

RedBlackTreeNode *RBTreeFind(RedBlackTreeNode *root, void *key, RedBlackTreeCompareFn compare) {
    Node *node = root;
    while (node != nullptr) {
        int32_t result = compare(key, node->datum);
        if (result == 0)
            return node;
        node = result < 0 ? node->left : node->right;
    }
    return nullptr;
}

void RedBlackTreeAttach(RedBlackTreeRoot *root) {
    if (root != nullptr)
        *root = nullptr;
}

void RedBlackTreeDetach(RedBlackTreeRoot *root) {
    RedBlackTreeAttach(root);
}

uint32_t RedBlackTreeIsEmpty(RedBlackTreeRoot root) {
    return root == nullptr ? 1 : 0;
}

StatusCode RedBlackTreeDataInsert(RedBlackTreeRoot *root, void *datum, void *key,
                                  RedBlackTreeCompareFn compare) {
    if (root == nullptr || datum == nullptr || key == nullptr || compare == nullptr)
        return StatusInvalidParameter;
    Node *parent = nullptr;
    int32_t result = 0;
    for (Node *node = *root; node != nullptr; node = result < 0 ? node->left : node->right) {
        result = compare(key, node->datum);
        if (result == 0)
            return StatusAlreadyExists;
        parent = node;
    }
    Node *node = RBTreeNodeAlloc(parent, datum);
    if (node == nullptr)
        return StatusOutOfMemory;
    if (parent == nullptr)
        *root = node;
    else if (result < 0)
        parent->left = node;
    else
        parent->right = node;
    RBTreeInsertFixup(root, node);
    return StatusSuccess;
}

StatusCode RedBlackTreeDataDelete(RedBlackTreeRoot *root, void *key,
                                  RedBlackTreeCompareFn compare) {
    if (root == nullptr || key == nullptr || compare == nullptr)
        return StatusInvalidParameter;
    Node *z = RBTreeFind(*root, key, compare);
    if (z == nullptr)
        return StatusNotFound;
    Node *y = (z->left != nullptr && z->right != nullptr) ? Leftmost(z->right) : z;
    Node *x = y->left != nullptr ? y->left : y->right;
    Node *parent = y->parent;
    if (x != nullptr)
        x->parent = parent;
    ReplaceChild(root, parent, y, x);
    if (y != z)
        z->datum = y->datum;
    if (y->colour == RedBlackTreeBlack)
        RBTreeDeleteFixup(root, x, parent);
    RBTreeNodeFree(y);
    return StatusSuccess;
}

void *RedBlackTreeDataReplace(RedBlackTreeRoot *root, void *datum, void *key,
                              RedBlackTreeCompareFn compare) {
    if (root == nullptr || datum == nullptr || key == nullptr || compare == nullptr)
        return nullptr;
    Node *node = RBTreeFind(*root, key, compare);
    if (node == nullptr)
        return nullptr;
    void *old = node->datum;
    node->datum = datum;
    return old;
}

void *RedBlackTreeDataWalk(RedBlackTreeRoot root, void *context, RedBlackTreeWalkFn walk,
                           uint32_t order) {
    if (root == nullptr || context == nullptr || walk == nullptr)
        return nullptr;
    switch (order) {
    case RedBlackTreeWalkRoot:
        return walk(context, root->datum) == 0 ? root->datum : nullptr;
    case RedBlackTreeWalkInOrder:
        return WalkSorted(root, context, walk, &Node::left);
    case RedBlackTreeWalkReverse:
        return WalkSorted(root, context, walk, &Node::right);
    case RedBlackTreeWalkKeyed: {
        Node *node = RBTreeFind(root, context, walk);
        return node != nullptr ? node->datum : nullptr;
    }
    case RedBlackTreeWalkDirected:
        return WalkDirected(root, context, walk);
    default:
        return nullptr;
    }
}

void RedBlackTreeDelete(RedBlackTreeRoot *root, void *context, RedBlackTreeFreeFn release) {
    if (root != nullptr)
        DeleteSubtree(root, context, release);
}

}  // namespace brel

extern "C" {

void KQRedBlackTreeAttach(RedBlackTreeRoot *root) {
    brel::RedBlackTreeAttach(root);
}

void KQRedBlackTreeDetach(RedBlackTreeRoot *root) {
    brel::RedBlackTreeDetach(root);
}

uint32_t KQRedBlackTreeIsEmpty(RedBlackTreeRoot root) {
    return brel::RedBlackTreeIsEmpty(root);
}

StatusCode KQRedBlackTreeDataInsert(RedBlackTreeRoot *root, void *datum, void *key,
                                    RedBlackTreeCompareFn compare) {
    return brel::RedBlackTreeDataInsert(root, datum, key, compare);
}

StatusCode KQRedBlackTreeDataDelete(RedBlackTreeRoot *root, void *key,
                                    RedBlackTreeCompareFn compare) {
    return brel::RedBlackTreeDataDelete(root, key, compare);
}

void *KQRedBlackTreeDataReplace(RedBlackTreeRoot *root, void *datum, void *key,
                                RedBlackTreeCompareFn compare) {
    return brel::RedBlackTreeDataReplace(root, datum, key, compare);
}

void *KQRedBlackTreeDataWalk(RedBlackTreeRoot root, void *context, RedBlackTreeWalkFn walk,
                             uint32_t order) {
    return brel::RedBlackTreeDataWalk(root, context, walk, order);
}

void KQRedBlackTreeDelete(RedBlackTreeRoot *root, void *context, RedBlackTreeFreeFn release) {
    brel::RedBlackTreeDelete(root, context, release);
}
}
