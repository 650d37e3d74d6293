#include "containers/lists.h"

#include <cstddef>
#include <type_traits>

#include "platform/alloc.h"

// Callers embed entries in their own storage, so the layouts are part of the interface.
static_assert(sizeof(DLListEntry) == 24 && offsetof(DLListEntry, data) == 16);
static_assert(sizeof(SLListEntry) == 16 && offsetof(SLListEntry, data) == 8);

namespace brel {
namespace {

// Both families share one body per operation; only the doubly linked one keeps prev links.
template <typename Entry>
constexpr bool kDoubly = std::is_same_v<Entry, DLListEntry>;

template <typename List>
using EntryOf = std::remove_pointer_t<decltype(List::head)>;

template <typename List>
List *ListAlloc() {
    auto *list = static_cast<List *>(MemAlloc(sizeof(List)));
    if (list != nullptr)
        *list = List{nullptr, nullptr};
    return list;
}

template <typename List>
void ListInit(List *list) {
    if (list != nullptr)
        *list = List{nullptr, nullptr};
}

// Header and data area in one block; the data area is left as the heap gives it.
template <typename Entry>
Entry *EntryAlloc(uint32_t size) {
    auto *entry = static_cast<Entry *>(MemAlloc(sizeof(Entry) + size_t(size)));
    if (entry == nullptr)
        return nullptr;
    *entry = Entry{};
    entry->data = size != 0 ? entry + 1 : nullptr;
    return entry;
}

// Leaves the data pointer alone: the caller's storage may carry its own.
template <typename Entry>
void EntryInit(Entry *entry) {
    if (entry == nullptr)
        return;
    entry->next = nullptr;
    if constexpr (kDoubly<Entry>)
        entry->prev = nullptr;
}

template <typename Entry>
void EntryFree(Entry *entry) {
    if (entry == nullptr)
        return;
    entry->data = nullptr;
    MemFree(entry);
}

// Links `entry` after `before`, or at the head when `before` is null.
template <typename List, typename Entry>
void InsertAfter(List *list, Entry *before, Entry *entry) {
    Entry *after = before != nullptr ? before->next : list->head;
    entry->next = after;
    if constexpr (kDoubly<Entry>) {
        entry->prev = before;
        if (after != nullptr)
            after->prev = entry;
    }
    if (before != nullptr)
        before->next = entry;
    else
        list->head = entry;
    if (after == nullptr)
        list->tail = entry;
}

template <typename List, typename Entry>
void InsertAtHead(List *list, Entry *entry) {
    if (list != nullptr && entry != nullptr)
        InsertAfter(list, static_cast<Entry *>(nullptr), entry);
}

template <typename List, typename Entry>
void InsertAtTail(List *list, Entry *entry) {
    if (list != nullptr && entry != nullptr)
        InsertAfter(list, list->tail, entry);
}

template <typename List, typename Entry>
StatusCode InsertOrdered(List *list, Entry *entry, void *key, KQCompareFn compare) {
    if (list == nullptr || entry == nullptr || key == nullptr || compare == nullptr)
        return StatusInvalidParameter;
    Entry *before = nullptr;
    for (Entry *at = list->head; at != nullptr; at = at->next) {
        int32_t result = compare(key, at);
        if (result == 0)
            return StatusAlreadyExists;
        if (result < 0)
            break;
        before = at;
    }
    InsertAfter(list, before, entry);
    return StatusSuccess;
}

// The removed entry keeps its links.
template <typename List>
EntryOf<List> *RemoveAtHead(List *list) {
    if (list == nullptr || list->head == nullptr)
        return nullptr;
    EntryOf<List> *entry = list->head;
    list->head = entry->next;
    if (list->head == nullptr)
        list->tail = nullptr;
    else if constexpr (kDoubly<EntryOf<List>>)
        list->head->prev = nullptr;
    return entry;
}

// Follows `step` (next or prev) from `from` to the first entry the callback matches.
template <typename Entry>
Entry *Walk(Entry *from, Entry *Entry::*step, void *context, KQWalkFn walk) {
    if (context == nullptr || walk == nullptr)
        return nullptr;
    for (Entry *entry = from; entry != nullptr; entry = entry->*step) {
        if (walk(context, entry) == 0)
            return entry;
    }
    return nullptr;
}

template <typename List, typename Entry>
Entry *Replace(List *list, Entry *entry, void *context, KQWalkFn walk) {
    if (list == nullptr || entry == nullptr || context == nullptr || walk == nullptr)
        return nullptr;
    Entry *before = nullptr;
    Entry *old = list->head;
    while (old != nullptr && walk(context, old) != 0) {
        before = old;
        old = old->next;
    }
    if (old == nullptr)
        return nullptr;
    entry->next = old->next;
    if constexpr (kDoubly<Entry>) {
        entry->prev = old->prev;
        if (old->next != nullptr)
            old->next->prev = entry;
    }
    if (before != nullptr)
        before->next = entry;
    else
        list->head = entry;
    if (list->tail == old)
        list->tail = entry;
    return old;
}

template <typename List>
uint32_t IsEmpty(const List *list) {
    return list == nullptr || list->head == nullptr ? 1 : 0;
}

}  // namespace

DLList *DLListAlloc() {
    return ListAlloc<DLList>();
}

void DLListInitNoAlloc(DLList *list) {
    ListInit(list);
}

void DLListFree(DLList *list) {
    MemFree(list);
}

DLListEntry *DLListEntryAlloc(uint32_t size) {
    return EntryAlloc<DLListEntry>(size);
}

void DLListEntryInitNoAlloc(DLListEntry *entry) {
    EntryInit(entry);
}

void DLListEntryFree(DLListEntry *entry) {
    EntryFree(entry);
}

void DLListInsertEntryAtHead(DLList *list, DLListEntry *entry) {
    InsertAtHead(list, entry);
}

void DLListInsertEntryAtTail(DLList *list, DLListEntry *entry) {
    InsertAtTail(list, entry);
}

StatusCode DLListInsertEntry(DLList *list, DLListEntry *entry, void *key, KQCompareFn compare) {
    return InsertOrdered(list, entry, key, compare);
}

DLListEntry *DLListRemoveEntryAtHead(DLList *list) {
    return RemoveAtHead(list);
}

DLListEntry *DLListRemoveEntryAtTail(DLList *list) {
    if (list == nullptr)
        return nullptr;
    DLListEntry *entry = list->tail;
    if (entry == nullptr) {
        list->head = nullptr;
        return nullptr;
    }
    list->tail = entry->prev;
    if (entry->prev == nullptr)
        list->head = nullptr;
    else
        entry->prev->next = entry->next;
    return entry;
}

void DLListDeleteEntry(DLList *list, DLListEntry *entry) {
    if (list == nullptr || entry == nullptr)
        return;
    if (list->head == entry)
        list->head = entry->next;
    if (list->tail == entry)
        list->tail = entry->prev;
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
}

DLListEntry *DLListReplaceEntry(DLList *list, DLListEntry *entry, void *context, KQWalkFn walk) {
    return Replace(list, entry, context, walk);
}

DLListEntry *DLListWalkAtHead(DLList *list, void *context, KQWalkFn walk) {
    return list != nullptr ? Walk(list->head, &DLListEntry::next, context, walk) : nullptr;
}

DLListEntry *DLListWalkAtTail(DLList *list, void *context, KQWalkFn walk) {
    return list != nullptr ? Walk(list->tail, &DLListEntry::prev, context, walk) : nullptr;
}

uint32_t DLListIsEmpty(const DLList *list) {
    return IsEmpty(list);
}

SLList *SLListAlloc() {
    return ListAlloc<SLList>();
}

void SLListInitNoAlloc(SLList *list) {
    ListInit(list);
}

void SLListFree(SLList *list) {
    MemFree(list);
}

SLListEntry *SLListEntryAlloc(uint32_t size) {
    return EntryAlloc<SLListEntry>(size);
}

void SLListEntryInitNoAlloc(SLListEntry *entry) {
    EntryInit(entry);
}

void SLListEntryFree(SLListEntry *entry) {
    EntryFree(entry);
}

void SLListInsertEntryAtHead(SLList *list, SLListEntry *entry) {
    InsertAtHead(list, entry);
}

void SLListInsertEntryAtTail(SLList *list, SLListEntry *entry) {
    InsertAtTail(list, entry);
}

StatusCode SLListInsertEntry(SLList *list, SLListEntry *entry, void *key, KQCompareFn compare) {
    return InsertOrdered(list, entry, key, compare);
}

SLListEntry *SLListRemoveEntryAtHead(SLList *list) {
    return RemoveAtHead(list);
}

SLListEntry *SLListRemoveEntryAtTail(SLList *list) {
    if (list == nullptr || list->head == nullptr || list->tail == nullptr)
        return nullptr;
    SLListEntry *before = nullptr;
    SLListEntry *entry = list->head;
    while (entry != list->tail) {
        if (entry == nullptr)  // the chain ends short of the tail
            return nullptr;
        before = entry;
        entry = entry->next;
    }
    SLListDeleteEntry(list, before, entry);
    return entry;
}

void SLListDeleteEntry(SLList *list, SLListEntry *predecessor, SLListEntry *entry) {
    if (list == nullptr || entry == nullptr)
        return;
    if (predecessor != nullptr)
        predecessor->next = entry->next;
    else
        list->head = entry->next;
    if (list->tail == entry)
        list->tail = predecessor;
}

SLListEntry *SLListReplaceEntry(SLList *list, SLListEntry *entry, void *context, KQWalkFn walk) {
    return Replace(list, entry, context, walk);
}

SLListEntry *SLListWalkAtHead(SLList *list, void *context, KQWalkFn walk) {
    return list != nullptr ? Walk(list->head, &SLListEntry::next, context, walk) : nullptr;
}

uint32_t SLListIsEmpty(const SLList *list) {
    return IsEmpty(list);
}

}  // namespace brel

