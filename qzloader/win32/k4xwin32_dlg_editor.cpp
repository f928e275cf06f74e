// The Settings Editor: every device setting in one resizable table (name,
// type, default, permitted values, value). A row is edited in the value
// editor, which checks the text against the setting; edits stay in the
// table until OK writes every row back and saves, Cancel drops them.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "k4xemulator_config.h"
#include "k4xwin32_commctrl.h"
#include "k4xwin32_config_dialogs.h"
#include "k4xwin32_config_resource.h"
#include "k4xwin32_dlgsettings.h"

namespace {

enum Column { kName, kType, kDefault, kAllowed, kValue, kColumns };

// Texts the editor reads back from its rows: 511 characters at most.
const int kTextSize = 512;

const int kMinimumSize = 200;

// Each column's share of the list's width, kept while the process runs so
// that a column resized by hand keeps its proportion.
float g_fractions[kColumns];

// The open editor's rows in the list's order: each setting's name and the
// value its Value column shows (the edited one until OK). Reading a list
// view's texts back costs a message per cell; OK reads these instead.
struct EditorRow {
    std::string name, value;
};
std::vector<EditorRow> g_rows;

// At most 511 characters, as the editor's texts.
std::string Cut(const char* text)
{
    return std::string(text, strnlen(text, kTextSize - 1));
}

HWND List(HWND dialog)
{
    return GetDlgItem(dialog, IDC_K4X_EDITOR_LIST);
}

int ListClientWidth(HWND list)
{
    RECT r;
    GetClientRect(list, &r);
    return r.right - r.left;
}

int ColumnWidth(HWND list, int column)
{
    return (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, (WPARAM)column, 0);
}

// Shares from the columns' widths; changed, when given, is a width not yet
// in the list (a divider just let go). A list with no width (the dialog
// minimised) would give infinite shares: the old ones stay.
void RecordFractions(HWND list, int changed = -1, int changedWidth = 0)
{
    const int width = ListClientWidth(list);
    if (width <= 0)
        return;
    for (int c = 0; c < kColumns; ++c)
        g_fractions[c] = (float)(c == changed ? changedWidth : ColumnWidth(list, c)) / (float)width;
}

void ItemText(HWND list, int row, int column, char* out, int size)
{
    out[0] = 0;
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = out;
    item.cchTextMax = size;
    SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

void SetItemText(HWND list, int row, int column, const char* text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = (LPSTR)text;
    SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

int SelectedRow(HWND list)
{
    return (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

const char* TypeName(int type)
{
    switch (type) {
    case CONFIG_TYPE_INT: return "int";
    case CONFIG_TYPE_BOOL: return "bool";
    case CONFIG_TYPE_STRING: return "string";
    case CONFIG_TYPE_FLOAT: return "float";
    default: return "";
    }
}

void AddColumns(HWND list)
{
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    static const char* const kTitles[kColumns] = {"Setting", "Type", "Default Value", "Permitted Values",
                                                  "Value"};
    static const int kWidths[kColumns] = {120, 60, 80, 290, 85};
    for (int c = 0; c < kColumns; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = (LPSTR)kTitles[c];
        column.cx = kWidths[c];
        column.iSubItem = c;
        SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)c, (LPARAM)&column);
    }
}

void AddRows(HWND list)
{
    QzArray<QzString<160>> names = {};
    k4xEmulatorConfigListNames(&names);
    g_rows.clear();
    for (u32 i = 0; i < names.num_p; ++i) {
        const char* name = names.p[i].c_str();
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = (int)i;
        item.pszText = (LPSTR)name;
        // The list keeps its rows sorted: the row is where it went.
        const int row = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        if (row < 0 || row > (int)g_rows.size())
            continue;
        const char* value = k4xEmulatorConfigGetString(name);
        g_rows.insert(g_rows.begin() + row, EditorRow{Cut(name), Cut(value)});
        SetItemText(list, row, kType, TypeName(k4xEmulatorConfigGetType(name)));
        SetItemText(list, row, kDefault, k4xEmulatorConfigGetDefault(name));
        SetItemText(list, row, kAllowed, k4xEmulatorConfigGetAllowed(name));
        SetItemText(list, row, kValue, value);
    }
    names.Free();
}

void Layout(HWND dialog, int width, int height)
{
    // OK and Cancel keep the template's margin and gap (in dialog units)
    // and their own sizes, whatever the font and DPI make of those; the
    // list, 97% wide, ends a margin above them.
    RECT units = {7, 7, 4, 0};
    MapDialogRect(dialog, &units);
    HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
    RECT okRect = {}, cancelRect = {};
    GetWindowRect(ok, &okRect);
    GetWindowRect(cancel, &cancelRect);
    const int okWidth = okRect.right - okRect.left, cancelWidth = cancelRect.right - cancelRect.left;
    const int buttonHeight = okRect.bottom - okRect.top;
    const int okX = width - units.left - okWidth, buttonY = height - units.top - buttonHeight;
    SetWindowPos(ok, NULL, okX, buttonY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(cancel, NULL, okX - units.right - cancelWidth, buttonY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND list = List(dialog);
    RECT listRect = {};
    GetWindowRect(list, &listRect);
    POINT listTop = {listRect.left, listRect.top};
    ScreenToClient(dialog, &listTop);
    const int listHeight = buttonY - units.top - listTop.y;
    SetWindowPos(list, NULL, 0, 0, (int)(0.97 * width), listHeight > 0 ? listHeight : 0,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int client = ListClientWidth(list);
    for (int c = 0; c < kColumns; ++c)
        SendMessageA(list, LVM_SETCOLUMNWIDTH, (WPARAM)c, (LPARAM)(int)((float)client * g_fractions[c]));
}

// Writes every row in the list's order, changed or not, and saves (which
// may ask to restart).
void WriteRows()
{
    for (const EditorRow& r : g_rows)
        k4xEmulatorConfigSet(r.name.c_str(), r.value.c_str(), false);
    // The user pressed OK: a restart is asked for even in an unattended run.
    k4xEmulatorConfigSetUserActing(true);
    k4xEmulatorConfigSave(false);
    k4xEmulatorConfigSetUserActing(false);
}

// The value editor of the editor's selected row (lParam: the list).
INT_PTR CALLBACK ValueEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND list = (HWND)GetWindowLongPtrA(dialog, DWLP_USER);
    char name[kTextSize], text[kTextSize + 64];
    switch (message) {
    case WM_INITDIALOG: {
        list = (HWND)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const int row = SelectedRow(list);
        char value[kTextSize];
        ItemText(list, row, kName, name, sizeof name);
        ItemText(list, row, kValue, value, sizeof value);
        snprintf(text, sizeof text, "Enter new value for %s", name);
        SetWindowTextA(dialog, text);
        SetDlgItemTextA(dialog, IDC_K4X_VALUE_EDIT, value);
        char allowed[4200];
        snprintf(allowed, sizeof allowed, "Permitted Values: %s", k4xEmulatorConfigGetAllowed(name));
        SetDlgItemTextA(dialog, IDC_K4X_VALUE_ALLOWED, allowed);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const int row = SelectedRow(list);
            ItemText(list, row, kName, name, sizeof name);
            GetDlgItemTextA(dialog, IDC_K4X_VALUE_EDIT, text, kTextSize);
            const int type = k4xEmulatorConfigGetType(name);
            if (!k4xWin32DlgValidate(dialog, name, text, (k4xWin32DlgSettingType)type, false))
                return TRUE;
            if (type == CONFIG_TYPE_BOOL && _stricmp(text, "true") == 0)
                strcpy(text, "true");
            else if (type == CONFIG_TYPE_BOOL && _stricmp(text, "false") == 0)
                strcpy(text, "false");
            SetItemText(list, row, kValue, text);
            if (row >= 0 && row < (int)g_rows.size())
                g_rows[row].value = text;
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    }
    return FALSE;
}

bool IsEndTrack(const NMHDR* header, HWND list)
{
    return (header->code == HDN_ENDTRACKA || header->code == HDN_ENDTRACKW) &&
           header->hwndFrom == (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND list = List(dialog);
        AddColumns(list);
        AddRows(list);
        RecordFractions(list);
        RECT client;
        GetClientRect(dialog, &client);
        SetWindowPos(dialog, NULL, 0, 0, client.right - client.left, client.bottom - client.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_SIZE: Layout(dialog, LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = (MINMAXINFO*)lParam;
        info->ptMinTrackSize.x = kMinimumSize;
        info->ptMinTrackSize.y = kMinimumSize;
        return TRUE;
    }
    case WM_NOTIFY: {
        // Notifications not handled here keep their default answer.
        const NMHDR* header = (const NMHDR*)lParam;
        HWND list = List(dialog);
        if (IsEndTrack(header, list)) {
            // Sent before the column takes its new width: that is in the
            // notification's item. Its layout is the same in both forms.
            const NMHEADERA* track = (const NMHEADERA*)lParam;
            if (track->pitem != NULL && (track->pitem->mask & HDI_WIDTH))
                RecordFractions(list, track->iItem, track->pitem->cxy);
            else
                RecordFractions(list);
        } else if (header->idFrom == IDC_K4X_EDITOR_LIST && header->code == LVN_ITEMACTIVATE) {
            // Already on the editor's large stack: opened directly.
            if (SelectedRow(list) >= 0)
                DialogBoxParamA(k4xWin32UiModule(), MAKEINTRESOURCEA(IDD_K4X_VALUE_EDITOR), dialog,
                                ValueEditorProc, (LPARAM)list);
        }
        return FALSE;
    }
    case WM_HELP: k4xWin32ShowHelp(104); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            WriteRows();
            g_rows.clear();
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            g_rows.clear();
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    case WM_CLOSE:
        g_rows.clear();
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

extern "C" int k4xWin32OpenSettingsEditor(HWND owner)
{
    k4xWin32InitCommonControls(ICC_LISTVIEW_CLASSES);
    return k4xWin32RunModal(owner, IDD_K4X_SETTINGS_EDITOR, EditorProc, 0);
}
