// The surface service's platform half in its least form: the device
// surface from the settings with its storage, the back buffer, the change
// handlers and re-apply at the next Show, and a Show that commits the dead
// buffer, copies the frame up to the device surface and advances the ring.
// With the main window installed (k4xSurfaceSetPlatformOps), every
// operation is the window's.
#include <string.h>

#include "k4xbacklight.h"
#include "k4xsurface.h"
#include "k4xsurface_imports.h"
#include "k4xsurface_platform.h"

namespace {

k4xSurfaceGlobals* G() { return &g_k4xSurfaceGlobals; }

// Set by the change handler and consumed by k4xSurfaceReapplySettings, so several setting changes
// between two Shows cost one re-apply.
bool g_ReapplyPending;
// While this is non-null, each platform entry point below forwards to it and leaves the state here
// alone.
const k4xSurfacePlatformOps* g_Ops;

struct NamedType {
    const char*  name;
    k4xPixelType type;
};

const NamedType kDeviceTypes[] = {
    {"RGB444", K4X_PIXELTYPE_RGB444}, {"RGB555", K4X_PIXELTYPE_RGB555},
    {"RGB565", K4X_PIXELTYPE_RGB565}, {"RGB666", K4X_PIXELTYPE_RGB666},
    {"RGB888", K4X_PIXELTYPE_RGB888}, {"BGR444", K4X_PIXELTYPE_BGR444},
    {"BGR555", K4X_PIXELTYPE_BGR555}, {"BGR565", K4X_PIXELTYPE_BGR565},
    {"BGR666", K4X_PIXELTYPE_BGR666}, {"BGR888", K4X_PIXELTYPE_BGR888},
};

// Settings whose change asks for a re-apply. BacklightTimeout is among them because applying the
// settings also restarts the backlight timeout.
const char* const kWatchedSettings[] = {
    "SurfaceWidth", "SurfaceHeight", "SurfaceRotation", "SurfaceDoubleBuffer",
    "SurfacePitch", "SurfacePixelType", "SurfaceUnalign", "BacklightTimeout",
};

// Compares without regard to ASCII case. The loop stops at the end of the shorter text, so the
// final test is true only when both ended together: "rgb565" matches "RGB565", but "RGB56" does
// not.
bool SameText(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

k4xPixelType DevicePixelType()
{
    const char* value = k4xEmulatorConfigGetString("SurfacePixelType");
    if (value == NULL || *value == '\0')
        return K4X_PIXELTYPE_RGB565;
    for (const NamedType& t : kDeviceTypes)
        if (SameText(value, t.name))
            return t.type;
    // Ten names of six letters, each with a newline, take 70 characters and the terminator, which
    // fits in 128. The strcat calls check nothing, so a longer table needs this size looked at
    // again.
    char list[128] = "";
    for (const NamedType& t : kDeviceTypes) {
        strcat(list, t.name);
        strcat(list, "\n");
    }
    QzErrorShow("Unrecognised <[ PixelType> setting (%s)\nValid settings:-\n%s\nUsing RGB565 for now...",
                value, list);
    return K4X_PIXELTYPE_RGB565;
}

}  // namespace

extern "C" {

// Keeps the pointer, not a copy, so the table must stay alive while installed. Changing it between
// init and terminate would send the terminate to a different implementation from the one that was
// initialised.
void k4xSurfaceSetPlatformOps(const k4xSurfacePlatformOps* ops)
{
    g_Ops = ops;
}

void k4xSurfaceInit_platform(void)
{
    if (g_Ops != NULL) {
        g_Ops->init();
        return;
    }
    k4xSurfaceBuffer& d = G()->g_DeviceSurface;
    d.width = 176;
    d.height = 208;
    d.pitch = 352;
    d.pixelType = K4X_PIXELTYPE_RGB565;
    // Null pixels tell the first apply that there is no earlier application setup to carry over.
    d.pixels = NULL;
    g_ReapplyPending = false;
}

int k4xSurfaceApplySettings_platform(void)
{
    if (g_Ops != NULL)
        return g_Ops->applySettings();
    k4xSurfaceGlobals* g = G();
    k4xSurfaceBuffer& d = g->g_DeviceSurface;

    // What the application had set up, for the Setup at the end.
    k4xPixelType type = K4X_PIXELTYPE_RGB565;
    k4xBlitDir blit = K4X_BLITDIR_NORMAL;
    void* ptr = NULL;
    if (d.pixels != NULL) {
        type = g->g_UserSurface.pixelType;
        blit = (k4xBlitDir)g->g_AppBlitDir;
        // True when the pixels belong to the application: not native, not owned by the service,
        // and neither the back buffer nor the device storage. That pointer is handed back to Setup
        // below. This has to be worked out before the storage is freed and the flags are reset.
        bool ownStorage = g->g_SurfaceIsNotNative && !g->g_SurfaceOwned &&
                          g->g_UserSurface.pixels != g->g_BackBuffer.pixels &&
                          g->g_UserSurface.pixels != d.pixels;
        if (ownStorage)
            ptr = g->g_UserSurface.pixels;
        else
            k4xSurfaceFreeConvertedUser();
    }

    k4xSurfaceFreeMultiBuffers();
    g->g_UseMultiBuffers = k4xEmulatorConfigGetInt("SurfaceUseMultiBuffers") != 0;
    g->g_SurfaceUnalign = k4xEmulatorConfigGetInt("SurfaceUnalign") != 0;
    for (const char* name : kWatchedSettings)
        k4xEmulatorConfigSetHandler(name, k4xSurfaceSettingChanged);

    // The mask keeps the rotation within 0 to 3, so a setting of 5 becomes 1.
    s32 rotation = k4xEmulatorConfigGetInt("SurfaceRotation") & 3;
    g->g_DeviceBlitDir = rotation;
    g->g_BlitDir = (u32)rotation;
    s32 width = k4xEmulatorConfigGetInt("SurfaceWidth");
    s32 height = k4xEmulatorConfigGetInt("SurfaceHeight");
    if (width > 0)
        d.width = (u32)width;
    if (height > 0)
        d.height = (u32)height;
    d.pixelType = DevicePixelType();

    const u32 bytes = k4xPixelTypeBytes(d.pixelType);
    const s32 pitch = k4xEmulatorConfigGetInt("SurfacePitch");
    // The check needs the new width and pixel type, so both are set first. At width 176 and two
    // bytes a pixel, a pitch of 352 is accepted, while 300 is refused and becomes 356, as does a
    // setting of 0.
    if (pitch != 0 && (u32)pitch >= bytes * d.width) {
        d.pitch = (u32)pitch;
    } else {
        if (pitch != 0)
            QZ_TRACE("SURFACE", true, ("Warning: Invalid SurfacePitch setting, pitch must be >= width * pixel byte size. Ignoring this setting."));
        d.pitch = d.width * bytes + 4;
    }

    k4xFreeOSGuarded(d.pixels);
    // The pointer value is only compared here, not followed. Clearing the alias matters if the
    // allocation below fails, since the early return would otherwise leave the user surface
    // pointing at freed storage.
    if (g->g_UserSurface.pixels == d.pixels)
        g->g_UserSurface.pixels = NULL;
    d.pixels = k4xMallocOSGuarded(k4xSurfaceGetBufSize(&d), "surface", true, false);
    if (d.pixels == NULL)
        return 1;
    g->g_UserSurface = d;
    g->g_SurfaceIsNotNative = 0;
    g->g_SurfaceOwned = 0;

    // A back buffer of an earlier apply is the old size: free it. Pixel
    // doubling keeps double buffering on whatever the setting says.
    if (g->g_BackBufferOwned)
        k4xFreeOSGuarded(g->g_BackBuffer.pixels);
    g->g_BackBufferOwned = 0;
    g->g_BackBuffer = d;
    g->g_DoubleBuffer = k4xEmulatorConfigGetInt("SurfaceDoubleBuffer") != 0 || g->g_PixelDouble;
    // The record was copied from the device surface; with double buffering its pixels must not
    // alias the device storage.
    if (g->g_DoubleBuffer)
        g->g_BackBuffer.pixels = NULL;

    // Every apply, not only the first, leaves the device record at half
    // the storage size while pixel doubling is on.
    if (g->g_PixelDouble)
        k4xSurfaceHalveForPixelDouble();

    k4xSurfaceFreeMultiBuffers();
    k4xInternalCallBegin();
    k4xSurfaceSetup(type, 0, ptr, blit);
    k4xInternalCallEnd();
    k4xBacklightRestartTimeout();
    return 0;
}

void k4xSurfaceSettingChanged(const char* name)
{
    if (g_Ops != NULL) {
        g_Ops->settingChanged(name);
        return;
    }
    (void)name;
    // Only marks the change. The storage is replaced at the next Show, not inside the settings
    // callback, where a frame might still be using it.
    g_ReapplyPending = true;
}

bool k4xSurfaceReapplySettings(void)
{
    if (g_Ops != NULL)
        return g_Ops->reapplySettings();
    if (!g_ReapplyPending)
        return false;
    // Cleared before the work, so a change reported while the settings are being applied is kept
    // for the next Show.
    g_ReapplyPending = false;
    k4xSurfaceGlobals* g = G();
    s32 before = g->g_DeviceBlitDir;
    k4xSurfaceApplySettings_platform();
    s32 after = g->g_DeviceBlitDir;
    // Applying has already stored the new direction. The old one is put back so that
    // k4xSurfaceRotateNow starts from the previous state; when the two are equal this changes
    // nothing and the resize path is taken.
    g->g_DeviceBlitDir = before;
    if (after == before)
        k4xSurfaceResizeNow(0, 0, 0);
    else
        k4xSurfaceRotateNow(after);
    return true;
}

int k4xSurfaceShow_platform(void)
{
    if (g_Ops != NULL)
        return g_Ops->show();
    // A Show that re-applied the settings ends here, without committing a buffer or advancing the
    // ring.
    if (k4xSurfaceReapplySettings())
        return 0;
    k4xSurfaceCommitMultiBuffer();
    k4xSurfaceBuffer out;
    k4xSurfaceBlitToDevice(&out, 0, 0, 0, 0);
    k4xSurfaceNextMultiBuffer();
    return 0;
}

void k4xSurfaceTerminate_platform(void)
{
    if (g_Ops != NULL) {
        g_Ops->terminate();
        return;
    }
    k4xSurfaceGlobals* g = G();
    k4xSurfaceFreeMultiBuffers();
    // Both alias checks must come before the device pixels are freed and nulled, or the match
    // would be lost and the other records would keep a dangling pointer.
    if (g->g_BackBuffer.pixels == g->g_DeviceSurface.pixels)
        g->g_BackBuffer.pixels = NULL;
    if (g->g_UserSurface.pixels == g->g_DeviceSurface.pixels)
        g->g_UserSurface.pixels = NULL;
    k4xFreeOSGuarded(g->g_DeviceSurface.pixels);
    g->g_DeviceSurface.pixels = NULL;
    g_ReapplyPending = false;
}

}  // extern "C"
