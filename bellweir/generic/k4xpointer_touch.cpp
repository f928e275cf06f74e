// The pointer's platform half: properties from the simulated device, the
// restart on a change of the pointer settings, up to five touches
// simulated with the mouse (left button: temporary, middle: permanent) and
// their XOR markers in the output image.
#include <math.h>
#include <string.h>

#include "k4xcopyup.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "k4xpointer.h"
#include "k4xsurface.h"
#include "qztrace.h"

#include <k4x/k4x_errors.h>

namespace {

// Keeps a small table of mouse-made touches and feeds them to the pointer service as if they were
// OS touches, using their ids as OS touch ids. The button handlers are called with pressed set for
// the first press and again for each move while held; they create, move or remove an entry, and
// each change is injected at once. The marker drawing only reads the table. Positions are raw
// ones, before the service rotates them, so the drawing applies the output's own rotation.
k4xPointerSimulatedTouch g_Sim[K4X_POINTER_SIMULATED_TOUCHES];
s32 g_Dragged = -1;  // index into g_Sim, -1 none
// Counts the moves of the current middle-button drag, to tell a click from a drag at release.
s32 g_DragSteps;
s32 g_NextSimId = 2;  // 1 is the left button's


// The setting's name is not needed: each of the three handlers asks for the same full restart.
void Restart(const char*)
{
    k4xDeviceTerminate(K4X_DEVICE_INIT_POINTER);
    k4xDeviceInit(K4X_DEVICE_INIT_POINTER);
}

k4xPointerSimulatedTouch* FindSim(s32 id)
{
    // Id 0 marks free entries, so it is never found.
    for (k4xPointerSimulatedTouch& t : g_Sim)
        if (t.id == id && id != 0)
            return &t;
    return NULL;
}

void RemoveSim(k4xPointerSimulatedTouch* t)
{
    QZ_TRACE(POINTER_VERBOSE, ("Removing simulated touch id %d", t->id));
    k4xPointerInjectTouch(t->id, 0, t->x, t->y, 0);
    // If the touch being dragged goes away, the drag ends with it; otherwise the next move would
    // act on a freed entry.
    if (g_Dragged >= 0 && &g_Sim[g_Dragged] == t)
        g_Dragged = -1;
    t->x = t->y = -1;
    t->id = 0;
}

k4xPointerSimulatedTouch* CreateSim(s32 x, s32 y, s32 id)
{
    k4xPointerSimulatedTouch* slot = NULL;
    for (k4xPointerSimulatedTouch& t : g_Sim)
        if (t.id == 0) {
            slot = &t;
            break;
        }
    if (slot == NULL) {
        // With the table full, the lowest id gives way. Ids count upwards, so that is the oldest
        // touch, or the left button's if it is down: of 4, 2, 3, 5 and 6, touch 2 is released and
        // its entry reused.
        slot = &g_Sim[0];
        for (k4xPointerSimulatedTouch& t : g_Sim)
            if (t.id < slot->id)
                slot = &t;
        RemoveSim(slot);
    }
    if (id == 0)
        id = g_NextSimId++;
    slot->x = x;
    slot->y = y;
    slot->id = id;
    QZ_TRACE(POINTER_VERBOSE, ("Creating simulated touch id %d at (%d, %d)", id, x, y));
    k4xPointerInjectTouch(id, 1, x, y, 0);
    return slot;
}

void MoveSim(k4xPointerSimulatedTouch* t, s32 x, s32 y)
{
    t->x = x;
    t->y = y;
    QZ_TRACE(POINTER_VERBOSE, ("Moving simulated touch id %d to (%d, %d)", t->id, x, y));
    k4xPointerInjectMotion(x, y, t->id, 0);
}

}  // namespace

