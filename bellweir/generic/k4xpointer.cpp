// The pointer service's input side: events from the main window (and the
// remote link) update the current state and notify the application; the
// mouse simulates up to five touches, drawn as markers on the output.
#include <math.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xinput_imports.h"
#include "k4xcopyup.h"
#include "k4xpointer.h"
#include "k4xsurface.h"
#include "qztrace.h"

k4xPointerGlobals g_k4xPointerGlobals;

namespace {

const s32 kDevice = 6;

struct SimTouch {
    s32 x, y, id;  // id 0 = free
};

SimTouch g_Sim[5];
s32 g_Dragged = -1;  // index into g_Sim
s32 g_DragSteps;
s32 g_NextSimId = 2;

k4xPointerGlobals* G() { return &g_k4xPointerGlobals; }

bool On() { return k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER); }

s32 Out(s32 v) { return g_k4xSurfaceGlobals.g_PixelDouble ? v / 2 : v; }

void Send(s32 notification, void* data, u32 size, bool now)
{
    if (now)
        k4xCallbacksDispatch(kDevice, notification, data, size, NULL, NULL, false);
    else
        k4xCallbacksEnqueue(kDevice, notification, data, size, NULL, false, NULL, NULL);
}

void Prepare(s32* x, s32* y)
{
    const s32 W = (s32)g_k4xSurfaceGlobals.g_DeviceSurface.width, H = (s32)g_k4xSurfaceGlobals.g_DeviceSurface.height;
    if (G()->g_CapTouchArea) {
        *x = *x < W - 1 ? *x : W - 1;
        *y = *y < H - 1 ? *y : H - 1;
    }
    s32 ox = *x, oy = *y;
    switch (k4xDeviceGetDisplayRotation() & 3) {
    case 1: *x = oy; *y = W - 1 - ox; break;
    case 2: *x = W - 1 - ox; *y = H - 1 - oy; break;
    case 3: *x = H - 1 - oy; *y = ox; break;
    default: break;
    }
}

s32 MapTouch(s32 osId)
{
    if (osId == -1)
        return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int start = G()->g_NonZeroTouchIDs ? 1 : 0;
        for (int i = start; i < K4X_POINTER_TOUCH_MAX; ++i)
            if (G()->k4xPointerTouchIDMap[i] == osId)
                return i;
        for (int i = start; i < K4X_POINTER_TOUCH_MAX; ++i)
            if (G()->k4xPointerTouchIDMap[i] == -1) {
                G()->k4xPointerTouchIDMap[i] = osId;
                QZ_TRACE("POINTER_VERBOSE", false, ("Mapping OS Touch ID %u to K4X ID %d", (unsigned)osId, i));
                return i;
            }
        QZ_TRACE("POINTER", true, ("Out of OS touch -> K4X touch id mappings!"));
        k4xPointerReleaseAll();
    }
    return -1;
}

void UnmapTouch(s32 osId)
{
    for (int i = 0; i < K4X_POINTER_TOUCH_MAX; ++i)
        if (G()->k4xPointerTouchIDMap[i] == osId) {
            G()->k4xPointerTouchIDMap[i] = -1;
            QZ_TRACE("POINTER_VERBOSE", false, ("Unmapping OS Touch ID %u and K4X ID %d", (unsigned)osId, i));
            return;
        }
    QZ_TRACE("POINTER", true, ("Unknown OS touch ID %u", (unsigned)osId));
}

SimTouch* FindSim(s32 id)
{
    for (SimTouch& t : g_Sim)
        if (t.id == id && id != 0)
            return &t;
    return NULL;
}

void RemoveSim(SimTouch* t)
{
    QZ_TRACE("POINTER_VERBOSE", false, ("Removing simulated touch id %d", t->id));
    k4xPointerInjectTouch(t->id, 0, t->x, t->y, 0);
    if (g_Dragged >= 0 && &g_Sim[g_Dragged] == t)
        g_Dragged = -1;
    t->x = t->y = -1;
    t->id = 0;
}

SimTouch* CreateSim(s32 x, s32 y, s32 id)
{
    SimTouch* slot = NULL;
    for (SimTouch& t : g_Sim)
        if (t.id == 0) {
            slot = &t;
            break;
        }
    if (slot == NULL) {
        slot = &g_Sim[0];
        for (SimTouch& t : g_Sim)
            if (t.id < slot->id)
                slot = &t;
        RemoveSim(slot);
    }
    if (id == 0)
        id = g_NextSimId++;
    slot->x = x;
    slot->y = y;
    slot->id = id;
    QZ_TRACE("POINTER_VERBOSE", false, ("Creating simulated touch id %d at (%d, %d)", id, x, y));
    k4xPointerInjectTouch(id, 1, x, y, 0);
    return slot;
}

