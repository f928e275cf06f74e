// Unattended runs: the one reading of [k4x] AutoStop, and the box modes
// last read, which decide whether anything may wait for a user.
#include "k4xdebug.h"

#include "k4xconfig.h"

namespace {

u16 s_errorBoxMode = K4X_DEBUG_BOX_ASK;
u16 s_assertBoxMode = K4X_DEBUG_BOX_ASK;

}  // namespace

extern "C" {

int k4xDebugAutoStopMs(void)
{
    int ms = k4xConfigGetK4XIntDefault("AutoStop", -1);
    return ms >= 0 ? ms : -1;
}

bool k4xDebugAutoStopActive(void)
{
    return k4xDebugAutoStopMs() >= 0;
}

bool k4xDebugUnattended(void)
{
    return k4xDebugAutoStopActive() || k4xConfigGetK4XBool("ErrorDontStop", false) != 0 ||
           s_errorBoxMode != K4X_DEBUG_BOX_ASK;
}

void k4xDebugKeepBoxModes(u16 errorBoxMode, u16 assertBoxMode)
{
    s_errorBoxMode = errorBoxMode;
    s_assertBoxMode = assertBoxMode;
}

u16 k4xDebugKeptErrorBoxMode(void)
{
    return s_errorBoxMode;
}

u16 k4xDebugKeptAssertBoxMode(void)
{
    return s_assertBoxMode;
}

}  // extern "C"
