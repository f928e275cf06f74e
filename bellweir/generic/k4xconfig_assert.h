// The assertion and trace idioms as the configuration service uses them.
#ifndef K4XCONFIG_ASSERT_H
#define K4XCONFIG_ASSERT_H

#include "k4xconfig_deps.h"

// Reports on an assert channel with an id (0 = none), the expression text
// and a message format with its arguments.
#define K4X_CONFIG_REPORT(channel, id, exprText, ...) \
    QZ_ASSERT_TEXT(channel, false, exprText, id, NULL, __VA_ARGS__)

// Checks cond; when it fails, reports and returns ret.
#define K4X_CONFIG_ASSERT_RET(channel, id, cond, exprText, ret, ...)           \
    do {                                                                       \
        if (!(cond)) {                                                         \
            K4X_CONFIG_REPORT(channel, id, exprText, __VA_ARGS__);             \
            return ret;                                                        \
        }                                                                      \
    } while (0)

#define K4X_CONFIG_TRACE(channel, defaultOn, ...) QZ_TRACE(channel, defaultOn, (__VA_ARGS__))

#endif
