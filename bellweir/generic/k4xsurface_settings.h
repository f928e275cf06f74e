// What both platform halves of the surface service do the same way in the
// settings apply: the device pixel type by name, the watched settings, the
// pitch setting, the application's setup kept across the apply, the back
// buffer and the device storage.
#ifndef K4XSURFACE_SETTINGS_H
#define K4XSURFACE_SETTINGS_H

#include <k4x/k4x_surface.h>

#include "k4xemulator_config.h"
#include "k4xsurface.h"

#ifdef __cplusplus
extern "C" {
#endif

// The pixel type named by value (case ignored). An unknown name shows the
// error listing the valid names and gives RGB565 with *known false.
k4xPixelType k4xSurfaceParseDevicePixelType(const char* value, bool* known);

// Sets handler on every setting whose change re-applies the surface.
void k4xSurfaceWatchSettings(k4xEmulatorSettingHandler handler);

// The SurfacePitch setting into d->pitch when it holds a row of bytes-sized
// pixels; false (with a warning for a set but too small one) when not.
bool k4xSurfaceApplyPitchSetting(k4xSurfaceBuffer* d, u32 bytes);

// The dead-surface ring dropped and its settings (SurfaceUseMultiBuffers,
// SurfaceUnalign) read again.
void k4xSurfaceApplyBufferSettings(void);

// The device rotation (SurfaceRotation) and size (SurfaceWidth and
// SurfaceHeight when set) into the globals and d.
void k4xSurfaceApplyGeometry(k4xSurfaceBuffer* d);

// New storage for the device record d (the old freed), which becomes the
// user surface too; false when it could not be allocated.
bool k4xSurfaceAllocDeviceStorage(k4xSurfaceBuffer* d);

// What the application had set up, for the Setup at the end of the apply:
// its pixel type, blit direction and own storage (a converted user surface
// that is not kept is freed).
typedef struct k4xSurfaceAppSetup {
    k4xPixelType type;
    k4xBlitDir blit;
    void* ptr;
} k4xSurfaceAppSetup;
void k4xSurfaceKeepAppSetup(k4xSurfaceAppSetup* setup);

// The back buffer for the device surface, the pixel-doubling halving, and
// the application's setup done again.
void k4xSurfaceSetupAfterApply(const k4xSurfaceAppSetup* setup);

// The re-apply at the next Show: when *pending, clears it, runs apply and
// tells the application of the new size or rotation; true when it did.
bool k4xSurfaceReapplyPending(bool* pending, int (*apply)(void));

// Frees the multi buffers and the device surface's storage.
void k4xSurfaceFreeDeviceStorage(void);

#ifdef __cplusplus
}
#endif

#endif