extern "C" {

k4xResult k4xPointerInit_platform(void)
{
    // Entries are cleared without injecting releases; k4xPointerInit has already emptied the id
    // map.
    for (k4xPointerSimulatedTouch& t : g_Sim) {
        t.x = t.y = -1;
        t.id = 0;
    }
    g_Dragged = -1;
    g_DragSteps = 0;
    g_NextSimId = 2;
    k4xEmulatorConfigSetHandler("PointerAvailable", Restart);
    k4xEmulatorConfigSetHandler("PointerMultiTouchAvailable", Restart);
    k4xEmulatorConfigSetHandler("PointerMultiSimulationMode", Restart);
    return k4xEmulatorConfigGetInt("PointerAvailable") != 0 ? 0 : 1;
}

s32 k4xPointerGetInt_platform(s32 property)
{
    switch (property) {
    // k4xPointerGetInt answers 0 itself while the service is down, so 1 is right here.
    case K4X_POINTER_PRESENT: return 1;
    case 1: return 0;
    case K4X_POINTER_TYPE: return k4xEmulatorConfigGetInt("PointerType");
    case K4X_POINTER_STYLUS_TYPE: return k4xEmulatorConfigGetInt("PointerStylusType");
    case K4X_POINTER_MULTI_TOUCH_AVAILABLE: return k4xEmulatorConfigGetInt("PointerMultiTouchAvailable");
    default:
        k4xErrorRaise(K4X_DEVICE_POINTER, K4X_POINTER_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return -1;
    }
}

const k4xPointerSimulatedTouch* k4xPointerSimulatedTouches(void)
{
    return g_Sim;
}

void k4xPointerSimulateLeftButton(u8 pressed, s32 x, s32 y)
{
    k4xPointerSimulatedTouch* t = FindSim(1);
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
            k4xPointerSimulatedTouch& t = g_Sim[g_Dragged];
            if (t.x != x || t.y != y) {
                MoveSim(&t, x, y);
                ++g_DragSteps;
            }
            return;
        }
        for (int i = 0; i < K4X_POINTER_SIMULATED_TOUCHES; ++i) {
            const k4xPointerSimulatedTouch& t = g_Sim[i];
            const s32 dx = t.x - x, dy = t.y - y;
            // A press less than 6 units from a touch grabs it instead of making a new one: an
            // offset of (4, 4) gives 32 and hits, (6, 0) gives 36 and misses.
            if (t.id != 0 && dx * dx + dy * dy < 36) {
                g_Dragged = i;
                return;
            }
        }
        k4xPointerSimulatedTouch* t = CreateSim(x, y, 0);
        g_Dragged = (s32)(t - g_Sim);
        // Starts at the limit, so the release that ends the creating press leaves the new touch in
        // place.
        g_DragSteps = 5;
        return;
    }
    // A grabbed touch that moved fewer than five times was clicked, not dragged, and is removed.
    if (g_Dragged >= 0 && g_DragSteps < 5)
        RemoveSim(&g_Sim[g_Dragged]);
    g_Dragged = -1;
    g_DragSteps = 0;
}

void k4xPointerDrawMarkers(const k4xSurfaceBuffer* out)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER) || out == NULL || out->pixels == NULL)
        return;
    const u32 bytes = k4xPixelTypeBytes(out->pixelType);
    // Simulated touches are at the size of the surface's storage (twice the
    // device record under pixel doubling).
    const s32 scale = g_k4xSurfaceGlobals.pixelDouble ? 2 : 1;
    const s32 dw = (s32)g_k4xSurfaceGlobals.deviceSurface.width * scale;
    const s32 dh = (s32)g_k4xSurfaceGlobals.deviceSurface.height * scale;
    // Also keeps the divisions by dw and dh below from dividing by zero.
    if (bytes < 2 || bytes > 4 || dw <= 0 || dh <= 0)
        return;
    static const u8 kColours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
    // Six surface units at the output's scale: 12 pixels when the output is 480 wide and the
    // surface 240.
    const s32 radius = (s32)(6u * out->width / (u32)dw);
    const bool swap = k4xEmulatorPrefGetInt("EmulatorRotateAgainstSurface") != 0 &&
                      (k4xEmulatorConfigGetInt("SurfaceRotation") & 1) != 0;
    s32 w = (s32)out->width, h = (s32)out->height;
    for (const k4xPointerSimulatedTouch& t : g_Sim) {
        if (t.id == 0)
            continue;
        s32 x, y;
        if (swap) {
            // Multiplied in 64 bits before dividing, to keep precision without overflow.
            x = (s32)((s64)h * t.x / dw);
            y = (s32)((s64)w * t.y / dh);
        } else {
            x = (s32)((s64)w * t.x / dw);
            y = (s32)((s64)h * t.y / dh);
        }
        // The output's size before the blit's turn, which the cases below mirror against. In a 240
        // by 320 output without swap, (10, 20) lands at (229, 299) in case 2.
        const s32 rw = swap ? h : w, rh = swap ? w : h;
        s32 cx = x, cy = y;
        switch (g_k4xSurfaceGlobals.blitDir & 3) {
        case 1:
            cx = y;
            cy = rw - 1 - x;
            break;
        case 2:
            cx = rw - 1 - x;
            cy = rh - 1 - y;
            break;
        case 3:
            cx = rh - 1 - y;
            cy = x;
            break;
        default: break;
        }
        const u8* c = kColours[t.id % 5];
        const u32 colour = k4xPixelPack(out->pixelType, c[0], c[1], c[2]);
        // Rows and columns are clipped to the buffer: a touch near an edge
        // would otherwise write outside it.
        for (s32 i = cy - radius; i < cy + radius; ++i) {
            if (i < 0 || i >= (s32)out->height)
                continue;
            // Half the circle's width in this row. The row is never more than radius from the
            // centre, so the root's argument is not negative.
            const s32 half = (s32)sqrt((double)(radius * radius - (i - cy) * (i - cy)));
            // The pitch is taken as signed, so rows may also run towards lower addresses.
            u8* row = (u8*)out->pixels + (intptr_t)i * (intptr_t)(s32)out->pitch;
            for (s32 j = cx - half; j < cx + half; ++j) {
                if (j < 0 || j >= (s32)out->width)
                    continue;
                u8* p = row + (size_t)j * bytes;
                // XOR keeps the marker visible on any background, and drawing it twice restores
                // the pixel. The colour goes in lowest byte first.
                for (u32 b = 0; b < bytes; ++b)
                    p[b] ^= (u8)(colour >> (8 * b));
            }
        }
    }
}

}  // extern "C"
