/* How often each test library's start-up and shut-down code has run. The counts live in a
   library of their own that the test binary links, so they outlive the libraries they count. */
#ifndef QXBREL_TESTLIB_COUNTS_H
#define QXBREL_TESTLIB_COUNTS_H

#define TESTLIB_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

TESTLIB_API extern int gTestLibStarts[2];
TESTLIB_API extern int gTestLibStops[2];

#ifdef __cplusplus
}
#endif

#endif
