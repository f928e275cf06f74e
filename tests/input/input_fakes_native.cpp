// Natively there is no DirectInput: the device is absent and the reader
// reports no event (the tests feed the poll through the reader seam).
#include "k4xkeymap.h"

extern "C" {
k4xResult k4xKeyboardReadScanCode_platform(u32*, u8*) { return 1; }
k4xResult k4xKeyboardDirectInputCreate_platform(void*) { return 1; }
void k4xKeyboardDirectInputRelease_platform(void) {}
void k4xKeyboardDirectInputUnacquire_platform(void) {}
bool k4xKeyboardDirectInputPresent_platform(void) { return false; }
}
