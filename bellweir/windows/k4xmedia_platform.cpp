// The players' Windows half: the temporary folder and its files, the
// window class "WindowMediaWndClass" with the audio and the video window
// procedures, and the child windows "QTAudio" and "QTVideo" of the main
// window.
#include <windows.h>

#include <string.h>

#include <string>

#include "k4xmedia.h"
#include "k4xmedia_platform.h"
#include "qztrace.h"

namespace {

// Handles the Win32 side of movie playback: child windows of the main window, their messages and
// the temporary files. One class name serves both window kinds, and the procedure is chosen at
// registration, so the class must be registered before a window is created and unregistered before
// the other kind can take its place. A video window carries its object from CreateWindowExA
// through WM_CREATE into GWLP_USERDATA, where later messages find it, while the audio procedure
// asks k4xMediaCurrentObject each time. Both procedures pass messages to k4xMediaForwardEvent, but
// mouse buttons over video go to the parent window instead.
const char kClass[] = "WindowMediaWndClass";

HINSTANCE Module()
{
    HMODULE module = NULL;
    // Looking the module up by an address inside it gives the right handle even when this code
    // sits in a DLL. The reference count is left alone, so no FreeLibrary is owed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&Module, &module);
    return module;
}

// The class is registered without CS_DBLCLKS, so a double click arrives as ordinary button
// messages and needs no case here.
bool IsMouseButton(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return true;
    default: return false;
    }
}

LRESULT CALLBACK AudioProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    k4xMediaForwardEvent(k4xMediaCurrentObject(), hwnd, message, wParam, lParam);
    // DefWindowProcA is not called for audio windows. A nonzero answer lets WM_NCCREATE succeed,
    // and WM_CREATE fails only on -1, so creation goes through.
    return 1;
}

LRESULT CALLBACK VideoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_CREATE) {
        CREATESTRUCTA* cs = (CREATESTRUCTA*)lParam;
        CK4XWinMediaVideo* video = static_cast<CK4XWinMediaVideo*>(cs->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)video);
        // WM_CREATE is sent from inside CreateWindowExA, so the object learns its window handle
        // before the creating call returns.
        if (video != nullptr)
            k4xMediaVideoWindowCreated(video, hwnd);
        return 0;
    }
    if (message == WM_GETTEXT)
        return 0;
    CK4XWinMediaVideo* video = (CK4XWinMediaVideo*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    // Until WM_CREATE has stored the pointer, video is null and nothing is forwarded; nor is it
    // when the object records a different window.
    if (video != nullptr && video->window == hwnd && !IsMouseButton(message))
        k4xMediaForwardEvent(video, hwnd, message, wParam, lParam);
    switch (message) {
    // Answering WM_CLOSE here keeps the default handler from destroying the window.
    case WM_CLOSE:
    case WM_ERASEBKGND:
    case WM_COMMAND: return 0;
    case WM_SIZE:
        QZ_TRACE(SURFACE, ("WM_SIZE message width = %d  height = %d", LOWORD(lParam), HIWORD(lParam)));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty paint validates the update region; without it Windows would keep sending
        // WM_PAINT.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_WINDOWPOSCHANGING:
        // Clearing the flag keeps the window hidden while creatingWindow is set, even though it is
        // created with WS_VISIBLE.
        if (video != nullptr && video->creatingWindow) {
            ((WINDOWPOS*)lParam)->flags &= ~SWP_SHOWWINDOW;
            return 0;
        }
        break;
    case WM_NCCALCSIZE:
        // Returning 0 with wParam set leaves the proposed rectangle as it is, so the client area
        // fills the whole window.
        if (wParam)
            return 0;
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
        // Pointer input over the video reaches the main window.
        HWND parent = GetParent(hwnd);
        // The casts keep the sign: a low word of 0xFFFB is -5, not 65531.
        POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        // For a video window at (100, 50) in its parent, the point (10, 20) becomes (110, 70).
        MapWindowPoints(hwnd, parent, &p, 1);
        SendMessageA(parent, message, wParam, MAKELPARAM(p.x, p.y));
        return 0;
    }
    default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool k4xMediaTempFolder_platform(char* out, u32 size)
{
    DWORD n = GetTempPathA(size, out);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed, hence the second test.
    return n != 0 && n < size;
}

bool k4xMediaRename_platform(const char* from, const char* to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void k4xMediaDeleteFile_platform(const char* path)
{
    DeleteFileA(path);
}

void k4xMediaDeleteMatching_platform(const char* base)
{
    std::string pattern = std::string(base) + ".*";
    std::string folder(base);
    size_t slash = folder.find_last_of("\\/");
    // The search returns bare file names, so the folder, with its slash, is put back before
    // deleting. A base without a slash leaves the names relative to the current directory.
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

bool k4xMediaRegisterClass_platform(bool video)
{
    WNDCLASSA c = {};
    c.style = CS_GLOBALCLASS;
    c.lpfnWndProc = video ? VideoProc : AudioProc;
    c.hInstance = Module();
    c.hCursor = LoadCursor(NULL, IDC_ARROW);
    c.lpszClassName = kClass;
    // Registration fails while the same module still has this class name registered.
    return RegisterClassA(&c) != 0;
}

void k4xMediaUnregisterClass_platform(void)
{
    UnregisterClassA(kClass, Module());
}

void* k4xMediaCreateAudioWindow_platform(void* parent)
{
    if (parent == nullptr)
        return nullptr;
    return CreateWindowExA(0, kClass, "QTAudio", WS_CHILD, 0, 0, 0, 0, (HWND)parent, NULL, Module(), NULL);
}

void* k4xMediaCreateVideoWindow_platform(void* parent, CK4XWinMediaVideo* video, s32 x, s32 y, s32 width,
                                         s32 height)
{
    if (parent == nullptr)
        return nullptr;
    // The last argument comes back to VideoProc as lpCreateParams in WM_CREATE.
    return CreateWindowExA(WS_EX_LEFT, kClass, "QTVideo", WS_CHILD | WS_VISIBLE, x, y, width, height,
                           (HWND)parent, NULL, Module(), video);
}

void k4xMediaDestroyWindow_platform(void* window)
{
    DestroyWindow((HWND)window);
}

void k4xMediaMoveWindow_platform(void* window, s32 x, s32 y, s32 width, s32 height)
{
    if (window != nullptr)
        MoveWindow((HWND)window, x, y, width, height, TRUE);
}

void k4xMediaShowWindow_platform(void* window)
{
    if (window != nullptr)
        ShowWindow((HWND)window, SW_SHOW);
}

void k4xMediaUpdateWindow_platform(void* window)
{
    if (window != nullptr)
        UpdateWindow((HWND)window);
}

bool k4xMediaClientSize_platform(void* mainWindow, s32* width, s32* height)
{
    RECT r;
    // On failure both outputs stay untouched.
    if (mainWindow == nullptr || !GetClientRect((HWND)mainWindow, &r))
        return false;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}
