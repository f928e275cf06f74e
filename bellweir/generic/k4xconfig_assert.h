// The assertion and trace idioms as the configuration service uses them.
#ifndef K4XCONFIG_ASSERT_H
#define K4XCONFIG_ASSERT_H

#include "k4xconfig_deps.h"

// Reports a failed condition on an assert channel, with an id (0 = none)
// and a message; stopping leaves the loader (or breaks into a debugger),
// Ignore All silences the site. Evaluates to nothing.
#define K4X_CONFIG_REPORT(channel, id, exprText, ...)                          \
    do {                                                                       \
        static unsigned char s_k4xIgnored;                                     \
        if (!s_k4xIgnored && QzAssertChannelOn(channel)) {                     \
            QzAssertSetSolution((const char*)0);                               \
            QzAssertSetId(id);                                                 \
            QzAssertSetMessage(__VA_ARGS__);                                   \
            int k4xR = QzAssertFailure(exprText, __FILE__, __LINE__, true);    \
            if (k4xR == 1) {                                                   \
                if (k4xDebugIsDebuggerPresent())                               \
                    __asm__ volatile("int3");                                          \
                else                                                           \
                    k4xDeviceExitLoader(1);                                    \
            } else if (k4xR == 2) {                                            \
                s_k4xIgnored = 1;                                              \
            }                                                                  \
            QzAssertSetId(0);                                                  \
        }                                                                      \
    } while (0)

// Checks cond; when it fails, reports and returns ret.
#define K4X_CONFIG_ASSERT_RET(channel, id, cond, exprText, ret, ...)           \
    do {                                                                       \
        if (!(cond)) {                                                         \
            K4X_CONFIG_REPORT(channel, id, exprText, __VA_ARGS__);             \
            return ret;                                                        \
        }                                                                      \
    } while (0)

#define K4X_CONFIG_TRACE(channel, defaultOn, ...)                              \
    do {                                                                       \
        if (QzTraceChannelOn(channel, defaultOn)) {                            \
            QzTraceSetChannel(channel);                                        \
            QzTracePrintf(__VA_ARGS__);                                        \
        }                                                                      \
    } while (0)

#endif
