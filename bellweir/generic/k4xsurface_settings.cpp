/*
 * Carries the surface settings into the shared surface globals in steps that a platform's apply
 * function calls. The application's type, blit direction and storage are noted before the device
 * storage is replaced, because the new device record overwrites the user surface; they are set up
 * again once the back buffer is decided. Device, back and user surface can share one block of
 * pixels, so pointers to a block are cleared before it is freed. A deferred apply runs through a
 * pending flag, and the application then hears of a resize or a rotation.
 */
#include "k4xsurface_settings.h"

#include <string.h>

#include "k4xegl.h"
#include "k4xsurface_deps.h"
#include "qzstdlib.h"

namespace {

struct NamedType {
    const char* name;
    k4xPixelType type;
};

const NamedType kDeviceTypes[] = {
    {"RGB444", K4X_PIXELTYPE_RGB444}, {"RGB555", K4X_PIXELTYPE_RGB555}, {"RGB565", K4X_PIXELTYPE_RGB565},
    {"RGB666", K4X_PIXELTYPE_RGB666}, {"RGB888", K4X_PIXELTYPE_RGB888}, {"BGR444", K4X_PIXELTYPE_BGR444},
    {"BGR555", K4X_PIXELTYPE_BGR555}, {"BGR565", K4X_PIXELTYPE_BGR565}, {"BGR666", K4X_PIXELTYPE_BGR666},
    {"BGR888", K4X_PIXELTYPE_BGR888},
};

const char* const kWatchedSettings[] = {
    "SurfaceWidth", "SurfaceHeight",    "SurfaceRotation", "SurfaceDoubleBuffer",
    "SurfacePitch", "SurfacePixelType", "SurfaceUnalign",  "BacklightTimeout",
};

}  // namespace

