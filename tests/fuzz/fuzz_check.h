// What a fuzz handler reports a broken property with: the message, then
// abort(), which the fuzzer and the replay test both count as a failure.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

#include <stdio.h>
#include <stdlib.h>

#include "qztrace.h"

#define FUZZ_CHECK(cond, ...)                                                   \
    do {                                                                        \
        if (!(cond)) {                                                          \
            fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                    #cond);                                                     \
            fprintf(stderr, __VA_ARGS__);                                       \
            fprintf(stderr, "\n");                                              \
            abort();                                                            \
        }                                                                       \
    } while (0)

// Trace lines dropped and every box answered "continue": the handlers
// judge what the code did, not what it reported.
inline void FuzzQuiet()
{
    QzTraceSetLineSink([](const char*) {});
    QzTraceSetBoxes([](int, const char*) { return QZ_ASSERT_CONTINUE; },
                    [](int, const char*) { return QZ_ASSERT_CONTINUE; });
}

#endif
