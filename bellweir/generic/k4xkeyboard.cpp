// The keyboard service: current state written by key events, a snapshot
// taken by k4xKeyboardUpdate, the abstract keys, key and character
// notifications and the 16-entry character queue.
#include <stdio.h>
#include <string.h>

#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xkeyboard.h"
#include "qztrace.h"

#include <k4x/k4x_device.h>
#include <k4x/k4x_errors.h>

// Keeps each key's state as bits, queues a notification for each accepted change and holds typed
// characters in a ring. k4xKeyboardInit fills this record first and the abstract map last. After
// that an event passes through k4xKeyboardInjectKey into current and is announced under its real
// code, then under the abstract codes mapped to it. Characters take a separate path, from AddChar
// to k4xKeyboardGetChar.
k4xKeyboardGlobals g_k4xKeyboardGlobals;

void k4xKeyboardResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_KEYBOARD, &g_k4xKeyboardGlobals, sizeof g_k4xKeyboardGlobals);
}

namespace {

k4xKeyboardGlobals* G()
{
    return &g_k4xKeyboardGlobals;
}


struct Display {
    char text[16];
    explicit Display(k4xKey key)
    {
        // The lookup can fail without writing to the buffer, as for an abstract key with no pair,
        // so the text must already be an empty string.
        text[0] = 0;
        k4xKeyboardGetDisplayName(text, key, 1);
    }
};

void Notify(k4xKey key, u8 pressed)
{
    k4xKeyboardKeyData data = {(u32)key, pressed ? 1u : 0u};
    k4xCallbacksEnqueue(K4X_DEVICE_KEYBOARD, K4X_KEYBOARD_NOTIFY_KEY, &data, sizeof data, NULL, false, NULL,
                        NULL);
}

void AddPair(k4xKey abstractKey, k4xKey realKey)
{
    QZ_TRACE(KEYBOARD_VERBOSE, ("Mapping abstract key k4xKey%s to %s ",
                                k4xKeyboardAbstractKeyName(abstractKey), Display(realKey).text));
    // A slot is free when both fields are zero. The eleven abstract keys take one slot each, which
    // leaves 5 of the 16 for additional real keys; a pair that finds no slot is dropped.
    for (k4xKeyboardAbstractPair& p : G()->abstractMap)
        if (p.abstractKey == 0 && p.realKey == 0) {
            p.abstractKey = abstractKey;
            p.realKey = realKey;
            return;
        }
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Out of abstract key mapping space, key mappings ignored");
}

k4xKey DefaultRealKey(k4xKey abstractKey)
{
    static const k4xKey kDefaults[] = {18, 19, 21, 22, 10, 12, 9, 11, 78, 73, 72};
    const bool lskIsBack = k4xDeviceGetInt(11) != 0;
    if (lskIsBack && abstractKey == k4xKeyAbsASK)
        return k4xKeyRSK;
    if (lskIsBack && abstractKey == k4xKeyAbsBSK)
        return k4xKeyLSK;
    // Indexed by the code's distance from 200: abstract key 200 gives entry 0, code 18, which is
    // the digit 5 (13 + 5). The two soft keys swap only when the device property is nonzero.
    return kDefaults[abstractKey - 200];
}

const char* const kHasKeys[3] = {"KeyboardHasKeypad", "KeyboardHasAlphaKeys", "KeyboardHasDirectionKeys"};

}  // namespace