void MoveSim(SimTouch* t, s32 x, s32 y)
{
    t->x = x;
    t->y = y;
    QZ_TRACE("POINTER_VERBOSE", false, ("Moving simulated touch id %d to (%d, %d)", t->id, x, y));
    k4xPointerInjectMotion(x, y, t->id, 0);
}

}  // namespace

extern "C" {

k4xResult k4xPointerInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_POINTER, G(), sizeof *G());
    G()->g_CapTouchArea = k4xConfigGetK4XIntDefault("PointerCapTouchArea", 0) != 0;
    G()->g_NonZeroTouchIDs = k4xConfigGetK4XIntDefault("NonZeroTouchIDs", 0) != 0;
    for (s32& id : G()->k4xPointerTouchIDMap)
        id = -1;
    memset(g_Sim, 0, sizeof g_Sim);
    g_Dragged = -1;
    g_DragSteps = 0;
    g_NextSimId = 2;
    return k4xEmulatorConfigGetInt("PointerAvailable") != 0 ? 0 : 1;
}

void k4xPointerTerminate(void)
{
    k4xTerminateGlobals(K4X_GLOBALS_POINTER);
}

void k4xPointerInjectMotion(s32 x, s32 y, s32 osTouchId, u8 sendNow)
{
    if (!On())
        return;
    k4xPointerGlobals* g = G();
    Prepare(&x, &y);
    if (x == -1)
        x = g->g_X;
    if (y == -1)
        y = g->g_Y;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    if (osTouchId != -1) {
        s32 id = MapTouch(osTouchId);
        if (id < 0)
            return;
        QZ_TRACE("POINTER_VERBOSE", false, ("move: touch id %u (OS ID = %u) (%d %d)", (unsigned)id,
                                            (unsigned)osTouchId, x, y));
        if (x != g->g_TouchX[id] || y != g->g_TouchY[id]) {
            g->g_TouchX[id] = x;
            g->g_TouchY[id] = y;
            k4xPointerTouchMotionData d = {(u32)id, Out(x), Out(y)};
            Send(3, &d, sizeof d, sendNow);
        }
        if (id != 0)
            return;
    } else if (x == g->g_X && y == g->g_Y) {
        return;
    }
    g->g_X = (s16)x;
    g->g_Y = (s16)y;
    k4xPointerMotionData d = {Out(x), Out(y)};
    Send(1, &d, sizeof d, sendNow);
}

void k4xPointerInjectButton(s32 button, u8 pressed, s32 x, s32 y)
{
    if (!On())
        return;
    QZ_TRACE("POINTER_VERBOSE", false, ("button %d %s (%d, %d)", button, pressed ? "DOWN" : "UP  ", x, y));
    QZ_ASSERT_TEXT("K4X", button < K4X_POINTER_BUTTON_MAX, "button < K4X_POINTER_BUTTON_MAX", 0, NULL,
                   "invalid button: %d", button);
    if (button < 0 || button >= K4X_POINTER_BUTTON_MAX)
        return;
    u8& state = G()->g_ButtonCurrent[button];
    if (pressed && (state & 1) && button < 3)
        return;
    state = pressed ? (u8)(state | 3) : (u8)((state & ~1) | 4);
    if (x != -1 && y != -1)
        k4xPointerInjectMotion(x, y, -1, 0);
    k4xPointerButtonData d = {(u32)button, pressed ? 1u : 0u, Out(G()->g_X), Out(G()->g_Y)};
    Send(0, &d, sizeof d, false);
}

void k4xPointerInjectTouch(s32 osTouchId, u32 pressed, s32 x, s32 y, u8 sendNow)
{
    if (!On())
        return;
    k4xPointerGlobals* g = G();
    Prepare(&x, &y);
    s32 id = MapTouch(osTouchId);
    if (pressed == 0)
        UnmapTouch(osTouchId);
    if (id < 0)
        return;
    QZ_TRACE("POINTER_VERBOSE", false, ("touch id %u (OS id %u) %s (%d, %d) tapCount = %u", (unsigned)id,
                                        (unsigned)osTouchId, pressed ? "started" : "ended", x, y, pressed));
    g->g_TouchX[id] = x;
    g->g_TouchY[id] = y;
    k4xPointerTouchData d = {(u32)id, pressed != 0, Out(x), Out(y)};
    Send(2, &d, sizeof d, sendNow);
    u8& state = g->g_TouchCurrent[id];
    bool changed = false;
    if (pressed && !(state & 1)) {
        state |= 3;
        changed = true;
    } else if (!pressed && (state & 1)) {
        state = (u8)((state & ~1) | 4);
        changed = true;
    }
    if (id == 0 && changed) {
        g->g_ButtonCurrent[0] = state;
        g->g_X = (s16)x;
        g->g_Y = (s16)y;
        QZ_TRACE("POINTER_VERBOSE", false, ("(old-style)touch id %u %s (%d, %d) tapCount = %u", (unsigned)id,
                                            pressed ? "started" : "ended", x, y, pressed));
        k4xPointerButtonData b = {0, pressed != 0, Out(x), Out(y)};
        Send(0, &b, sizeof b, sendNow);
    }
}

