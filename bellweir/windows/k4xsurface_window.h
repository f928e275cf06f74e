// The main window and the presentation of the device surface on it: the
// window state beside the surface globals, and the operations shared by the
// settings apply, the skin, DirectDraw and the window procedure.
#ifndef K4XSURFACE_WINDOW_H
#define K4XSURFACE_WINDOW_H

#include <winsock2.h>
#include <windows.h>

#include <k4x/k4x_types.h>
#include <k4x/k4x_surface.h>

struct IDirectDraw;
struct IDirectDrawClipper;
struct IDirectDrawSurface;

// Window and presentation state of one run (zeroed by the surface init).
typedef struct k4xSurfaceWindowGlobals {
    s32 primaryPixelType;  // DirectDraw primary, -1 none
    IDirectDraw* directDraw;
    IDirectDrawClipper* clipper;
    IDirectDrawSurface* primary;
    IDirectDrawSurface* offscreen[2];  // first and second display
    u32 offscreenWidth[2], offscreenHeight[2];
    s32 fitWantedWidth, fitWantedHeight;  // client size the fit asks for
    u8 fitting;
    s32 fitExtraHeight;
    // Client sizes the fits set, oldest first, and the last fit's final one.
    // A window manager that answers configure requests late (X11 under
    // Wine) hands them back after the fit: no resize by the user.
    s32 fitSizeWidth[8], fitSizeHeight[8];
    u8 fitSizes;
    s32 fitFinalWidth, fitFinalHeight;
    u8 fitFinishing;  // the fit's last resize, whose size is its final one
    u8 fitClamped;    // the final size is smaller than asked (the screen's limit)
    u8 useDirectDraw;
    u8 windowIsExternal;
    u8 filter;
    float zoomX, zoomY;
    u8 suppressPrefHandler;
    u8 windowSettingsChanged;
    u8 resizable;
    u8 directDrawFullScreen;  // full screen of the last set-up
    u8 directDrawUp;          // set up at least once
    // Skin.
    u8 skinShown;
    HBITMAP skinBitmap;
    HBITMAP skinRotated;
    s32 skinRotation;   // of the rotated copy, -1 none
    u8 skinLoadFailed;  // the failure box was shown
    u8 rotateWindow;
    // Embedded in a host's window.
    HWND hostWindow;
    s32 hostWidth, hostHeight;
    u8 embedded;
    u8 classRegistered;
} k4xSurfaceWindowGlobals;

extern k4xSurfaceWindowGlobals g_k4xSurfaceWindow;

#ifdef __cplusplus
extern "C" {
#endif

// Puts the main window in as the surface's platform half (before the
// surface service starts).
void k4xSurfaceWindowInstall(void);
HWND k4xSurfaceMainWindow(void);
// Remembers where the framed window is, to put it back there when it
// leaves full screen.
void k4xSurfaceKeepWindowPlace(void);

// Sizes: the device screen as the window shows it, turned with the window
// and at the real storage's size (twice the record under pixel doubling).
u32 k4xSurfaceWindowWidth(void);
u32 k4xSurfaceWindowHeight(void);
float k4xSkinScaleX(void);
float k4xSkinScaleY(void);
s32 k4xSkinImageWidth(void);
s32 k4xSkinImageHeight(void);
s32 k4xScreenWidth(void);
s32 k4xScreenHeight(void);
// SurfaceRotation when the window is turned with the device, else 0.
s32 k4xSurfaceWindowRotation(void);

// Window.
int k4xSurfaceCreateWindow(void);
void k4xSurfaceDestroyWindow(void);
void k4xSurfaceFitWindow(void);
void k4xSurfaceFrameSize(s32* w, s32* h);
void k4xSurfaceGetScreenRect(RECT* rect, s32 display);
int k4xSurfaceWindowResized(s32 clientWidth, s32 clientHeight);
// The main window in full screen was moved or resized by someone else: it
// is put back over the screen on the K4X_FULLSCREEN_TIMER tick.
#define K4X_FULLSCREEN_TIMER 0x4653
void k4xSurfaceKeepFullScreen(HWND hwnd);
void k4xSurfaceFullScreenTimer(HWND hwnd);
void k4xSurfaceSetWindowTitle(const char* text);
void k4xSurfaceSetFullScreen(bool on);
void k4xSurfaceSaveWindowSettings_platform(void);
void k4xSurfacePrefChanged(const char* name);
void k4xSurfaceAllocWindowBuffer(void);
void k4xSurfaceFreeWindowBuffer(void);
// Embedded mode, set by the Win32Surface extension before the apply.
void k4xSurfaceSetHostWindow(HWND host, s32 width, s32 height);

// Output.
int k4xSurfaceRenderOutput_platform(s32 display, bool useDirtyRect);
void k4xSurfacePresent_platform(void);

// Skins.
void k4xSkinLoad(const char* file);
void k4xSkinFree(void);
void k4xSkinDraw(HDC dc);
void k4xSkinRotateBox(s32 imageW, s32 imageH, s32 boxX, s32 boxY, s32 boxW, s32 boxH, RECT* out);
// The folder skins are loaded from (out of at least MAX_PATH bytes).
void k4xSkinFolder(char* out, size_t size);

// DirectDraw.
int k4xDirectDrawInit(void);
void k4xDirectDrawRelease(void);
// A new off-screen surface of this size for the display; 0 ok.
int k4xDirectDrawCreateOffscreen(s32 display, u32 width, u32 height);
// Locks the display's off-screen surface into a record; 0 ok.
int k4xDirectDrawLock(s32 display, k4xSurfaceBuffer* out);
void k4xDirectDrawUnlock(s32 display);
// Blits the display's off-screen surface to the screen rectangle; 0 ok.
void k4xDirectDrawPresent(s32 display, const RECT* clientRect);
// The pixel type of a primary surface's masks and bit count, -1 none.
s32 k4xDirectDrawPixelType(u32 redMask, u32 greenMask, u32 blueMask, u32 bits);

#ifdef __cplusplus
}
#endif

#endif
