// The platform half of the surface service, as the generic half calls it.
// No <windows.h> here: the generic half includes this header.
#ifndef K4XSURFACE_PLATFORM_H
#define K4XSURFACE_PLATFORM_H

#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Device surface 176 x 208, pitch 352, RGB565, no storage yet.
void k4xSurfaceInit_platform(void);
// Device surface from the settings, its storage, the back buffer and the
// application's surface set up again; 0 ok.
int  k4xSurfaceApplySettings_platform(void);
// A changed surface setting: applied at the next Show.
void k4xSurfaceSettingChanged(const char* name);
// Re-applies pending setting changes and notifies the application; true
// when it did (that frame is not presented).
bool k4xSurfaceReapplySettings(void);
// One frame: 0 ok, 1 the output could not be rendered.
int  k4xSurfaceShow_platform(void);
// Frees the device storage and the dead-surface ring.
void k4xSurfaceTerminate_platform(void);

// The main window and its output (k4xsurface_window_*). Installed, it
// carries out each of the operations above; without it the device surface
// lives in memory only, with no window.
typedef struct k4xSurfacePlatformOps {
    void (*init)(void);
    int  (*applySettings)(void);
    void (*settingChanged)(const char* name);
    bool (*reapplySettings)(void);
    int  (*show)(void);
    void (*terminate)(void);
} k4xSurfacePlatformOps;
void k4xSurfaceSetPlatformOps(const k4xSurfacePlatformOps* ops);

#ifdef __cplusplus
}
#endif

#endif
