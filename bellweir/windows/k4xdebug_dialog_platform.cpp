// The assert and error dialog (dialog 124 with a rich edit), the Windows
// half of the debug service's boxes. The dialog runs on a fibre with a
// default-sized stack, because the application's own stack may be small.
#include <windows.h>
#include <richedit.h>
#include <shellapi.h>

#include <string.h>

#include <string>

#include "k4xdebug.h"
#include "k4xdebug_windows.h"
#include "k4xstackswitch.h"
#include "k4xsurface.h"
#include "k4xsurface_window.h"
#include "resource.h"

namespace {

// Shows a report in a modal dialog and returns the button that ended it: 0 for continue, 1 for
// break, 2 for ignore. k4xDebugShowDialog_platform leaves full screen, then calls RunDialog
// directly under stack switching or otherwise on a temporary fibre. DialogProc fills the rich
// edit, sizes the window to the text and handles links, copying and the buttons. Text, box type
// and requested size pass through g_k4xDebugGlobals, fonts and fixed width through g_dlg, so this
// state serves one dialog at a time.
k4xDebugGlobals* const g = &g_k4xDebugGlobals;

// The button pressed last (per process); none yet means Break.
int g_lastButton = IDC_K4X_DEBUG_BREAK;

// What the client area has beyond the text's size. Layout takes 40 of the 57 for the side margins,
// which leaves the edit 17 pixels wider than the width SizeToText settled on.
const int kMarginX = 57;
const int kMarginY = 110;
// A client width, widened by the frame in SizeToText, whereas kMinHeight is applied to the whole
// window, frame included.
const int kMinWidth = 300;
const int kMinHeight = 200;

// Cleared by RunDialog before each dialog. A zero minTrackWidth means the width is not settled
// yet, and WM_GETMINMAXINFO then leaves the width unlimited.
struct DialogState {
    int minTrackWidth;  // the window's fixed width
    HFONT titleFont;
    HFONT subtitleFont;
};
DialogState g_dlg;

// Finds the module that contains this function's own address, so the dialog resource is found
// whether the code sits in the executable or in a DLL. The reference count is left alone, so there
// is nothing to free.
HINSTANCE OwnModule()
{
    HMODULE module = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&OwnModule, &module);
    return module;
}

// "\r\n" becomes "\n", so that character positions in the rich edit (which
// keeps one character per line break) match positions in the text.
std::string RichEditText(const char* text)
{
    std::string s;
    for (const char* p = text; *p != '\0'; p++) {
        // A '\r' not followed by '\n' is kept. At the last character p[1] is the terminator, so
        // the look ahead stays inside the text.
        if (p[0] == '\r' && p[1] == '\n')
            continue;
        s += *p;
    }
    return s;
}

// The format is applied through the selection, so each call moves it; HighlightAssert puts it back
// at the end.
void FormatRange(HWND edit, LONG from, LONG to, const CHARFORMAT2A& cf)
{
    CHARRANGE range = {from, to};
    SendMessageA(edit, EM_EXSETSEL, 0, (LPARAM)&range);
    SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
}

// An assert report: its first line red, the values after the field names bold.
void HighlightAssert(HWND edit, const std::string& text)
{
    CHARFORMAT2A red = {};
    red.cbSize = sizeof red;
    // The mask limits each format to one attribute, so colouring a range leaves its boldness alone
    // and the other way round.
    red.dwMask = CFM_COLOR;
    red.crTextColor = RGB(0xC0, 0, 0);
    CHARFORMAT2A bold = {};
    bold.cbSize = sizeof bold;
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    size_t at = text.find("QzAssert failure:");
    if (at != std::string::npos) {
        size_t end = text.find('\n', at);
        FormatRange(edit, (LONG)at, (LONG)(end == std::string::npos ? text.size() : end), red);
    }
    static const char* const fields[] = {"Channel:", "File:", "Line:", "Expression:"};
    for (const char* field : fields) {
        size_t pos = text.find(field);
        if (pos == std::string::npos)
            continue;
        // Starts behind the field's name: in "Line: 42" only " 42" becomes bold. Only the first
        // occurrence of each name is used.
        size_t from = pos + strlen(field);
        size_t end = text.find('\n', from);
        FormatRange(edit, (LONG)from, (LONG)(end == std::string::npos ? text.size() : end), bold);
    }
    // Without this the last formatted range would stay selected when the dialog opens.
    CHARRANGE none = {0, 0};
    SendMessageA(edit, EM_EXSETSEL, 0, (LPARAM)&none);
}

