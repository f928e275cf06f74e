// Splash screens. The debug splash is printed with the debug printer; the
// application's splash is a background colour and an image named in the
// configuration, kept up by the progress callback until the application
// is loaded and SplashMinDuration has passed.
#include "k4xsplash.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "k4x/k4x_keyboard.h"
#include "k4x/k4x_surface.h"
#include "k4x/k4x_timer.h"
#include "k4x/k4x_video.h"
#include "k4xconfig.h"
#include "k4xdebug.h"
#include "k4xdebug_print.h"
#include "k4xdesktop_platform.h"
#include "k4xdevice_lifecycle.h"
#include "k4xdevice.h"
#include "k4xexec_stack.h"
#include "k4xsurface.h"
#include "qzstdlib.h"
#include "qztrace.h"

namespace {

// Prints a debug page about the runtime and device, and keeps the application's own splash up
// while it loads. k4xExecStartSplash installs k4xExecSplashProgress and calls it with -1, which
// marks a draw as pending; the same call then draws once through k4xExecDrawSplash. Later calls
// with other values run the loop once, and -2 holds it until the minimum time has passed, then
// stops the image. The calls share the splash fields of g, so a start must come before -2.
k4xDeviceGlobals* const g = &g_k4xDeviceGlobals;

// Device properties read by the debug splash.
enum {
    kPropOs = 0,
    kPropDeviceId = 2,
    kPropOsVersion = 13,
    kPropDeviceName = 21,
};

// Last-write time of a file as local "%d/%m/%y %H:%M:%S"; "" when unknown.
void FileTime(const char* path, char* out, int size)
{
    out[0] = '\0';
    struct stat st;
    if (path == NULL || stat(path, &st) != 0)
        return;
    // The cast comes before the multiplication so that the milliseconds are computed in 64 bits.
    // The offset is added because the formatter is handed a time already shifted to local.
    s64 ms = (s64)st.st_mtime * 1000 + k4xTimerGetLocaltimeOffset();
    QzFormatTime(out, size, "%d/%m/%y %H:%M:%S", (u64)ms);
}

// Fills every row of the application surface with one pixel value, by the
// surface's bytes per pixel.
void FillSurface(u32 pixel)
{
    const k4xSurfaceBuffer& s = g_k4xSurfaceGlobals.userSurface;
    u8* base = (u8*)k4xSurfacePtr();
    if (base == NULL)
        return;
    u32 bpp = k4xPixelTypeBytes(s.pixelType);
    if (bpp == 0)
        return;
    for (u32 y = 0; y < s.height; y++) {
        // Rows are stepped by pitch, not width times bpp, because a row may be longer than its
        // visible pixels.
        u8* p = base + (size_t)y * s.pitch;
        for (u32 x = 0; x < s.width; x++, p += bpp) {
            // Low byte first: at 2 bytes per pixel, 0x1234 is stored as 0x34, 0x12.
            for (u32 i = 0; i < bpp; i++)
                p[i] = (u8)(pixel >> (8 * i));
        }
    }
}

void BlitToDevice()
{
    k4xSurfaceBuffer out;
    k4xSurfaceBlitToDevice(&out, 0, 0, 0, 0);
}

}  // namespace

