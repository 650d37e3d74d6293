/*
 * Runs one set of tests over both the doubly and the singly linked lists. Each family struct wraps
 * one set of KQ functions under common names, and the typed fixture takes a family as its
 * parameter. The fixture owns a list header and compares every link with a std::list of entry
 * pointers that the test keeps in step. Entries are allocated one by one and freed either by the
 * test or in TearDown, so each must have exactly one owner at the end. Tests for behaviour that
 * only one kind of list has follow at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <random>
#include <vector>

#include "qxbrel64/containers.h"
#include "support/alloc_fail.h"

namespace {

// Every entry in these tests carries one u32 value in its data area.
template <typename Entry>
uint32_t ValueOf(const Entry *entry) {
    // Copying the bytes avoids any demand on the alignment of the data area, which must hold at
    // least four bytes.
    uint32_t value;
    std::memcpy(&value, entry->data, sizeof value);
    return value;
}

// Hands the same entry back so that allocation and filling fit in one expression. The entry must
// not be null.
template <typename Entry>
Entry *WithValue(Entry *entry, uint32_t value) {
    std::memcpy(entry->data, &value, sizeof value);
    return entry;
}

// Counts calls of CompareValue across all tests, so a test sets it to 0 before relying on it.
int gCompareCalls = 0;

// The searched key comes first and the list entry second; a negative result means the key belongs
// before the entry, as with key 10 against entry 20. The values are compared and not subtracted,
// because an unsigned difference would wrap.
template <typename Entry>
int32_t CompareValue(void *key, void *entry) {
    ++gCompareCalls;
    uint32_t a = *static_cast<uint32_t *>(key);
    uint32_t b = ValueOf(static_cast<Entry *>(entry));
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A walk callback reports a match with 0, and the walk then returns that entry. Any other result
// lets it go on.
template <typename Entry>
int32_t MatchValue(void *context, void *entry) {
    return ValueOf(static_cast<Entry *>(entry)) == *static_cast<uint32_t *>(context) ? 0 : 1;
}

struct DLFamily {
    using List = DLList;
    using Entry = DLListEntry;
    // Selects the backward checks with if constexpr. In a template the branch not taken is not
    // instantiated, so code that reads prev still compiles for the singly linked entries, which
    // have no such member.
    static constexpr bool kDoubly = true;
    static Entry *Alloc(uint32_t size) { return KQDLListEntryAlloc(size); }
    static void Free(Entry *entry) { KQDLListEntryFree(entry); }
    static void AtHead(List *list, Entry *entry) { KQDLListInsertEntryAtHead(list, entry); }
    static void AtTail(List *list, Entry *entry) { KQDLListInsertEntryAtTail(list, entry); }
    static StatusCode Insert(List *list, Entry *entry, void *key, KQCompareFn compare) {
        return KQDLListInsertEntry(list, entry, key, compare);
    }
    static Entry *RemoveHead(List *list) { return KQDLListRemoveEntryAtHead(list); }
    static Entry *RemoveTail(List *list) { return KQDLListRemoveEntryAtTail(list); }
    // The predecessor is accepted only to match the other family; the entry's own prev link makes
    // it unnecessary.
    static void Delete(List *list, Entry *, Entry *entry) { KQDLListDeleteEntry(list, entry); }
    static Entry *Replace(List *list, Entry *entry, void *context, KQWalkFn walk) {
        return KQDLListReplaceEntry(list, entry, context, walk);
    }
    static Entry *WalkHead(List *list, void *context, KQWalkFn walk) {
        return KQDLListWalkAtHead(list, context, walk);
    }
    static uint32_t IsEmpty(List *list) { return KQDLListIsEmpty(list); }
};

struct SLFamily {
    using List = SLList;
    using Entry = SLListEntry;
    static constexpr bool kDoubly = false;
    static Entry *Alloc(uint32_t size) { return KQSLListEntryAlloc(size); }
    static void Free(Entry *entry) { KQSLListEntryFree(entry); }
    static void AtHead(List *list, Entry *entry) { KQSLListInsertEntryAtHead(list, entry); }
    static void AtTail(List *list, Entry *entry) { KQSLListInsertEntryAtTail(list, entry); }
    static StatusCode Insert(List *list, Entry *entry, void *key, KQCompareFn compare) {
        return KQSLListInsertEntry(list, entry, key, compare);
    }
    static Entry *RemoveHead(List *list) { return KQSLListRemoveEntryAtHead(list); }
    static Entry *RemoveTail(List *list) { return KQSLListRemoveEntryAtTail(list); }
    // The caller must supply the entry before the one to delete, or null when the entry is the
    // head, since there is no link back.
    static void Delete(List *list, Entry *predecessor, Entry *entry) {
        KQSLListDeleteEntry(list, predecessor, entry);
    }
    static Entry *Replace(List *list, Entry *entry, void *context, KQWalkFn walk) {
        return KQSLListReplaceEntry(list, entry, context, walk);
    }
    static Entry *WalkHead(List *list, void *context, KQWalkFn walk) {
        return KQSLListWalkAtHead(list, context, walk);
    }
    static uint32_t IsEmpty(List *list) { return KQSLListIsEmpty(list); }
};

// The header is a plain member and starts empty, so only entries need freeing. Tests may leave
// entries in the list, but an entry they take out is theirs to free.
template <typename Family>
class ListTest : public testing::Test {
protected:
    using List = typename Family::List;
    using Entry = typename Family::Entry;

    // RemoveHead returns null once the list is empty, which ends the loop. An entry that is both
    // linked and in spare_ would be freed twice here, so a test that links a spare entry must
    // clear spare_.
    void TearDown() override {
        while (Entry *entry = Family::RemoveHead(&list_))
            Family::Free(entry);
        for (Entry *entry : spare_)
            Family::Free(entry);
    }

    // The new entry belongs to the caller until it is linked into the list or added to spare_.
    Entry *Make(uint32_t value) {
        Entry *entry = Family::Alloc(sizeof(uint32_t));
        EXPECT_NE(entry, nullptr);
        return WithValue(entry, value);
    }
    // Entries built by a test and not in the list when it ends.
    Entry *Spare(uint32_t value) { return spare_.emplace_back(Make(value)); }

    // Appends at the tail, so the list ends up in the order the values are written.
    void Fill(std::initializer_list<uint32_t> values) {
        for (uint32_t value : values)
            Family::AtTail(&list_, Make(value));
    }

    // Checks every link against the model: forward, backward (doubly), head and tail.
    void Check(const std::list<Entry *> &model) {
        // The loop gathers at most one entry more than the model has. A chain that runs in a
        // circle therefore stops and fails on length instead of looping forever.
        std::vector<Entry *> forward;
        for (Entry *e = list_.head; e != nullptr && forward.size() <= model.size(); e = e->next)
            forward.push_back(e);
        ASSERT_EQ(forward, std::vector<Entry *>(model.begin(), model.end()));
        EXPECT_EQ(list_.tail, model.empty() ? nullptr : model.back());
        EXPECT_TRUE(list_.tail == nullptr || list_.tail->next == nullptr);
        // Going back from the tail must give the model reversed. This catches a wrong prev link
        // that the forward pass cannot see.
        if constexpr (Family::kDoubly) {
            std::vector<Entry *> backward;
            for (Entry *e = list_.tail; e != nullptr && backward.size() <= model.size();
                 e = e->prev)
                backward.push_back(e);
            EXPECT_EQ(backward, std::vector<Entry *>(model.rbegin(), model.rend()));
            EXPECT_TRUE(list_.head == nullptr || list_.head->prev == nullptr);
        }
        EXPECT_EQ(Family::IsEmpty(&list_), model.empty() ? 1u : 0u);
    }

    List list_{nullptr, nullptr};
    std::vector<Entry *> spare_;
};

using Families = testing::Types<DLFamily, SLFamily>;
// Each TYPED_TEST below is built and run once for each family. Inside them the fixture's members
// need this->, because the base class depends on the type parameter.
TYPED_TEST_SUITE(ListTest, Families);

// Long random sequences of every operation, checked after each step against std::list.
TYPED_TEST(ListTest, RandomOperationsMatchTheModel) {
    using Family = TypeParam;
    using Entry = typename Family::Entry;
    // The fixed seed repeats the same sequence on each run, so a reported step number can be
    // reached again.
    std::mt19937 random(7);
    std::list<Entry *> model;
    // Must be called only with a non-empty model, as the remainder by size 0 would be undefined.
    auto pick = [&] { return std::next(model.begin(), long(random() % model.size())); };
    for (int step = 0; step < 20000; ++step) {
        uint32_t value = random() % 64;
        // Alternate phases that only grow (0-2 inserts) and mostly shrink (3-5 removals).
        uint32_t op = random() % 8;
        // Draws of 6 and 7 stay as they are, so replace and walk run in both phases. A draw of 5
        // becomes 2, an ordered insert, while growing and stays 5, a delete, while shrinking.
        if (op < 6)
            op = (step / 1000) % 2 == 0 ? op % 3 : 3 + op % 3;
        switch (op) {
        case 0:
            model.push_front(this->Make(value));
            Family::AtHead(&this->list_, model.front());
            break;
        case 1:
            model.push_back(this->Make(value));
            Family::AtTail(&this->list_, model.back());
            break;
        case 2: {  // ordered insert: before the first entry with a greater value
            Entry *entry = this->Make(value);
            // The list is not sorted, because the head and tail inserts use random values. The
            // insert must stop at the first entry that is not less than the key: in 5, 2, 9 the
            // key 2 goes in front of 5 and succeeds although a 2 follows, while the key 5 is
            // refused.
            auto at = std::find_if(model.begin(), model.end(),
                                   [&](Entry *e) { return ValueOf(e) >= value; });
            bool equal = at != model.end() && ValueOf(*at) == value;
            ASSERT_EQ(Family::Insert(&this->list_, entry, &value, CompareValue<Entry>),
                      equal ? StatusAlreadyExists : StatusSuccess);
            // A refused entry was never linked and still belongs to the test.
            if (equal)
                Family::Free(entry);
            else
                model.insert(at, entry);
            break;
        }
        case 3: {
            Entry *removed = Family::RemoveHead(&this->list_);
            ASSERT_EQ(removed, model.empty() ? nullptr : model.front());
            if (removed != nullptr) {
                model.pop_front();
                Family::Free(removed);
            }
            break;
        }
        case 4: {
            Entry *removed = Family::RemoveTail(&this->list_);
            ASSERT_EQ(removed, model.empty() ? nullptr : model.back());
            if (removed != nullptr) {
                model.pop_back();
                Family::Free(removed);
            }
            break;
        }
        case 5:
            if (!model.empty()) {
                auto at = pick();
                // The first entry has no predecessor, and null says so to the singly linked
                // delete.
                Entry *predecessor = at == model.begin() ? nullptr : *std::prev(at);
                Family::Delete(&this->list_, predecessor, *at);
                // The entry is unlinked but not freed by the delete. It is freed through the
                // iterator before the erase makes that iterator invalid.
                Family::Free(*at);
                model.erase(at);
            }
            break;
        case 6: {
            Entry *entry = this->Make(random() % 64);
            auto at = std::find_if(model.begin(), model.end(),
                                   [&](Entry *e) { return ValueOf(e) == value; });
            // Only the first match is exchanged, and the new entry takes over its place whatever
            // value it carries itself.
            Entry *old = Family::Replace(&this->list_, entry, &value, MatchValue<Entry>);
            ASSERT_EQ(old, at == model.end() ? nullptr : *at);
            // Exactly one of the two entries is now outside the list: the old one after an
            // exchange, or the new one if nothing matched.
            Family::Free(old != nullptr ? old : entry);
            if (old != nullptr)
                *at = entry;
            break;
        }
        default: {
            auto at = std::find_if(model.begin(), model.end(),
                                   [&](Entry *e) { return ValueOf(e) == value; });
            ASSERT_EQ(Family::WalkHead(&this->list_, &value, MatchValue<Entry>),
                      at == model.end() ? nullptr : *at);
            if constexpr (Family::kDoubly) {
                // Values can occur more than once, so the walk from the tail must find the last
                // match where the walk from the head finds the first.
                auto last = std::find_if(model.rbegin(), model.rend(),
                                         [&](Entry *e) { return ValueOf(e) == value; });
                ASSERT_EQ(KQDLListWalkAtTail(&this->list_, &value, MatchValue<Entry>),
                          last == model.rend() ? nullptr : *last);
            }
        }
        }
        this->Check(model);
        // An ASSERT inside Check only leaves Check itself, so the loop has to look for failures
        // and stop on its own.
        if (testing::Test::HasFailure())
            FAIL() << "step " << step;
    }
}

TYPED_TEST(ListTest, EntryDataLivesInTheSameBlock) {
    using Family = TypeParam;
    using Entry = typename Family::Entry;
    Entry *empty = Family::Alloc(0);
    ASSERT_NE(empty, nullptr);
    // Without a data area the pointer is null and does not point just past the entry.
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_EQ(empty->next, nullptr);
    Family::Free(empty);
    Entry *sized = Family::Alloc(8);
    ASSERT_NE(sized, nullptr);
    // The data follows the entry directly in one allocation, so a single free releases both.
    EXPECT_EQ(sized->data, reinterpret_cast<char *>(sized) + sizeof(Entry));
    std::memset(sized->data, 0xA5, 8);  // the whole area is ours to write
    Family::Free(sized);
}

TYPED_TEST(ListTest, OrderedInsertPlacesHeadAndTail) {
    using Family = TypeParam;
    using Entry = typename Family::Entry;
    gCompareCalls = 0;
    uint32_t key = 20;
    Entry *middle = this->Spare(20);
    ASSERT_EQ(Family::Insert(&this->list_, middle, &key, CompareValue<Entry>), StatusSuccess);
    EXPECT_EQ(gCompareCalls, 0);  // an empty list asks nothing
    // The comparison sees this variable and not the new entry, so it has to change along with each
    // entry. Key 10 must go before 20 and become the head; key 30 must go after it and become the
    // tail.
    key = 10;
    Entry *first = this->Spare(10);
    ASSERT_EQ(Family::Insert(&this->list_, first, &key, CompareValue<Entry>), StatusSuccess);
    key = 30;
    Entry *last = this->Spare(30);
    ASSERT_EQ(Family::Insert(&this->list_, last, &key, CompareValue<Entry>), StatusSuccess);
    this->Check({first, middle, last});
    this->spare_.clear();  // the list owns them now
}

TYPED_TEST(ListTest, NullArguments) {
    using Family = TypeParam;
    using Entry = typename Family::Entry;
    uint32_t key = 1;
    Entry *entry = this->Spare(1);
    EXPECT_EQ(Family::Insert(nullptr, entry, &key, CompareValue<Entry>), StatusInvalidParameter);
    EXPECT_EQ(Family::Insert(&this->list_, nullptr, &key, CompareValue<Entry>),
              StatusInvalidParameter);
    EXPECT_EQ(Family::Insert(&this->list_, entry, nullptr, CompareValue<Entry>),
              StatusInvalidParameter);
    EXPECT_EQ(Family::Insert(&this->list_, entry, &key, nullptr), StatusInvalidParameter);
    Family::AtHead(nullptr, entry);
    Family::AtTail(&this->list_, nullptr);
    EXPECT_EQ(Family::RemoveHead(nullptr), nullptr);
    EXPECT_EQ(Family::RemoveTail(nullptr), nullptr);
    // The list itself is valid but empty here, since each insert above was refused.
    EXPECT_EQ(Family::RemoveTail(&this->list_), nullptr);
    Family::Delete(nullptr, nullptr, entry);
    Family::Delete(&this->list_, nullptr, nullptr);
    EXPECT_EQ(Family::IsEmpty(nullptr), 1u);
    Family::Free(nullptr);

    // The list now holds an entry equal to the key, so each null below is caused by the missing
    // argument and not by a failed search.
    this->Fill({1});
    EXPECT_EQ(Family::Replace(&this->list_, nullptr, &key, MatchValue<Entry>), nullptr);
    EXPECT_EQ(Family::Replace(&this->list_, entry, nullptr, MatchValue<Entry>), nullptr);
    EXPECT_EQ(Family::Replace(&this->list_, entry, &key, nullptr), nullptr);
    // A walk without a context or callback calls nothing, even where an entry would match.
    gCompareCalls = 0;
    // CompareValue returns 0 for equal values, so it also works as a walk callback, and it counts
    // its calls.
    EXPECT_EQ(Family::WalkHead(&this->list_, nullptr, CompareValue<Entry>), nullptr);
    EXPECT_EQ(Family::WalkHead(&this->list_, &key, nullptr), nullptr);
    EXPECT_EQ(Family::WalkHead(nullptr, &key, CompareValue<Entry>), nullptr);
    EXPECT_EQ(gCompareCalls, 0);
    this->Check({this->list_.head});
}

TYPED_TEST(ListTest, RemovingTheOnlyEntryEmptiesTheList) {
    using Family = TypeParam;
    // Both functions have the same signature, so they fit in one list. Each pass ends with an
    // empty list and the next one starts afresh.
    for (auto remove : {Family::RemoveHead, Family::RemoveTail}) {
        this->Fill({5});
        typename Family::Entry *only = this->list_.head;
        EXPECT_EQ(remove(&this->list_), only);
        this->Check({});
        Family::Free(only);
    }
}

TYPED_TEST(ListTest, AllocationFailureGivesNull) {
    using Family = TypeParam;
    // The guard has to stay alive through all three calls, which are expected to fail while it is
    // in force.
    brel::test::AllocFailGuard guard(0);
    EXPECT_EQ(Family::Alloc(4), nullptr);
    EXPECT_EQ(KQDLListAlloc(), nullptr);
    EXPECT_EQ(KQSLListAlloc(), nullptr);
}

TEST(ListHeaderTest, AllocInitAndFreeTouchTheHeaderOnly) {
    DLList *dl = KQDLListAlloc();
    SLList *sl = KQSLListAlloc();
    ASSERT_NE(dl, nullptr);
    ASSERT_NE(sl, nullptr);
    EXPECT_EQ(KQDLListIsEmpty(dl), 1u);
    EXPECT_EQ(sl->tail, nullptr);
    DLListEntry *entry = KQDLListEntryAlloc(4);
    KQDLListInsertEntryAtHead(dl, entry);
    KQDLListFree(dl);  // the entry stays allocated
    KQSLListFree(sl);
    KQDLListFree(nullptr);
    KQSLListFree(nullptr);
    // Freeing the header left this entry alone, so it needs its own free.
    KQDLListEntryFree(entry);

    DLList storage{entry, entry};
    KQDLListInitNoAlloc(&storage);
    EXPECT_EQ(storage.head, nullptr);
    EXPECT_EQ(storage.tail, nullptr);
    KQDLListInitNoAlloc(nullptr);
    KQSLListInitNoAlloc(nullptr);
}

TEST(ListHeaderTest, EntryInitClearsTheLinksAndKeepsTheData) {
    int payload = 0;
    // The links start out pointing at the entry itself, so a link that is not cleared would show.
    // The data pointer belongs to the caller and must survive.
    DLListEntry dl{&dl, &dl, &payload};
    SLListEntry sl{&sl, &payload};
    KQDLListEntryInitNoAlloc(&dl);
    KQSLListEntryInitNoAlloc(&sl);
    EXPECT_EQ(dl.next, nullptr);
    EXPECT_EQ(dl.prev, nullptr);
    EXPECT_EQ(dl.data, &payload);
    EXPECT_EQ(sl.next, nullptr);
    EXPECT_EQ(sl.data, &payload);
    KQDLListEntryInitNoAlloc(nullptr);
    KQSLListEntryInitNoAlloc(nullptr);
}

// Fixes the family, so these tests can name the fixture's members directly and call the KQ
// functions of one list kind.
class SLListTest : public ListTest<SLFamily> {};

// With no link back, the new tail can only be found by following next from the head; three entries
// make that search pass the first one.
TEST_F(SLListTest, RemoveAtTailOfThreeMakesTheSecondTheTail) {
    Fill({1, 2, 3});
    SLListEntry *first = list_.head;
    SLListEntry *second = first->next;
    SLListEntry *third = second->next;
    EXPECT_EQ(KQSLListRemoveEntryAtTail(&list_), third);
    Check({first, second});
    EXPECT_EQ(second->next, nullptr);
    SLFamily::Free(third);
}

TEST_F(SLListTest, DeleteWithoutPredecessorUnlinksTheHead) {
    Fill({1, 2});
    SLListEntry *first = list_.head;
    KQSLListDeleteEntry(&list_, nullptr, first);
    Check({list_.tail});
    SLFamily::Free(first);
}

TEST_F(SLListTest, RemoveAtTailOfABrokenChainChangesNothing) {
    Fill({1, 2});
    SLListEntry *outside = Spare(3);
    SLListEntry *tail = list_.tail;
    list_.tail = outside;  // not reachable from the head
    // The search from the head never meets the recorded tail, so there is no predecessor to cut at
    // and nothing may be unlinked.
    EXPECT_EQ(KQSLListRemoveEntryAtTail(&list_), nullptr);
    EXPECT_EQ(list_.tail, outside);
    EXPECT_EQ(tail->next, nullptr);
    // Restores a consistent header before TearDown empties the list; the outside entry is freed
    // through spare_.
    list_.tail = tail;
}

class DLListTest : public ListTest<DLFamily> {};

TEST_F(DLListTest, ReplacingTheTailMovesTheTailAndKeepsTheOldLinks) {
    Fill({1, 2, 3});
    DLListEntry *second = list_.head->next;
    DLListEntry *old = list_.tail;
    DLListEntry *fresh = Make(9);
    uint32_t value = 3;
    EXPECT_EQ(KQDLListReplaceEntry(&list_, fresh, &value, MatchValue<DLListEntry>), old);
    Check({list_.head, second, fresh});
    // The removed entry keeps its old links, so it still points at the second entry although that
    // one now leads to the new tail.
    EXPECT_EQ(old->prev, second);
    EXPECT_EQ(old->next, nullptr);
    DLFamily::Free(old);
}

}  // namespace
