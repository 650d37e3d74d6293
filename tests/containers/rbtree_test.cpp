/*
 * Tests the red-black tree against a std::map and against the rules of the tree itself: links, key
 * order, no red node with a red child, and equal black heights. The tree stores pointers to data
 * that the caller owns and learns about keys only through the callbacks defined here. The fixture
 * keeps the root and the data, and a random test repeats the full check after each step. Smaller
 * tests then pin down walk orders, deletion, null arguments and failed allocation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "containers/rbtree.h"
#include "qxbrel64/containers.h"
#include "support/alloc_fail.h"

namespace {

struct Item {
    uint32_t key;
    uint32_t version;
};

// The searched key comes first and the stored datum second. A negative result means that the key
// belongs to the left of that datum.
int32_t CompareKey(void *key, void *datum) {
    uint32_t a = *static_cast<uint32_t *>(key);
    uint32_t b = static_cast<Item *>(datum)->key;
    return a < b ? -1 : (a > b ? 1 : 0);
}

uint32_t KeyOf(void *datum) {
    return static_cast<Item *>(datum)->key;
}

// Records every datum visited; matches (returns 0) at the key in the context's `stopAt`.
struct Visits {
    std::vector<uint32_t> keys;
    // A signed 64-bit value, so that -1 matches no 32-bit key, not even 0xFFFFFFFF.
    int64_t stopAt = -1;
};

// Takes the place of a comparison in a walk: the context pointer is the record itself, and a miss
// answers 1, which also steers a directed walk.
int32_t RecordVisit(void *context, void *datum) {
    auto *visits = static_cast<Visits *>(context);
    visits->keys.push_back(KeyOf(datum));
    return int64_t(KeyOf(datum)) == visits->stopAt ? 0 : 1;
}

// Only notes the order of release. The data stays with the fixture, so there is nothing to free.
int32_t RecordRelease(void *context, void *datum) {
    static_cast<Visits *>(context)->keys.push_back(KeyOf(datum));
    return 0;
}

// Checks the links, order and colours below `node` and returns its black height.
int CheckSubtree(const RedBlackTreeNode *node, const RedBlackTreeNode *parent, const uint32_t *low,
                 const uint32_t *high) {
    // An empty subtree counts as one black level, which makes missing children comparable with
    // real ones.
    if (node == nullptr)
        return 1;
    EXPECT_EQ(node->parent, parent);
    EXPECT_NE(node->datum, nullptr);
    uint32_t key = KeyOf(node->datum);
    // The bounds come from all ancestors, and null means no bound. Comparing with the parent alone
    // would miss a 5 stored to the right of 2 inside the left half of a tree rooted at 4; here it
    // breaks the upper bound 4.
    EXPECT_TRUE(low == nullptr || key > *low) << key;
    EXPECT_TRUE(high == nullptr || key < *high) << key;
    EXPECT_TRUE(node->colour == RedBlackTreeRed || node->colour == RedBlackTreeBlack);
    if (node->colour == RedBlackTreeRed) {
        EXPECT_FALSE(node->left != nullptr && node->left->colour == RedBlackTreeRed) << key;
        EXPECT_FALSE(node->right != nullptr && node->right->colour == RedBlackTreeRed) << key;
    }
    int left = CheckSubtree(node->left, node, low, &key);
    int right = CheckSubtree(node->right, node, &key, high);
    EXPECT_EQ(left, right) << "black heights differ below " << key;
    // Both sides were expected to be equal, so either will do. A black node with two red leaves
    // gets 1 from each and returns 2.
    return left + (node->colour == RedBlackTreeBlack ? 1 : 0);
}

// The root has no parent and must be black; the recursion checks the rest, starting without
// bounds.
void CheckInvariants(RedBlackTreeRoot root) {
    EXPECT_TRUE(root == nullptr || root->colour == RedBlackTreeBlack);
    CheckSubtree(root, nullptr, nullptr, nullptr);
}

// The record keeps its default stop value, so no key matches, the walk covers the whole tree and
// its result must be null.
std::vector<uint32_t> WalkKeys(RedBlackTreeRoot root, uint32_t order) {
    Visits visits;
    EXPECT_EQ(KQRedBlackTreeDataWalk(root, &visits, RecordVisit, order), nullptr);
    return visits.keys;
}

class RedBlackTreeTest : public testing::Test {
protected:
    // With no release callback only the nodes are freed. The data in items_ is destroyed later,
    // together with the fixture.
    void TearDown() override { KQRedBlackTreeDelete(&root_, nullptr, nullptr); }

    StatusCode Insert(uint32_t key) {
        Item &item = items_[key];
        item.key = key;
        // The tree keeps the address of the item, so the item must not move while it is stored.
        return KQRedBlackTreeDataInsert(&root_, &item, &item.key, CompareKey);
    }
    void InsertAll(const std::vector<uint32_t> &keys) {
        for (uint32_t key : keys)
            ASSERT_EQ(Insert(key), StatusSuccess) << key;
    }
    StatusCode Delete(uint32_t key) { return KQRedBlackTreeDataDelete(&root_, &key, CompareKey); }

    RedBlackTreeRoot root_ = nullptr;
    std::map<uint32_t, Item> items_;  // node-stable storage for the data
};

// Long random sequences checked after every step against std::map and the invariants.
TEST_F(RedBlackTreeTest, RandomOperationsMatchTheModel) {
    std::mt19937 random(20270101);
    std::map<uint32_t, Item *> model;
    std::vector<Item> pool(2 * 600);  // two data per key, so a replace can swap them
    for (uint32_t key = 0; key < 600; ++key)
        pool[2 * key] = pool[2 * key + 1] = Item{key, 0};
    for (int step = 0; step < 30000; ++step) {
        // A key range that drifts, so the tree grows, shrinks and empties out.
        uint32_t range = step % 10000 < 7000 ? 600 : 40;
        uint32_t key = random() % range;
        // Chooses whichever of the key's two data is not stored now: key 5 owns slots 10 and 11,
        // and if slot 10 is in the tree, slot 11 is used. The count test comes first because
        // model[key] would add an empty entry for a missing key.
        Item *datum = &pool[2 * key + (model.count(key) && model[key] == &pool[2 * key])];
        switch (random() % 4) {
        case 0:
        case 1: {
            StatusCode status = KQRedBlackTreeDataInsert(&root_, datum, &key, CompareKey);
            // The map's emplace also leaves an existing entry alone, so its flag says whether the
            // tree should have accepted the datum.
            bool fresh = model.emplace(key, datum).second;
            ASSERT_EQ(status, fresh ? StatusSuccess : StatusAlreadyExists);
            break;
        }
        case 2:
            ASSERT_EQ(Delete(key), model.erase(key) ? StatusSuccess : StatusNotFound);
            break;
        default: {
            // Replacing never inserts: for a key that is not in the tree the result is null and
            // the model stays as it is.
            void *old = KQRedBlackTreeDataReplace(&root_, datum, &key, CompareKey);
            auto it = model.find(key);
            ASSERT_EQ(old, it == model.end() ? nullptr : it->second);
            if (it != model.end())
                it->second = datum;
            break;
        }
        }
        uint32_t probe = random() % range;
        auto it = model.find(probe);
        // A keyed walk is a lookup: the context is the key itself and the callback is the same
        // comparison used for inserting.
        ASSERT_EQ(KQRedBlackTreeDataWalk(root_, &probe, CompareKey, RedBlackTreeWalkKeyed),
                  it == model.end() ? nullptr : it->second);

        CheckInvariants(root_);
        std::vector<uint32_t> expected;
        for (const auto &[k, d] : model)
            expected.push_back(k);
        ASSERT_EQ(WalkKeys(root_, RedBlackTreeWalkInOrder), expected) << "step " << step;
        ASSERT_EQ(KQRedBlackTreeIsEmpty(root_), model.empty() ? 1u : 0u);
        if (testing::Test::HasFailure())
            FAIL() << "step " << step;
    }
}

TEST_F(RedBlackTreeTest, AscendingInsertsStayBalancedAndWalkBothWays) {
    ASSERT_EQ(Insert(0), StatusSuccess);
    // A new node without a parent must end up black, whatever colour other new nodes receive.
    EXPECT_EQ(root_->colour, RedBlackTreeBlack);
    EXPECT_EQ(root_->parent, nullptr);
    std::vector<uint32_t> ascending;
    for (uint32_t key = 0; key <= 1000; ++key)
        ascending.push_back(key);
    // Key 0 is already in the tree. Sorted input would turn a tree without rebalancing into a
    // single chain of 1001 nodes.
    InsertAll(std::vector<uint32_t>(ascending.begin() + 1, ascending.end()));
    CheckInvariants(root_);
    EXPECT_EQ(WalkKeys(root_, RedBlackTreeWalkInOrder), ascending);
    EXPECT_EQ(WalkKeys(root_, RedBlackTreeWalkReverse),
              std::vector<uint32_t>(ascending.rbegin(), ascending.rend()));
}

TEST_F(RedBlackTreeTest, EqualKeyIsRefusedAndThePreviousDatumStays) {
    ASSERT_EQ(Insert(7), StatusSuccess);
    // Has the same key at a different address, so the lookup below shows which of the two data the
    // tree kept.
    Item other{7, 1};
    EXPECT_EQ(KQRedBlackTreeDataInsert(&root_, &other, &other.key, CompareKey),
              StatusAlreadyExists);
    uint32_t key = 7;
    EXPECT_EQ(KQRedBlackTreeDataWalk(root_, &key, CompareKey, RedBlackTreeWalkKeyed), &items_[7]);
    // No children means that the refused insert left no second node behind.
    EXPECT_EQ(root_->left, nullptr);
    EXPECT_EQ(root_->right, nullptr);
}

TEST_F(RedBlackTreeTest, DeletingANodeWithTwoChildrenKeepsItsSlotForTheSuccessor) {
    InsertAll({2, 1, 3});  // the successor of 2 is its right child
    // Deleting 2 moves the datum of its successor 3 into this node and removes the successor's own
    // node instead. A node pointer kept across a delete may therefore lead to a different datum.
    RedBlackTreeNode *slot = root_;
    ASSERT_EQ(Delete(2), StatusSuccess);
    EXPECT_EQ(root_, slot);
    EXPECT_EQ(root_->datum, &items_[3]);
    EXPECT_EQ(items_[2].key, 2u);  // the removed datum is the caller's, untouched
    CheckInvariants(root_);

    InsertAll({10, 20, 30, 25, 27});  // 20 has two children, its successor lies deeper
    uint32_t key = 20;
    // Gets the node and not its datum, so that the test can see which datum the same node holds
    // after the delete.
    RedBlackTreeNode *node = brel::RBTreeFind(root_, &key, CompareKey);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->left != nullptr && node->right != nullptr);
    ASSERT_EQ(Delete(20), StatusSuccess);
    // 25 is the next key above 20, so its datum takes over the node.
    EXPECT_EQ(node->datum, &items_[25]);
    CheckInvariants(root_);
    EXPECT_EQ(WalkKeys(root_, RedBlackTreeWalkInOrder),
              (std::vector<uint32_t>{1, 3, 10, 25, 27, 30}));
    EXPECT_EQ(Delete(20), StatusNotFound);
}

TEST_F(RedBlackTreeTest, NullArgumentsAreRefused) {
    ASSERT_EQ(Insert(5), StatusSuccess);
    Item item{6, 0};
    // Key 5 is in the tree, so the delete, replace and keyed calls below would find it if their
    // missing argument were ignored.
    uint32_t key = 5;
    EXPECT_EQ(KQRedBlackTreeDataInsert(nullptr, &item, &item.key, CompareKey),
              StatusInvalidParameter);
    EXPECT_EQ(KQRedBlackTreeDataInsert(&root_, nullptr, &item.key, CompareKey),
              StatusInvalidParameter);
    EXPECT_EQ(KQRedBlackTreeDataInsert(&root_, &item, nullptr, CompareKey), StatusInvalidParameter);
    EXPECT_EQ(KQRedBlackTreeDataInsert(&root_, &item, &item.key, nullptr), StatusInvalidParameter);
    EXPECT_EQ(KQRedBlackTreeDataDelete(nullptr, &key, CompareKey), StatusInvalidParameter);
    EXPECT_EQ(KQRedBlackTreeDataDelete(&root_, nullptr, CompareKey), StatusInvalidParameter);
    EXPECT_EQ(KQRedBlackTreeDataDelete(&root_, &key, nullptr), StatusInvalidParameter);
    EXPECT_EQ(KQRedBlackTreeDataReplace(nullptr, &item, &key, CompareKey), nullptr);
    EXPECT_EQ(KQRedBlackTreeDataReplace(&root_, nullptr, &key, CompareKey), nullptr);
    EXPECT_EQ(KQRedBlackTreeDataReplace(&root_, &item, nullptr, CompareKey), nullptr);
    EXPECT_EQ(KQRedBlackTreeDataReplace(&root_, &item, &key, nullptr), nullptr);
    EXPECT_EQ(KQRedBlackTreeDataWalk(root_, nullptr, CompareKey, RedBlackTreeWalkKeyed), nullptr);
    EXPECT_EQ(KQRedBlackTreeDataWalk(root_, &key, nullptr, RedBlackTreeWalkKeyed), nullptr);
    EXPECT_EQ(KQRedBlackTreeDataWalk(nullptr, &key, CompareKey, RedBlackTreeWalkKeyed), nullptr);
    EXPECT_EQ(KQRedBlackTreeIsEmpty(nullptr), 1u);
    KQRedBlackTreeAttach(nullptr);
    KQRedBlackTreeDetach(nullptr);
    KQRedBlackTreeDelete(nullptr, nullptr, nullptr);
    // The calls above must not have deleted, replaced or detached the one stored datum.
    EXPECT_EQ(root_->datum, &items_[5]);
}

TEST_F(RedBlackTreeTest, WalkOrders) {
    // Inserting level by level needs no rotation, so the shape, and with it the expected visits,
    // is fixed.
    InsertAll({4, 2, 6, 1, 3, 5, 7});  // a perfect tree rooted at 4
    struct Case {
        const char *name;
        uint32_t order;
        int64_t stopAt;
        std::vector<uint32_t> visited;
        bool found;
    };
    const Case cases[] = {
        {"root only, not matching", RedBlackTreeWalkRoot, 6, {4}, false},
        {"root only, matching", RedBlackTreeWalkRoot, 4, {4}, true},
        {"in order stops at the match", RedBlackTreeWalkInOrder, 3, {1, 2, 3}, true},
        {"reverse order stops at the match", RedBlackTreeWalkReverse, 5, {7, 6, 5}, true},
        // RecordVisit answers 1 on a miss, so the directed search goes right first.
        {"directed, whole tree", RedBlackTreeWalkDirected, -1, {4, 6, 7, 5, 2, 3, 1}, false},
        {"directed stops at the match", RedBlackTreeWalkDirected, 5, {4, 6, 7, 5}, true},
        {"unknown order", 5, 4, {}, false},
    };
    for (const Case &c : cases) {
        Visits visits;
        visits.stopAt = c.stopAt;
        void *found = KQRedBlackTreeDataWalk(root_, &visits, RecordVisit, c.order);
        EXPECT_EQ(visits.keys, c.visited) << c.name;
        // The stop key is used as an index only for rows that find something; for -1 the map would
        // otherwise gain a stray item.
        EXPECT_EQ(found, c.found ? &items_[uint32_t(c.stopAt)] : nullptr) << c.name;
    }
}

TEST_F(RedBlackTreeTest, DeleteAllHandsEachDatumOverRightLeftNode) {
    InsertAll({4, 2, 6, 1, 3, 5, 7});
    Visits released;
    KQRedBlackTreeDelete(&root_, &released, RecordRelease);
    // Children come before their parent and the right side before the left, so no node is released
    // while nodes still hang below it.
    EXPECT_EQ(released.keys, (std::vector<uint32_t>{7, 5, 6, 3, 1, 2, 4}));
    EXPECT_EQ(root_, nullptr);
    KQRedBlackTreeDelete(&root_, &released, RecordRelease);  // empty: nothing happens
    EXPECT_EQ(released.keys.size(), 7u);
}

TEST_F(RedBlackTreeTest, DetachForgetsTheNodesWithoutFreeingThem) {
    InsertAll({1, 2});
    // After the detach this copy is the only way to reach the nodes. TearDown sees an empty root,
    // so the test has to free them through the copy.
    RedBlackTreeRoot kept = root_;
    KQRedBlackTreeDetach(&root_);
    EXPECT_EQ(root_, nullptr);
    EXPECT_EQ(KQRedBlackTreeIsEmpty(root_), 1u);
    KQRedBlackTreeDelete(&kept, nullptr, nullptr);
}

TEST_F(RedBlackTreeTest, AllocationFailureLeavesTheTreeUnchanged) {
    InsertAll({1, 2, 3});
    {
        // The inner scope ends the guard before the tree is checked again.
        brel::test::AllocFailGuard guard(0);
        EXPECT_EQ(Insert(4), StatusOutOfMemory);
    }
    CheckInvariants(root_);
    EXPECT_EQ(WalkKeys(root_, RedBlackTreeWalkInOrder), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(RedBlackTreeTest, TypedFindForLibraryCallers) {
    InsertAll({8, 9});
    uint32_t key = 9;
    // Returns the datum already typed, or null when the key is missing, where RBTreeFind gives the
    // node.
    EXPECT_EQ(brel::RBTreeFindData<Item>(root_, &key, CompareKey), &items_[9]);
    key = 10;
    EXPECT_EQ(brel::RBTreeFindData<Item>(root_, &key, CompareKey), nullptr);
}

}  // namespace
