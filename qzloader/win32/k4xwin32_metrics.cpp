// The Metrics Display: the metric folders as a tree on the left, the
// selected folder's metrics in a list on the right, refreshed every 20 ms,
// a splitter between them, and a context menu that resets maxima, exports
// the folder as CSV and graphs an integer metric. Modeless, owned by the
// main window, on the device thread. The model (k4xmetrics_view.h) keeps
// the folders and rows; this file shows them.
#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>

#include <string>

#include "k4xgl_thunks.h"
#include "k4xmetrics.h"
#include "k4xmetrics_view.h"
#include "k4xtimer.h"
#include "k4xwin32_commctrl.h"
#include "k4xwin32_metrics.h"
#include "k4xwin32_resource.h"
#include "qztrace.h"

namespace {

const UINT_PTR kTimer = 1;
const UINT kTickMs = 20;
const int kGap = 7;            // between the tree and the list
const int kMinPane = 40;       // neither pane gets narrower
const int kSplitterZone = 20;  // the cursor this near the splitter drags it

// The tree and the list as the model sees them. Rows are found by their
// item data, which the model keeps unique.
class Sink : public k4xMetricsViewSink {
public:
    // Open fills both in right after building the Display, before the model makes its first call
    // through the sink.
    HWND tree = NULL, list = NULL;

