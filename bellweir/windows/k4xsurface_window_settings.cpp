// The surface service's platform half with the main window: the settings
// apply that builds the
// device surface, its storage, the main window and the output path; the
// re-apply at the next Show after a watched setting changed; the Show that
// commits the dead buffer, copies the frame up, renders and presents it;
// full screen and the window settings saved per yield.
#include <stdio.h>
#include <string.h>

#include "k4xbacklight.h"
#include "k4xdevice.h"
#include "k4xegl.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_platform.h"
#include "k4xsurface_settings.h"
#include "k4xsurface_window.h"
#include "k4xwindow.h"

// Supplies the surface service with a table of callbacks that set up, show and tear down the main
// window. WindowInit puts the shared globals into a known state, and WindowApply then reads the
// settings and builds device record, storage, window and output path in that order, since each
// step uses results of the one before. A changed setting only raises a flag; the rebuild happens
// later, through WindowReapply. The remaining functions switch full screen, save settings and
// record a host window, working on the same two global records.
k4xSurfaceWindowGlobals g_k4xSurfaceWindow;

namespace {

k4xSurfaceGlobals* G()
{
    return &g_k4xSurfaceGlobals;
}
k4xSurfaceWindowGlobals* W()
{
    return &g_k4xSurfaceWindow;
}

// Set by WindowSettingChanged and handed by address to k4xSurfaceReapplyPending; init and
// terminate clear it, so a request does not carry over into a restarted service.
bool g_ReapplyPending;

// Without the check, DebugBreak would raise a breakpoint exception that no debugger handles, which
// by default ends the process.
void StopDebugger()
{
    if (IsDebuggerPresent())
        DebugBreak();
}

// A failed lookup gives 0, so callers cannot tell a missing option from one set to 0.
int CommandLineInt(const char* name)
{
    int v = 0;
    if (k4xConfigGetIntDeprecated("commandline", "commandline", name, &v) != 0)
        return 0;
    return v;
}

// An unknown name stops in an attached debugger, but execution goes on with whatever type the
// parser returned.
k4xPixelType DevicePixelType()
{
    const char* value = k4xEmulatorConfigGetString("SurfacePixelType");
    if (value == NULL)
        value = "";
    bool known;
    k4xPixelType type = k4xSurfaceParseDevicePixelType(value, &known);
    if (!known)
        StopDebugger();
    return type;
}

void ConfigSet(const char* name, const char* value)
{
    k4xEmulatorConfigSet(name, value, true);
}
void PrefSet(const char* name, const char* value)
{
    k4xEmulatorPrefSet(name, value, true);
}

// Step 1: the dual-screen preset of the command line.
void DualScreenPreset()
{
    // twoDisplays is only ever raised here, never cleared, so once it is set the preset is written
    // again on each apply.
    k4xSurfaceGlobals* g = G();
    if (CommandLineInt("ds_skin") != 0)
        g->twoDisplays = 1;
    if (!g->twoDisplays) {
        // If the stored skin is still the one the preset below writes, a run without two displays
        // swaps it for another skin and hides it. Any other skin is left alone.
        const char* skin = k4xEmulatorPrefGetString("SkinImage");
        if (skin != NULL && strcmp(skin, "nds_surround.bmp") == 0) {
            PrefSet("SkinImageWidth", "400");
            PrefSet("SkinImageHeight", "736");
            PrefSet("SkinImageBoxWidth", "320");
            PrefSet("SkinImageBoxHeight", "480");
            PrefSet("SkinImageBoxX", "43");
            PrefSet("SkinImageBoxY", "137");
            PrefSet("SkinImage", "iphone_surround2.bmp");
            PrefSet("DisplaySkin", "false");
        }
        return;
    }
    ConfigSet("SurfaceWidth", "256");
    ConfigSet("SurfaceHeight", "192");
    ConfigSet("SurfaceRotation", "Rot0");
    ConfigSet("SurfacePixelType", "RGB565");
    PrefSet("SkinImageWidth", "288");
    PrefSet("SkinImageHeight", "448");
    PrefSet("SkinImageBoxWidth", "256");
    PrefSet("SkinImageBoxHeight", "192");
    PrefSet("SkinImageBoxX", "16");
    PrefSet("SkinImageBoxY", "240");
    PrefSet("SkinImage", "nds_surround.bmp");
    PrefSet("DisplaySkin", "true");
    PrefSet("EmulatorRotateAgainstSurface", "false");
}

// Releases DirectDraw before the window is destroyed, the same order as in WindowTerminate.
void ApplyFailed()
{
    StopDebugger();
    k4xDirectDrawRelease();
    k4xSurfaceDestroyWindow();
}

}  // namespace

