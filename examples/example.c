/* A small host program: it links libqxbrel64.so and calls its exports. */
#include <stdio.h>
#include <string.h>

#include <qxbrel64.h>

int main(void) {
    printf("qxbrel64 %u.%u.%u\n", BRELGetMajorVersion(), BRELGetMinorVersion(), BRELGetRevision());

    char *copy = KQAllocMem(32);
    if (copy == NULL)
        return 1;
    strcpy(copy, "hello from the library's heap");
    printf("%s\n", copy);
    KQFreeMem(copy);
    return 0;
}