// Width in pixels of the widest line of the text in the control's font.
int NaturalWidth(HWND edit, const std::string& text)
{
    HDC dc = GetDC(edit);
    HFONT font = (HFONT)SendMessageA(edit, WM_GETFONT, 0, 0);
    HGDIOBJ old = SelectObject(dc, font != NULL ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    int widest = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // The last line has no '\n' and ends at size(), which puts start past the end and stops
        // the loop: for "ab\ncd" start is 0, 3 and then 6, with a size of 5.
        if (end == std::string::npos)
            end = text.size();
        SIZE size = {};
        if (end > start)
            GetTextExtentPoint32A(dc, text.c_str() + start, (int)(end - start), &size);
        if (size.cx > widest)
            widest = size.cx;
        start = end + 1;
    }
    // The old font goes back before the device context is released, as the edit still owns the
    // font selected here.
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    return widest + 16;
}

// A hidden button is also disabled, so the keyboard cannot reach it. WM_COMMAND tests the same
// visibility before it accepts a button.
void ShowButton(HWND dlg, int id, bool show)
{
    HWND b = GetDlgItem(dlg, id);
    ShowWindow(b, show ? SW_SHOW : SW_HIDE);
    EnableWindow(b, show ? TRUE : FALSE);
}

// Places everything from the current client size, so it serves both the first showing and each
// WM_SIZE.
void Layout(HWND dlg)
{
    RECT rc;
    GetClientRect(dlg, &rc);
    int w = rc.right;
    int h = rc.bottom;
    HWND picture = GetDlgItem(dlg, IDC_K4X_DEBUG_PICTURE);
    RECT pr;
    GetWindowRect(picture, &pr);
    SetWindowPos(picture, NULL, w - 62, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    int centre = w / 2;
    int y = h - 35;
    HWND breakButton = GetDlgItem(dlg, IDC_K4X_DEBUG_BREAK);
    HWND continueButton = GetDlgItem(dlg, IDC_K4X_DEBUG_CONTINUE);
    HWND ignoreButton = GetDlgItem(dlg, IDC_K4X_DEBUG_IGNORE);
    RECT br;
    // Continue is shown in every box type, so its size is used for all three buttons.
    GetWindowRect(continueButton, &br);
    int bw = br.right - br.left;
    int bh = br.bottom - br.top;
    // Two buttons are centred as a pair. The other types use the three-button places, where
    // Continue also sits near the middle when it is alone.
    if (g->dialogType == K4X_DEBUG_BOX_BREAK_CONTINUE) {
        MoveWindow(breakButton, centre - 77, y, bw, bh, TRUE);
        MoveWindow(continueButton, centre + 7, y, bw, bh, TRUE);
    } else {
        MoveWindow(breakButton, centre - 120, y, bw, bh, TRUE);
        MoveWindow(continueButton, centre - 35, y, bw, bh, TRUE);
        MoveWindow(ignoreButton, centre + 50, y, bw, bh, TRUE);
    }
    // With a client height of 300 the text runs from 70 to 260, five pixels above the buttons at
    // 265.
    MoveWindow(GetDlgItem(dlg, IDC_K4X_DEBUG_TEXT), 20, 70, w - 40, h - kMarginY, TRUE);
    InvalidateRect(dlg, NULL, TRUE);
}

// Client size from the text: its natural width up to half the screen, the
// height the rich edit asks for up to 40 % of it.
void SizeToText(HWND dlg, HWND edit, const std::string& text)
{
    int screenW = GetSystemMetrics(SM_CXSCREEN);
    int screenH = GetSystemMetrics(SM_CYSCREEN);
    int width = NaturalWidth(edit, text);
    if (width > screenW / 2)
        width = screenW / 2;
    // Cleared so that a missing answer can be told from a real one; the height then falls back to
    // 100.
    g->requestedHeight = 0;
    // The edit gets its width before it is asked for a height, because the width decides where
    // lines wrap.
    MoveWindow(edit, 20, 70, width, 2048, FALSE);
    // The answer comes back as EN_REQUESTRESIZE while this call runs, and DialogProc stores it in
    // requestedHeight. ENM_REQUESTRESIZE must already be in the event mask.
    SendMessageA(edit, EM_REQUESTRESIZE, 0, 0);
    int height = g->requestedHeight > 0 ? g->requestedHeight : 100;
    // On a screen 1080 high the limit is 432. Text that needs 600 gets 432 and a scroll bar, whose
    // width is added so that it takes no room from the lines.
    if (height > screenH * 40 / 100) {
        height = screenH * 40 / 100;
        width += GetSystemMetrics(SM_CXVSCROLL);
    }
    g->dialogWidth = width;
    g->dialogHeight = height;
    RECT rc = {0, 0, width + kMarginX, height + kMarginY};
    AdjustWindowRectEx(&rc, (DWORD)GetWindowLongPtrA(dlg, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongPtrA(dlg, GWL_EXSTYLE));
    int ww = rc.right - rc.left;
    RECT minRc = {0, 0, kMinWidth, 0};
    AdjustWindowRectEx(&minRc, (DWORD)GetWindowLongPtrA(dlg, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongPtrA(dlg, GWL_EXSTYLE));
    if (ww < minRc.right - minRc.left)
        ww = minRc.right - minRc.left;
    // Used by WM_GETMINMAXINFO as both the smallest and the largest width, so the user can change
    // only the height.
    g_dlg.minTrackWidth = ww;
    SetWindowPos(dlg, NULL, 0, 0, ww, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
    // Centre on the screen.
    RECT wr;
    // The size is read back because the window's minimum height may have made it larger than
    // asked.
    GetWindowRect(dlg, &wr);
    SetWindowPos(dlg, NULL, (screenW - (wr.right - wr.left)) / 2, (screenH - (wr.bottom - wr.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

void OpenLink(HWND edit, const ENLINK* link)
{
    LONG n = link->chrg.cpMax - link->chrg.cpMin;
    // Empty ranges and links of more than 2048 characters are ignored.
    if (n <= 0 || n > 2048)
        return;
    // One character more than the link, for the terminator that EM_GETTEXTRANGE writes; the resize
    // below cuts the string back to the text received.
    std::string url((size_t)n + 1, '\0');
    TEXTRANGEA tr;
    tr.chrg = link->chrg;
    tr.lpstrText = &url[0];
    SendMessageA(edit, EM_GETTEXTRANGE, 0, (LPARAM)&tr);
    url.resize(strlen(url.c_str()));
    // ShellExecute starts programs and files as well as web pages, so the scheme is checked before
    // the text reaches it.
    if (k4xDebugLinkAllowed(url.c_str()))
        ShellExecuteA(NULL, NULL, url.c_str(), NULL, NULL, SW_SHOWNORMAL);
}

void CopyMenu(HWND dlg, HWND edit)
{
    CHARRANGE sel;
    SendMessageA(edit, EM_EXGETSEL, 0, (LPARAM)&sel);
    HMENU menu = CreatePopupMenu();
    // WM_COPY serves as the item's id, and is greyed when nothing is selected. TPM_RETURNCMD makes
    // TrackPopupMenu return the id, or 0 when the menu is dismissed, instead of sending WM_COMMAND
    // to the dialog.
    AppendMenuA(menu, MF_STRING | (sel.cpMax > sel.cpMin ? 0 : MF_GRAYED), WM_COPY, "Copy");
    POINT pt;
    GetCursorPos(&pt);
    int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, dlg, NULL);
    DestroyMenu(menu);
    if (cmd == WM_COPY)
        SendMessageA(edit, WM_COPY, 0, 0);
}

void Paint(HWND dlg)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, &ps);
    RECT rc;
    GetClientRect(dlg, &rc);
    RECT band = {0, 0, rc.right, 62};
    FillRect(dc, &band, (HBRUSH)GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, g_dlg.titleFont);
    const char* title = g->dialogIsAssert ? "Assertion Failed" : "An Error Has Occurred";
    TextOutA(dc, 18, 11, title, (int)strlen(title));
    SelectObject(dc, g_dlg.subtitleFont);
    const char* sub = "See below for details";
    TextOutA(dc, 36, 26, sub, (int)strlen(sub));
    // Takes the dialog's font out of the device context, so that WM_DESTROY can delete it.
    SelectObject(dc, old);
    EndPaint(dlg, &ps);
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowTextA(dlg, "Quorvex v4.3.7 [257366]");
        g_dlg.titleFont =
            CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Trebuchet MS");
        g_dlg.subtitleFont =
            CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Trebuchet MS");
        HWND edit = GetDlgItem(dlg, IDC_K4X_DEBUG_TEXT);
        std::string text = RichEditText(g->dialogText);
        // Links are detected as text arrives, so this is switched on before the text is set.
        SendMessageA(edit, EM_AUTOURLDETECT, TRUE, 0);
        SendMessageA(edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, 5));
        // The rich edit sends these notifications only when asked; sizing, links and the copy menu
        // in WM_NOTIFY depend on them.
        SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_LINK | ENM_REQUESTRESIZE | ENM_MOUSEEVENTS);
        SendMessageA(edit, EM_SETBKGNDCOLOR, 0, (LPARAM)GetSysColor(COLOR_BTNFACE));
        SetWindowTextA(edit, text.c_str());
        // Runs after the text is set, on the same converted string, so that its positions fit the
        // control.
        if (g->dialogIsAssert)
            HighlightAssert(edit, text);
        bool ignore = g->dialogType == K4X_DEBUG_BOX_BREAK_CONTINUE_IGNORE;
        bool brk = g->dialogType != K4X_DEBUG_BOX_CONTINUE;
        ShowButton(dlg, IDC_K4X_DEBUG_BREAK, brk);
        ShowButton(dlg, IDC_K4X_DEBUG_IGNORE, ignore);
        // Only the label changes; the button still answers 1.
        if (!k4xDebugIsDebuggerPresent_platform())
            SetDlgItemTextA(dlg, IDC_K4X_DEBUG_BREAK, "Abort");
        SizeToText(dlg, edit, text);
        Layout(dlg);
        int focus = g_lastButton;
        // The remembered button may be hidden in this box type; Continue never is.
        if ((focus == IDC_K4X_DEBUG_BREAK && !brk) || (focus == IDC_K4X_DEBUG_IGNORE && !ignore))
            focus = IDC_K4X_DEBUG_CONTINUE;
        SendMessageA(dlg, DM_SETDEFID, (WPARAM)focus, 0);
        SetFocus(GetDlgItem(dlg, focus));
        FlashWindow(dlg, TRUE);
        // FALSE tells the dialog manager that the focus has been set here; TRUE would let it
        // choose its own control.
        return FALSE;
    }
    case WM_GETMINMAXINFO: {
        MINMAXINFO* mm = (MINMAXINFO*)lp;
        if (g_dlg.minTrackWidth > 0) {
            mm->ptMinTrackSize.x = g_dlg.minTrackWidth;
            mm->ptMaxTrackSize.x = g_dlg.minTrackWidth;
        }
        mm->ptMinTrackSize.y = kMinHeight;
        return TRUE;
    }
    case WM_SIZE: Layout(dlg); return TRUE;
    case WM_PAINT: Paint(dlg); return TRUE;
    case WM_NOTIFY: {
        NMHDR* hdr = (NMHDR*)lp;
        if (hdr->idFrom != IDC_K4X_DEBUG_TEXT)
            break;
        if (hdr->code == EN_REQUESTRESIZE) {
            REQRESIZE* rr = (REQRESIZE*)lp;
            g->requestedWidth = rr->rc.right - rr->rc.left;
            g->requestedHeight = rr->rc.bottom - rr->rc.top;
            return TRUE;
        }
        if (hdr->code == EN_LINK) {
            ENLINK* link = (ENLINK*)lp;
            // The link opens when the button is released; other mouse messages over it are only
            // marked as handled.
            if (link->msg == WM_LBUTTONUP)
                OpenLink(hdr->hwndFrom, link);
            return TRUE;
        }
        if (hdr->code == EN_MSGFILTER) {
            MSGFILTER* mf = (MSGFILTER*)lp;
            if (mf->msg == WM_RBUTTONUP) {
                CopyMenu(dlg, hdr->hwndFrom);
                return TRUE;
            }
        }
        break;
    }
    case WM_COMMAND: {
        int id = LOWORD(wp);
        // Stays -1 for any other command id, which leaves the dialog open.
        int result = -1;
        if (id == IDC_K4X_DEBUG_BREAK)
            result = 1;
        else if (id == IDC_K4X_DEBUG_CONTINUE)
            result = 0;
        else if (id == IDC_K4X_DEBUG_IGNORE)
            result = 2;
        // The close box and Escape (IDCANCEL) do not end the dialog.
        if (result >= 0 && IsWindowVisible(GetDlgItem(dlg, id))) {
            // Kept after the dialog ends, so the next box starts with the same button as its
            // default.
            g_lastButton = id;
            EndDialog(dlg, result);
        }
        return TRUE;
    }
    // Taken as handled without ending the dialog, so one of the buttons has to be pressed.
    case WM_CLOSE: return TRUE;
    case WM_DESTROY:
        DeleteObject(g_dlg.titleFont);
        DeleteObject(g_dlg.subtitleFont);
        g_dlg.titleFont = g_dlg.subtitleFont = NULL;
        return FALSE;
    }
    return FALSE;
}

s32 RunDialog()
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    // The template's rich edit can be created only if its class is registered, which loading the
    // library does. An already known class needs no load.
    if (!GetClassInfoExA(NULL, "RichEdit20A", &wc))
        LoadLibraryA("RichEd20.dll");
    g_dlg = DialogState();
    HWND owner = (HWND)g_k4xSurfaceGlobals.mainWindow;
    // The main window may be missing or already destroyed; the dialog then has no owner.
    INT_PTR r = DialogBoxParamA(OwnModule(), MAKEINTRESOURCEA(IDD_K4X_DEBUG_DIALOG),
                                IsWindow(owner) ? owner : NULL, DialogProc, 0);
    // A dialog that cannot be shown answers continue.
    return r < 0 ? 0 : (s32)r;
}

