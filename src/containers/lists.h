// Doubly and singly linked lists whose entries carry their data in the same block. The lists
// take no lock, never free an entry on their own and do not verify that an entry (or the
// predecessor a caller names) belongs to the list.
#pragma once

#include <cstdint>

#include "qxbrel64/containers.h"

namespace brel {

DLList *DLListAlloc();
void DLListInitNoAlloc(DLList *list);
void DLListFree(DLList *list);
DLListEntry *DLListEntryAlloc(uint32_t size);
void DLListEntryInitNoAlloc(DLListEntry *entry);
void DLListEntryFree(DLListEntry *entry);
void DLListInsertEntryAtHead(DLList *list, DLListEntry *entry);
void DLListInsertEntryAtTail(DLList *list, DLListEntry *entry);
StatusCode DLListInsertEntry(DLList *list, DLListEntry *entry, void *key, KQCompareFn compare);
DLListEntry *DLListRemoveEntryAtHead(DLList *list);
DLListEntry *DLListRemoveEntryAtTail(DLList *list);
void DLListDeleteEntry(DLList *list, DLListEntry *entry);
DLListEntry *DLListReplaceEntry(DLList *list, DLListEntry *entry, void *context, KQWalkFn walk);
DLListEntry *DLListWalkAtHead(DLList *list, void *context, KQWalkFn walk);
DLListEntry *DLListWalkAtTail(DLList *list, void *context, KQWalkFn walk);
uint32_t DLListIsEmpty(const DLList *list);

SLList *SLListAlloc();
void SLListInitNoAlloc(SLList *list);
void SLListFree(SLList *list);
SLListEntry *SLListEntryAlloc(uint32_t size);
void SLListEntryInitNoAlloc(SLListEntry *entry);
void SLListEntryFree(SLListEntry *entry);
void SLListInsertEntryAtHead(SLList *list, SLListEntry *entry);
void SLListInsertEntryAtTail(SLList *list, SLListEntry *entry);
StatusCode SLListInsertEntry(SLList *list, SLListEntry *entry, void *key, KQCompareFn compare);
SLListEntry *SLListRemoveEntryAtHead(SLList *list);
// Walks from the head to find the tail's predecessor.
SLListEntry *SLListRemoveEntryAtTail(SLList *list);
void SLListDeleteEntry(SLList *list, SLListEntry *predecessor, SLListEntry *entry);
SLListEntry *SLListReplaceEntry(SLList *list, SLListEntry *entry, void *context, KQWalkFn walk);
SLListEntry *SLListWalkAtHead(SLList *list, void *context, KQWalkFn walk);
uint32_t SLListIsEmpty(const SLList *list);

}  // namespace brel
