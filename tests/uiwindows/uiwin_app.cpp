// The windows tests' application, run by the launcher with metrics on. Its
// own thread makes every k4x call: it publishes metrics through the
// "Metrics" extension and changes them when the driver asks (a queue
// inside the process), and asks read-string questions. The driver's thread
// (no k4x calls) works the simulator's windows as [test] case says and
// reports in uiwin_driver.txt in the data folder; where the test captures
// a window, the driver reports "capture <name> <window>" and waits for the
// file captured-<name> in the data folder.
//   display  the Metrics Display: folders, rows, export, menu, sort, reset
//   graph    the graph window: traces, colours, scale, zoom, removal
//   off      metrics switched off with both windows open
//   about    the About box
//   text     the text entry through the read-string extension
#include "k4x.h"
#include "k4x/k4x_ext.h"
#include "k4x/k4x_ext_tables.h"

#include <windows.h>

#include <commctrl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/k4x_dlgdriver.h"
#include "../support/k4x_testapp.h"
#include "../support/k4x_wait.h"

namespace {

using namespace k4xdriver;

const int kTree = 1039, kList = 1041, kGraphList = 1042;
const int kResetMax = 40040, kResetAll = 40039, kExport = 40041, kAddToGraph = 40046, kRemove = 40045;
const int kDisplayMetrics = 40038, kToggleMetrics = 40054, kAbout = 40048, kExit = 40020;

k4xExtMetricsTable g_Metrics;

// ---- Work for the application's thread.

CRITICAL_SECTION g_Lock;
std::function<void()> g_Work;
HANDLE g_Done;
volatile LONG g_Stop;

// Runs work on the application's thread and waits for it.
bool OnApp(const std::function<void()>& work)
{
    EnterCriticalSection(&g_Lock);
    g_Work = work;
    LeaveCriticalSection(&g_Lock);
    return WaitForSingleObject(g_Done, 30000) == WAIT_OBJECT_0;
}

void RunPendingWork()
{
    std::function<void()> work;
    EnterCriticalSection(&g_Lock);
    work.swap(g_Work);
    LeaveCriticalSection(&g_Lock);
    if (work) {
        work();
        SetEvent(g_Done);
    }
}

// ---- The run's folder and the test's answers.

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The test captures the window, then makes the file.
bool Captured(Report& r, const std::string& data, const char* name, HWND window)
{
    r.Line("capture %s %llu", name, (unsigned long long)(uintptr_t)window);
    const std::string file = data + "\\captured-" + name;
    if (k4xtest::WaitUntil([&] { return Exists(file); }, std::string("the test's capture of ") + name, 30000))
        return true;
    r.Line("no capture of %s", name);
    return false;
}

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::string s(n > 0 ? (size_t)n : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &s[0], n, NULL, NULL);
    s.resize(strlen(s.c_str()));
    return s;
}

// ---- Tree and list.

std::string ItemText(HWND tree, HTREEITEM item)
{
    char text[300] = "";
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv);
    return text;
}

HTREEITEM TreeItem(HWND tree, const std::vector<std::string>& path)
{
    HTREEITEM at = NULL;
    for (const std::string& part : path) {
        HTREEITEM child =
            (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, at == NULL ? TVGN_ROOT : TVGN_CHILD, (LPARAM)at);
        while (child != NULL && ItemText(tree, child) != part)
            child = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)child);
        if (child == NULL)
            return NULL;
        at = child;
    }
    return at;
}

// The texts of an item's children, in order.
std::string Children(HWND tree, HTREEITEM parent)
{
    std::string s;
    HTREEITEM child = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, parent == NULL ? TVGN_ROOT : TVGN_CHILD,
                                              (LPARAM)parent);
    for (; child != NULL; child = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)child))
        s += (s.empty() ? "" : ",") + ItemText(tree, child);
    return s;
}

std::string Cell(HWND list, int row, int column, size_t size = 300)
{
    std::string text(size, '\0');
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = &text[0];
    item.cchTextMax = (int)size;
    SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    text.resize(strlen(text.c_str()));
    return text;
}

