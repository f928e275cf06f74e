// Natively there is no DirectInput: the device is absent and the reader
// reports no event (the tests feed the poll through the reader seam).
#include "k4xkeymap.h"

extern "C" {
k4xResult k4xKeyboardReadScanCode(u32*, u8*) { return 1; }
k4xResult k4xKeyboardDirectInputCreate(void*) { return 1; }
void k4xKeyboardDirectInputRelease(void) {}
void k4xKeyboardDirectInputUnacquire(void) {}
bool k4xKeyboardDirectInputPresent(void) { return false; }
}
