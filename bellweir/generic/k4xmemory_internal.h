// Trace and assert idioms shared by the memory service's sources.
#ifndef K4XMEMORY_INTERNAL_H
#define K4XMEMORY_INTERNAL_H

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory_deps.h"
#include "k4xtimer.h"
#include "qztrace.h"

// Channels that default off end in _VERBOSE or are LOADER_MEMORY.
#define K4XMEM_TRACE(channel, defaultOn, ...)              \
    do {                                                   \
        if (QzTraceChannelOn(channel, defaultOn)) {        \
            QzTraceSetChannel(channel);                    \
            QzTracePrintf(__VA_ARGS__);                    \
        }                                                  \
    } while (0)

#ifdef __cplusplus
extern "C" {
#endif
// The reporting half of an assert site whose condition failed.
void k4xMemoryAssertReport(const char* channel, const char* expression, const char* file,
                           int line, u8* ignored, const char* fmt, ...);
#ifdef __cplusplus
}
#endif

// An assert site: cond checked, expression text as reported, message.
#define K4XMEM_ASSERT(channel, cond, text, ...)                                 \
    do {                                                                        \
        static u8 ignored_;                                                     \
        if (!(cond))                                                            \
            k4xMemoryAssertReport(channel, text, __FILE__, __LINE__, &ignored_, \
                                  __VA_ARGS__);                                 \
    } while (0)

#endif
