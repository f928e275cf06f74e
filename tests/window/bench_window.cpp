// Frame rate of a 320 x 480 RGB565 surface shown in a loop through the DIB
// path at zoom 1 and 2: the application's draw, Show (copy-up, render,
// present) and a message pump per frame, for 10 s each.
#include <stdio.h>
#include <string.h>

#include "k4xsurface.h"
#include "k4xsurface_window.h"
#include "window_fakes.h"

int main()
{
    for (const char* zoom : {"1", "2"}) {
        WorldReset();
        k4xSurfaceWindowInstall();
        world().config["SurfaceWidth"] = "320";
        world().config["SurfaceHeight"] = "480";
        world().prefs["SurfaceZoomX"] = zoom;
        world().prefs["SurfaceZoomY"] = zoom;
        if (k4xSurfaceInit() != 0 || k4xSurfaceApplySettings() != 0) {
            fprintf(stderr, "no window\n");
            return 1;
        }
        const DWORD start = GetTickCount();
        unsigned frames = 0;
        while (GetTickCount() - start < 10000) {
            u16* p = (u16*)k4xSurfacePtr();
            const u32 pitch = g_k4xSurfaceGlobals.userSurface.pitch / 2;
            for (u32 y = 0; y < 480; ++y)
                for (u32 x = 0; x < 320; ++x)
                    p[y * pitch + x] = (u16)(x + y + frames);
            k4xSurfaceShow();
            MSG m;
            while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            ++frames;
        }
        const double seconds = (GetTickCount() - start) / 1000.0;
        printf("zoom %s: %u frames in %.1f s, %.1f frames/s, %.2f ms/frame\n", zoom, frames, seconds,
               frames / seconds, seconds * 1000.0 / frames);
        k4xSurfaceTerminate();
        WorldEnd();
    }
    return 0;
}
