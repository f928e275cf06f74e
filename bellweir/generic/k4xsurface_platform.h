// What the surface service needs from its platform half: one table of
// operations. The memory-only surface (a device surface with no window) is
// the default; the main window installs its own table over it
// (k4xsurface_window_*). No <windows.h> here: the generic half includes
// this header.
#ifndef K4XSURFACE_PLATFORM_H
#define K4XSURFACE_PLATFORM_H

#include <k4x/k4x_types.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xSurfacePlatformOps {
    // Device surface 176 x 208, pitch 352, RGB565, no storage yet.
    void (*init)(void);
    // Device surface from the settings, its storage, the back buffer and
    // the application's surface set up again; 0 ok.
    int (*applySettings)(void);
    // A changed surface setting: applied at the next Show.
    void (*settingChanged)(const char* name);
    // Re-applies pending setting changes and notifies the application;
    // true when it did (that frame is not presented).
    bool (*reapplySettings)(void);
    // One frame: 0 ok, 1 the output could not be rendered.
    int (*show)(void);
    // Frees the device storage and the dead-surface ring.
    void (*terminate)(void);
} k4xSurfacePlatformOps;

// Installs a table; null puts the memory-only surface back.
void k4xSurfaceSetPlatformOps(const k4xSurfacePlatformOps* ops);
// The installed table.
const k4xSurfacePlatformOps* k4xSurfacePlatform(void);

// The installed table's settingChanged and reapplySettings, as change
// handlers and the yield call them.
void k4xSurfaceSettingChanged(const char* name);
bool k4xSurfaceReapplySettings(void);

#ifdef __cplusplus
}
#endif

#endif
