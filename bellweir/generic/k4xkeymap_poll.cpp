// The per-yield keyboard poll: at most six scan codes from the reader,
// each driving the handset keys the key map gives it. Keys that the
// window or its menu take are not passed on: a key pressed while Alt is
// held (Alt+F opens the File menu, Alt+Enter toggles full screen), the
// release of a key whose press was not passed, and whatever the reader
// still holds when the menu gives the keyboard back.
#include <vector>

#include "k4xbacklight.h"
#include "k4xdevice.h"
#include "k4xkeyboard.h"
#include "k4xkeymap.h"

namespace {

k4xKeyboardScanCodeReader g_Reader;

k4xResult Read(u32* scanCode, u8* pressed)
{
    return (g_Reader ? g_Reader : k4xKeyboardReadScanCode_platform)(scanCode, pressed);
}

}  // namespace

extern "C" {

k4xKeyboardScanCodeReader k4xKeyboardSetScanCodeReader(k4xKeyboardScanCodeReader reader)
{
    k4xKeyboardScanCodeReader old = g_Reader;
    g_Reader = reader;
    return old;
}

k4xResult k4xKeyboardReadScanCode(u32* scanCode, u8* pressed)
{
    return Read(scanCode, pressed);
}

void k4xKeyboardPollInput(void)
{
    if (k4xKeyboardPollTakeDrain()) {
        u32 scanCode = 0;
        u8 pressed = 0;
        for (int left = 512; left > 0 && Read(&scanCode, &pressed) == 0; --left) {
        }
    }
    for (int budget = 6; budget > 0; --budget) {
        u32 scanCode = 0;
        u8 pressed = 0;
        if (Read(&scanCode, &pressed) != 0)
            return;
        if (!k4xKeyboardPollPass(scanCode, pressed))
            continue;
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