int RowCount(HWND list)
{
    return (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
}

// Every row as "name|value|max", joined by ';'.
std::string Rows(HWND list, int columns = 3)
{
    std::string s;
    for (int row = 0; row < RowCount(list); ++row) {
        if (row > 0)
            s += ";";
        for (int c = 0; c < columns; ++c)
            s += (c > 0 ? "|" : "") + Cell(list, row, c);
    }
    return s;
}

int FindRow(HWND list, const std::string& name)
{
    for (int row = 0; row < RowCount(list); ++row)
        if (Cell(list, row, 0) == name)
            return row;
    return -1;
}

// Selects the folder and waits until its rows are there.
bool ShowFolder(HWND display, const std::vector<std::string>& path, int rows)
{
    HWND tree = GetDlgItem(display, kTree), list = GetDlgItem(display, kList);
    HTREEITEM item = NULL;
    if (!k4xtest::WaitUntil([&] { return (item = TreeItem(tree, path)) != NULL; }, "the tree's item", 3000))
        return false;
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
    return k4xtest::WaitUntil([&] { return RowCount(list) == rows; }, "the list's rows of the item", 3000);
}

POINT RowPoint(HWND list, int row)
{
    RECT r = {};
    r.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    return p;
}

// Opens the window's context menu over a list row and reads the states of
// its items ("e" enabled, "g" greyed); the menu is closed again without a
// choice. "none" when no menu came.
std::string ContextMenu(HWND window, HWND list, int row)
{
    POINT p = RowPoint(list, row);
    PostMessageA(window, WM_CONTEXTMENU, (WPARAM)list, MAKELPARAM(p.x, p.y));
    HWND popup = WaitForWindow(NULL, 5000, "#32768");
    if (popup == NULL)
        return "none";
    HMENU menu = NULL;
    k4xtest::WaitUntil([&] { return (menu = (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0)) != NULL; },
                       "the context menu's items", 2000);
    std::string states;
    for (int i = 0; menu != NULL && i < GetMenuItemCount(menu); ++i)
        states += (i > 0 ? "," : "") +
                  std::string((GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_GRAYED) ? "g" : "e");
    PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    WaitGone(popup, 5000);
    return states;
}

// A message box of the device thread: a dialog with a box's text control
// that is not a file dialog.
BOOL CALLBACK FindBox(HWND w, LPARAM p)
{
    char cls[32] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(w) && GetDlgItem(w, 0xFFFF) != NULL &&
        GetDlgItem(w, 1148) == NULL && GetDlgItem(w, 1152) == NULL) {
        *(HWND*)p = w;
        return FALSE;
    }
    return TRUE;
}

// Answers every message box until none comes for quietMs; their texts.
std::string AnswerBoxes(HWND main, DWORD quietMs)
{
    std::string texts;
    const DWORD thread = GetWindowThreadProcessId(main, NULL);
    for (DWORD last = GetTickCount(); GetTickCount() - last < quietMs; Sleep(20)) {
        HWND box = NULL;
        EnumThreadWindows(thread, FindBox, (LPARAM)&box);
        if (box == NULL)
            continue;
        char text[1024] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        texts += std::string(texts.empty() ? "" : " / ") + text;
        // Yes where the box asks (replace the file), else OK.
        Post(box, GetDlgItem(box, IDYES) != NULL ? IDYES : IDOK);
        WaitGone(box, 5000);
        last = GetTickCount();
    }
    return texts;
}

// Export as CSV into path through the Save As dialog; the texts of any
// boxes that came.
std::string Export(HWND display, const std::string& path)
{
    Post(display, kExport);
    HWND save = WaitForWindow("Save As", 20000);
    if (save == NULL)
        return "no Save As";
    const int field = GetDlgItem(save, 1148) != NULL ? 1148 : 1152;
    SetText(save, field, path);
    Post(save, IDOK);
    std::string boxes = AnswerBoxes(GetWindow(display, GW_OWNER), 1500);
    if (IsWindow(save) && IsWindowVisible(save)) {
        Post(save, IDCANCEL);
        WaitGone(save, 5000);
    }
    return boxes;
}

HWND OpenDisplay(HWND main)
{
    Send(main, kDisplayMetrics);
    return WaitForWindow("Metrics Display", 10000);
}

// ---- display

