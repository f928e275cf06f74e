// Stand-ins for loader functions that the services around the FILE
// service call and that are not built yet: no API table, no message pump.
#include "k4x/k4x_types.h"

extern "C" {
const char* k4xApiTableGetName(const void*) { return nullptr; }
void k4xDeviceNotifyEvent(void) {}
void k4xDeviceUnYield(void) {}
void k4xDeviceRequestRestart(void) {}
s32 k4xDeviceGetInt(s32) { return 0; }
const char* k4xDeviceGetString(s32) { return ""; }
}