extern "C" {

static void WindowInit(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceBuffer& d = g->deviceSurface;
    // Default record until the first apply: 176 pixels of 2 bytes (RGB565) give the pitch of 352.
    // There is no storage yet, hence the null pixels.
    d.width = 176;
    d.height = 208;
    d.pitch = 352;
    d.pixelType = K4X_PIXELTYPE_RGB565;
    d.pixels = NULL;
    g->outputPixelType = (s32)K4X_PIXELTYPE_RGB888;
    g_ReapplyPending = false;
    // The host window of the embedded mode outlives a restart of the service.
    k4xSurfaceWindowGlobals keep = *W();
    memset(W(), 0, sizeof *W());
    W()->hostWindow = keep.hostWindow;
    W()->hostWidth = keep.hostWidth;
    W()->hostHeight = keep.hostHeight;
    W()->embedded = keep.embedded;
    W()->zoomX = 1.0f;
    W()->zoomY = 1.0f;
    W()->primaryPixelType = -1;
    W()->skinRotation = -1;
    // Zoom changes are ignored until the window exists.
    W()->suppressPrefHandler = 1;
}

// Returns 0 on success and 1 on failure. It also serves as the rebuild callback of WindowReapply,
// so it must cope with a window and buffers left by an earlier run.
static int WindowApply(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    k4xSurfaceBuffer& d = g->deviceSurface;

    // Must come first: it writes the size, pixel type, skin and rotation settings that the steps
    // below read.
    DualScreenPreset();

    // Taken before the device record is changed below, and handed to k4xSurfaceSetupAfterApply
    // once the new record stands.
    k4xSurfaceAppSetup setup;
    k4xSurfaceKeepAppSetup(&setup);

    g->noScaling = k4xEmulatorPrefGetInt("SurfaceNoScaling") != 0;
    g->fullScreen = k4xEmulatorPrefGetInt("SurfaceFullScreen") != 0;
    k4xEmulatorPrefSetHandler("SurfaceNoScaling", k4xSurfaceSettingChanged);
    k4xEmulatorPrefSetHandler("SurfaceFullScreen", k4xSurfaceSettingChanged);

    k4xSurfaceApplyBufferSettings();

    bool skin = k4xEmulatorPrefGetInt("DisplaySkin") != 0;
    w->resizable = 1;
    // The command line can only hide the skin, not force it on.
    if (CommandLineInt("noskin") != 0)
        skin = false;
    w->filter = k4xEmulatorPrefGetInt("SurfaceFilter") != 0;
    k4xSurfaceWatchSettings(k4xSurfaceSettingChanged);
    k4xSurfaceApplyGeometry(&d);
    w->skinShown = skin;
    if (skin)
        k4xSkinLoad(k4xEmulatorPrefGetString("SkinImage"));
    // The window is not rotated while EGL renders on the main window, whatever the preference
    // says.
    w->rotateWindow =
        k4xEmulatorPrefGetInt("EmulatorRotateAgainstSurface") != 0 && !k4xEGLRendersOnMainWindow();

    // In embedded mode the host's size replaces the configured one. This has to precede the pitch
    // and the storage, which depend on the width.
    if (w->embedded) {
        d.width = (u32)w->hostWidth;
        d.height = (u32)w->hostHeight;
    }

    d.pixelType = DevicePixelType();

    const u32 bytes = k4xPixelTypeBytes(d.pixelType);
    // Without a usable pitch setting the pitch is derived: 176 pixels of 2 bytes give 176 * 2 + 4
    // = 356. The byte count is checked only on this path.
    if (!k4xSurfaceApplyPitchSetting(&d, bytes)) {
        if (bytes < 1 || bytes > 4) {
            QzErrorShow("Invalid pitch");
            return 1;
        }
        d.pitch = d.width * bytes + 4;
    }

    if (!k4xSurfaceAllocDeviceStorage(&d)) {
        k4xSurfaceSetupAfterApply(&setup);
        return 1;
    }

    // From here on a failure still finishes the device record (halved for
    // pixel doubling, back buffer, the application's surface), so that the
    // next blit fits the storage.
    if (k4xSurfaceCreateWindow() != 0) {
        QzErrorShow("Couldn't initialize video.");
        StopDebugger();
        k4xSurfaceDestroyWindow();
        k4xSurfaceSetupAfterApply(&setup);
        return 1;
    }

    w->useDirectDraw = k4xEmulatorPrefGetInt("SurfaceUseDirectDraw") != 0;
    k4xEmulatorPrefSetHandler("SurfaceUseDirectDraw", k4xSurfaceSettingChanged);
    // The two output paths exclude each other, so each branch frees what the other one uses before
    // setting up its own. This keeps a switch of the setting from leaving both allocated.
    if (!w->useDirectDraw) {
        k4xDirectDrawRelease();
        k4xSurfaceAllocWindowBuffer();
    } else {
        k4xSurfaceFreeWindowBuffer();
        if (k4xDirectDrawInit() != 0) {
            QzErrorShow("Couldn't initialize Direct Draw.");
            ApplyFailed();
            k4xSurfaceSetupAfterApply(&setup);
            return 1;
        }
    }

    k4xSurfaceSetupAfterApply(&setup);

    // Stays all zero without a main window, so the resize step then gets 0 by 0. A client
    // rectangle starts at 0,0, so right and bottom are its width and height.
    RECT client = {0, 0, 0, 0};
    if (g->mainWindow != NULL)
        GetClientRect((HWND)g->mainWindow, &client);
    k4xSurfaceWindowResized(client.right, client.bottom);
    // Cleared after the resize step, so that nothing marked while building the window counts as a
    // change to save.
    w->windowSettingsChanged = 0;
    k4xBacklightRestartTimeout();
    return 0;
}

// Does no rebuilding itself, so several changes before the next Show cost a single rebuild.
static void WindowSettingChanged(const char* name)
{
    (void)name;
    g_ReapplyPending = true;
    k4xDeviceNotifyEvent();
}

static bool WindowReapply(void)
{
    return k4xSurfaceReapplyPending(&g_ReapplyPending, WindowApply);
}

static int WindowShow(void)
{
    // When this returns true the call ends as a success without drawing a frame.
    if (k4xSurfaceReapplySettings())
        return 0;
    k4xSurfaceCommitMultiBuffer();
    k4xSurfaceBuffer out;
    k4xSurfaceBlitToDevice(&out, 0, 0, 0, 0);
    // On failure the frame is not presented and k4xSurfaceNextMultiBuffer is not reached.
    if (k4xSurfaceRenderOutput_platform(0, true) != 0)
        return 1;
    k4xSurfacePresent_platform();
    k4xSurfaceNextMultiBuffer();
    return 0;
}

// Frees the output paths first, then the window, and the device storage last.
static void WindowTerminate(void)
{
    k4xSurfaceFreeWindowBuffer();
    k4xDirectDrawRelease();
    k4xSurfaceDestroyWindow();
    k4xSurfaceFreeDeviceStorage();
    g_ReapplyPending = false;
}

void k4xSurfaceSetFullScreen(bool on)
{
    k4xSurfaceGlobals* g = G();
    // A request for the current state does nothing, so the saved pre-full-screen size is not
    // overwritten by a second call.
    if ((g->fullScreen != 0) == on)
        return;
    // Has to run before the preference changes, while the window still has its framed place.
    if (on)
        k4xSurfaceKeepWindowPlace();
    PrefSet("SurfaceFullScreen", on ? "true" : "false");
    char text[16];
    // The configured size is stored on entry and written back on leaving only when scaling is off.
    // For example, 320 by 480 is kept as two preferences and returns to SurfaceWidth and
    // SurfaceHeight.
    if (on) {
        snprintf(text, sizeof text, "%d", k4xEmulatorConfigGetInt("SurfaceWidth"));
        PrefSet("SurfacePreFullscreenWidth", text);
        snprintf(text, sizeof text, "%d", k4xEmulatorConfigGetInt("SurfaceHeight"));
        PrefSet("SurfacePreFullscreenHeight", text);
    } else if (g->noScaling) {
        snprintf(text, sizeof text, "%d", k4xEmulatorPrefGetInt("SurfacePreFullscreenWidth"));
        ConfigSet("SurfaceWidth", text);
        snprintf(text, sizeof text, "%d", k4xEmulatorPrefGetInt("SurfacePreFullscreenHeight"));
        ConfigSet("SurfaceHeight", text);
    } else {
        // The zoom the window had before stays: the resize step leaves it
        // alone in full screen, so the framed window comes back as it was.
        g->fullScreen = 0;
    }
    k4xEmulatorPrefSave();
    k4xEmulatorConfigSave(false);
    if (!on)
        k4xWindowClearModeSet();
}

// Writes both files only if something was marked as changed, which makes frequent calls cheap.
void k4xSurfaceSaveWindowSettings_platform(void)
{
    if (!W()->windowSettingsChanged)
        return;
    k4xEmulatorPrefSave();
    k4xEmulatorConfigSave(false);
    W()->windowSettingsChanged = 0;
}

// Any nonzero number selects display 1; the selection in effect is returned.
s32 k4xNDSSimulatorSelectDisplay(s32 display)
{
    G()->currentDisplay = display != 0;
    return G()->currentDisplay;
}

// A null host turns embedded mode off. The size given here reaches the device record at the next
// WindowApply.
void k4xSurfaceSetHostWindow(HWND host, s32 width, s32 height)
{
    W()->hostWindow = host;
    W()->hostWidth = width;
    W()->hostHeight = height;
    W()->embedded = host != NULL;
}

void k4xSurfaceWindowInstall(void)
{
    // Static, so the pointer handed over stays valid after this returns. The entries are
    // positional and must follow the member order of k4xSurfacePlatformOps.
    static const k4xSurfacePlatformOps ops = {WindowInit,    WindowApply, WindowSettingChanged,
                                              WindowReapply, WindowShow,  WindowTerminate};
    k4xSurfaceSetPlatformOps(&ops);
}

}  // extern "C"