// GetCurrentFiber reads the thread block through a segment register, which
// GCC's bounds check takes for an access to an empty array.
LPVOID CurrentFibre()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    return GetCurrentFiber();
#pragma GCC diagnostic pop
}

// Lives on the stack of the waiting caller, which does not go on until the fibre has stored the
// result and switched back.
struct FibreRun {
    LPVOID caller;
    s32 result;
};

VOID CALLBACK DialogFibre(LPVOID parameter)
{
    FibreRun* run = (FibreRun*)parameter;
    run->result = RunDialog();
    // The fibre must switch away here, because returning from a fibre's function ends the thread.
    SwitchToFiber(run->caller);
}

}  // namespace

extern "C" {

bool k4xDebugLinkAllowed(const char* url)
{
    static const char* const schemes[] = {"http://", "https://", "mailto:"};
    if (url == NULL)
        return false;
    for (const char* scheme : schemes) {
        if (_strnicmp(url, scheme, strlen(scheme)) == 0)
            return true;
    }
    return false;
}

s32 k4xDebugShowDialog_platform(void)
{
    // A full-screen picture would cover the dialog.
    k4xSurfaceSetFullScreen(false);
    // With stack switching the call already runs on the runtime's own stack.
    if (k4xStackSwitchIsEnabled()) {
        g->dialogResult = RunDialog();
        return g->dialogResult;
    }
    FibreRun run = {NULL, 0};
    // A thread must be a fibre before it can switch to one, and converting it twice fails. It
    // stays a fibre afterwards, so the next call takes the first branch.
    run.caller = IsThreadAFiber() ? CurrentFibre() : ConvertThreadToFiber(NULL);
    // If no fibre can be had, here or below, the dialog still runs on the caller's own stack.
    if (run.caller == NULL)
        return RunDialog();
    LPVOID fibre = CreateFiber(0, DialogFibre, &run);
    if (fibre == NULL)
        return RunDialog();
    SwitchToFiber(fibre);
    // Reached only after DialogFibre has switched back; deleting a fibre while it runs would end
    // the thread.
    DeleteFiber(fibre);
    g->dialogResult = run.result;
    return run.result;
}

}  // extern "C"
