// The window extension's test application, run by the launcher. [test]
// case picks what it does; it leaves what it saw as lines in
// ram://window.txt and shows frames until it is asked to quit.
//   title:   a 600-character caption ("0123456789" over and over)
//   modes:   the display modes into a list of 64 ("enum <result> <count>",
//            then "mode <w> <h> <bits> <refresh> <fifth word>" per entry)
//   setmode: a refused size, then 800 x 600, and the device screen after
//            the next Show ("screen <w> <h>")
#include "k4x.h"

#include <string.h>

#include "../support/k4x_testapp.h"

namespace {

template <class... Args>
void Line(const char* fmt, Args... args)
{
    k4xtestapp::AppendLine("ram://window.txt", fmt, args...);
}

void ShowUntilQuit()
{
    while (!k4xDeviceCheckQuitRequest()) {
        k4xSurfaceShow();
        k4xDeviceYield(10);
    }
}

}  // namespace

void k4xAppMain(void)
{
    k4xWindowFunctions fns;
    memset(&fns, 0, sizeof fns);
    if (k4xExtGet("Window", &fns, sizeof fns) != 0) {
        Line("get failed");
        return;
    }
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    k4xSurfaceShow();
    if (strcmp(which, "title") == 0) {
        char title[601];
        for (int i = 0; i < 600; ++i)
            title[i] = (char)('0' + i % 10);
        title[600] = 0;
        Line("title %d", (int)fns.setTitle(title));
    } else if (strcmp(which, "modes") == 0) {
        static k4xWindowMode modes[64];
        for (k4xWindowMode& m : modes)
            m = k4xWindowMode{-7, -7, -7, -7, -7};
        int count = 64;
        const s32 result = fns.enumDisplayModes(modes, &count);
        Line("enum %d %d", (int)result, count);
        for (int i = 0; result == 0 && i < count && i < 64; ++i)
            Line("mode %d %d %d %d %d", (int)modes[i].width, (int)modes[i].height, (int)modes[i].bitsPerPixel,
                 (int)modes[i].refreshRate, (int)modes[i].reserved);
    } else if (strcmp(which, "setmode") == 0) {
        const k4xWindowMode refused = {8000, 600, 32, 0, 0};
        Line("refused %d", (int)fns.setMode(&refused));
        const k4xWindowMode mode = {800, 600, 16, 60, 0};
        Line("set %d", (int)fns.setMode(&mode));
        k4xSurfaceShow();
        Line("screen %d %d", (int)k4xSurfaceGetInt(K4X_SURFACE_DEVICE_WIDTH),
             (int)k4xSurfaceGetInt(K4X_SURFACE_DEVICE_HEIGHT));
    } else {
        Line("no case '%s'", which);
    }
    Line("done");
    ShowUntilQuit();
}
