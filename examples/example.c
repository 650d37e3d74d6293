/*
 * A small host program: it links libqxbrel64.so and calls its exports the way the product's
 * services do. It installs the product in a temporary folder of its own: a copy of the
 * registry file that QXBREL64_REGISTRY names, its paths moved under that folder, which the
 * library reads when it is loaded; so the program runs itself again in that setting, writes
 * an INI value and logs an event there, and removes the folder at the end. Every kernel object
 * it makes is unnamed or gone once closed, so it leaves nothing behind on the machine.
 */
#define _XOPEN_SOURCE 700
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

/* The registry file's paths, "/opt/...", moved under the folder `root`. */
static int CopyRegistry(const char *from, const char *to, const char *root) {
    FILE *in = fopen(from, "rb");
    if (in == NULL)
        return 1;
    static char text[1 << 16];
    size_t size = fread(text, 1, sizeof text - 1, in);
    fclose(in);
    text[size] = '\0';
    FILE *out = fopen(to, "wb");
    if (out == NULL)
        return 1;
    for (const char *p = text, *next; *p != '\0'; p = next + 1) {
        next = strstr(p, "\"/opt/");
        if (next == NULL) {
            fputs(p, out);
            break;
        }
        fprintf(out, "%.*s\"%s", (int)(next - p), p, root);
    }
    /* The library takes no registry file that others may write. */
    return fchmod(fileno(out), 0644) != 0 || fclose(out) != 0;
}

static int RemoveEntry(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    (void)st, (void)flag, (void)ftw;
    return remove(path);
}

/* The default component's directory (key "Varn TRUV"): the library uses a recorded path only
 * when it is there. Its logs and ini folders are made by the library. */
static int MakeTree(const char *root) {
    static const char *const levels[] = {"/opt", "/opt/varn", "/opt/varn/truv"};
    char path[256];
    for (size_t i = 0; i < sizeof levels / sizeof levels[0]; i++) {
        snprintf(path, sizeof path, "%s%s", root, levels[i]);
        if (mkdir(path, 0755) != 0)
            return 1;
    }
    return 0;
}

/* Runs this program again with the product installed under a fresh temporary folder. */
static int RunInTemporaryTree(char **argv) {
    const char *registry = getenv("QXBREL64_REGISTRY");
    const char *tmp = getenv("TMPDIR");
    char root[200], copy[256];
    if (registry == NULL) {
        fprintf(stderr, "set QXBREL64_REGISTRY to examples/registry.reg\n");
        return 1;
    }
    int length =
        snprintf(root, sizeof root, "%s/qxbrel64-example-XXXXXX", tmp != NULL ? tmp : "/tmp");
    if (length < 0 || (size_t)length >= sizeof root || mkdtemp(root) == NULL) {
        fprintf(stderr, "no temporary folder under %s (TMPDIR)\n", tmp != NULL ? tmp : "/tmp");
        return 1;
    }
    snprintf(copy, sizeof copy, "%s/registry.reg", root);
    int status = 1;
    if (CopyRegistry(registry, copy, root) == 0 && MakeTree(root) == 0) {
        setenv("QXBREL64_REGISTRY", copy, 1);
        setenv("QXBREL64_EXAMPLE_TREE", root, 1);
        fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            /* The name it was started by, which the working directory still resolves; the
             * kernel's link to the image only when that name was found on PATH (the link names
             * the loader when the program was started through it). */
            execv(argv[0] != NULL && strchr(argv[0], '/') != NULL ? argv[0] : "/proc/self/exe",
                  argv);
            perror("running the example again");
            _exit(127);
        }
        int result = 0;
        if (child > 0 && waitpid(child, &result, 0) == child && WIFEXITED(result))
            status = WEXITSTATUS(result);
    }
    nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return status;
}

/* The text log's first entry, from UTF-16LE after the 256-byte header, as UTF-8. */
static void PrintTextLog(const char *path) {
    static char16_t units[4096];
    FILE *in = fopen(path, "rb");
    if (in == NULL)
        return;
    size_t count = fread(units, sizeof units[0], sizeof units / sizeof units[0] - 1, in);
    fclose(in);
    units[count] = 0;
    static char text[3 * sizeof units];
    uint32_t size = sizeof text;
    if (count > 128 && KQUCS2StrToUTF8Str(text, &size, units + 128) == 0)
        printf("%s", text);
}

static void PrintFile(const char *path) {
    char text[4096];
    FILE *in = fopen(path, "rb");
    if (in == NULL)
        return;
    size_t size = fread(text, 1, sizeof text - 1, in);
    fclose(in);
    text[size] = '\0';
    printf("%s\n", text);
}

/* An INI value written and read back, and one event in the text and XML logs. */
static int ShowIniAndLogs(void) {
    const char *value = "hello from the example";
    char back[64];
    uint32_t size = sizeof back;
    StatusCode wrote = KQWriteINIFileValue("example", "greeting", 1, value,
                                           (uint32_t)strlen(value) + 1, "example.ini", 1);
    StatusCode read =
        KQReadINIFileValue("example", "greeting", 1, back, &size, "", 1, "example.ini", 1);
    printf("INI write %u, read %u: %s\n", wrote, read, read == 0 ? back : "-");
    if (wrote != 0 || read != 0 || strcmp(back, value) != 0)
        return 1;

    const unsigned char data[] = {0xDE, 0xAD, 0xBE, 0xEF};
    StatusCode logged = KQAppendToLog(LogKindText | LogKindXML, LogEventInformation, 2, 100,
                                      "qxbrel64-example", "The example ran", data, sizeof data);
    char textLog[256], xmlLog[256];
    uint32_t textSize = sizeof textLog, xmlSize = sizeof xmlLog;
    if (logged != 0 || KQGetLogPathFileName(LogKindText, textLog, &textSize) != 0 ||
        KQGetLogPathFileName(LogKindXML, xmlLog, &xmlSize) != 0) {
        printf("logging: status %u\n", logged);
        return 1;
    }
    printf("logged to %s:\n", textLog);
    PrintTextLog(textLog);
    printf("and to %s:\n", xmlLog);
    PrintFile(xmlLog);
    return 0;
}

int main(int argc, char **argv) {
    (void)argc;
    if (getenv("QXBREL64_EXAMPLE_TREE") == NULL)
        return RunInTemporaryTree(argv);
    char line[64];
    KQsnprintf(line, sizeof line, "qxbrel64 %u.%u.%u", BRELGetMajorVersion(), BRELGetMinorVersion(),
               BRELGetRevision());
    printf("%s\n", line);
    if (ShowTree() != 0 || ShowText() != 0 || ShowSync() != 0)
        return 1;
    ShowInstallPath();
    return ShowIniAndLogs();
}