    // The tree item handle goes back to the model as an opaque pointer, which it hands in again as
    // a parent or to DeleteFolder. The folder pointer travels as the item's data, and Notify reads
    // it from there when the selection changes.
    void* AddFolder(void* parent, const char* text, k4xMetricsFolder* folder) override
    {
        TVINSERTSTRUCTA insert = {};
        insert.hParent = parent != NULL ? (HTREEITEM)parent : TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = (LPSTR)text;
        insert.item.lParam = (LPARAM)folder;
        return (void*)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&insert);
    }
    void DeleteFolder(void* item) override { SendMessageA(tree, TVM_DELETEITEM, 0, (LPARAM)item); }
    void InsertRowAtTop(u32 itemData, const char* leaf) override
    {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = 0;
        item.pszText = (LPSTR)leaf;
        item.lParam = (LPARAM)itemData;
        SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    }
    // The row is looked up at each call because its index changes with every insertion at the top
    // and every sort. Item data that is no longer listed is ignored.
    void SetCell(u32 itemData, int column, const char* text) override
    {
        const int row = Find(itemData);
        if (row < 0)
            return;
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = (LPSTR)text;
        SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    }
    void DeleteRow(u32 itemData) override
    {
        const int row = Find(itemData);
        if (row >= 0)
            SendMessageA(list, LVM_DELETEITEM, (WPARAM)row, 0);
    }
    void DeleteAllRows() override { SendMessageA(list, LVM_DELETEALLITEMS, 0, 0); }

private:
    // Starting at -1 searches the list from its beginning. The result is the row's index, or -1
    // when no row carries the item data.
    int Find(u32 itemData) const
    {
        LVFINDINFOA find = {};
        find.flags = LVFI_PARAM;
        find.lParam = (LPARAM)itemData;
        return (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
    }
};

// The view is built with the sink's address, so sink has to stay declared before view: members are
// built in that order and destroyed in reverse.
struct Display {
    HWND window = NULL;
    Sink sink;
    k4xMetricsView view{&sink};
    int splitter = 0;  // the tree's client width + 3
    bool dragging = false, hovering = false;
    int dragStartX = 0, dragStartWidth = 0;
    std::string chosen;  // the metric of the last context menu
    bool hasChosen = false;
    WNDPROC treeProc = NULL, listProc = NULL;
};

// Open sets g_Dialog and g_State together and Close clears both, so there is one Metrics Display
// at a time. The window procedures reach the Display through g_State and must allow for NULL.
HWND g_Dialog;
HWND g_Owner;
Display* g_State;
// The list's sort, for the process.
int g_SortColumn = -1;
// A first click on column 1 sorts it ascending, a second one descending, and a click on column 0
// then starts ascending again.
bool g_Ascending = true;

// treeWidth is the tree's outer width. In a client area 500 wide, a tree of 160 puts the list at
// 167 with a width of 333. The 40 pixel minimum is applied by SetSplitterCursor, not here.
void Layout(Display* d, int treeWidth)
{
    RECT client;
    GetClientRect(d->window, &client);
    MoveWindow(d->sink.tree, 0, 0, treeWidth, client.bottom, TRUE);
    MoveWindow(d->sink.list, treeWidth + kGap, 0, client.right - treeWidth - kGap, client.bottom, TRUE);
}

// Measures the outer width, borders and scroll bar included, because MoveWindow takes outer sizes.
// Feeding the client width back into Layout would shrink the tree at every WM_SIZE.
int TreeWidth(const Display* d)
{
    RECT r;
    GetWindowRect(d->sink.tree, &r);
    return r.right - r.left;
}

// A mouse move without the left button over the tree or the list ends a
// splitter drag.
LRESULT CALLBACK PaneProc(HWND pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The panes outlive the Display for a moment, since a parent gets WM_DESTROY before its
    // children are destroyed. With the state gone, messages go to the procedure of the pane's
    // window class.
    Display* d = g_State;
    WNDPROC original = NULL;
    if (d != NULL)
        original = pane == d->sink.tree ? d->treeProc : d->listProc;
    // A button released over a pane is reported to that pane, not to the dialog, so the dialog's
    // own WM_LBUTTONUP would miss the end of the drag.
    if (d != NULL && msg == WM_MOUSEMOVE && !(wParam & MK_LBUTTON))
        d->dragging = false;
    if (original == NULL)
        original = (WNDPROC)GetClassLongPtrA(pane, GCLP_WNDPROC);
    return CallWindowProcA(original, pane, msg, wParam, lParam);
}

void Subclass(Display* d)
{
    d->treeProc = (WNDPROC)SetWindowLongPtrA(d->sink.tree, GWLP_WNDPROC, (LONG_PTR)PaneProc);
    d->listProc = (WNDPROC)SetWindowLongPtrA(d->sink.list, GWLP_WNDPROC, (LONG_PTR)PaneProc);
}

void Unsubclass(Display* d)
{
    if (d->treeProc != NULL)
        SetWindowLongPtrA(d->sink.tree, GWLP_WNDPROC, (LONG_PTR)d->treeProc);
    if (d->listProc != NULL)
        SetWindowLongPtrA(d->sink.list, GWLP_WNDPROC, (LONG_PTR)d->listProc);
}

void AddColumn(HWND list, int index, const char* text, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = (LPSTR)text;
    column.cx = width;
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)index, (LPARAM)&column);
}

// Runs inside CreateDialogParamA, on WM_INITDIALOG. The state is published before the first
// Rebuild, because filling the tree can send notifications to MetricsProc, which drops them while
// g_State is NULL.
void Open(HWND window)
{
    Display* d = new Display;
    d->window = window;
    d->sink.tree = GetDlgItem(window, IDC_K4X_METRICS_TREE);
    d->sink.list = GetDlgItem(window, IDC_K4X_METRICS_LIST);
    g_State = d;
    g_Dialog = window;
    d->view.Rebuild(k4xTimerGetMsInternal());
    SetTimer(window, kTimer, kTickMs, NULL);
    AddColumn(d->sink.list, 0, "Metric", 160);
    AddColumn(d->sink.list, 1, "Value", 200);
    AddColumn(d->sink.list, 2, "Max", 68);
    RECT tree;
    GetClientRect(d->sink.tree, &tree);
    d->splitter = tree.right;
    Layout(d, TreeWidth(d));
    Subclass(d);
    k4xWin32GraphSetOwner(g_Owner);
}