void SetUpDisplayMetrics()
{
    k4xExtMetricsTable& m = g_Metrics;
    m.setInt("A/B/c", 5);
    m.setInt("A/\"x/y\"", 1);
    m.setInt("Order/b", 2);
    m.setInt("Order/a", 2);
    m.setInt("Order/c", 2);
    m.addInt("F/n", 4);
    k4xSurfaceShow();  // a frame: F/n's 4 is last frame's
    m.addInt("F/n", 2);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "a\"bcd";
    m.setString("F/s", text.c_str());
    m.setInt("Case/x", 1);
    m.setInt("Case\\X", 2);
    m.setInt("Sort/ten", 10);
    m.setInt("Sort/nine", 9);
    m.setInt("M/v", 50);
    m.setInt("M/v", 20);
    m.setInt("Gone/deep/x", 1);
    m.setInt("Odd//a", 1);
    m.setInt("Odd/", 2);
    m.setInt("Odd/\"open/x", 3);
    m.setInt(("Long/" + std::string(249, 'n')).c_str(), 4);
}

void DriveDisplay(Report& r, HWND main, const std::string& data)
{
    HWND d = OpenDisplay(main);
    if (d == NULL) {
        r.Line("no Metrics Display");
        return;
    }
    HWND tree = GetDlgItem(d, kTree), list = GetDlgItem(d, kList);
    r.Line("style thickframe=%d", (GetWindowLongA(d, GWL_STYLE) & WS_THICKFRAME) ? 1 : 0);
    k4xtest::WaitUntil([&] { return TreeItem(tree, {"Long"}) != NULL; }, "the tree's item Long", 3000);
    r.Line("root %s", Children(tree, NULL).c_str());
    r.Line("A %s", Children(tree, TreeItem(tree, {"A"})).c_str());
    const struct {
        std::vector<std::string> path;
        int rows;
    } folders[] = {{{"A", "B"}, 1}, {{"A"}, 1},   {{"Order"}, 3}, {{"F"}, 2},
                   {{"Case"}, 2},   {{"Odd"}, 3}, {{"Long"}, 1}};
    for (const auto& f : folders) {
        std::string name;
        for (const std::string& p : f.path)
            name += (name.empty() ? "" : "/") + p;
        if (!ShowFolder(d, f.path, f.rows)) {
            r.Line("rows %s: not shown (%s)", name.c_str(), Rows(list).c_str());
            continue;
        }
        if (name == "F") {
            // The 5000-character text: 1023 of it shown.
            const int row = FindRow(list, "s");
            r.Line("text shown %u", (unsigned)Cell(list, row, 1, 6000).size());
            r.Line("rows F: %s", Cell(list, FindRow(list, "n"), 1).c_str());
            continue;
        }
        r.Line("rows %s: %s", name.c_str(), Rows(list).c_str());
    }

    // The context menu: a string row greys items 0 and 3.
    ShowFolder(d, {"F"}, 2);
    r.Line("menu string %s", ContextMenu(d, list, FindRow(list, "s")).c_str());
    r.Line("menu int %s", ContextMenu(d, list, FindRow(list, "n")).c_str());
    r.Line("boxes '%s'", Export(d, data + "\\f.csv").c_str());
    ShowFolder(d, {"A", "B"}, 1);
    ContextMenu(d, list, 0);
    r.Line("boxes '%s'", Export(d, data + "\\b.csv").c_str());
    // Into a missing folder, and over a file another program holds open.
    r.Line("missing boxes '%s'", Export(d, data + "\\missing\\m.csv").c_str());
    const std::string held = data + "\\held.csv";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    WriteFile(file, "held", 4, &written, NULL);
    r.Line("held boxes '%s'", Export(d, held).c_str());
    CloseHandle(file);
    r.Line("held '%s'", ReadHostFile(held).c_str());

    // Sorting by the value column, then the other way.
    ShowFolder(d, {"Sort"}, 2);
    r.Line("sort before %s", Rows(list).c_str());
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = kList;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = 1;
    SendMessageA(d, WM_NOTIFY, kList, (LPARAM)&click);
    r.Line("sort once %s", Rows(list).c_str());
    SendMessageA(d, WM_NOTIFY, kList, (LPARAM)&click);
    r.Line("sort twice %s", Rows(list).c_str());

    // Both resets.
    ShowFolder(d, {"M"}, 1);
    r.Line("reset before %s", Rows(list).c_str());
    ContextMenu(d, list, 0);
    Send(d, kResetMax);
    k4xtest::WaitUntil([&] { return Cell(list, 0, 2) == "0"; }, "the reset maximum", 2000);
    r.Line("reset this %s", Rows(list).c_str());
    Send(d, kResetAll);
    k4xtest::WaitUntil([&] { return Cell(list, 0, 2) == "20"; }, "the reset values", 2000);
    r.Line("reset all %s", Rows(list).c_str());

    // The splitter: dragged far left and far right, each pane keeps 40
    // pixels.
    RECT client, treeRect;
    GetClientRect(d, &client);
    GetWindowRect(tree, &treeRect);
    auto setCursor = [&](int x) {
        POINT at = {x, 20};
        ClientToScreen(d, &at);
        // Where the screen's edges stop it.
        auto clamp = [](LONG v, LONG size) { return v < 0 ? 0 : v > size - 1 ? size - 1 : v; };
        const POINT want = {clamp(at.x, GetSystemMetrics(SM_CXSCREEN)),
                            clamp(at.y, GetSystemMetrics(SM_CYSCREEN))};
        auto there = [&] {
            POINT now;
            return GetCursorPos(&now) && now.x == want.x && now.y == want.y;
        };
        // A loaded X server reports a move late, or an earlier one after
        // it: the cursor is set until it holds there, and the window reads
        // it each time (a drag step from the same start is the same).
        for (int i = 0; i < 3; ++i) {
            k4xtest::WaitUntil(
                [&] {
                    if (!there())
                        SetCursorPos(at.x, at.y);
                    Sleep(20);
                    return there();
                },
                "the cursor where it was set", 5000);
            SendMessageA(d, WM_SETCURSOR, (WPARAM)d, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
    };
    const int splitter = treeRect.right - treeRect.left + 3;
    setCursor(splitter);
    SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(splitter, 20));
    setCursor(-200);
    GetWindowRect(tree, &treeRect);
    const int narrowest = treeRect.right - treeRect.left;
    setCursor(client.right + 200);
    GetWindowRect(tree, &treeRect);
    RECT listRect;
    GetWindowRect(list, &listRect);
    SendMessageA(d, WM_LBUTTONUP, 0, MAKELPARAM(client.right, 20));
    r.Line("splitter tree %d, then list %d, tree %d of %d", narrowest, (int)(listRect.right - listRect.left),
           (int)(treeRect.right - treeRect.left), (int)client.right);
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);

    // The last metric of a folder goes: the folder and its empty parent
    // leave the tree at a rebuild.
    ShowFolder(d, {"Gone", "deep"}, 1);
    OnApp([] { g_Metrics.remove("Gone/deep/x"); });
    const DWORD removed = GetTickCount();
    const bool gone = k4xtest::WaitUntil([&] { return TreeItem(tree, {"Gone"}) == NULL; },
                                         "the tree's item Gone to go", 5000);
    r.Line("gone %d after %lu ms, rows %d", gone ? 1 : 0, (unsigned long)(GetTickCount() - removed),
           RowCount(list));
    r.Line("root after %s", Children(tree, NULL).c_str());
    PostMessageA(d, WM_CLOSE, 0, 0);
    r.Line("closed %d", WaitGone(d, 5000) ? 1 : 0);
}

