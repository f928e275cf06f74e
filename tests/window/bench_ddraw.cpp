// Where a DirectDraw frame's time goes, without the runtime: a bare program
// that presents a 320 x 480 32-bit picture in a window, for 3 s per case,
// through StretchDIBits (the DIB path's present) and through DirectDraw
// exactly as the runtime's DirectDraw path makes its calls (Lock of a
// system-memory off-screen surface, the picture written, Unlock, the window
// rectangle mapped and clipped, Blt to the clipped primary), then with
// other surface and call flags. Prints frames per second and the time of
// each call per frame. Run on a display:
//   scripts/headless wine64 build/x86_64/tests/window/bench_ddraw.exe
#include <windows.h>

#include <ddraw.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// Each case runs the same timed loop: Draw writes a new picture, a present call puts it in the
// window, Pump empties the message queue, and Report turns the summed milliseconds into averages
// per frame. main makes one window and runs the DIB case both before and after the DirectDraw
// cases, so drift during the run shows as a difference between the two DIB lines. A DirectDraw
// case builds and releases its own objects, so the window is what the cases share.
const int kWidth = 320, kHeight = 480;
const double kSeconds = 3.0;

// Milliseconds as a double, so calls far shorter than 1 ms still measure: at 10,000,000 ticks per
// second, 25,000 ticks give 2.5. The frequency is fixed while the system runs, so it is read once.
// Only differences between two results mean anything.
double Now()
{
    static LARGE_INTEGER f;
    if (f.QuadPart == 0)
        QueryPerformanceFrequency(&f);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // Nonzero tells Windows the background is dealt with, so no erase is painted over the picture
    // between frames.
    if (m == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(w, m, wp, lp);
}

void Pump()
{
    MSG m;
    // Returns as soon as the queue is empty. Its time counts in the frame rate but in none of the
    // per-call times.
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

void Draw(BYTE* bits, LONG pitch, unsigned frame)
{
    for (int y = 0; y < kHeight; ++y) {
        // The pitch is in bytes and may exceed kWidth * 4, so the row is found in bytes before the
        // cast to pixels.
        DWORD* row = (DWORD*)(bits + (size_t)y * pitch);
        // At x 1, y 2, frame 3 the sum 6 gives the grey 0x060606. Sums above 255 carry into the
        // next channel, which is harmless here: the picture only has to change with each frame.
        for (int x = 0; x < kWidth; ++x)
            row[x] = (DWORD)(x + y + frame) * 0x010101u;
    }
}

struct Times {
    // Milliseconds summed over all frames of a case; the DIB case leaves lock, unlock and rect at
    // 0.
    double lock = 0, draw = 0, unlock = 0, rect = 0, blt = 0;
};

void Report(const char* name, unsigned frames, double ms, const Times& t)
{
    // ms covers the whole loop, so the parts add up to less than the time per frame. 600 frames in
    // 3000 ms print as 200 frames/s and 5 ms.
    printf("%-44s %8.1f frames/s  %6.3f ms/frame", name, frames * 1000.0 / ms, ms / frames);
    if (t.blt > 0)
        printf("  (lock %.3f, draw %.3f, unlock %.3f, rect %.3f, blt %.3f ms)", t.lock / frames,
               t.draw / frames, t.unlock / frames, t.rect / frames, t.blt / frames);
    printf("\n");
    fflush(stdout);
}

void RunDib(HWND hwnd)
{
    std::vector<DWORD> buffer((size_t)kWidth * kHeight);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kWidth;
    // A negative height makes the DIB top-down, matching the row order Draw writes.
    bi.bmiHeader.biHeight = -kHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(hwnd);
    Times t;
    unsigned frames = 0;
    double start = Now();
    while (Now() - start < kSeconds * 1000) {
        double a = Now();
        Draw((BYTE*)buffer.data(), kWidth * 4, frames);
        double b = Now();
        StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, buffer.data(), &bi, DIB_RGB_COLORS,
                      SRCCOPY);
        double c = Now();
        t.draw += b - a;
        t.blt += c - b;
        Pump();
        ++frames;
    }
    Report("DIB: StretchDIBits", frames, Now() - start, t);
    ReleaseDC(hwnd, dc);
}

struct DdCase {
    const char* name;
    DWORD caps;       // of the off-screen surface
    DWORD lockFlags;  // besides DDLOCK_SURFACEMEMORYPTR
    DWORD bltFlags;   // besides DDBLT_ROP
};

void RunDirectDraw(HWND hwnd, const DdCase& c)
{
    IDirectDraw* dd = NULL;
    IDirectDrawClipper* clipper = NULL;
    IDirectDrawSurface* primary = NULL;
    IDirectDrawSurface* off = NULL;
    DDSURFACEDESC sd;
    // The order matters: each call uses an object made by an earlier one, and || stops at the
    // first failure.
    if (FAILED(DirectDrawCreate(NULL, &dd, NULL)) || FAILED(dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL)) ||
        FAILED(dd->CreateClipper(0, &clipper, NULL)) || FAILED(clipper->SetHWnd(0, hwnd))) {
        printf("%s: DirectDraw could not be set up\n", c.name);
        return;
    }
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // The primary is the whole screen; the clipper keeps the Blt to the visible parts of the
    // window.
    bool ok = SUCCEEDED(dd->CreateSurface(&sd, &primary, NULL)) && SUCCEEDED(primary->SetClipper(clipper));
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    sd.ddsCaps.dwCaps = c.caps;
    sd.dwWidth = kWidth;
    sd.dwHeight = kHeight;
    // After a failed primary this is skipped and off stays NULL, which the releases below test
    // for.
    ok = ok && SUCCEEDED(dd->CreateSurface(&sd, &off, NULL));
    if (!ok) {
        printf("%s: surfaces could not be made\n", c.name);
    } else {
        DDBLTFX fx;
        memset(&fx, 0, sizeof fx);
        fx.dwSize = sizeof fx;
        fx.dwROP = SRCCOPY;
        Times t;
        unsigned frames = 0;
        double start = Now();
        while (Now() - start < kSeconds * 1000) {
            double a = Now();
            memset(&sd, 0, sizeof sd);
            sd.dwSize = sizeof sd;
            // Lock fills sd with the surface's address and pitch, which hold only until Unlock, so
            // both are fetched anew each frame.
            if (FAILED(off->Lock(NULL, &sd, DDLOCK_SURFACEMEMORYPTR | c.lockFlags, NULL)))
                break;
            double b = Now();
            Draw((BYTE*)sd.lpSurface, sd.lPitch, frames);
            double d = Now();
            off->Unlock(NULL);
            double e = Now();
            RECT dst = {0, 0, kWidth, kHeight};
            // Blts to the primary take screen coordinates. The RECT is mapped as two points: a
            // client area at (8, 31) gives (8, 31, 328, 511).
            MapWindowPoints(hwnd, NULL, (POINT*)&dst, 2);
            RECT window;
            GetWindowRect(hwnd, &window);
            IntersectRect(&dst, &dst, &window);
            double f = Now();
            // With DDBLT_ASYNC the call may return before the copy is done, so blt then measures
            // the hand-over and not the copy.
            primary->Blt(&dst, off, NULL, DDBLT_ROP | c.bltFlags, &fx);
            double g = Now();
            t.lock += b - a;
            t.draw += d - b;
            t.unlock += e - d;
            t.rect += f - e;
            t.blt += g - f;
            Pump();
            ++frames;
        }
        Report(c.name, frames, Now() - start, t);
    }
    if (off)
        off->Release();
    if (primary)
        primary->Release();
    if (clipper)
        clipper->Release();
    dd->Release();
}

}  // namespace

