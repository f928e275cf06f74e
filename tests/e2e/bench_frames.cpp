// Frames per second of a 320 x 480 RGB565 surface shown in a loop by a
// real application through the launcher, at zoom 1 and 2, on the DIB path
// and, for comparison, on the DirectDraw path. Run on a display:
//   tests/e2e/bench_frames.sh [seconds]
// (a screen large enough for the zoom 2 window), or
//   scripts/headless wine64 build/x86_64/tests/e2e/bench_frames.exe [seconds]
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "e2e_run.h"

using namespace k4xtest;

namespace {

struct BenchCase {
    const char* name;
    const char* args;
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    if (seconds <= 0)
        seconds = 10;
    const BenchCase cases[] = {
        {"DIB        zoom 1", "--SurfaceUseDirectDraw=false"},
        {"DIB        zoom 2", "--SurfaceUseDirectDraw=false --SurfaceZoomX=2 --SurfaceZoomY=2"},
        {"DirectDraw zoom 1", "--SurfaceUseDirectDraw=true"},
        {"DirectDraw zoom 2", "--SurfaceUseDirectDraw=true --SurfaceZoomX=2 --SurfaceZoomY=2"},
    };
    int status = 0;
    printf("320 x 480 RGB565, %d s per run\n", seconds);
    for (const BenchCase& c : cases) {
        e2e::AppRun run;
        std::string args = std::string(
                               "--SurfacePixelType=RGB565 --SurfaceWidth=320 "
                               "--SurfaceHeight=480 --WindowPosX=0 --WindowPosY=0 "
                               "--k4x:BenchSeconds=") +
                           std::to_string(seconds) + " " + c.args;
        if (!run.Start("e2e_bench", args)) {
            printf("%s: could not start\n", c.name);
            status = 1;
            continue;
        }
        HWND w = run.Window(30000);
        RECT rc = {0, 0, 0, 0};
        if (w != NULL)
            GetClientRect(w, &rc);
        RunResult r = run.Finish((DWORD)seconds * 1000 + 60000, 20000);
        std::string text;
        ReadFile(run.RamFile("bench.txt"), &text);
        int sw = 0, sh = 0, pitch = 0, frames = 0;
        unsigned type = 0, ms = 0;
        if (!r.finished ||
            sscanf(text.c_str(), "%d %d %d %x %d %u", &sw, &sh, &pitch, &type, &frames, &ms) != 6 ||
            ms == 0) {
            printf("%s: no result (finished %d) %s\n", c.name, (int)r.finished, text.c_str());
            status = 1;
            continue;
        }
        printf("%s: client %ldx%ld, %d frames in %u ms: %.1f frames/s (%.2f ms/frame)\n", c.name, rc.right,
               rc.bottom, frames, ms, frames * 1000.0 / ms, (double)ms / frames);
        fflush(stdout);
    }
    return status;
}