// ---- graph

HWND FindGraph()
{
    HWND w = FindWindowOfProcess("#32770", "");
    return w != NULL && GetDlgItem(w, kGraphList) != NULL ? w : NULL;
}

// The icon colour of a trace (COLORREF), drawn from the list's image list.
COLORREF IconColour(HWND list, int trace)
{
    HIMAGELIST images = (HIMAGELIST)SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(NULL, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = CLR_INVALID;
    if (images != NULL && ImageList_Draw(images, trace, dc, 0, 0, ILD_NORMAL))
        c = GetPixel(dc, 8, 8);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return c;
}

int RowTrace(HWND list, int row)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
    return (int)item.lParam;
}

bool AddToGraph(HWND d, HWND list, const char* leaf)
{
    const int row = FindRow(list, leaf);
    if (row < 0 || ContextMenu(d, list, row) == "none")
        return false;
    Send(d, kAddToGraph);
    return true;
}

void Wheel(HWND graph, HWND graphList, int delta)
{
    RECT client;
    GetClientRect(graph, &client);
    const int plotRight = client.right - 20, plotTop = 20;
    POINT p = {plotRight - 1, plotTop + 10};
    ClientToScreen(graph, &p);
    SendMessageA(graphList, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(p.x, p.y));
}

void DriveGraph(Report& r, HWND main, const std::string& data)
{
    OnApp([] {
        for (int i = 0; i < 17; ++i)
            g_Metrics.setInt(("G/m" + std::to_string(i)).c_str(), 10 + 5 * i);
        g_Metrics.setInt("G/v", 50);
        g_Metrics.setString("G/s", "text");
    });
    HWND d = OpenDisplay(main);
    if (d == NULL || !ShowFolder(d, {"G"}, 19)) {
        r.Line("no folder G");
        return;
    }
    HWND list = GetDlgItem(d, kList);
    r.Line("string add %d", AddToGraph(d, list, "s") ? 1 : 0);
    r.Line("graph after string %d", FindGraph() != NULL ? 1 : 0);
    AddToGraph(d, list, "v");
    HWND graph = NULL;
    k4xtest::WaitUntil([&] { return (graph = FindGraph()) != NULL; }, "the graph window", 5000);
    if (graph == NULL) {
        r.Line("no graph window");
        return;
    }
    const DWORD opened = GetTickCount();
    HWND glist = GetDlgItem(graph, kGraphList);
    r.Line("graph style thickframe=%d owner=%d", (GetWindowLongA(graph, GWL_STYLE) & WS_THICKFRAME) ? 1 : 0,
           GetWindow(graph, GW_OWNER) == main ? 1 : 0);
    r.Line("graph rows %s", Rows(glist, 2).c_str());
    OnApp([] { g_Metrics.setInt("G/v", 42); });
    const bool followed = k4xtest::WaitUntil([&] { return Cell(glist, 0, 1) == "42"; },
                                             "the graph's list to follow the value", 5000);
    r.Line("last value %d after %lu ms", followed ? 1 : 0, (unsigned long)(GetTickCount() - opened));

    for (int i = 0; i < 15; ++i)
        AddToGraph(d, list, ("m" + std::to_string(i)).c_str());
    r.Line("graph count %d", RowCount(glist));
    std::string colours;
    for (int row = 0; row < RowCount(glist); ++row) {
        char c[16];
        snprintf(c, sizeof c, "%06lx", (unsigned long)IconColour(glist, RowTrace(glist, row)));
        colours += (row > 0 ? "," : "") + std::string(c);
    }
    r.Line("colours %s", colours.c_str());
    char vColour[16];
    snprintf(vColour, sizeof vColour, "%06lx",
             (unsigned long)IconColour(glist, RowTrace(glist, FindRow(glist, "G/v"))));
    r.Line("v colour %s", vColour);
    r.Line("seventeenth %d", AddToGraph(d, list, "m15") ? RowCount(glist) : -1);

    // Removing a trace frees it, and its colour, for the next metric.
    const int removedRow = FindRow(glist, "G/m3");
    const int removedTrace = RowTrace(glist, removedRow);
    const COLORREF removedColour = IconColour(glist, removedTrace);
    r.Line("remove menu %s", ContextMenu(graph, glist, removedRow).c_str());
    Send(graph, kRemove);
    r.Line("after remove %d has m3 %d", RowCount(glist), FindRow(glist, "G/m3") >= 0 ? 1 : 0);
    AddToGraph(d, list, "m16");
    const int added = FindRow(glist, "G/m16");
    r.Line("freed trace %d colour %d", added >= 0 && RowTrace(glist, added) == removedTrace ? 1 : 0,
           added >= 0 && IconColour(glist, RowTrace(glist, added)) == removedColour ? 1 : 0);

    // The plot at 52 (y range 0..100; no other trace there), then at 250
    // (0..300).
    OnApp([] { g_Metrics.setInt("G/v", 52); });
    k4xtest::WaitUntil([&] { return Cell(glist, FindRow(glist, "G/v"), 1) == "52"; }, "the graph's value 52",
                       5000);
    Sleep(600);
    Captured(r, data, "plot100", graph);
    OnApp([] { g_Metrics.setInt("G/v", 250); });
    k4xtest::WaitUntil([&] { return Cell(glist, FindRow(glist, "G/v"), 1) == "250"; },
                       "the graph's value 250", 5000);
    Sleep(600);
    Captured(r, data, "plot300", graph);

    // A removed metric's trace stops, and a new one under the name is not
    // sampled.
    const int m2 = FindRow(glist, "G/m2");
    const std::string before = Cell(glist, m2, 1);
    // G/v's new value shown: the graph has sampled since the remove.
    OnApp([] {
        g_Metrics.remove("G/m2");
        g_Metrics.setInt("G/v", 251);
    });
    k4xtest::WaitUntil([&] { return Cell(glist, FindRow(glist, "G/v"), 1) == "251"; },
                       "the graph's value 251", 5000);
    OnApp([] { g_Metrics.setInt("G/m2", 77); });
    Sleep(1000);
    r.Line("removed metric %s then %s", before.c_str(), Cell(glist, m2, 1).c_str());

    // Zoom in at the right edge and out again.
    Captured(r, data, "full", graph);
    Wheel(graph, glist, WHEEL_DELTA);
    Captured(r, data, "zoomed", graph);
    Wheel(graph, glist, -WHEEL_DELTA);
    Captured(r, data, "unzoomed", graph);

    PostMessageA(d, WM_CLOSE, 0, 0);
    r.Line("closing display: graph gone %d", WaitGone(graph, 5000) ? 1 : 0);
}

