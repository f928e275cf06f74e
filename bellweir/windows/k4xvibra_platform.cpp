// The vibra service's host half: the shake moves the main window.
#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>

#include "k4xsurface.h"
#include "k4xvibra_platform.h"

namespace {

// Where the shake last put the window, and when. For a moment after a move
// the window system can report an earlier place (a window manager's late
// answer to an earlier move puts it back); moving on from that place would
// make the window drift a pixel each time. So a place within the shake's
// own reach of the last one it set, shortly after, counts as that one;
// any other place is a move by the user or the system, and the shake goes
// on from there.
struct Placed {
    HWND window;
    POINT at;
    DWORD tick;
};
Placed s_placed;

const LONG kReach = 2;
const DWORD kFreshMs = 1000;

}  // namespace

extern "C" void k4xVibraMoveWindow_platform(s32 dx, s32 dy)
{
    HWND window = (HWND)g_k4xSurfaceGlobals.mainWindow;
    RECT r;
    if (window == NULL || !GetWindowRect(window, &r))
        return;
    POINT from = {r.left, r.top};
    if (s_placed.window == window && GetTickCount() - s_placed.tick < kFreshMs &&
        labs(from.x - s_placed.at.x) <= kReach && labs(from.y - s_placed.at.y) <= kReach)
        from = s_placed.at;
    s_placed.window = window;
    s_placed.at.x = from.x + dx;
    s_placed.at.y = from.y + dy;
    s_placed.tick = GetTickCount();
    SetWindowPos(window, NULL, s_placed.at.x, s_placed.at.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}
