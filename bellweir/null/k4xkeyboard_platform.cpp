// The keyboard's host half: there is no DirectInput, so the device is
// absent and the reader reports no event (the poll can be fed through the
// reader seam, k4xKeyboardSetScanCodeReader).
#include "k4xkeymap.h"
#include "k4xnull.h"

extern "C" {
K4X_NULL_REPLACEABLE k4xResult k4xKeyboardReadScanCode_platform(u32*, u8*)
{
    return 1;
}
K4X_NULL_REPLACEABLE k4xResult k4xKeyboardDirectInputCreate_platform(void*)
{
    return 1;
}
K4X_NULL_REPLACEABLE void k4xKeyboardDirectInputRelease_platform(void)
{}
K4X_NULL_REPLACEABLE void k4xKeyboardDirectInputUnacquire_platform(void)
{}
K4X_NULL_REPLACEABLE bool k4xKeyboardDirectInputPresent_platform(void)
{
    return false;
}
}