// ---- off

void DriveOff(Report& r, HWND main)
{
    OnApp([] { g_Metrics.setInt("Off/v", 5); });
    HWND d = OpenDisplay(main);
    if (d == NULL || !ShowFolder(d, {"Off"}, 1)) {
        r.Line("no folder Off");
        return;
    }
    AddToGraph(d, GetDlgItem(d, kList), "v");
    HWND graph = NULL;
    k4xtest::WaitUntil([&] { return (graph = FindGraph()) != NULL; }, "the graph window", 5000);
    r.Line("open display %d graph %d", IsWindow(d) ? 1 : 0, graph != NULL ? 1 : 0);
    Send(main, kToggleMetrics);
    r.Line("off display %d graph %d", IsWindow(d) ? 1 : 0, graph != NULL && IsWindow(graph) ? 1 : 0);
    bool enabled = true;
    OnApp([&] { enabled = g_Metrics.isEnabled(); });
    r.Line("enabled %d", enabled ? 1 : 0);
    // The application goes on publishing into no store.
    OnApp([] { g_Metrics.setInt("Off/v", 6); });
    Sleep(500);
    Send(main, kToggleMetrics);
    OnApp([&] { enabled = g_Metrics.isEnabled(); });
    r.Line("on again %d", enabled ? 1 : 0);
}