// g_State is cleared before the Display is deleted, so messages that still arrive while the window
// goes down find NULL and not a freed object. Unsubclass comes before the delete because it reads
// the saved procedures from the Display.
void Close(HWND window)
{
    k4xWin32CloseGraphWindow();
    KillTimer(window, kTimer);
    Display* d = g_State;
    g_State = NULL;
    g_Dialog = NULL;
    if (d != NULL) {
        Unsubclass(d);
        delete d;
    }
}

// The list passes the two rows' item data, not their indexes, and the Display given as WPARAM of
// LVM_SORTITEMS.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM sort)
{
    const Display* d = (const Display*)sort;
    return d->view.CompareRows((u32)a, (u32)b, g_SortColumn, g_Ascending);
}

void Sort(Display* d, int column)
{
    if (column == g_SortColumn) {
        g_Ascending = !g_Ascending;
    } else {
        g_SortColumn = column;
        g_Ascending = true;
    }
    SendMessageA(d->sink.list, LVM_SORTITEMS, (WPARAM)d, (LPARAM)CompareRows);
}

void ContextMenu(Display* d, LPARAM at)
{
    // The casts to short keep the sign of coordinates on a monitor left of or above the primary
    // one: a low word of 0xFF38 is -200, not 65336.
    POINT screen = {(short)LOWORD(at), (short)HIWORD(at)};
    // A position of -1 means the menu was asked for from the keyboard, so the cursor's position is
    // used.
    if (at == (LPARAM)-1)
        GetCursorPos(&screen);
    LVHITTESTINFO hit = {};
    hit.pt = screen;
    ScreenToClient(d->sink.list, &hit.pt);
    const int row = (int)SendMessageA(d->sink.list, LVM_HITTEST, 0, (LPARAM)&hit);
    // A point over the tree, the gap or the empty part of the list hits no row and brings up no
    // menu.
    if (row < 0)
        return;
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageA(d->sink.list, LVM_GETITEMA, 0, (LPARAM)&item);
    const std::string* name = d->view.RowMetric((u32)item.lParam);
    // The name is copied, not the metric's pointer: the choice arrives later as a WM_COMMAND, and
    // timer ticks can run while the menu is open. Command looks the name up again and copes with a
    // metric that is gone.
    d->hasChosen = name != NULL;
    d->chosen = name != NULL ? *name : std::string();
    const k4xMetric* m = d->hasChosen ? k4xMetricsFind(d->chosen.c_str()) : NULL;
    HMENU menu = LoadMenuA(k4xWin32ResourceModule(), MAKEINTRESOURCEA(IDR_K4X_METRICS_MENU));
    if (menu == NULL)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    // The entries at positions 0 and 3 need an integer metric. They are addressed by position, so
    // reordering the menu resource means changing these numbers.
    if (m == NULL || m->type != METRIC_INT) {
        EnableMenuItem(popup, 0, MF_BYPOSITION | MF_GRAYED);
        EnableMenuItem(popup, 3, MF_BYPOSITION | MF_GRAYED);
    }
    TrackPopupMenu(popup, TPM_LEFTBUTTON, screen.x, screen.y, 0, d->window, NULL);
    // This destroys the popup too, which belongs to the loaded menu.
    DestroyMenu(menu);
}

bool WriteWhole(HANDLE file, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 256 MiB: 600
        // MiB is written as 256, 256 and 88.
        DWORD chunk = (DWORD)(data.size() - done > 0x10000000 ? 0x10000000 : data.size() - done);
        // A write that succeeds but takes no bytes counts as a failure, otherwise the loop would
        // never end. Empty data succeeds without a write.
        DWORD written = 0;
        if (!WriteFile(file, data.data() + done, chunk, &written, NULL) || written == 0)
            return false;
        done += written;
    }
    return true;
}