extern "C" {

k4xPixelType k4xSurfaceParseDevicePixelType(const char* value, bool* known)
{
    *known = true;
    for (const NamedType& t : kDeviceTypes)
        if (QzStricmp(value, t.name) == 0)
            return t.type;
    // The ten names of six letters, each with a newline, take 70 bytes and the terminator one
    // more; longer additions have to stay within the 128.
    char list[128] = "";
    for (const NamedType& t : kDeviceTypes) {
        strcat(list, t.name);
        strcat(list, "\n");
    }
    QzErrorShow("Unrecognised <[ PixelType> setting (%s)\nValid settings:-\n%s\nUsing RGB565 for now...",
                value, list);
    *known = false;
    return K4X_PIXELTYPE_RGB565;
}

void k4xSurfaceWatchSettings(k4xEmulatorSettingHandler handler)
{
    for (const char* name : kWatchedSettings)
        k4xEmulatorConfigSetHandler(name, handler);
}

bool k4xSurfaceApplyPitchSetting(k4xSurfaceBuffer* d, u32 bytes)
{
    const s32 pitch = k4xEmulatorConfigGetInt("SurfacePitch");
    // The row is measured with d->width as it stands, so the width must be final before this call.
    // At 2 bytes and width 176, a pitch of 352 is taken and 350 is refused.
    if (pitch != 0 && (u32)pitch >= bytes * d->width) {
        d->pitch = (u32)pitch;
        return true;
    }
    if (pitch != 0)
        QZ_TRACE(SURFACE, ("Warning: Invalid SurfacePitch setting, pitch must be >= width * pixel byte size. "
                           "Ignoring this setting."));
    return false;
}

void k4xSurfaceApplyBufferSettings(void)
{
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    // The ring reuses a buffer when only its size matches, so buffers laid out under the old
    // SurfaceUnalign value would stay in use if they were not freed here.
    k4xSurfaceFreeMultiBuffers();
    g->useMultiBuffers = k4xEmulatorConfigGetInt("SurfaceUseMultiBuffers") != 0;
    g->surfaceUnalign = k4xEmulatorConfigGetInt("SurfaceUnalign") != 0;
}

void k4xSurfaceApplyGeometry(k4xSurfaceBuffer* d)
{
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    // The mask keeps the rotation within 0 to 3, so a setting of 5 acts as 1.
    s32 rotation = k4xEmulatorConfigGetInt("SurfaceRotation") & 3;
    g->deviceBlitDir = rotation;
    g->blitDir = (u32)rotation;
    // A size the settings leave unset keeps the full size, not the half.
    if (g->deviceHalved) {
        // Clearing the flag along with the doubling keeps a second apply from doubling the record
        // again.
        d->width <<= 1;
        d->height <<= 1;
        d->pitch <<= 1;
        g->deviceHalved = 0;
    }
    s32 width = k4xEmulatorConfigGetInt("SurfaceWidth");
    s32 height = k4xEmulatorConfigGetInt("SurfaceHeight");
    if (width > 0)
        d->width = (u32)width;
    if (height > 0)
        d->height = (u32)height;
}

bool k4xSurfaceAllocDeviceStorage(k4xSurfaceBuffer* d)
{
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    // The user surface and back buffer may point at the block about to be freed; clearing them
    // first leaves no dangling copy, even when the allocation fails.
    if (g->userSurface.pixels == d->pixels)
        g->userSurface.pixels = NULL;
    if (g->backBuffer.pixels == d->pixels)
        g->backBuffer.pixels = NULL;
    k4xFreeOSGuarded(d->pixels);
    // The size comes from the record's type, width, height and pitch, so all four must be set
    // before this call.
    d->pixels = k4xMallocOSGuarded(k4xSurfaceGetBufSize(d), "surface", true, false);
    if (d->pixels == NULL)
        return false;
    // Copies the whole record, so the user surface now shares the device's storage and is neither
    // converted nor owned.
    g->userSurface = *d;
    g->surfaceIsNotNative = 0;
    g->surfaceOwned = 0;
    return true;
}

void k4xSurfaceKeepAppSetup(k4xSurfaceAppSetup* setup)
{
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    setup->type = K4X_PIXELTYPE_RGB565;
    setup->blit = K4X_BLITDIR_NORMAL;
    setup->ptr = NULL;
    // Without device storage there is no earlier setup to keep, and the defaults above stand.
    if (g->deviceSurface.pixels == NULL)
        return;
    setup->type = g->userSurface.pixelType;
    setup->blit = (k4xBlitDir)g->appBlitDir;
    // Storage counts as the application's own only when the service did not allocate it and it is
    // neither the back buffer nor the device block. In the other cases ptr stays NULL.
    bool ownStorage = g->surfaceIsNotNative && !g->surfaceOwned &&
                      g->userSurface.pixels != g->backBuffer.pixels &&
                      g->userSurface.pixels != g->deviceSurface.pixels;
    if (ownStorage)
        setup->ptr = g->userSurface.pixels;
    else
        k4xSurfaceFreeConvertedUser();
}

void k4xSurfaceSetupAfterApply(const k4xSurfaceAppSetup* setup)
{
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    // A back buffer of an earlier apply is the old size: free it. Pixel
    // doubling keeps double buffering on whatever the setting says.
    if (g->backBufferOwned) {
        if (g->userSurface.pixels == g->backBuffer.pixels)
            g->userSurface.pixels = NULL;
        k4xFreeOSGuarded(g->backBuffer.pixels);
    }
    g->backBufferOwned = 0;
    // Taken before the halving below. Without double buffering it shares the device's pixels; with
    // it, only the record is kept and the pointer is cleared.
    g->backBuffer = g->deviceSurface;
    g->doubleBuffer = k4xEmulatorConfigGetInt("SurfaceDoubleBuffer") != 0 || g->pixelDouble;
    if (g->doubleBuffer)
        g->backBuffer.pixels = NULL;

    // Every apply, not only the first, leaves the device record at half
    // the storage size while pixel doubling is on.
    if (g->pixelDouble)
        k4xSurfaceHalveForPixelDouble();

    k4xSurfaceFreeMultiBuffers();
    k4xInternalCallBegin();
    k4xSurfaceSetup(setup->type, 0, setup->ptr, setup->blit);
    k4xInternalCallEnd();
}

bool k4xSurfaceReapplyPending(bool* pending, int (*apply)(void))
{
    if (!*pending)
        return false;
    *pending = false;
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    // apply writes the new rotation into the globals. The old one is put back before the
    // application is told, so going from 0 to 1 calls k4xSurfaceRotateNow(1) while deviceBlitDir
    // still reads 0.
    s32 before = g->deviceBlitDir;
    apply();
    s32 after = g->deviceBlitDir;
    g->deviceBlitDir = before;
    if (after == before)
        k4xSurfaceResizeNow(0, 0, 0);
    else
        k4xSurfaceRotateNow(after);
    k4xEGLResizeWindow((s32)g->deviceSurface.width, (s32)g->deviceSurface.height);
    return true;
}

void k4xSurfaceFreeDeviceStorage(void)
{
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    k4xSurfaceFreeMultiBuffers();
    if (g->backBuffer.pixels == g->deviceSurface.pixels)
        g->backBuffer.pixels = NULL;
    if (g->userSurface.pixels == g->deviceSurface.pixels)
        g->userSurface.pixels = NULL;
    k4xFreeOSGuarded(g->deviceSurface.pixels);
    // A null pointer here also makes k4xSurfaceKeepAppSetup fall back to its defaults on a later
    // apply.
    g->deviceSurface.pixels = NULL;
}

}  // extern "C"