void k4xPointerReleaseAll(void)
{
    if (!On())
        return;
    // Buttons down now, not only at the last update, are released.
    for (s32 i = 0; i < K4X_POINTER_BUTTON_MAX; ++i)
        if (G()->g_ButtonCurrent[i] & 1)
            k4xPointerInjectButton(i, 0, 0, 0);
    for (s32 i = 0; i < K4X_POINTER_TOUCH_MAX; ++i)
        if (G()->k4xPointerTouchIDMap[i] != -1)
            k4xPointerInjectTouch(G()->k4xPointerTouchIDMap[i], 0, 0, 0, 0);
}

void k4xPointerSimulateLeftButton(u8 pressed, s32 x, s32 y)
{
    SimTouch* t = FindSim(1);
    if (pressed) {
        if (t != NULL)
            MoveSim(t, x, y);
        else
            CreateSim(x, y, 1);
    } else if (t != NULL) {
        RemoveSim(t);
    }
}

void k4xPointerSimulateMiddleButton(u8 pressed, s32 x, s32 y)
{
    if (pressed) {
        if (g_Dragged >= 0) {
            SimTouch& t = g_Sim[g_Dragged];
            if (t.x != x || t.y != y) {
                MoveSim(&t, x, y);
                ++g_DragSteps;
            }
            return;
        }
        for (int i = 0; i < 5; ++i) {
            const SimTouch& t = g_Sim[i];
            s32 dx = t.x - x, dy = t.y - y;
            if (t.id != 0 && dx * dx + dy * dy < 36) {
                g_Dragged = i;
                return;
            }
        }
        SimTouch* t = CreateSim(x, y, 0);
        g_Dragged = (s32)(t - g_Sim);
        g_DragSteps = 5;
        return;
    }
    if (g_Dragged >= 0 && g_DragSteps < 5)
        RemoveSim(&g_Sim[g_Dragged]);
    g_Dragged = -1;
    g_DragSteps = 0;
}

void k4xPointerDrawMarkers(const k4xSurfaceBuffer* out)
{
    if (!On() || out == NULL || out->pixels == NULL)
        return;
    const u32 bytes = k4xPixelTypeBytes(out->pixelType);
    const s32 dw = (s32)g_k4xSurfaceGlobals.g_DeviceSurface.width, dh = (s32)g_k4xSurfaceGlobals.g_DeviceSurface.height;
    if (bytes < 2 || dw <= 0 || dh <= 0)
        return;
    static const u8 kColours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
    const s32 radius = (s32)(6u * out->width / (u32)dw);
    const bool swap = k4xEmulatorPrefGetInt("EmulatorRotateAgainstSurface") != 0 &&
                      (k4xEmulatorConfigGetInt("SurfaceRotation") & 1) != 0;
    s32 w = (s32)out->width, h = (s32)out->height;
    for (const SimTouch& t : g_Sim) {
        if (t.id == 0)
            continue;
        s32 x, y;
        if (swap) {
            x = h * t.x / dw;
            y = w * t.y / dh;
        } else {
            x = w * t.x / dw;
            y = h * t.y / dh;
        }
        s32 cx = x, cy = y;
        switch (g_k4xSurfaceGlobals.g_BlitDir & 3) {
        case 1: cx = y; cy = w - 1 - x; break;
        case 2: cx = w - 1 - x; cy = h - 1 - y; break;
        case 3: cx = h - 1 - y; cy = x; break;
        default: break;
        }
        const u8* c = kColours[t.id % 5];
        const u32 colour = k4xPixelPack(out->pixelType, c[0], c[1], c[2]);
        // Rows and columns are clipped to the buffer.
        for (s32 i = cy - radius; i < cy + radius; ++i) {
            if (i < 0 || i >= (s32)out->height)
                continue;
            const s32 half = (s32)sqrt((double)(radius * radius - (i - cy) * (i - cy)));
            u8* row = (u8*)out->pixels + (intptr_t)i * (s32)out->pitch;
            for (s32 j = cx - half; j < cx + half; ++j) {
                if (j < 0 || j >= (s32)out->width)
                    continue;
                u8* p = row + (size_t)j * bytes;
                for (u32 b = 0; b < bytes; ++b)
                    p[b] ^= (u8)(colour >> (8 * b));
            }
        }
    }
}

}  // extern "C"
