// Test applications for the end-to-end runs on the display. Each leaves
// what it saw in files on the writable drive; the test reads them.
//   E2E_APP_FRAMES: shows a fixed RGB565 pattern frame after frame until
//     the window is closed; records the key, motion and touch
//     notifications it gets and each new accelerometer reading (the
//     remote-control link injects them).
//   E2E_APP_INPUT: shows a plain surface and records key, character and
//     pointer input until it has seen a key and a click, or is closed.
//   E2E_APP_BENCH: shows a changing picture as fast as it can for
//     [k4x] BenchSeconds and reports the frame count.
//   E2E_APP_DEBUG: registers DEBUG callbacks, raises an error box and an
//     assert box and records the texts its callbacks were given.
//   E2E_APP_MENU: records each start and its end by a quit request, and
//     every key event, while it shows a red and green checkerboard of
//     single pixels (any blend or AND of neighbours shows) until it is
//     asked to quit (or restarted).
#include "k4x.h"
#include "../support/k4x_testapp.h"

#include <stdio.h>
#include <string.h>

namespace {

using k4xtestapp::Append;

struct Surface {
    u8* pixels;
    int width;
    int height;
    int pitch;
    u32 type;
};

// The drawing helpers of the applications that show frames.
[[maybe_unused]] Surface Current()
{
    Surface s;
    s.pixels = (u8*)k4xSurfacePtr();
    s.width = k4xSurfaceGetInt(0);
    s.height = k4xSurfaceGetInt(1);
    s.pitch = k4xSurfaceGetInt(2);
    s.type = (u32)k4xSurfaceGetInt(3);
    return s;
}

// RGB565 colours; a 4-byte surface (the remote-control link makes the
// device RGB888) gets them converted.
[[maybe_unused]] void Fill(const Surface& s, u16 (*colour)(int x, int y, int w, int h, int frame), int frame)
{
    if (s.pixels == NULL)
        return;
    if (s.type == K4X_PIXELTYPE_RGB888) {
        for (int y = 0; y < s.height; ++y) {
            u32* row = (u32*)(s.pixels + y * s.pitch);
            for (int x = 0; x < s.width; ++x) {
                u16 c = colour(x, y, s.width, s.height, frame);
                row[x] = k4xSurfaceConvertRGB((u8)((c >> 11) * 255 / 31), (u8)((c >> 5 & 63) * 255 / 63),
                                              (u8)((c & 31) * 255 / 31));
            }
        }
        return;
    }
    if (s.type != K4X_PIXELTYPE_RGB565)
        return;
    for (int y = 0; y < s.height; ++y) {
        u16* row = (u16*)(s.pixels + y * s.pitch);
        for (int x = 0; x < s.width; ++x)
            row[x] = colour(x, y, s.width, s.height, frame);
    }
}

[[maybe_unused]] void Describe(const char* name, const Surface& s)
{
    char line[96];
    snprintf(line, sizeof line, "%d %d %d %x\n", s.width, s.height, s.pitch, (unsigned)s.type);
    Append(name, line);
}

// Shows the picture frame after frame until a quit is requested; the
// fourth frame's surface is described in ram://shown.txt. afterShow, when
// given, runs after each frame.
[[maybe_unused]] void ShowUntilQuit(u16 (*colour)(int x, int y, int w, int h, int frame),
                                    void (*afterShow)(void) = NULL)
{
    int still = 0;  // the setting k4x:StillAfter: no frame shown after so many (0 every one)
    k4xConfigGetInt("k4x", "StillAfter", &still);
    for (int frame = 0; !k4xDeviceCheckQuitRequest(); ++frame) {
        Surface s = Current();
        if (still == 0 || frame < still) {
            Fill(s, colour, frame);
            k4xSurfaceShow();
        }
        if (frame == 3)
            Describe("ram://shown.txt", s);
        if (afterShow != NULL)
            afterShow();
        k4xDeviceYield(10);
    }
}

#if defined(E2E_APP_FRAMES)
// Left half red, right half green, the bottom 16 rows blue: any flip,
// shift or channel swap shows.
u16 Pattern(int x, int y, int w, int h, int)
{
    if (y >= h - 16)
        return 0x001F;
    return x < w / 2 ? 0xF800 : 0x07E0;
}

s32 OnInput(void* systemData, void* userData)
{
    const s32* w = (const s32*)systemData;
    char line[96];
    const char* kind = (const char*)userData;
    if (strcmp(kind, "key") == 0)
        snprintf(line, sizeof line, "key %d %d\n", (int)w[0], (int)w[1]);
    else if (strcmp(kind, "motion") == 0)
        snprintf(line, sizeof line, "motion %d %d\n", (int)w[0], (int)w[1]);
    else
        snprintf(line, sizeof line, "touch %d %d %d %d\n", (int)w[0], (int)w[1], (int)w[2], (int)w[3]);
    Append("ram://input.txt", line);
    return 0;
}

// Records the accelerometer's reading in ram://accel.txt each time it changes.
void RecordAcceleration(void)
{
    static s32 last[3] = {0, 0, -1000};
    const s32 now[3] = {k4xAccelerometerGetX(), k4xAccelerometerGetY(), k4xAccelerometerGetZ()};
    if (memcmp(now, last, sizeof now) == 0)
        return;
    memcpy(last, now, sizeof now);
    char line[96];
    snprintf(line, sizeof line, "accel %d %d %d\n", (int)now[0], (int)now[1], (int)now[2]);
    Append("ram://accel.txt", line);
}
#endif

#if defined(E2E_APP_INPUT)
struct InputSeen {
    bool keyDown, keyUp, buttonDown, buttonUp, character;
    u32 keyStates;  // pressed/released bits of the key seen through the polled state
    k4xKey key;
};
InputSeen g_seen;

s32 OnKey(void* systemData, void*)
{
    const k4xKeyboardKeyData* k = (const k4xKeyboardKeyData*)systemData;
    char line[64];
    snprintf(line, sizeof line, "key %u %u\n", (unsigned)k->key, (unsigned)k->pressed);
    Append("ram://input.txt", line);
    if (k->pressed)
        g_seen.keyDown = true;
    else
        g_seen.keyUp = true;
    return 0;
}

s32 OnButton(void* systemData, void*)
{
    const k4xPointerButtonData* b = (const k4xPointerButtonData*)systemData;
    char line[64];
    snprintf(line, sizeof line, "button %u %u %d %d\n", (unsigned)b->button, (unsigned)b->pressed, (int)b->x,
             (int)b->y);
    Append("ram://input.txt", line);
    if (b->pressed)
        g_seen.buttonDown = true;
    else
        g_seen.buttonUp = true;
    return 0;
}

u16 Grey(int, int, int, int, int)
{
    return 0x8410;
}

// One frame's polling: the keyboard and pointer snapshots and the
// character queue.
void Poll()
{
    char line[96];
    k4xKeyboardUpdate();
    k4xKey any = k4xKeyboardAnyKey();
    if (any != k4xKeyNone && g_seen.key == k4xKeyNone) {
        g_seen.key = any;
        char name[16] = "";
        k4xKeyboardGetDisplayName(name, any, 1);
        snprintf(line, sizeof line, "anykey %d %s\n", (int)any, name);
        Append("ram://input.txt", line);
    }
    if (g_seen.key != k4xKeyNone)
        g_seen.keyStates |=
            k4xKeyboardGetState(g_seen.key) & (K4X_KEY_STATE_PRESSED | K4X_KEY_STATE_RELEASED);
    for (u16 c = k4xKeyboardGetChar(); c != 0xFFFF; c = k4xKeyboardGetChar()) {
        snprintf(line, sizeof line, "char %u\n", (unsigned)c);
        Append("ram://input.txt", line);
        g_seen.character = true;
    }
    k4xPointerUpdate();
    if (k4xPointerGetState(K4X_POINTER_BUTTON_LEFT) & K4X_KEY_STATE_PRESSED) {
        snprintf(line, sizeof line, "click %d %d\n", (int)k4xPointerGetX(), (int)k4xPointerGetY());
        Append("ram://input.txt", line);
    }
}
#endif

#if defined(E2E_APP_MENU)
u16 Checkerboard(int x, int y, int, int, int)
{
    return ((x + y) & 1) ? 0x07E0 : 0xF800;
}

s32 OnMenuKey(void* systemData, void*)
{
    const k4xKeyboardKeyData* k = (const k4xKeyboardKeyData*)systemData;
    char line[64];
    snprintf(line, sizeof line, "key %u %u\n", (unsigned)k->key, (unsigned)k->pressed);
    Append("ram://keys.txt", line);
    return 0;
}
#endif

#if defined(E2E_APP_DEBUG)
// The box's text is the callback's system data.
s32 OnDebug(const char* text, void* userData)
{
    char line[160];
    snprintf(line, sizeof line, "%s:%s\n", (const char*)userData, text != NULL ? text : "(null)");
    Append("ram://debug.txt", line);
    return 0;  // the error is taken; the assert continues
}
#endif

#if defined(E2E_APP_BENCH)
// A picture that changes every frame, as a game's would.
u16 Moving(int x, int y, int, int, int frame)
{
    return (u16)((x + frame) << 11 | (y & 0x3F) << 5 | (frame & 0x1F));
}
#endif

}  // namespace

