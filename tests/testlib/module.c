/* A library for the loading tests, built twice: TESTLIB_INDEX tells the two apart. */
#include "counts.h"

__attribute__((constructor)) static void Start(void) {
    gTestLibStarts[TESTLIB_INDEX]++;
}

__attribute__((destructor)) static void Stop(void) {
    gTestLibStops[TESTLIB_INDEX]++;
}

TESTLIB_API int TestLibIndex(void) {
    return TESTLIB_INDEX;
}

TESTLIB_API int TestLibTwice(int value) {
    return 2 * value;
}
