// The start-up benchmark's yardstick: a bare Win32 program that opens a
// window, paints it once and, once it is on the screen, writes the file
// named by its argument and ends.
#include <windows.h>

#include <stdio.h>

namespace {

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        FillRect(dc, &ps.rcPaint, (HBRUSH)GetStockObject(BLACK_BRUSH));
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR marker, int show)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = "BenchBareWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowA("BenchBareWindow", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 240, 320, NULL, NULL,
                           instance, NULL);
    ShowWindow(w, show);
    UpdateWindow(w);
    FILE* f = fopen(marker, "wb");
    if (f != NULL) {
        fputs("shown\n", f);
        fclose(f);
    }
    DestroyWindow(w);
    return 0;
}
