// The device service's host half: with no window there are no messages, so
// a wait is a sleep that the wake flag ends early; the host locale comes
// from the C library's environment (LC_ALL, LC_MESSAGES, LANG).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xnull.h"
#include "k4xtimer.h"

extern "C" {

K4X_NULL_REPLACEABLE void k4xDevicePumpWait_platform(unsigned ms)
{
    const u64 end = k4xTimerGetRawMs_platform() + ms;
    const struct timespec step = {0, 1000000};
    while (!g_k4xDeviceGlobals.wake && k4xTimerGetRawMs_platform() < end)
        nanosleep(&step, NULL);
}

K4X_NULL_REPLACEABLE void k4xDevicePumpPeek_platform(void)
{}

// No queue: it has ended.
K4X_NULL_REPLACEABLE bool k4xDevicePumpOne_platform(void)
{
    return false;
}

// No window to post to: a waiting pump sees the wake flag itself.
K4X_NULL_REPLACEABLE void k4xDevicePostWake_platform(void)
{}

// "ll_CC" from a locale name such as "de_CH.UTF-8"; "en_US" for the C
// locale or none.
K4X_NULL_REPLACEABLE void k4xDeviceGetHostLocale_platform(char* out, unsigned size)
{
    static const char* const variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* name = NULL;
    for (const char* variable : variables) {
        name = getenv(variable);
        if (name != NULL && *name != '\0')
            break;
    }
    size_t n = name != NULL ? strcspn(name, ".@") : 0;
    if (n != 5 || name[2] != '_')
        snprintf(out, size, "en_US");
    else
        snprintf(out, size, "%.5s", name);
}

}  // extern "C"
