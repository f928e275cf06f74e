// The keyboard service as far as the window's input needs it: key events
// update the current state and notify, characters go to the 16-entry
// queue, and a clear releases what is down first.
#include <string.h>

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xinput_imports.h"
#include "k4xkeyboard.h"
#include "qztrace.h"

k4xKeyboardGlobals g_k4xKeyboardGlobals;

namespace {

const s32 kDevice = 13;
bool g_InputEnabled = true;

k4xKeyboardGlobals* G() { return &g_k4xKeyboardGlobals; }

bool On() { return k4xDeviceIsInitialised(K4X_DEVICE_INIT_KEYBOARD); }

}  // namespace

extern "C" {

k4xResult k4xKeyboardInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_KEYBOARD, G(), sizeof *G());
    G()->g_CharInputEnabled = k4xConfigGetK4XIntDefault("KeyboardCharDisabledAtStart", 1) == 0;
    G()->g_DpadRotate = k4xConfigGetK4XIntDefault("DpadRotateWithNumpad", 0) != 0;
    g_InputEnabled = true;
    return 0;
}

void k4xKeyboardTerminate(void)
{
    k4xTerminateGlobals(K4X_GLOBALS_KEYBOARD);
}

void k4xKeyboardInjectKey(k4xKey key, u8 pressed)
{
    if (!On())
        return;
    if (key < 1 || key > 210) {
        QZ_TRACE("KEYBOARD", true, ("warning: got key event (%d) out of range [%d-%d]", key, 1, 210));
        return;
    }
    u8& state = G()->g_Current[key];
    if (pressed && (state & 1)) {
        QZ_TRACE("KEYBOARD_VERBOSE", false, ("Got multiple down event for key %d", key));
        return;
    }
    if (!pressed && !(state & 1)) {
        QZ_TRACE("KEYBOARD_VERBOSE", false, ("Got lone up event for key %d", key));
        return;
    }
    state = pressed ? (u8)(state | 3) : (u8)((state & ~1) | 4);
    k4xKeyboardKeyData data = {(u32)key, pressed ? 1u : 0u};
    k4xCallbacksEnqueue(kDevice, 0, &data, sizeof data, NULL, false, NULL, NULL);
    for (const k4xKeyboardAbstractPair& p : G()->g_AbstractMap) {
        if (p.realKey != key || p.abstractKey == 0)
            continue;
        k4xKeyboardKeyData abs = {(u32)p.abstractKey, data.pressed};
        k4xCallbacksEnqueue(kDevice, 0, &abs, sizeof abs, NULL, false, NULL, NULL);
    }
}

void AddChar(u16 ch)
{
    k4xKeyboardGlobals* g = G();
    if (ch == 0xFFFF || !g->g_CharInputEnabled)
        return;
    k4xKeyboardCharData data = {ch};
    k4xCallbacksEnqueue(kDevice, 1, &data, sizeof data, NULL, false, NULL, NULL);
    if (g->g_CharCount == 16) {
        g->g_CharCount--;
        g->g_CharStart = (u8)((g->g_CharStart + 1) % 16);
    }
    QZ_TRACE("KEYBOARD_VERBOSE", false, ("AddChar: %x", ch));
    g->g_Chars[(g->g_CharStart + g->g_CharCount) % 16] = ch;
    g->g_CharCount++;
}

u16 k4xKeyboardGetChar(void)
{
    k4xKeyboardGlobals* g = G();
    if (g->g_CharCount == 0)
        return 0xFFFF;
    u16 ch = g->g_Chars[g->g_CharStart];
    g->g_CharStart = (u8)((g->g_CharStart + 1) % 16);
    g->g_CharCount--;
    return ch;
}

void k4xKeyboardClear(u8 sendReleases)
{
    if (!On()) {
        k4xErrorSetDetail(NULL);
        k4xErrorSet(kDevice, 5, 1);
        return;
    }
    QZ_TRACE("KEYBOARD_VERBOSE", false, ("k4xKeyboardClear"));
    // Keys down now, not only at the last update, get their release: a
    // key pressed since then would otherwise lose it.
    if (sendReleases)
        for (k4xKey k = 0; k < 200; ++k)
            if (G()->g_Current[k] & 1)
                k4xKeyboardInjectKey(k, 0);
    memset(G()->g_Current, 0, sizeof G()->g_Current);
    memset(G()->g_Snapshot, 0, sizeof G()->g_Snapshot);
    G()->g_CharStart = 0;
    G()->g_CharCount = 0;
}

void k4xKeyboardSetInputEnabled(bool on) { g_InputEnabled = on; }
bool k4xKeyboardInputEnabled(void) { return g_InputEnabled; }

}  // extern "C"