int main()
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "BenchDirectDraw";
    RegisterClassA(&wc);
    RECT r = {0, 0, kWidth, kHeight};
    // Grows the rectangle by the frame, so that the client area is 320 x 480 and the picture is
    // shown unscaled.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowA("BenchDirectDraw", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              r.right - r.left, r.bottom - r.top, NULL, NULL, wc.hInstance, NULL);
    // About 200 ms of pumping, so the messages of creating and showing the window are handled
    // before timing starts.
    for (int i = 0; i < 20; ++i) {
        Pump();
        Sleep(10);
    }
    // Each later case changes one field of the first: caps, lock flags or Blt flags. Without
    // DDSCAPS_SYSTEMMEMORY DirectDraw picks the memory itself, video memory if it can.
    const DdCase cases[] = {
        {"DirectDraw as the runtime: system memory", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
         DDLOCK_WAIT, DDBLT_WAIT},
        {"DirectDraw: video memory", DDSCAPS_OFFSCREENPLAIN, DDLOCK_WAIT, DDBLT_WAIT},
        {"DirectDraw: write-only lock", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
         DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, DDBLT_WAIT},
        {"DirectDraw: Blt without waiting", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDLOCK_WAIT,
         DDBLT_ASYNC},
    };
    RunDib(hwnd);
    for (const DdCase& c : cases)
        RunDirectDraw(hwnd, c);
    RunDib(hwnd);
    DestroyWindow(hwnd);
    return 0;
}
