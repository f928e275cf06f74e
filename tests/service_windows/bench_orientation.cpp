// One drag step of the sensor windows' orientation view (the model moved,
// its reading taken, the 21 faces drawn into the 320 x 140 back buffer and
// the buffer copied to the window) against filling the same bitmap and
// copying it alone, in the same run: a program to run
// (scripts/headless scripts/wine-run build/x86_64/tests/service_windows/bench_orientation.exe),
// not a test. Prints the best of several rounds of each.
#include <windows.h>

#include <stdio.h>

#include "k4xwin32_orientation.h"

namespace {

const int kSteps = 2000;
const int kRounds = 7;

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

// Microseconds per step of body over kSteps steps; every step ends with
// the GDI batch flushed, so the copy has reached the window.
template <class Body>
double PerStep(Body body)
{
    const double start = Now();
    for (int i = 0; i < kSteps; ++i) {
        body(i);
        GdiFlush();
    }
    return (Now() - start) * 1e6 / kSteps;
}

}  // namespace

int main()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "BenchOrientation";
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    RegisterClassA(&wc);
    HWND window = CreateWindowA("BenchOrientation", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 400,
                                NULL, NULL, wc.hInstance, NULL);
    if (window == NULL) {
        printf("no window\n");
        return 1;
    }
    for (MSG msg; PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE);)
        DispatchMessageA(&msg);
    k4xWin32OrientationViewBuild(window, false);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, g_k4xWin32OrientationView.bitmap);
    const RECT all = {0, 0, K4X_ORIENTATION_WIDTH, K4X_ORIENTATION_HEIGHT};
    volatile s32 sink = 0;

    // A drag that tilts the handset back and forth, so the faces drawn
    // change from step to step.
    auto drag = [&](int i) {
        const int dx = (i / 50) % 2 ? -3 : 3, dy = (i / 80) % 2 ? -2 : 2;
        k4xWin32OrientationViewMove(NULL, dx, dy, K4X_ORIENTATION_MOVE_TILT, false);
        s32 x, y, z;
        k4xWin32OrientationViewGetReading(&x, &y, &z);
        sink = sink + x + y + z;
        k4xWin32OrientationViewDraw(memory, false);
        BitBlt(dc, K4X_ORIENTATION_VIEW_X, K4X_ORIENTATION_VIEW_Y, K4X_ORIENTATION_WIDTH,
               K4X_ORIENTATION_HEIGHT, memory, 0, 0, SRCCOPY);
    };
    auto fill = [&](int) {
        FillRect(memory, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        BitBlt(dc, K4X_ORIENTATION_VIEW_X, K4X_ORIENTATION_VIEW_Y, K4X_ORIENTATION_WIDTH,
               K4X_ORIENTATION_HEIGHT, memory, 0, 0, SRCCOPY);
    };
    double bestDrag = 1e30, bestFill = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const double d = PerStep(drag), f = PerStep(fill);
        printf("round %d: drag step %.2f us, fill and copy %.2f us\n", round + 1, d, f);
        bestDrag = d < bestDrag ? d : bestDrag;
        bestFill = f < bestFill ? f : bestFill;
    }
    printf("orientation view: drag step %.2f us, fill and copy alone %.2f us, ratio %.2f (goal within 3x)\n",
           bestDrag, bestFill, bestFill > 0 ? bestDrag / bestFill : 0);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return sink == 12345 ? 2 : 0;
}