extern "C" {

DLList *KQDLListAlloc(void) {
    return brel::DLListAlloc();
}

void KQDLListInitNoAlloc(DLList *list) {
    brel::DLListInitNoAlloc(list);
}

void KQDLListFree(DLList *list) {
    brel::DLListFree(list);
}

DLListEntry *KQDLListEntryAlloc(uint32_t size) {
    return brel::DLListEntryAlloc(size);
}

void KQDLListEntryInitNoAlloc(DLListEntry *entry) {
    brel::DLListEntryInitNoAlloc(entry);
}

void KQDLListEntryFree(DLListEntry *entry) {
    brel::DLListEntryFree(entry);
}

void KQDLListInsertEntryAtHead(DLList *list, DLListEntry *entry) {
    brel::DLListInsertEntryAtHead(list, entry);
}

void KQDLListInsertEntryAtTail(DLList *list, DLListEntry *entry) {
    brel::DLListInsertEntryAtTail(list, entry);
}

StatusCode KQDLListInsertEntry(DLList *list, DLListEntry *entry, void *key, KQCompareFn compare) {
    return brel::DLListInsertEntry(list, entry, key, compare);
}

DLListEntry *KQDLListRemoveEntryAtHead(DLList *list) {
    return brel::DLListRemoveEntryAtHead(list);
}

DLListEntry *KQDLListRemoveEntryAtTail(DLList *list) {
    return brel::DLListRemoveEntryAtTail(list);
}

void KQDLListDeleteEntry(DLList *list, DLListEntry *entry) {
    brel::DLListDeleteEntry(list, entry);
}

DLListEntry *KQDLListReplaceEntry(DLList *list, DLListEntry *entry, void *context, KQWalkFn walk) {
    return brel::DLListReplaceEntry(list, entry, context, walk);
}

DLListEntry *KQDLListWalkAtHead(DLList *list, void *context, KQWalkFn walk) {
    return brel::DLListWalkAtHead(list, context, walk);
}

DLListEntry *KQDLListWalkAtTail(DLList *list, void *context, KQWalkFn walk) {
    return brel::DLListWalkAtTail(list, context, walk);
}

uint32_t KQDLListIsEmpty(DLList *list) {
    return brel::DLListIsEmpty(list);
}

SLList *KQSLListAlloc(void) {
    return brel::SLListAlloc();
}

void KQSLListInitNoAlloc(SLList *list) {
    brel::SLListInitNoAlloc(list);
}

void KQSLListFree(SLList *list) {
    brel::SLListFree(list);
}

SLListEntry *KQSLListEntryAlloc(uint32_t size) {
    return brel::SLListEntryAlloc(size);
}

void KQSLListEntryInitNoAlloc(SLListEntry *entry) {
    brel::SLListEntryInitNoAlloc(entry);
}

void KQSLListEntryFree(SLListEntry *entry) {
    brel::SLListEntryFree(entry);
}

void KQSLListInsertEntryAtHead(SLList *list, SLListEntry *entry) {
    brel::SLListInsertEntryAtHead(list, entry);
}

void KQSLListInsertEntryAtTail(SLList *list, SLListEntry *entry) {
    brel::SLListInsertEntryAtTail(list, entry);
}

StatusCode KQSLListInsertEntry(SLList *list, SLListEntry *entry, void *key, KQCompareFn compare) {
    return brel::SLListInsertEntry(list, entry, key, compare);
}

SLListEntry *KQSLListRemoveEntryAtHead(SLList *list) {
    return brel::SLListRemoveEntryAtHead(list);
}

SLListEntry *KQSLListRemoveEntryAtTail(SLList *list) {
    return brel::SLListRemoveEntryAtTail(list);
}

void KQSLListDeleteEntry(SLList *list, SLListEntry *predecessor, SLListEntry *entry) {
    brel::SLListDeleteEntry(list, predecessor, entry);
}

SLListEntry *KQSLListReplaceEntry(SLList *list, SLListEntry *entry, void *context, KQWalkFn walk) {
    return brel::SLListReplaceEntry(list, entry, context, walk);
}

SLListEntry *KQSLListWalkAtHead(SLList *list, void *context, KQWalkFn walk) {
    return brel::SLListWalkAtHead(list, context, walk);
}

uint32_t KQSLListIsEmpty(SLList *list) {
    return brel::SLListIsEmpty(list);
}
}
