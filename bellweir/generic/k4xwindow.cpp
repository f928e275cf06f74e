// The window extension: display modes through the platform half's walk,
// the application's mode kept in the extension data for the surface, and
// the caption.
#include "k4xwindow.h"

#include <stdio.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xemulator_config.h"
#include "k4xext.h"
#include "k4xsurface_platform.h"
#include "k4xwindow_platform.h"
#include "qztrace.h"

#include <k4x/k4x_ext.h>

// Keeps one display mode in the extension data and reaches it through Data, which looks the record
// up anew each time. k4xWindowLoadDefaults fills it from the settings, and k4xWindowSetMode
// replaces it with the application's mode, passes the size to the surface settings and marks it as
// in force. The surface reads size and mark back through the getters, which give 0 or false
// without the record. Listing the modes is separate and leaves the record alone.
static_assert(sizeof(k4xWindowMode) == 20, "the application's mode record");
// The mode takes 20 bytes and the flag one; padding brings the record to 24.
static_assert(sizeof(k4xWindowGlobals) == 24, "the extension data the registry allocates");

namespace {

u32 Hash()
{
    static const u32 hash = k4xExtHashName("Window");
    return hash;
}

// NULL while the extension is not initialised: the surface asks before
// the loader has loaded the defaults and after the extensions are gone.
k4xWindowGlobals* Data()
{
    k4xExtRecord* r = k4xExtFindByHash(Hash());
    return r != NULL && r->initialised ? (k4xWindowGlobals*)r->data : NULL;
}

struct ModeList {
    k4xWindowMode* modes;
    int capacity;
    int total;  // modes of 16 bits per pixel or more
};

void Collect(const k4xWindowMode* mode, void* context)
{
    ModeList* list = (ModeList*)context;
    if (mode->bitsPerPixel < 16)
        return;
    // Counting goes on when the array is full: with room for 10 and 25 suitable modes, 10 are
    // written and the total is 25.
    if (list->total < list->capacity) {
        k4xWindowMode* out = &list->modes[list->total];
        // Copied field by field, so the fifth word of the caller's record is left as it was.
        out->width = mode->width;
        out->height = mode->height;
        out->bitsPerPixel = mode->bitsPerPixel;
        out->refreshRate = mode->refreshRate;
    }
    list->total++;
}

}  // namespace

extern "C" {

int k4xWindowInit(void)
{
    return 0;
}

void k4xWindowLoadDefaults(void)
{
    k4xExtGetHash(Hash(), NULL, 0);
    k4xWindowGlobals* w = Data();
    if (w == NULL)
        return;
    w->mode.width = k4xConfigGetK4XIntDefault("WindowWidth", 800);
    w->mode.height = k4xConfigGetK4XIntDefault("WindowHeight", 600);
    w->mode.bitsPerPixel = k4xConfigGetK4XIntDefault("WindowBpp", 32);
    w->mode.refreshRate = k4xConfigGetK4XIntDefault("WindowRefresh", 0);
}

s32 k4xWindowEnumDisplayModes(k4xWindowMode* modes, int* count)
{
    if (count == NULL)
        return 1;
    // Without an array, or with a count of 0 or less, the capacity is 0 and the call only counts.
    ModeList list = {modes, modes != NULL && *count > 0 ? *count : 0, 0};
    if (k4xWindowEachDisplayMode_platform(Collect, &list) != 0) {
        QZ_TRACE(WINDOW, ("Direct draw is not enabled. Enable it in preferences, or use a deployed loader"));
        return 1;
    }
    *count = list.total;
    return 0;
}

s32 k4xWindowSetMode(const k4xWindowMode* mode)
{
    k4xWindowGlobals* w = Data();
    if (mode == NULL || w == NULL)
        return 1;
    // 16 characters hold any int: the longest, -2147483648, needs 11 and the terminator.
    char width[16], height[16];
    snprintf(width, sizeof width, "%d", (int)mode->width);
    snprintf(height, sizeof height, "%d", (int)mode->height);
    // Both sizes are checked before either is written: a refused mode
    // changes nothing.
    if (k4xEmulatorConfigValidate("SurfaceWidth", width, true) != 0 ||
        k4xEmulatorConfigValidate("SurfaceHeight", height, true) != 0)
        return 1;
    k4xEmulatorConfigSet("SurfaceWidth", width, true);
    k4xEmulatorConfigSet("SurfaceHeight", height, true);
    // Stored before the surface is told of the change, because it reads the size and the flag from
    // this record.
    memcpy(&w->mode, mode, sizeof w->mode);
    w->modeSet = 1;
    k4xWindowEnterFullScreen_platform();
    k4xSurfaceSettingChanged("SurfaceWidth");
    return 0;
}

s32 k4xWindowResetMode(int width, int height)
{
    // Has to come first: it initialises the extension if needed and would overwrite the size set
    // below. Depth and refresh rate keep the defaults.
    k4xWindowLoadDefaults();
    k4xWindowGlobals* w = Data();
    if (w != NULL) {
        w->modeSet = 0;
        w->mode.width = width;
        w->mode.height = height;
    }
    return 1;
}

s32 k4xWindowReserved(void)
{
    return 1;
}

s32 k4xWindowSetTitle(const char* title)
{
    // The platform half takes no NULL, so a missing title becomes an empty caption.
    k4xWindowSetTitle_platform(title != NULL ? title : "");
    return 0;
}

s32 k4xWindowGetWidth(void)
{
    const k4xWindowGlobals* w = Data();
    return w != NULL ? w->mode.width : 0;
}

s32 k4xWindowGetHeight(void)
{
    const k4xWindowGlobals* w = Data();
    return w != NULL ? w->mode.height : 0;
}

bool k4xWindowIsModeSet(void)
{
    const k4xWindowGlobals* w = Data();
    return w != NULL && w->modeSet != 0;
}

void k4xWindowClearModeSet(void)
{
    k4xWindowGlobals* w = Data();
    if (w != NULL)
        w->modeSet = 0;
}

}  // extern "C"