extern "C" {

void k4xKeyboardRebuildAbstractMap(void)
{
    memset(G()->abstractMap, 0, sizeof G()->abstractMap);
    for (k4xKey abs = 200; abs <= 210; ++abs) {
        const char* name = k4xKeyboardAbstractKeyName(abs);
        char value[K4X_CONFIG_VALUE_SIZE];
        k4xKey real =
            k4xConfigGetK4XString(name, value) == 0 ? k4xKeyboardParseKeyName(value) : DefaultRealKey(abs);
        if (real == 0)
            QZ_TRACE(KEYBOARD, ("No abstract key mapping for %s", name));
        // The pair is stored even when real is 0. No event can match it, because
        // k4xKeyboardInjectKey rejects key 0.
        AddPair(abs, real);
        // Further real keys come from the name with a number added, such as AbsGameA2 and
        // AbsGameA3. The first missing number ends the search, so AbsGameA4 is not read without
        // AbsGameA3.
        for (int n = 2;; ++n) {
            char numbered[32];
            snprintf(numbered, sizeof numbered, "%s%d", name, n);
            if (k4xConfigGetK4XString(numbered, value) != 0)
                break;
            AddPair(abs, k4xKeyboardParseKeyName(value));
        }
    }
}

k4xResult k4xKeyboardInit(void)
{
    k4xKeyboardGlobals* g = G();
    k4xInitGlobals(K4X_GLOBALS_KEYBOARD, g, sizeof *g);
    g->charInputEnabled = k4xConfigGetK4XIntDefault("KeyboardCharDisabledAtStart", 1) == 0;
    g->dpadRotate = k4xConfigGetK4XIntDefault("DpadRotateWithNumpad", 0) != 0;
    k4xResult result = k4xKeyboardInit_platform();
    if (result == 0)
        k4xKeyboardRebuildAbstractMap();
    for (int bit = 2; bit >= 0; --bit) {
        int value;
        if (k4xConfigGetK4XInt(kHasKeys[bit], &value) != 0)
            continue;
        // Two masks tell "set to 0" from "not set". With KeyboardHasAlphaKeys at 0, bit 1 is set
        // here but not in valueMask, and k4xKeyboardGetInt answers 0 without asking the device
        // configuration.
        g->configuredMask |= 1u << bit;
        if (value != 0)
            g->valueMask |= 1u << bit;
    }
    return result;
}

void k4xKeyboardTerminate(void)
{
    k4xKeyboardTerminate_platform();
    k4xTerminateGlobals(K4X_GLOBALS_KEYBOARD);
}

void k4xKeyboardInjectKey(k4xKey key, u8 pressed)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_KEYBOARD))
        return;
    if (key < 1 || key > 210) {
        QZ_TRACE(KEYBOARD, ("warning: got key event (%d) out of range [%d-%d]", key, 1, 210));
        return;
    }
    k4xKeyboardGlobals* g = G();
    if (g->dpadRotate && key >= k4xKeyLeft && key <= k4xKeyDown) {
        const s32 r = k4xEmulatorConfigGetInt("KeyboardNumpadRotation");
        // Left, Up, Right and Down are 9 to 12, so Up (10) with a rotation of 1 becomes 9 + 2 =
        // 11, Right. Adding 4 before the second remainder keeps a negative rotation in range: Left
        // with -1 gives 3, thus Down.
        if (r != 0)
            key = k4xKeyLeft + (((key - k4xKeyLeft + r) % 4) + 4) % 4;
    }
    QZ_TRACE(KEYBOARD_VERBOSE,
             ("Key Event: key #%d, %s %s", key, Display(key).text, pressed ? "down" : "up"));
    u8& state = g->current[key];
    // Repeated downs from a held key stop here, so one press gives one notification.
    if (pressed && (state & 1)) {
        QZ_TRACE(KEYBOARD_VERBOSE, ("Got multiple down event for key %s", Display(key).text));
        return;
    }
    if (!pressed && !(state & 1)) {
        QZ_TRACE(KEYBOARD_VERBOSE, ("Got lone up event for key %s", Display(key).text));
        return;
    }
    // Bit 1 means down now, 2 pressed and 4 released since the last update. A quick tap goes from
    // 0 to 3 and then to 6, so the press still shows after the key is up.
    state = pressed ? (u8)(state | 3) : (u8)((state & ~1) | 4);
    Notify(key, pressed);
    for (const k4xKeyboardAbstractPair& p : g->abstractMap) {
        if (p.realKey != key || (p.abstractKey == 0 && p.realKey == 0))
            continue;
        QZ_TRACE(KEYBOARD_VERBOSE, ("Mapping key #%d(%s) to abstract key k4xKey%s", key, Display(key).text,
                                    k4xKeyboardAbstractKeyName(p.abstractKey)));
        Notify(p.abstractKey, pressed);
    }
}

void AddChar(u16 ch)
{
    k4xKeyboardGlobals* g = G();
    // 0xFFFF is what k4xKeyboardGetChar returns for an empty queue, so it can't be stored as a
    // character.
    if (ch == 0xFFFF || !g->charInputEnabled)
        return;
    k4xKeyboardCharData data = {ch};
    k4xCallbacksEnqueue(K4X_DEVICE_KEYBOARD, K4X_KEYBOARD_NOTIFY_CHAR, &data, sizeof data, NULL, false, NULL,
                        NULL);
    // A full ring gives up its oldest character. With start 3 and count 16, start becomes 4 and
    // count 15, and the new character lands in slot (4 + 15) % 16 = 3, the one just freed.
    if (g->charCount == K4X_KEYBOARD_CHAR_QUEUE) {
        g->charCount--;
        g->charStart = (u8)((g->charStart + 1) % K4X_KEYBOARD_CHAR_QUEUE);
    }
    QZ_TRACE(KEYBOARD_VERBOSE, ("AddChar: %x", ch));
    g->chars[(g->charStart + g->charCount) % K4X_KEYBOARD_CHAR_QUEUE] = ch;
    g->charCount++;
}

void k4xKeyboardClear(u8 sendReleases)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_KEYBOARD, K4X_DEVICE_KEYBOARD))
        return;
    k4xKeyboardGlobals* g = G();
    QZ_TRACE(KEYBOARD_VERBOSE, ("k4xKeyboardClear"));
    // Keys down now, not only at the last update, get their release: a key
    // pressed since then would otherwise lose it.
    if (sendReleases)
        for (k4xKey k = 0; k < 200; ++k)
            if (g->current[k] & 1)
                k4xKeyboardInjectKey(k, 0);
    // This must follow the releases, which set bit 4 in current. After it, they survive only as
    // queued notifications.
    memset(g->current, 0, sizeof g->current);
    memset(g->snapshot, 0, sizeof g->snapshot);
    g->charStart = 0;
    g->charCount = 0;
}

u16 k4xKeyboardGetChar(void)
{
    k4xKeyboardGlobals* g = G();
    QZ_ASSERT_AS("K4X", 0, g->charInputEnabled, "g->g_CharInputEnabled", NULL,
                 "k4xKeyboardGetChar() called while character input is disabled");
    if (g->charCount == 0)
        return 0xFFFF;
    const u16 ch = g->chars[g->charStart];
    g->charStart = (u8)((g->charStart + 1) % K4X_KEYBOARD_CHAR_QUEUE);
    g->charCount--;
    QZ_TRACE(KEYBOARD_VERBOSE, ("GetChar: new_start=%d -> %x %c", g->charStart, ch, ch));
    return ch;
}

}  // extern "C"