extern "C" {

s32 k4xExecShowDebugSplash(void)
{
    QZ_TRACE(LOADER, ("k4xExecShowDebugSplash"));
    if (k4xSurfacePtr() == NULL) {
        QZ_TRACE(K4X, ("Surface pointer is NULL! Not displaying splash-screen"));
        return 1;
    }
    QZ_TRACE(LOADER, ("displaying splash-screen"));
    k4xSurfaceClear(255);
    int L = k4xDebugGetInt(K4X_DEBUG_CHAR_HEIGHT);
    // Layout from the line height L: three header lines, a gap, three label-and-value blocks h
    // apart, then single lines from e. With L = 14, h is 35, d is 66 and e is 192; the last block
    // gets 4 * L, so a long path has room.
    int h = (int)(2.5 * L);
    int d = 10 + 4 * L;
    int e = d + 4 * L + 2 * h;
    k4xDebugPrintf(10, 10, false, "`x7f0000K4X DEBUG v%s", "4.25.1");
    k4xDebugPrintf(10, 10 + L, false, "`x7f0000%s", "Simulator runtime with debug checks.");
    k4xDebugPrintf(10, 10 + 2 * L, false, "`x7f0000%s", "Timings differ from the handset.");
    k4xDebugPrintf(10, d, false, "`x00007fQuorvex Version:`x000000\n%s", "4.3.7 [257366]");
    char dll[512];
    if (k4xDesktopGetNameOfCurrentDll_platform(dll, sizeof dll) == 0)
        dll[0] = '\0';
    char built[64];
    FileTime(dll, built, sizeof built);
    k4xDebugPrintf(10, d + h, false, "`x00007fBuild Date:`x000000\n%s", built);
    k4xDebugPrintf(10, d + 2 * h, true, "`x00007fLocation:`x000000\n%s", dll);
    int version = k4xDeviceGetInt(kPropOsVersion);
    // Without this, -1 would print as 65535.65535. The high 16 bits are the major number and the
    // low 16 the minor: 0x00040003 prints as 4.3.
    if (version == -1)
        version = 0;
    const char* os = k4xDeviceGetString(kPropOs);
    k4xDebugPrintf(10, e, false, "`x00007fOS: `x000000%s %d.%d", os != NULL ? os : "",
                   (int)((u32)version >> 16), (int)(version & 0xFFFF));
    const char* idString = k4xDeviceGetString(kPropDeviceId);
    k4xDebugPrintf(10, e + L, false, "`x00007fDevice ID string: `x000000%s",
                   idString != NULL ? idString : "");
    if (k4xDeviceGetInt(kPropOs) == 2)
        k4xDebugPrintf(10, e + 2 * L, false, "`x00007fDevice ID: `x000000%d",
                       (int)k4xDeviceGetInt(kPropDeviceId));
    else
        k4xDebugPrintf(10, e + 2 * L, false, "`x00007fDevice ID: `x000000%#x",
                       (unsigned)k4xDeviceGetInt(kPropDeviceId));
    const char* name = k4xDeviceGetString(kPropDeviceName);
    if (name != NULL && name[0] != '\0')
        k4xDebugPrintf(10, e + 3 * L, false, "`x00007fDevice Name: `x000000%s", name);
    k4xSurfaceShow();
    return 0;
}

void k4xExecSetProgressCallback(void (*callback)(int progress))
{
    g->splashProgress = callback;
}

s32 k4xExecStartSplash(void)
{
    // Both refusals come before the callback is installed, so a return of 1 leaves the earlier
    // callback in place.
    if (k4xDeviceCheckQuitRequest())
        return 1;
    if (k4xSurfacePtr() == NULL) {
        QZ_TRACE(LOADER_VERBOSE, ("Surface pointer is NULL! Not displaying game splash-screen"));
        return 1;
    }
    k4xExecSetProgressCallback(k4xExecSplashProgress);
    k4xExecSplashProgress(-1);
    return 0;
}

void k4xExecSplashProgress(int progress)
{
    QZ_TRACE(LOADER_VERBOSE, ("Surface show from progress callback. progress = %d", progress));
    if (progress == -1) {
        g->splashDrawPending = 1;
        g->splashStartMs = k4xTimerGetUST();
        // A new start forgets an earlier splash's failure, which would otherwise cancel the wait
        // of this one.
        g->splashNoWait = 0;
        k4xKeyboardUpdate();
    }
    for (;;) {
        QZ_TRACE(LOADER_VERBOSE, ("progress callback loop (%d)", (int)(k4xTimerGetUST() - g->splashStartMs)));
        k4xDeviceYield(0);
        // Tested straight after the yield, where a quit may arrive. This return also skips
        // k4xVideoStop below.
        if (k4xDeviceCheckQuitRequest())
            return;
        if (g->splashDrawPending) {
            g->splashDrawPending = 0;
            if (k4xExecDrawSplash() == 1)
                g->splashNoWait = 1;
            // The clock restarts after drawing, so the time spent opening the image does not count
            // towards the minimum.
            g->splashStartMs = k4xTimerGetUST();
        }
        // Keys held over the splash are not seen as new presses afterwards.
        k4xKeyboardUpdate();
        // Only -2 can repeat the loop. With a minimum of 2000 and a draw finished at 5000, a -2
        // call at 5800 loops until 7000. A negative minimum is taken as 0, since the cast to u64
        // would make it a huge wait.
        if (progress != -2 || g->splashNoWait ||
            k4xTimerGetUST() - g->splashStartMs >= (u64)(g->splashMinDuration > 0 ? g->splashMinDuration : 0))
            break;
    }
    if (progress == -2) {
        QZ_TRACE(SURFACE_VERBOSE,
                 ("Final progress callback. Time elapsed = %d", (int)(k4xTimerGetUST() - g->splashStartMs)));
        k4xVideoStop();
    }
    QZ_TRACE(LOADER_VERBOSE, ("done progress callback"));
}

s32 k4xExecDrawSplash(void)
{
    // Read before any return, because the progress loop tests it even when no image is named.
    g->splashMinDuration = k4xConfigGetK4XIntDefault("SplashMinDuration", 0);
    int r = 0, gr = 0, b = 0;
    bool hasR = k4xConfigGetK4XInt("SplashScreenBkR", &r) == 0;
    bool hasG = k4xConfigGetK4XInt("SplashScreenBkG", &gr) == 0;
    bool hasB = k4xConfigGetK4XInt("SplashScreenBkB", &b) == 0;
    s32 result;
    // One component is enough for a background and the others count as 0: only SplashScreenBkR =
    // 255 gives (255, 0, 0).
    bool background = hasR || hasG || hasB;
    if (!background) {
        if (k4xExecStackCount() == 0)
            BlitToDevice();
        // Stands only if no image is named; otherwise the result of playing the image replaces it.
        result = 1;
    } else {
        u32 pixel = k4xSurfaceConvertRGB((u8)(hasR ? r : 0), (u8)(hasG ? gr : 0), (u8)(hasB ? b : 0));
        QZ_TRACE(LOADER, ("Clearing splashscreen background: %#x", pixel));
        FillSurface(pixel);
        BlitToDevice();
        result = 0;
    }
    char file[K4X_CONFIG_VALUE_SIZE];
    if (k4xConfigGetK4XString("Splashscreen", file) != 0) {
        QZ_TRACE(LOADER, ("No game splash screen to display"));
        return result;
    }
    if (background)
        k4xSurfaceShow();
    QZ_TRACE(LOADER, ("Displaying splash screen %s", file));
    s32 w = (s32)g_k4xSurfaceGlobals.userSurface.width;
    s32 hgt = (s32)g_k4xSurfaceGlobals.userSurface.height;
    s32 sw = k4xConfigGetK4XIntDefault("SplashscreenWidth", -1);
    s32 sh = k4xConfigGetK4XIntDefault("SplashscreenHeight", -1);
    // True when exactly one of the two is given. After the message the image still plays, at the
    // origin, with the surface's size for the missing one.
    if ((sw == -1) != (sh == -1))
        QzErrorShow("SplashscreenWidth should co-exist with SplashscreenHeight.");
    s32 x = 0, y = 0;
    bool missing = sw == -1 || sh == -1;
    if (sw == -1)
        sw = w;
    if (sh == -1)
        sh = hgt;
    if (!missing) {
        // Centred: a width of 480 and an image of 200 give 240 - 100 = 140. An image wider than
        // the surface gives a negative x.
        x = w / 2 - sw / 2;
        y = hgt / 2 - sh / 2;
    }
    if (k4xVideoPlay(file, 0, x, y, sw, sh) == 1) {
        QzErrorShow("Error loading splash screen: %s.  Is this file included in your assets?", file);
        return 1;
    }
    return 0;
}

void k4xExecShowOutOfMemory(void)
{
    char text[K4X_CONFIG_VALUE_SIZE] =
        "Insufficient memory to start application. Not enough memory to begin loading k4x file.";
    char custom[K4X_CONFIG_VALUE_SIZE];
    if (k4xConfigGetK4XString("OutOfMemoryMessage2", custom) == 0) {
        strncpy(text, custom, sizeof text - 1);
        // strncpy writes no terminator when the source fills the count.
        text[sizeof text - 1] = '\0';
    }
    // Passed as an argument, not as the format, so a percent sign in the configured message is
    // printed as it is.
    QzErrorShow("%s", text);
}

}  // extern "C"
