// The handlers' quiet surroundings.
#ifndef FUZZ_QUIET_H
#define FUZZ_QUIET_H

#include "qztrace.h"

// Trace lines dropped and every box answered "continue": the handlers
// judge what the code did, not what it reported.
inline void FuzzQuiet()
{
    QzTraceSetLineSink([](const char*) {});
    QzTraceSetBoxes([](int, const char*) { return QZ_ASSERT_CONTINUE; },
                    [](int, const char*) { return QZ_ASSERT_CONTINUE; });
}

#endif
