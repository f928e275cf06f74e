// The memory-only surface, the surface's platform operations until the main
// window installs its own: the device surface from the settings with its
// storage, the back buffer, the change handlers and re-apply at the next
// Show, and a Show that commits the dead buffer, copies the frame up to the
// device surface and advances the ring.
#include "k4xbacklight.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_platform.h"
#include "k4xsurface_settings.h"

namespace {

k4xSurfaceGlobals* G()
{
    return &g_k4xSurfaceGlobals;
}

bool g_ReapplyPending;

k4xPixelType DevicePixelType()
{
    const char* value = k4xEmulatorConfigGetString("SurfacePixelType");
    if (value == NULL || *value == '\0')
        return K4X_PIXELTYPE_RGB565;
    bool known;
    return k4xSurfaceParseDevicePixelType(value, &known);
}

void MemoryInit(void)
{
    k4xSurfaceBuffer& d = G()->deviceSurface;
    d.width = 176;
    d.height = 208;
    d.pitch = 352;
    d.pixelType = K4X_PIXELTYPE_RGB565;
    d.pixels = NULL;
    g_ReapplyPending = false;
}

int MemoryApplySettings(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceBuffer& d = g->deviceSurface;

    k4xSurfaceAppSetup setup;
    k4xSurfaceKeepAppSetup(&setup);

    k4xSurfaceApplyBufferSettings();
    k4xSurfaceWatchSettings(k4xSurfaceSettingChanged);
    k4xSurfaceApplyGeometry(&d);
    d.pixelType = DevicePixelType();

    const u32 bytes = k4xPixelTypeBytes(d.pixelType);
    if (!k4xSurfaceApplyPitchSetting(&d, bytes))
        d.pitch = d.width * bytes + 4;

    if (!k4xSurfaceAllocDeviceStorage(&d)) {
        // No surface, but a record that fits it (halved for doubling).
        k4xSurfaceSetupAfterApply(&setup);
        return 1;
    }

    k4xSurfaceSetupAfterApply(&setup);
    k4xBacklightRestartTimeout();
    return 0;
}

void MemorySettingChanged(const char*)
{
    g_ReapplyPending = true;
}

bool MemoryReapplySettings(void)
{
    return k4xSurfaceReapplyPending(&g_ReapplyPending, MemoryApplySettings);
}

int MemoryShow(void)
{
    if (MemoryReapplySettings())
        return 0;
    k4xSurfaceCommitMultiBuffer();
    k4xSurfaceBuffer out;
    k4xSurfaceBlitToDevice(&out, 0, 0, 0, 0);
    k4xSurfaceNextMultiBuffer();
    return 0;
}

void MemoryTerminate(void)
{
    k4xSurfaceFreeDeviceStorage();
    g_ReapplyPending = false;
}

const k4xSurfacePlatformOps k_memoryOps = {MemoryInit,           MemoryApplySettings,
                                           MemorySettingChanged, MemoryReapplySettings,
                                           MemoryShow,           MemoryTerminate};
const k4xSurfacePlatformOps* g_Ops = &k_memoryOps;

}  // namespace

extern "C" {

void k4xSurfaceSetPlatformOps(const k4xSurfacePlatformOps* ops)
{
    g_Ops = ops != NULL ? ops : &k_memoryOps;
}

const k4xSurfacePlatformOps* k4xSurfacePlatform(void)
{
    return g_Ops;
}

void k4xSurfaceSettingChanged(const char* name)
{
    g_Ops->settingChanged(name);
}

bool k4xSurfaceReapplySettings(void)
{
    return g_Ops->reapplySettings();
}

}  // extern "C"
