/* Linked lists, the red-black tree and the ID table. */
#ifndef QXBREL64_CONTAINERS_H
#define QXBREL64_CONTAINERS_H

#include "types.h"

QXBREL_BEGIN_DECLS

/* ---- red-black tree ---- */

#define RedBlackTreeBlack ((uint32_t)0u)
#define RedBlackTreeRed ((uint32_t)1u)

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
#define RedBlackTreeWalkRoot ((uint32_t)0u)
#define RedBlackTreeWalkInOrder ((uint32_t)1u)
#define RedBlackTreeWalkReverse ((uint32_t)2u)
#define RedBlackTreeWalkKeyed ((uint32_t)3u)
#define RedBlackTreeWalkDirected ((uint32_t)4u)

/*
 * Attach and Detach only set the root to NULL: free the nodes with KQRedBlackTreeDelete first.
 * Insert: StatusSuccess; StatusAlreadyExists when a datum matches the key (nothing inserted);
 * StatusOutOfMemory; StatusInvalidParameter for a NULL argument. Delete: StatusSuccess;
 * StatusNotFound; StatusInvalidParameter. A delete may move another datum into the freed
 * node's place, so keep data pointers, not node pointers, across changes. Replace gives the
 * datum it replaced, NULL when none matches. Walk gives the first datum its callback returns 0
 * for, NULL when none does or context is NULL. Orders: the root alone; in order; reverse;
 * keyed (the callback compares context with each datum and one path is followed); directed
 * (the callback's sign picks the subtree searched first; both are searched).
 */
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

/* ---- linked lists ---- */

/* An entry's data area follows its header in the same block; data is NULL for size 0. */
typedef struct DLListEntry {
    struct DLListEntry *next;
    struct DLListEntry *prev;
    void *data;
} DLListEntry;

typedef struct DLList {
    DLListEntry *head;
    DLListEntry *tail;
} DLList;

typedef struct SLListEntry {
    struct SLListEntry *next;
    void *data;
} SLListEntry;

typedef struct SLList {
    SLListEntry *head;
    SLListEntry *tail;
} SLList;

/*
 * The callbacks receive the entry itself, not its data. Insert comparator (key, entry): 0 an
 * equal entry is present, negative the new entry goes before this one. Walk callback
 * (context, entry): 0 matches; a NULL context finds nothing.
 * ListFree frees the header only: the entries stay the caller's. EntryAlloc(size) gives an
 * entry with size bytes of uninitialised data after it in one block, freed by EntryFree.
 * InsertEntry: StatusSuccess; StatusAlreadyExists (nothing inserted); StatusInvalidParameter
 * for a NULL argument. Remove and Replace give the entry taken out, NULL when there is none;
 * it keeps its stale links. IsEmpty is 1 for a NULL list.
 */

QXBREL_API DLList *KQDLListAlloc(void);
QXBREL_API void KQDLListInitNoAlloc(DLList *list);
QXBREL_API void KQDLListFree(DLList *list);
QXBREL_API DLListEntry *KQDLListEntryAlloc(uint32_t size);
QXBREL_API void KQDLListEntryInitNoAlloc(DLListEntry *entry);
QXBREL_API void KQDLListEntryFree(DLListEntry *entry);
QXBREL_API void KQDLListInsertEntryAtHead(DLList *list, DLListEntry *entry);
QXBREL_API void KQDLListInsertEntryAtTail(DLList *list, DLListEntry *entry);
QXBREL_API StatusCode KQDLListInsertEntry(DLList *list, DLListEntry *entry, void *key,
                                          KQCompareFn compare);
QXBREL_API DLListEntry *KQDLListRemoveEntryAtHead(DLList *list);
QXBREL_API DLListEntry *KQDLListRemoveEntryAtTail(DLList *list);
QXBREL_API void KQDLListDeleteEntry(DLList *list, DLListEntry *entry);
QXBREL_API DLListEntry *KQDLListReplaceEntry(DLList *list, DLListEntry *entry, void *context,
                                             KQWalkFn walk);