void k4xAppMain(void)
{
#if defined(E2E_APP_FRAMES)
    k4xKeyboardRegister(K4X_KEYBOARD_NOTIFY_KEY, (void*)OnInput, (void*)"key");
    k4xPointerRegister(K4X_POINTER_NOTIFY_MOTION, (void*)OnInput, (void*)"motion");
    k4xPointerRegister(K4X_POINTER_NOTIFY_TOUCH, (void*)OnInput, (void*)"touch");
    k4xAccelerometerStart();
    ShowUntilQuit(Pattern, RecordAcceleration);
#elif defined(E2E_APP_MENU)
    Append("ram://runs.txt", "start\n");
    k4xKeyboardRegister(K4X_KEYBOARD_NOTIFY_KEY, (void*)OnMenuKey, NULL);
    ShowUntilQuit(Checkerboard);
    Append("ram://runs.txt", "quit\n");
#elif defined(E2E_APP_INPUT)
    k4xKeyboardSetInt(K4X_KEYBOARD_CHAR_INPUT, 1);
    k4xKeyboardRegister(K4X_KEYBOARD_NOTIFY_KEY, (void*)OnKey, NULL);
    k4xPointerRegister(K4X_POINTER_NOTIFY_BUTTON, (void*)OnButton, NULL);
    for (int frame = 0; !k4xDeviceCheckQuitRequest(); ++frame) {
        Surface s = Current();
        Fill(s, Grey, frame);
        k4xSurfaceShow();
        if (frame == 3)
            Describe("ram://shown.txt", s);
        Poll();
        if (g_seen.keyDown && g_seen.keyUp && g_seen.buttonDown && g_seen.buttonUp && g_seen.character)
            break;
        k4xDeviceYield(10);
    }
    char line[64];
    snprintf(line, sizeof line, "states %u\n", (unsigned)g_seen.keyStates);
    Append("ram://input.txt", line);
    Append("ram://input.txt", k4xDeviceCheckQuitRequest() ? "closed\n" : "done\n");
#elif defined(E2E_APP_DEBUG)
    k4xDebugRegister(K4X_DEBUG_NOTIFY_ERROR, (void*)OnDebug, (void*)"error");
    k4xDebugRegister(K4X_DEBUG_NOTIFY_ASSERT, (void*)OnDebug, (void*)"assert");
    s32 error = k4xDebugErrorShow(0, "An error for the callback");
    s32 assert = k4xDebugAssertShow(2, "An assert for the callback");
    char line[64];
    snprintf(line, sizeof line, "answers:%d %d\n", (int)error, (int)assert);
    Append("ram://debug.txt", line);
#elif defined(E2E_APP_BENCH)
    int seconds = 10;
    k4xConfigGetInt("k4x", "BenchSeconds", &seconds);
    Surface first = Current();
    Describe("ram://bench.txt", first);
    u64 start = k4xTimerGetMs();
    u64 end = start + (u64)seconds * 1000;
    int frames = 0;
    u64 now = start;
    while (now < end && !k4xDeviceCheckQuitRequest()) {
        Fill(Current(), Moving, frames);
        k4xSurfaceShow();
        k4xDeviceYield(0);
        ++frames;
        now = k4xTimerGetMs();
    }
    char line[96];
    snprintf(line, sizeof line, "%d %u\n", frames, (unsigned)(now - start));
    Append("ram://bench.txt", line);
#endif
}
