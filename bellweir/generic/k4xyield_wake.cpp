// What wakes a yield: UnYield, event notifications, a restart request.
// Apart from the yield itself, so that the services that only signal it
// (callbacks, timers, the device configuration) link without the pump.
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"

extern "C" {

void k4xDeviceUnYield(void)
{
    g_k4xDeviceGlobals.wake = 1;
    k4xDevicePostWake_platform();
}

// Any thread may call it: one byte and a posted message.
void k4xDeviceNotifyEvent(void)
{
    if (g_k4xDeviceGlobals.yieldUntilEventDepth)
        g_k4xDeviceGlobals.wake = 1;
    k4xDevicePostWake_platform();
}

void k4xDeviceRequestRestart(void)
{
    g_k4xDeviceGlobals.restartRequest = 1;
}

}  // extern "C"
