// The text-entry dialog: the read-string extension's way of asking the
// user for a line of text. Caption and answer are UTF-8; the dialog runs
// on UTF-16 (the wide calls), so any script comes through.
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include <vector>

#include "k4xsurface.h"
#include "k4xui_platform.h"
#include "k4xwin32_resource.h"
#include "qzutf.h"

namespace {

// One call's arguments, kept on the stack of k4xWin32TextEntryDialog. The dialog procedure holds
// only a pointer to it, which stays valid because the dialog is modal: DialogBoxParamW does not
// return before the dialog has ended.
struct Request {
    const char* caption;
    unsigned flags;
    char* out;
    unsigned outSize;
};

const unsigned kMasked = 1, kEmailHint = 2, kUrlHint = 4;

HINSTANCE OwnModule()
{
    HMODULE module = NULL;
    // Looks the module up by an address inside it, so the dialog template is found even when this
    // code sits in a DLL and not in the executable. The reference count is left alone, so there is
    // no handle to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCWSTR)&OwnModule, &module);
    return module;
}

int ShownEdit(const Request* r)
{
    return (r->flags & kMasked) ? IDC_K4X_TEXT_ENTRY_MASKED : IDC_K4X_TEXT_ENTRY_PLAIN;
}

void Init(HWND dialog, const Request* r)
{
    int units = QzUTF8ToUTF16(r->caption, -1, NULL, 0);
    // At least one zero unit, so a caption that converts to nothing still gives a terminated empty
    // title.
    std::vector<u16> caption(units > 0 ? (size_t)units : 1, 0);
    if (units > 0)
        QzUTF8ToUTF16(r->caption, -1, caption.data(), (unsigned)units);
    SetWindowTextW(dialog, (const wchar_t*)caption.data());

    const wchar_t* hint = L"";
    if (r->flags & kEmailHint)
        hint = L"Please enter a valid Email address.";
    else if (r->flags & kUrlHint)
        hint = L"Please enter a valid URL.";
    SetDlgItemTextW(dialog, IDC_K4X_TEXT_ENTRY_HINT, hint);

    const int shown = ShownEdit(r);
    // The template holds both edits. The one not in use is hidden, and Answer picks the shown one
    // again through ShownEdit, so both must go by the same flag.
    const int hidden =
        shown == IDC_K4X_TEXT_ENTRY_PLAIN ? IDC_K4X_TEXT_ENTRY_MASKED : IDC_K4X_TEXT_ENTRY_PLAIN;
    ShowWindow(GetDlgItem(dialog, hidden), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, shown), SW_SHOW);
    SetFocus(GetDlgItem(dialog, shown));
}

// The shown edit's text into the output buffer, cut to whole characters
// and always terminated.
void Answer(HWND dialog, const Request* r)
{
    if (r->out == NULL || r->outSize < 2)
        return;
    // As many UTF-16 units as out has bytes are enough, since a unit never takes less than one
    // byte in UTF-8. With outSize 16, at most 15 units are read and 15 bytes are offered to the
    // conversion; byte 15 is kept for the terminator.
    std::vector<wchar_t> text(r->outSize, 0);
    GetDlgItemTextW(dialog, ShownEdit(r), text.data(), (int)r->outSize);
    text[r->outSize - 1] = 0;
    QzUTF16ToUTF8((const u16*)text.data(), -1, r->out, r->outSize - 1);
    r->out[r->outSize - 1] = 0;
}

INT_PTR CALLBACK TextEntryProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, which is why that case reads lParam
    // instead.
    const Request* r = (const Request*)GetWindowLongPtrW(dialog, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Init(dialog, (const Request*)lParam);
        return FALSE;  // the focus is set
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            Answer(dialog, r);
            EndDialog(dialog, 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    case WM_CLOSE: EndDialog(dialog, 1); return TRUE;
    default: break;
    }
    return FALSE;
}

}  // namespace

// Returns 0 after OK, 1 after Cancel or closing the window, and -1 when DialogBoxParamW reports
// that failure.
extern "C" int k4xWin32TextEntryDialog(const char* captionUtf8, unsigned flags, char* out, unsigned outSize)
{
    // Cleared before the dialog opens, because only OK writes an answer: a cancelled or failed
    // dialog leaves an empty string.
    if (out != NULL && outSize > 0)
        memset(out, 0, outSize);
    Request r = {captionUtf8 != NULL ? captionUtf8 : "", flags, out, outSize};
    INT_PTR result = DialogBoxParamW(OwnModule(), MAKEINTRESOURCEW(IDD_K4X_TEXT_ENTRY),
                                     (HWND)g_k4xSurfaceGlobals.mainWindow, TextEntryProc, (LPARAM)&r);
    return result == -1 ? -1 : (int)result;
}
