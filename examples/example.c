/*
 * A small host program: it links libqxbrel64.so and calls its exports the way the product's
 * services do. Every object it makes is unnamed, so it leaves nothing behind on the machine.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <qxbrel64.h>

static int32_t CompareWords(void *key, void *datum) {
    return (int32_t)strcmp((const char *)key, (const char *)datum);
}

static int32_t PrintWord(void *context, void *datum) {
    ++*(unsigned *)context;
    printf(" %s", (const char *)datum);
    return 1; /* go on */
}

static int ShowTree(void) {
    static const char *const words[] = {"mutex", "event", "log", "path", "ini", "digest"};
    RedBlackTreeRoot root = NULL;
    for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
        if (KQRedBlackTreeDataInsert(&root, (void *)words[i], (void *)words[i], CompareWords) != 0)
            return 1;
    unsigned count = 0;
    printf("sorted:");
    KQRedBlackTreeDataWalk(root, &count, PrintWord, RedBlackTreeWalkInOrder);
    printf(" (%u words)\n", count);
    KQRedBlackTreeDelete(&root, NULL, NULL);
    return 0;
}

static int ShowText(void) {
    const char *text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x8C\x8D"; /* "Grüße" and a globe */
    char16_t wide[32];
    char back[64];
    uint32_t wideSize = sizeof wide; /* sizes are in bytes on both sides */
    uint32_t backSize = sizeof back;
    if (KQUTF8StrToUCS2Str(wide, &wideSize, text) != 0 ||
        KQUCS2StrToUTF8Str(back, &backSize, wide) != 0)
        return 1;
    printf("%zu UTF-8 bytes are %u UCS-2 units and back: %s\n", strlen(text),
           (unsigned)(wideSize / sizeof wide[0] - 1),
           strcmp(text, back) == 0 ? "the same" : "different");

    RFC1321Context md5;
    KQRFC1321Load(&md5);
    KQRFC1321AddMsg(&md5, text, (uint32_t)strlen(text));
    KQRFC1321ComputeMsgDigest(&md5);
    char base64[32];
    KQBase64Encode(base64, md5.digest, (int32_t)sizeof md5.digest, NULL);
    KQRFC1321UnLoad(&md5);
    printf("MD5 in Base64: %s\n", base64);
    return 0;
}

static int ShowSync(void) {
    OSMutex *mutex = KQMutexCreate(NULL);
    OSEvent *event = KQEventCreate(NULL, 1, 0);
    if (mutex == NULL || event == NULL)
        return 1;
    StatusCode locked = KQMutexLock(mutex, 1000);
    StatusCode unlocked = KQMutexUnLock(mutex);
    StatusCode early = KQEventWait(event, 0);
    KQEventSet(event);
    StatusCode late = KQEventWait(event, 0);
    printf("mutex lock %u, unlock %u; event wait before set %u, after %u\n", locked, unlocked,
           early, late);
    KQEventDestroy(event);
    KQMutexDestroy(mutex);
    return 0;
}

static void ShowInstallPath(void) {
    char path[256];
    uint32_t size = sizeof path;
    StatusCode status = KQGetInstallPath(path, &size);
    if (status == 0)
        printf("installed in %s\n", path);
    else
        printf("install path: status %u (256: not recorded, 257: recorded but not on disk)\n",
               status);
}

int main(void) {
    char line[64];
    KQsnprintf(line, sizeof line, "qxbrel64 %u.%u.%u", BRELGetMajorVersion(), BRELGetMinorVersion(),
               BRELGetRevision());
    printf("%s\n", line);
    if (ShowTree() != 0 || ShowText() != 0 || ShowSync() != 0)
        return 1;
    ShowInstallPath();
    return 0;
}