void Export(Display* d)
{
    char path[MAX_PATH + 1] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = d->window;
    // Pairs of description and pattern, each ended by a zero. The literal's own terminator adds
    // the second zero that closes the whole list.
    ofn.lpstrFilter = "CSV (*.csv)\0*.csv\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = "csv";
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    // The dialog needs a large stack.
    const void* save = k4xWin32GetSaveFileNameFunction();
    const BOOL chosen = save != NULL && (BOOL)k4xGLStackCall(save, &ofn);
    // The window may have gone while the dialog was open (metrics off).
    if (!chosen || g_State != d)
        return;
    // The text is built before the file is created, because CREATE_ALWAYS empties an existing
    // file: when ExportCsv fails, the old contents stay.
    std::string csv;
    if (!d->view.ExportCsv(&csv))
        return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        QZ_TRACE(DEVICE, ("metrics: export: cannot create %s", path));
        return;
    }
    const bool ok = WriteWhole(file, csv);
    CloseHandle(file);
    if (!ok)
        QZ_TRACE(DEVICE, ("metrics: export: cannot write %s", path));
}

void Command(Display* d, int id)
{
    // NULL when the last menu had no metric or the metric has since gone. Resetting everything and
    // exporting do not need it.
    k4xMetric* m = d->hasChosen ? k4xMetricsFind(d->chosen.c_str()) : NULL;
    switch (id) {
    case ID_K4X_METRICS_RESET_ALL: k4xMetricsSnapshot(); break;
    case ID_K4X_METRICS_RESET_MAX:
        if (m != NULL)
            m->peak = 0;
        break;
    case ID_K4X_METRICS_EXPORT: Export(d); break;
    case ID_K4X_METRICS_ADD_TO_GRAPH:
        // The graph gets the address of the live value, not a copy of it.
        if (m != NULL && m->type == METRIC_INT)
            k4xWin32GraphAddMetric(&m->current, d->chosen.c_str());
        break;
    default: break;
    }
}

// The splitter follows the cursor while dragging; near it the cursor is the
// sizing arrow.
bool SetSplitterCursor(Display* d)
{
    // The drag is moved from WM_SETCURSOR, which Windows sends only while no window has captured
    // the mouse. Adding SetCapture to the drag would stop the splitter from following the cursor.
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(d->window, &at);
    RECT client;
    GetClientRect(d->window, &client);
    if (d->dragging) {
        // The list keeps its 40 pixels beside the gap too.
        int width = at.x + d->dragStartWidth - d->dragStartX;
        // With a client width of 600 the tree can grow to 553. The minimum is tested last, so in a
        // window 80 wide, where the upper limit is 33, the tree still gets 40.
        if (width > client.right - kGap - kMinPane)
            width = client.right - kGap - kMinPane;
        if (width < kMinPane)
            width = kMinPane;
        Layout(d, width);
    }
    RECT tree;
    GetClientRect(d->sink.tree, &tree);
    // Measured after Layout, so it matches the width just set. A tree client width of 180 puts the
    // splitter at 183, and the cursor counts as near it from 163 to 203.
    d->splitter = tree.right + 3;
    RECT treeWindow;
    GetWindowRect(d->sink.tree, &treeWindow);
    const int height = treeWindow.bottom - treeWindow.top;
    d->hovering = d->dragging || (abs(at.x - d->splitter) <= kSplitterZone && at.y >= 0 && at.y < height);
    if (!d->hovering)
        return false;
    SetCursor(LoadCursor(NULL, IDC_SIZEWE));
    return true;
}

void Notify(Display* d, const NMHDR* h)
{
    if (h->idFrom == IDC_K4X_METRICS_TREE && (h->code == TVN_SELCHANGEDA || h->code == TVN_SELCHANGEDW)) {
        // Both forms hold the new item's data at the same place.
        const NMTREEVIEWA* tv = (const NMTREEVIEWA*)h;
        // The new item is NULL when nothing is selected any more, and the view is then given no
        // folder.
        k4xMetricsFolder* folder = tv->itemNew.hItem != NULL ? (k4xMetricsFolder*)tv->itemNew.lParam : NULL;
        d->view.Select(folder);
        // A folder deleted by the rebuild moves the selection: the rows
        // come back at the next tick.
        if (!d->view.Rebuilding())
            d->view.Refresh();
    } else if (h->idFrom == IDC_K4X_METRICS_LIST && h->code == LVN_COLUMNCLICK) {
        Sort(d, ((const NMLISTVIEW*)h)->iSubItem);
    }
}

