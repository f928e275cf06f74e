// The per-yield keyboard poll: at most six scan codes from the reader,
// each driving the handset keys the key map gives it.
#include <vector>

#include "k4xbacklight.h"
#include "k4xdevice.h"
#include "k4xkeyboard.h"
#include "k4xkeymap.h"

namespace {

k4xKeyboardScanCodeReader g_Reader;

}  // namespace

extern "C" {

k4xKeyboardScanCodeReader k4xKeyboardSetScanCodeReader(k4xKeyboardScanCodeReader reader)
{
    k4xKeyboardScanCodeReader old = g_Reader;
    g_Reader = reader;
    return old;
}

void k4xKeyboardPollInput(void)
{
    for (int budget = 6; budget > 0; --budget) {
        u32 scanCode = 0;
        u8 pressed = 0;
        if ((g_Reader ? g_Reader : k4xKeyboardReadScanCode_platform)(&scanCode, &pressed) != 0)
            return;
        if (pressed)
            k4xBacklightRestartTimeout();
        u32 count;
        const k4xKey* keys = k4xKeyboardMapScanCode(scanCode, &count);
        // The list is copied: a key event may restart the service, which
        // rebuilds the map.
        std::vector<k4xKey> list(keys, keys + count);
        for (k4xKey key : list) {
            if (pressed && (key == k4xKeyVolUp || key == k4xKeyVolDown))
                k4xDeviceHandleVolumeKey(key == k4xKeyVolUp);
            k4xKeyboardInjectKey(key, pressed);
        }
    }
}

}  // extern "C"