QXBREL_API DLListEntry *KQDLListWalkAtHead(DLList *list, void *context, KQWalkFn walk);
QXBREL_API DLListEntry *KQDLListWalkAtTail(DLList *list, void *context, KQWalkFn walk);
QXBREL_API uint32_t KQDLListIsEmpty(DLList *list);

QXBREL_API SLList *KQSLListAlloc(void);
QXBREL_API void KQSLListInitNoAlloc(SLList *list);
QXBREL_API void KQSLListFree(SLList *list);
QXBREL_API SLListEntry *KQSLListEntryAlloc(uint32_t size);
QXBREL_API void KQSLListEntryInitNoAlloc(SLListEntry *entry);
QXBREL_API void KQSLListEntryFree(SLListEntry *entry);
QXBREL_API void KQSLListInsertEntryAtHead(SLList *list, SLListEntry *entry);
QXBREL_API void KQSLListInsertEntryAtTail(SLList *list, SLListEntry *entry);
QXBREL_API StatusCode KQSLListInsertEntry(SLList *list, SLListEntry *entry, void *key,
                                          KQCompareFn compare);
QXBREL_API SLListEntry *KQSLListRemoveEntryAtHead(SLList *list);
QXBREL_API SLListEntry *KQSLListRemoveEntryAtTail(SLList *list);
/* predecessor: the entry before `entry`, NULL for the head; it is not verified. */
QXBREL_API void KQSLListDeleteEntry(SLList *list, SLListEntry *predecessor, SLListEntry *entry);
QXBREL_API SLListEntry *KQSLListReplaceEntry(SLList *list, SLListEntry *entry, void *context,
                                             KQWalkFn walk);
QXBREL_API SLListEntry *KQSLListWalkAtHead(SLList *list, void *context, KQWalkFn walk);
QXBREL_API uint32_t KQSLListIsEmpty(SLList *list);

/* ---- end linked lists ---- */

/* ---- ID table ---- */

/*
 * A caller-owned array of words: ID i is bit (i mod 32) of word (i div 32), set while in use.
 * Only whole words count; a NULL table has none. ID 0 is never handed out nor reported.
 * BytesNeeded: the bytes of whole words that hold highestID; 0 for 0 or above 0x3FFFFFFE.
 * Acquire gives the ID it took, 0 when the table is full or the mode unknown. ByID, Release
 * and Verify: StatusSuccess; StatusInvalidData for an ID outside the table; ByID
 * StatusAlreadyExists when in use; Release and Verify StatusNoSuchItem when not in use.
 * The Min, Max and Find calls give 0 when there is no ID to report.
 */
typedef uint32_t HashIDTable;

#define HashIDModeLowest ((uint32_t)0u)
#define HashIDModeAfterHighest ((uint32_t)1u)

QXBREL_API uint32_t KQHashTableBytesNeeded(uint32_t highestID);
QXBREL_API uint32_t KQClearHashTable(HashIDTable *table, uint32_t bytes);
QXBREL_API uint32_t KQAcquireHashID(HashIDTable *table, uint32_t bytes, uint32_t mode);
QXBREL_API StatusCode KQAcquireHashIDByID(HashIDTable *table, uint32_t bytes, uint32_t id);
QXBREL_API StatusCode KQReleaseHashID(HashIDTable *table, uint32_t bytes, uint32_t id);
QXBREL_API StatusCode KQVerifyHashID(HashIDTable *table, uint32_t bytes, uint32_t id);
QXBREL_API uint32_t KQGetMinInUseID(HashIDTable *table, uint32_t bytes);
QXBREL_API uint32_t KQGetMaxInUseID(HashIDTable *table, uint32_t bytes);
/* The cursor is the word and bit of the last ID reported; it is unchanged at the end. */
QXBREL_API uint32_t KQFindFirstHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                                      uint32_t *bitCursor);
QXBREL_API uint32_t KQFindNextHashID(HashIDTable *table, uint32_t bytes, uint32_t *wordCursor,
                                     uint32_t *bitCursor);

/* ---- end ID table ---- */

QXBREL_END_DECLS

#endif
