// The About box (command 40048): the interface and SDK versions and the
// credits from "credits.txt" two folders above the runtime library,
// scrolled up through an area of the box: still for 6 s, one pixel per
// 30 ms until gone, away for 2 s, and again. Modal, owned by the main
// window. Closed only by OK (wParam exactly IDOK) or WM_CLOSE.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>

#include <string>

#include "QuorvexVersion.h"
#include "k4xabout.h"
#include "k4xdesktop_platform.h"
#include "k4xwin32_metrics.h"
#include "k4xwin32_resource.h"

namespace {

const UINT_PTR kTimer = 1;
const UINT kFrameMs = 20;
const RECT kCreditsArea = {10, 70, 340, 150};
const char kInterfaceLine[] = "Quorvex System interface version " QUORVEX_K4X_API_VERSION_STRING;
const char kSdkLine[] = "Quorvex SDK version " QUORVEX_VERSION_STRING;

struct About {
    DWORD start = 0;
    std::string credits;  // empty: no credits
    HFONT normal = NULL, bold = NULL;
};

HFONT Font(int weight)
{
    return CreateFontA(16, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Trebuchet MS");
}

// The whole file, read as text.
std::string LoadCredits()
{
    char dll[K4X_DESKTOP_MODULE_PATH_SIZE];
    char path[K4X_DESKTOP_MODULE_PATH_SIZE + 32];
    if (k4xDesktopGetNameOfCurrentDll_platform(dll, sizeof dll) == 0 ||
        !k4xAboutCreditsPath(dll, path, sizeof path))
        return std::string();
    FILE* f = fopen(path, "rt");
    if (f == NULL)
        return std::string();
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

// One frame of the credits, drawn off screen and copied into the area.
void DrawCredits(HWND box, HDC dc, About* a)
{
    if (a->credits.empty())
        return;
    const int width = kCreditsArea.right - kCreditsArea.left, height = kCreditsArea.bottom - kCreditsArea.top;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, a->bold);
    RECT area = {0, 0, width, height};
    FillRect(memory, &area, (HBRUSH)GetStockObject(WHITE_BRUSH));
    SetBkColor(memory, RGB(255, 255, 255));
    RECT measure = {0, 0, width, 0};
    DrawTextA(memory, a->credits.c_str(), (int)a->credits.size(), &measure,
              DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    const int offset = k4xAboutCreditsOffset(GetTickCount() - a->start, measure.bottom - measure.top);
    RECT text = {0, -offset, width, height};
    DrawTextA(memory, a->credits.c_str(), (int)a->credits.size(), &text,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    BitBlt(dc, kCreditsArea.left, kCreditsArea.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    (void)box;
}

void Paint(HWND box, About* a)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(box, &ps);
    SetBkColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, a->normal);
    RECT line = {36, 26, 1000, 40};
    DrawTextA(dc, kInterfaceLine, -1, &line, DT_LEFT | DT_NOPREFIX);
    SelectObject(dc, a->bold);
    line = {18, 11, 1000, 40};
    DrawTextA(dc, kSdkLine, -1, &line, DT_LEFT | DT_NOPREFIX);
    SelectObject(dc, old);
    DrawCredits(box, dc, a);
    EndPaint(box, &ps);
}

void End(HWND box, About* a)
{
    KillTimer(box, kTimer);
    a->credits.clear();
    EndDialog(box, IDOK);
}

INT_PTR CALLBACK AboutProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam)
{
    About* a = (About*)GetWindowLongPtrA(box, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        a = (About*)lParam;
        SetWindowLongPtrA(box, DWLP_USER, (LONG_PTR)a);
        a->start = GetTickCount();
        SetTimer(box, kTimer, kFrameMs, NULL);
        a->credits = LoadCredits();
        return TRUE;
    case WM_PAINT:
        if (a == NULL)
            return FALSE;
        Paint(box, a);
        return TRUE;
    case WM_TIMER:
        if (a != NULL && wParam == kTimer) {
            HDC dc = GetDC(box);
            DrawCredits(box, dc, a);
            ReleaseDC(box, dc);
        }
        return TRUE;
    case WM_COMMAND:
        // Only OK itself: a notification with IDOK's id in the low word
        // does not close the box.
        if (a != NULL && wParam == IDOK)
            End(box, a);
        return TRUE;
    case WM_CLOSE:
        if (a != NULL)
            End(box, a);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

extern "C" int k4xWin32ShowAboutBox(HWND owner)
{
    About about;
    about.normal = Font(FW_NORMAL);
    about.bold = Font(FW_BOLD);
    const INT_PTR result = DialogBoxParamA(k4xWin32ResourceModule(), MAKEINTRESOURCEA(IDD_K4X_ABOUT), owner,
                                           AboutProc, (LPARAM)&about);
    DeleteObject(about.normal);
    DeleteObject(about.bold);
    return (int)result;
}