INT_PTR CALLBACK MetricsProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Display* d = g_State;
    // Handled ahead of the state check, since Open is what creates the state. Messages that come
    // before it get the default handling.
    if (msg == WM_INITDIALOG) {
        Open(window);
        return TRUE;
    }
    if (d == NULL || d->window != window)
        return FALSE;
    switch (msg) {
    case WM_TIMER:
        if (wParam == kTimer) {
            // Re-armed at every tick.
            SetTimer(window, kTimer, kTickMs, NULL);
            k4xWin32MetricsDialogTick();
        }
        return TRUE;
    case WM_NOTIFY:
        // The default answer (0) stands: nothing here vetoes a change.
        Notify(d, (const NMHDR*)lParam);
        return FALSE;
    case WM_CONTEXTMENU: ContextMenu(d, lParam); return TRUE;
    case WM_COMMAND:
        // Escape, through the dialog manager.
        if (LOWORD(wParam) == IDCANCEL)
            DestroyWindow(window);
        else
            Command(d, LOWORD(wParam));
        return TRUE;
    case WM_SETCURSOR:
        if (!SetSplitterCursor(d))
            return FALSE;
        // A dialog procedure passes a message's answer through DWLP_MSGRESULT. TRUE here keeps the
        // panes from putting their own cursor back.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_LBUTTONDOWN:
        if (d->hovering) {
            d->dragging = true;
            // Client coordinates of the dialog, the same space SetSplitterCursor converts the
            // cursor into, so the two can be subtracted.
            d->dragStartX = (short)LOWORD(lParam);
            d->dragStartWidth = d->splitter;
        }
        return TRUE;
    case WM_LBUTTONUP: d->dragging = false; return TRUE;
    case WM_MOUSEMOVE:
        if (!(wParam & MK_LBUTTON))
            d->dragging = false;
        return TRUE;
    case WM_SIZE: Layout(d, TreeWidth(d)); return TRUE;
    case WM_CLOSE: DestroyWindow(window); return TRUE;
    case WM_DESTROY: Close(window); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

extern "C" {

void k4xWin32ShowMetricsDialog(HWND owner)
{
    // Stored before the dialog is created, because Open hands it to the graph window during
    // CreateDialogParamA.
    g_Owner = owner;
    if (g_Dialog != NULL)
        return;
    // The tree and list window classes must be registered first, or the dialog template's controls
    // cannot be created.
    k4xWin32InitCommonControls(ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES);
    HWND window = CreateDialogParamA(k4xWin32ResourceModule(), MAKEINTRESOURCEA(IDD_K4X_METRICS), owner,
                                     MetricsProc, 0);
    if (window == NULL) {
        QZ_TRACE(DEVICE, ("metrics: the Metrics Display cannot be created (%lu)", GetLastError()));
        return;
    }
    ShowWindow(window, SW_SHOW);
}

void k4xWin32CloseMetricsDialog(void)
{
    // g_Dialog is cleared by Close during this call, so a second call does nothing.
    if (g_Dialog != NULL)
        DestroyWindow(g_Dialog);
}

HWND k4xWin32MetricsDialogWindow(void)
{
    return g_Dialog;
}

// Does nothing while no Metrics Display is open, so it may be called at any time on the device
// thread.
void k4xWin32MetricsDialogTick(void)
{
    if (g_State != NULL)
        g_State->view.Tick(k4xTimerGetMsInternal());
}

}  // extern "C"