// ---- about

void DriveAbout(Report& r, HWND main, const std::string& data)
{
    // The tick before the command: the box's own start is no earlier, so
    // times the test counts from it are never short of the box's.
    const DWORD before = GetTickCount();
    Post(main, kAbout);
    HWND about = WaitForWindow("About", 10000);
    if (about == NULL) {
        r.Line("no About box");
        return;
    }
    r.Line("about %llu %lu", (unsigned long long)(uintptr_t)about, (unsigned long)before);
    // A command with IDOK in its low word only is not OK.
    SendMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0);
    r.Line("after notification open %d", IsWindowVisible(about) ? 1 : 0);
    // The test captures the credits as they scroll, then says so.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000 && !Exists(data + "\\about-done");
         Sleep(50)) {
    }
    Send(about, IDOK);
    r.Line("after OK gone %d", WaitGone(about, 5000) ? 1 : 0);
    Post(main, kAbout);
    about = WaitForWindow("About", 10000);
    PostMessageA(about, WM_CLOSE, 0, 0);
    r.Line("after close gone %d", WaitGone(about, 5000) ? 1 : 0);
}

// ---- text

std::wstring TextW(HWND dialog, int id)
{
    wchar_t text[256] = L"";
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

struct Question {
    const char* caption;  // UTF-8
    const wchar_t* wide;
    int flags;
    const wchar_t* answer;  // NULL: Cancel
};

const Question kQuestions[] = {
    {"\xc3\x9cn\xc3\xaf \xe2\x9c\x93", L"\x00dcn\x00ef \x2713", 7, L"\x00e9\x20ac"},
    {"plain", L"plain", 0, L"\x00e9\x20ac"},
    {"url", L"url", 4, NULL},
    {"empty", L"empty", 0, L""},
    {"", L"", 1, L"x"},
};

void DriveText(Report& r)
{
    for (const Question& q : kQuestions) {
        HWND d = WaitForDialogW(q.wide, 20000);
        if (d == NULL) {
            r.Line("no dialog '%s'", q.caption);
            return;
        }
        wchar_t title[64] = L"";
        GetWindowTextW(d, title, 64);
        const bool plain = IsWindowVisible(GetDlgItem(d, 1119)) != 0;
        const bool masked = IsWindowVisible(GetDlgItem(d, 1121)) != 0;
        r.Line("dialog '%s' title '%s' plain %d masked %d hint '%s'", q.caption, Utf8(title).c_str(),
               plain ? 1 : 0, masked ? 1 : 0, Utf8(TextW(d, 1120)).c_str());
        if (q.answer != NULL) {
            SetDlgItemTextW(d, masked ? 1121 : 1119, q.answer);
            Post(d, IDOK);
        } else {
            Post(d, IDCANCEL);
        }
        WaitGone(d, 5000);
    }
}

void AskQuestions()
{
    k4xExtOSReadStringTable rs;
    if (k4xExtGet(K4X_EXT_OS_READ_STRING, &rs, sizeof rs) != 0) {
        k4xtestapp::AppendLine("ram://uiwin.txt", "no read-string");
        return;
    }
    for (const Question& q : kQuestions) {
        const char* a = rs.readString(q.caption, q.flags);
        std::string hex;
        for (const char* p = a; p != NULL && *p != 0; ++p) {
            char b[4];
            snprintf(b, sizeof b, "%02x", (unsigned char)*p);
            hex += b;
        }
        k4xtestapp::AppendLine("ram://uiwin.txt", "answer '%s' %s '%s'", q.caption,
                               a != NULL ? "text" : "null", hex.c_str());
    }
}

void Drive(const std::string& which)
{
    const std::string data = DataFolder();
    Report r(data + "\\uiwin_driver.txt");
    HWND main = WaitForMainWindow(20000);
    if (main == NULL) {
        r.Line("no main window");
        return;
    }
    // The pointer away from the windows: no crosshair or tooltip in the
    // pictures.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    if (which == "display")
        DriveDisplay(r, main, data);
    else if (which == "graph")
        DriveGraph(r, main, data);
    else if (which == "off")
        DriveOff(r, main);
    else if (which == "about")
        DriveAbout(r, main, data);
    else if (which == "text")
        DriveText(r);
    r.Line("done");
    Post(main, kExit);
}

}  // namespace

void k4xAppMain(void)
{
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    InitializeCriticalSection(&g_Lock);
    g_Done = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (k4xExtGet(K4X_EXT_METRICS, &g_Metrics, sizeof g_Metrics) != 0) {
        k4xtestapp::AppendLine("ram://uiwin.txt", "no metrics");
        return;
    }
    k4xtestapp::AppendLine("ram://uiwin.txt", "start metrics %d", (int)g_Metrics.isEnabled());
    const std::string name = which;
    if (name == "display")
        SetUpDisplayMetrics();
    {
        // Joined before the application returns: its code stays loaded.
        Thread driver;
        driver.Start([name] { Drive(name); });
        if (name == "text")
            AskQuestions();
        while (!k4xDeviceCheckQuitRequest()) {
            RunPendingWork();
            k4xDeviceYield(10);
        }
        k4xtestapp::AppendLine("ram://uiwin.txt", "end");
        while (!driver.Join(10)) {
            RunPendingWork();
            k4xDeviceYield(10);
        }
    }
    CloseHandle(g_Done);
    DeleteCriticalSection(&g_Lock);
}
