// The graph window: the graph of integer metrics (k4xmetrics_graph.h)
// drawn over the top three quarters of a resizable window into a back
// buffer, one copy to the window per redraw, with a crosshair read-out and
// a tooltip; below it a list names each trace in its colour with its last
// value. The wheel over the plot zooms the time axis; the list's context
// menu removes a trace. Opened by "Add To Graph" of the Metrics Display,
// destroyed with it. Device thread only.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "k4xmetrics_graph.h"
#include "k4xmetrics_view.h"
#include "k4xtimer.h"
#include "k4xui_platform.h"
#include "k4xwin32_commctrl.h"
#include "k4xwin32_metrics.h"
#include "k4xwin32_resource.h"
#include "qztrace.h"

namespace {

// Timer id of the dialog; setting a timer again under the same id replaces the running one, which
// is how the first, slower delay gives way to the steady one.
const UINT_PTR kTimer = 1;
const UINT kFirstRedrawMs = 1000, kRedrawMs = 50;
const u64 kSamplePeriodMs = 50;
// These colours are COLORREF values, 0x00BBGGRR, since GDI calls take them: 0xFF6464 is blue 0xFF
// with green and red 0x64, a light blue.
const u32 kBlack = 0x000000;
const u32 kAxis = 0xFF6464;
const u32 kLabelText = 0x0219FF;
const u32 kReadOutText = 0xFFC891;
const u32 kCrosshair = 0xFFFFFF;

// A trace's colour as a pixel of the back buffer (0x00RRGGBB); its lines
// are drawn by the graph's own routine, thin or, highlighted, 3 pixels
// wide.
struct k4xWin32GraphTrace {
    // Same index as the trace in the model; filled once in the constructor.
    u32 pixel = 0;
};

// The graph's drawing: its model, pens, icons, back buffer and tooltip.
class k4xWin32Graph {
public:
    k4xWin32Graph(HWND window, const k4xGraphRect& area);
    ~k4xWin32Graph();
    // The object owns GDI handles and a tooltip window that its destructor frees, so a copy would
    // free them twice.
    k4xWin32Graph(const k4xWin32Graph&) = delete;
    k4xWin32Graph& operator=(const k4xWin32Graph&) = delete;

    void SetArea(const k4xGraphRect& area);
    void Redraw();
    void CopyToWindow();
    void MouseMove(int x, int y);
    bool Wheel(bool forward, POINT screen);

    // The list code below works on this directly to add, remove and highlight traces, then calls
    // Redraw to show the change.
    k4xGraph model;
    HIMAGELIST images = NULL;

private:
    void MakeBackBuffer();
    void FreeBackBuffer();
    void DrawLayer();

    HWND window_;
    k4xWin32GraphTrace traces_[K4X_GRAPH_TRACES];
    HBRUSH blackBrush_;
    HPEN blackPen_, axisPen_, crosshairPen_;
    HDC memory_ = NULL;
    HBITMAP bitmap_ = NULL;
    // Points into bitmap_'s own memory, so it is valid only while that bitmap exists.
    u32* bits_ = NULL;  // the back buffer's pixels, top-down
    int width_ = 0, height_ = 0;
    // The background layer as last drawn, and what it was drawn for.
    std::vector<u32> layer_;
    // Together with the size of layer_ these four values are the key of the cached background;
    // anything new that alters the axes or labels must join them.
    s64 layerYMax_ = 0;
    bool layerZoomed_ = false;
    int layerStart_ = 0, layerEnd_ = 0;
    // The bitmap the memory DC was created with; it is selected back before bitmap_ is deleted,
    // because GDI does not delete a selected bitmap.
    HGDIOBJ oldBitmap_ = NULL;
    HWND tooltip_ = NULL;
    // Kept between messages because the tooltip identifies the tool by the window and id in it.
    TOOLINFOA tool_ = {};
};

HWND g_Window;
HWND g_List;
HWND g_Owner;
// Set by Open and cleared by Close; messages, sampling and the exported calls test it to learn
// whether there is a graph.
k4xWin32Graph* g_Graph;
WNDPROC g_ListProc;
u64 g_LastSample;
int g_ContextTrace = -1;  // the trace of the last context menu
// The list's sort, for the process.
int g_SortColumn = 0;
bool g_Ascending = true;

// Returns a bitmap the caller must delete. It is made compatible with the screen, not with the new
// memory DC, whose initial 1 by 1 monochrome bitmap would make it monochrome too.
HBITMAP SolidBitmap(u32 colour, int size)
{
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r = {0, 0, size, size};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // A bitmap can be selected into only one DC at a time, so it is released here before the
    // caller uses it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
    return bitmap;
}

// Builds the icons and the tooltip first and calls SetArea last, since SetArea creates the back
// buffer and sends the tooltip its rectangle.
k4xWin32Graph::k4xWin32Graph(HWND window, const k4xGraphRect& area)
    : model(K4X_GRAPH_TRACES, 100, 0, area, K4X_GRAPH_SAMPLES, NULL, (int)kSamplePeriodMs), window_(window),
      blackBrush_(CreateSolidBrush(kBlack)), blackPen_(CreatePen(PS_SOLID, 1, kBlack)),
      axisPen_(CreatePen(PS_SOLID, 1, kAxis)), crosshairPen_(CreatePen(PS_DOT, 1, kCrosshair))
{
    // One icon per trace, added in trace order, so that a trace's index is also its image index in
    // AddRow.
    images = k4xWin32ImageListCreate(16, 16, ILC_COLOR24, K4X_GRAPH_TRACES, 0);
    for (int i = 0; i < model.TraceCount(); ++i) {
        const u32 colour = model.Trace(i).colour;
        // Swaps red and blue, from COLORREF order to the order of the pixels: 0x0219FF becomes
        // 0xFF1902.
        traces_[i].pixel = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        HBITMAP icon = SolidBitmap(colour, 16);
        k4xWin32ImageListAdd(images, icon, NULL);
        DeleteObject(icon);
    }
    tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, NULL,
                               k4xWin32ResourceModule(), NULL);
    tool_.cbSize = sizeof tool_;
    // With TTF_SUBCLASS the tooltip watches the window's mouse messages itself, so nothing here
    // has to relay them.
    tool_.uFlags = TTF_SUBCLASS;
    tool_.hwnd = window;
    tool_.uId = 1;
    tool_.lpszText = (LPSTR) "";
    if (tooltip_ != NULL)
        SendMessageA(tooltip_, TTM_ADDTOOLA, 0, (LPARAM)&tool_);
    SetArea(area);
}

k4xWin32Graph::~k4xWin32Graph()
{
    // The memory DC goes first, so that no pen or brush deleted below can still be selected into
    // it.
    FreeBackBuffer();
    if (tooltip_ != NULL)
        DestroyWindow(tooltip_);
    DeleteObject(blackBrush_);
    DeleteObject(blackPen_);
    DeleteObject(axisPen_);
    DeleteObject(crosshairPen_);
    if (images != NULL)
        k4xWin32ImageListDestroy(images);
}

void k4xWin32Graph::FreeBackBuffer()
{
    // Makes a second call harmless, and the first call from MakeBackBuffer, when there is nothing
    // to free yet.
    if (memory_ == NULL)
        return;
    SelectObject(memory_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(memory_);
    memory_ = NULL;
    bitmap_ = NULL;
    bits_ = NULL;
}

// Replaces the back buffer with one the size of the model's area, so the model must have the new
// area already.
void k4xWin32Graph::MakeBackBuffer()
{
    FreeBackBuffer();
    const k4xGraphRect& a = model.Area();
    // At least 1 by 1 pixel: a client height of 0 gives an area with bottom -2, and a bitmap of
    // that size could not be created.
    const int w = a.right - a.left > 1 ? a.right - a.left : 1,
              h = a.bottom - a.top > 1 ? a.bottom - a.top : 1;
    HDC dc = GetDC(window_);
    memory_ = CreateCompatibleDC(dc);
    ReleaseDC(window_, dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height puts the top row first in memory, so that pixel (x, y) is at y * width_ +
    // x; at 32 bits a pixel the rows need no padding.
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    bitmap_ = CreateDIBSection(memory_, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    bits_ = (u32*)bits;
    width_ = w;
    height_ = h;
    // An empty layer never matches the pixel count, which is at least 1, so the next DrawLayer
    // draws the background afresh.
    layer_.clear();
    oldBitmap_ = SelectObject(memory_, bitmap_);
    SelectObject(memory_, GetStockObject(ANSI_FIXED_FONT));
    // Drawn in window coordinates.
    SetViewportOrgEx(memory_, -a.left, -a.top, NULL);
}

// Order matters: the model takes the area first, then the buffer is sized from it and the
// tooltip's rectangle is read from the resulting plot.
void k4xWin32Graph::SetArea(const k4xGraphRect& area)
{
    model.SetArea(area);
    MakeBackBuffer();
    const k4xGraphRect& p = model.Plot();
    tool_.rect = {p.left, p.top, p.right, p.bottom};
    if (tooltip_ != NULL)
        SendMessageA(tooltip_, TTM_NEWTOOLRECTA, 0, (LPARAM)&tool_);
}

// The background, axes and labels: drawn again only when the scale, the
// zoom or the area changed, else copied from the layer kept.
void k4xWin32Graph::DrawLayer()
{
    HDC dc = memory_;
    const k4xGraphRect& a = model.Area();
    const k4xGraphRect& p = model.Plot();
    const size_t pixels = (size_t)width_ * (size_t)height_;
    // The size test also covers the empty layer left by MakeBackBuffer.
    const bool same = layer_.size() == pixels && layerYMax_ == model.YMax() &&
                      layerZoomed_ == model.Zoomed() && layerStart_ == model.ZoomStart() &&
                      layerEnd_ == model.ZoomEnd();
    if (same) {
        // Overwrites the whole buffer, which wipes the traces, read-out and crosshair of the
        // previous frame as well.
        memcpy(bits_, layer_.data(), pixels * sizeof(u32));
        return;
    }
    RECT all = {a.left, a.top, a.right, a.bottom};
    FillRect(dc, &all, blackBrush_);
    HGDIOBJ oldPen = SelectObject(dc, axisPen_);
    // The vertical axis starts 5 pixels above the plot and both axes run on to the edge of the
    // area, past the plot's corner.
    MoveToEx(dc, p.left, p.top - 5, NULL);
    LineTo(dc, p.left, a.bottom);
    MoveToEx(dc, p.left, p.bottom, NULL);
    LineTo(dc, a.right, p.bottom);
    SetTextColor(dc, kLabelText);
    SetBkColor(dc, kBlack);
    SetBkMode(dc, OPAQUE);
    for (int j = 0; j < model.XLabelCount(); ++j) {
        const k4xGraphLabel& l = model.XLabel(j);
        if (!l.shown)
            continue;
        const int length = (int)strlen(l.text);
        MoveToEx(dc, l.position, p.bottom, NULL);
        LineTo(dc, l.position, p.bottom + 5);
        // Roughly centres the text under its tick, counting 8 pixels a character: 3 characters at
        // position 100 start at 100 - 12 + 2 = 90.
        TextOutA(dc, l.position - 4 * length + 2, p.bottom + 5, l.text, length);
    }
    for (int i = 0; i < 5; ++i) {
        const k4xGraphLabel& l = model.YLabel(i);
        if (!l.shown)
            continue;
        const int length = (int)strlen(l.text);
        MoveToEx(dc, p.left, l.position, NULL);
        LineTo(dc, p.left - 5, l.position);
        // Right-aligned against the tick: 3 characters start 8 * 3 + 5 = 29 pixels left of the
        // axis.
        TextOutA(dc, p.left - 8 * length - 5, l.position - 6, l.text, length);
    }
    SelectObject(dc, oldPen);
    // GDI may still hold batched calls; without the flush the copy below could miss the last lines
    // or labels.
    GdiFlush();
    // Taken before Redraw adds anything else, so the layer holds only what depends on the key
    // saved below.
    layer_.assign(bits_, bits_ + pixels);
    layerYMax_ = model.YMax();
    layerZoomed_ = model.Zoomed();
    layerStart_ = model.ZoomStart();
    layerEnd_ = model.ZoomEnd();
}

// Composes a frame from back to front: background, read-out, traces, crosshair, then a single copy
// to the window, so no half-drawn frame is seen.
void k4xWin32Graph::Redraw()
{
    if (memory_ == NULL || bits_ == NULL)
        return;
    HDC dc = memory_;
    const k4xGraphRect& a = model.Area();
    const k4xGraphRect& p = model.Plot();
    DrawLayer();
    // Selected mainly to obtain the previous pen, which is put back at the end whichever pen is in
    // use by then.
    HGDIOBJ oldPen = SelectObject(dc, axisPen_);
    if (model.MouseInside()) {
        k4xGraph::ReadOut r;
        model.GetReadOut(&r);
        SetTextColor(dc, kReadOutText);
        SetBkColor(dc, kBlack);
        SetBkMode(dc, OPAQUE);
        TextOutA(dc, r.valueX, r.valueY, r.value, (int)strlen(r.value));
        TextOutA(dc, r.timeX, r.timeY, r.time, (int)strlen(r.time));
    }

    // The traces straight into the pixels, clipped to the plot.
    GdiFlush();
    // The polyline routine writes to memory and knows nothing of the DC's viewport origin, so the
    // clip and the points are shifted here from window to buffer coordinates.
    const k4xGraphRect clip = {p.left - a.left, p.top - a.top, p.right - a.left, p.bottom - a.top};
    for (int pass = 0; pass < 2; ++pass) {
        // The highlighted trace over the others.
        for (int i = 0; i < model.TraceCount(); ++i) {
            // Pass 0 takes the traces that are not highlighted, pass 1 the highlighted one.
            const k4xGraphTrace& t = model.Trace(i);
            if (!t.inUse || t.highlighted != (pass == 1))
                continue;
            const int last = model.LastVisible(i);
            if (last < 0)
                continue;
            const int start = model.Zoomed() ? model.ZoomStart() : 0;
            // The count includes both ends: start 40 and last 99 draw 60 points.
            k4xGraphDrawPolyline(bits_, width_, clip, &t.points[start], last - start + 1, -a.left, -a.top,
                                 traces_[i].pixel, t.highlighted ? 3 : 1);
        }
    }
    if (model.MouseInside()) {
        SelectObject(dc, crosshairPen_);
        // Leaves the gaps of the dotted pen unpainted, so the traces show through them.
        SetBkMode(dc, TRANSPARENT);
        // Two lines only, from the value axis across to the mouse and from there down to the time
        // axis.
        MoveToEx(dc, p.left, model.MouseY(), NULL);
        LineTo(dc, model.MouseX(), model.MouseY());
        LineTo(dc, model.MouseX(), p.bottom);
    }
    SelectObject(dc, oldPen);
    CopyToWindow();
}

void k4xWin32Graph::CopyToWindow()
{
    if (memory_ == NULL)
        return;
    const k4xGraphRect& a = model.Area();
    HDC dc = GetDC(window_);
    // Source and destination use the same coordinates because the memory DC's viewport origin is
    // shifted by the area's corner.
    BitBlt(dc, a.left, a.top, a.right - a.left, a.bottom - a.top, memory_, a.left, a.top, SRCCOPY);
    ReleaseDC(window_, dc);
}

// Updates the model and the tooltip only; the crosshair follows at the next Redraw, which the
// timer brings.
void k4xWin32Graph::MouseMove(int x, int y)
{
    bool moved = false;
    model.MouseMove(x, y, &moved);
    // Without a real move the tooltip is left alone, so it is not popped again and again while the
    // mouse rests.
    if (!moved || tooltip_ == NULL)
        return;
    SendMessageA(tooltip_, TTM_POP, 0, 0);
    const std::string text = model.TooltipText();
    tool_.lpszText = (LPSTR)text.c_str();
    SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, (LPARAM)&tool_);
    // The text dies with this function while tool_ is sent again by SetArea, so the pointer must
    // not stay in it.
    tool_.lpszText = (LPSTR) "";
}

// Takes screen coordinates, as WM_MOUSEWHEEL delivers them. Returns false when the model does not
// take the wheel, so that ListProc can let the list have it.
bool k4xWin32Graph::Wheel(bool forward, POINT screen)
{
    POINT at = screen;
    ScreenToClient(window_, &at);
    if (!model.Wheel(forward, at.x, at.y))
        return false;
    // The same point is given again once the zoom has changed and before the redraw, which draws
    // crosshair and read-out from the model's mouse state.
    model.MouseMove(at.x, at.y, NULL);
    Redraw();
    return true;
}

// The text of a cell, used both to fill the list and to sort it. Needs an open graph and a valid
// trace index.
std::string RowText(int trace, int column)
{
    const k4xGraphTrace& t = g_Graph->model.Trace(trace);
    if (column == 0)
        return t.hasName ? t.name : "NoName";
    char text[16];
    // Keeps the low 32 bits and reads them as signed: 4294967295 is shown as -1. The longest
    // result, -2147483648, fits the buffer.
    snprintf(text, sizeof text, "%d", (int)(s32)(u32)(u64)g_Graph->model.Newest(trace));
    return text;
}

// Rows move when the list is sorted, so a row number is never a trace index; the index travels in
// the item's lParam. Returns -1 when there is no such row.
int RowTrace(int row)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(g_List, LVM_GETITEMA, 0, (LPARAM)&item))
        return -1;
    return (int)item.lParam;
}

// Guards indices that come from the list or from an earlier menu, as well as the -1 of RowTrace.
bool ValidTrace(int trace)
{
    return g_Graph != NULL && trace >= 0 && trace < g_Graph->model.TraceCount() &&
           g_Graph->model.Trace(trace).inUse;
}

void RefreshLastValues()
{
    const int rows = (int)SendMessageA(g_List, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < rows; ++row) {
        const int trace = RowTrace(row);
        if (!ValidTrace(trace))
            continue;
        const std::string text = RowText(trace, 1);
        char shown[32] = "";
        LVITEMA item = {};
        item.iSubItem = 1;
        item.pszText = shown;
        item.cchTextMax = sizeof shown;
        SendMessageA(g_List, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
        // Rewriting an unchanged cell would repaint it at each timer tick, so only changed values
        // are set.
        if (text == shown)
            continue;
        item.pszText = (LPSTR)text.c_str();
        SendMessageA(g_List, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    }
}

// Appends at the end, without sorting again, and shows "0" until the next RefreshLastValues.
void AddRow(int trace)
{
    const std::string name = RowText(trace, 0);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = (int)SendMessageA(g_List, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = (LPSTR)name.c_str();
    item.iImage = trace;
    item.lParam = trace;
    const int row = (int)SendMessageA(g_List, LVM_INSERTITEMA, 0, (LPARAM)&item);
    LVITEMA value = {};
    value.iSubItem = 1;
    value.pszText = (LPSTR) "0";
    SendMessageA(g_List, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&value);
}

int FindRow(int trace)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = trace;
    // A start of -1 searches from the first row; the result is -1 when no row carries the trace.
    return (int)SendMessageA(g_List, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

// LVM_SORTITEMS passes the lParam of the two items, not their rows, so a and b are trace indices.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM)
{
    if (!ValidTrace((int)a) || !ValidTrace((int)b))
        return 0;
    const int r =
        k4xMetricsCompareCells(RowText((int)a, g_SortColumn).c_str(), RowText((int)b, g_SortColumn).c_str());
    return g_Ascending ? r : -r;
}

// A click on the current sort column reverses it, another column starts ascending. Column 0 is
// current from the start, so the very first click on "Metric" sorts descending.
void Sort(int column)
{
    if (column == g_SortColumn) {
        g_Ascending = !g_Ascending;
    } else {
        g_SortColumn = column;
        g_Ascending = true;
    }
    SendMessageA(g_List, LVM_SORTITEMS, 0, (LPARAM)CompareRows);
}

void Highlight(int trace)
{
    g_Graph->model.Highlight(trace);
}

// Handles the list's clicks, arrow keys and header clicks; each handled case ends in one redraw,
// and the others return before it.
void ListNotify(const NMHDR* h)
{
    switch (h->code) {
    case NM_CLICK: {
        const NMITEMACTIVATE* click = (const NMITEMACTIVATE*)h;
        LVHITTESTINFO hit = {};
        hit.pt = click->ptAction;
        const int row = (int)SendMessageA(g_List, LVM_HITTEST, 0, (LPARAM)&hit);
        // A click beside the rows gives row -1 and so passes -1 as the trace.
        Highlight(row >= 0 ? RowTrace(row) : -1);
        break;
    }
    case LVN_KEYDOWN: {
        const NMLVKEYDOWN* key = (const NMLVKEYDOWN*)h;
        if (key->wVKey != VK_UP && key->wVKey != VK_DOWN)
            return;
        // The notification comes before the list moves its selection, so the row about to be
        // selected is worked out here: mark 2 and Down give 3, while on the first or last row the
        // mark stays.
        const int mark = (int)SendMessageA(g_List, LVM_GETSELECTIONMARK, 0, 0);
        const int rows = (int)SendMessageA(g_List, LVM_GETITEMCOUNT, 0, 0);
        int row = mark + (key->wVKey == VK_UP ? -1 : 1);
        if (row < 0 || row >= rows)
            row = mark;
        Highlight(row >= 0 && row < rows ? RowTrace(row) : -1);
        break;
    }
    case LVN_COLUMNCLICK: Sort(((const NMLISTVIEW*)h)->iSubItem); break;
    default: return;
    }
    g_Graph->Redraw();
}

// Selects and highlights the row under the pointer and offers the menu for it. The choice arrives
// later as WM_COMMAND, so g_ContextTrace carries the trace to RemoveContextTrace.
void ContextMenu(LPARAM at)
{
    // The casts to short keep the sign, since a monitor left of or above the primary one has
    // negative coordinates.
    POINT screen = {(short)LOWORD(at), (short)HIWORD(at)};
    // The value -1 means the menu was called from the keyboard, without a position; the cursor's
    // is used instead.
    if (at == (LPARAM)-1)
        GetCursorPos(&screen);
    LVHITTESTINFO hit = {};
    hit.pt = screen;
    ScreenToClient(g_List, &hit.pt);
    const int row = (int)SendMessageA(g_List, LVM_HITTEST, 0, (LPARAM)&hit);
    if (row < 0) {
        Highlight(-1);
        g_Graph->Redraw();
        return;
    }
    HMENU menu = LoadMenuA(k4xWin32ResourceModule(), MAKEINTRESOURCEA(IDR_K4X_GRAPH_MENU));
    if (menu == NULL)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    const int trace = RowTrace(row);
    // Cleared first, so that a row without a valid trace cannot leave the previous menu's trace in
    // place.
    g_ContextTrace = -1;
    if (ValidTrace(trace)) {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(g_List, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
        Highlight(trace);
        g_Graph->Redraw();
        g_ContextTrace = trace;
        EnableMenuItem(popup, ID_K4X_GRAPH_REMOVE, MF_BYCOMMAND | MF_ENABLED);
    }
    TrackPopupMenu(popup, TPM_LEFTBUTTON, screen.x, screen.y, 0, g_Window, NULL);
    // Frees the popup too, which belongs to the loaded menu.
    DestroyMenu(menu);
}

void RemoveContextTrace()
{
    const int trace = g_ContextTrace;
    // Cleared before the work, so that a repeated command does nothing.
    g_ContextTrace = -1;
    if (!ValidTrace(trace))
        return;
    const int row = FindRow(trace);
    g_Graph->model.RemoveTrace(trace);
    if (row >= 0)
        SendMessageA(g_List, LVM_DELETEITEM, (WPARAM)row, 0);
    g_Graph->Redraw();
    RefreshLastValues();
}

// The graph's share of the client area, ending 2 pixels above the list: height 400 gives bottom
// 298, and the list starts at 300.
k4xGraphRect TopArea(int width, int height)
{
    return k4xGraphRect{0, 0, width, height * 3 / 4 - 2};
}

// The list hands the wheel over the plot to the graph.
LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The wheel message goes to the window with the focus, which is often the list even with the
    // pointer over the plot.
    if (msg == WM_MOUSEWHEEL && g_Graph != NULL) {
        POINT screen = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        if (g_Graph->Wheel(GET_WHEEL_DELTA_WPARAM(wParam) > 0, screen))
            return 0;
    }
    // The class's procedure serves while g_ListProc is not yet set, as for a message that arrives
    // during the subclassing itself.
    WNDPROC original = g_ListProc != NULL ? g_ListProc : (WNDPROC)GetClassLongPtrA(list, GCLP_WNDPROC);
    return CallWindowProcA(original, list, msg, wParam, lParam);
}

// Runs inside WM_INITDIALOG. The graph must exist before its image list is handed over and before
// AddRow, which reads trace names from it.
void Open(HWND window)
{
    g_Window = window;
    g_List = GetDlgItem(window, IDC_K4X_GRAPH_LIST);
    RECT client;
    GetClientRect(window, &client);
    g_Graph = new k4xWin32Graph(window, TopArea(client.right, client.bottom));
    MoveWindow(g_List, 0, client.bottom * 3 / 4, client.right, client.bottom / 4, TRUE);
    SendMessageA(g_List, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)g_Graph->images);
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = (LPSTR)(i == 0 ? "Metric" : "Last Value");
        column.cx = 100;
        column.iSubItem = i;
        SendMessageA(g_List, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&column);
    }
    for (int i = 0; i < g_Graph->model.TraceCount(); ++i)
        if (g_Graph->model.Trace(i).inUse)
            AddRow(i);
    g_ListProc = (WNDPROC)SetWindowLongPtrA(g_List, GWLP_WNDPROC, (LONG_PTR)ListProc);
    SetTimer(window, kTimer, kFirstRedrawMs, NULL);
}

// Undoes Open on WM_DESTROY. The list gets its own procedure back before g_ListProc is cleared;
// the owner and the sort order stay for the next window.
void Close(HWND window)
{
    KillTimer(window, kTimer);
    if (g_List != NULL && g_ListProc != NULL)
        SetWindowLongPtrA(g_List, GWLP_WNDPROC, (LONG_PTR)g_ListProc);
    // The list must not free the image list, which the graph owns.
    if (g_List != NULL)
        SendMessageA(g_List, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    delete g_Graph;
    g_Graph = NULL;
    g_Window = NULL;
    g_List = NULL;
    g_ListProc = NULL;
    g_ContextTrace = -1;
}

INT_PTR CALLBACK GraphProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        Open(window);
        return TRUE;
    }
    // Messages can arrive before WM_INITDIALOG or after Close, when there is no graph to work on;
    // they go to the dialog manager.
    if (g_Graph == NULL || window != g_Window)
        return FALSE;
    switch (msg) {
    case WM_TIMER:
        if (wParam != kTimer)
            return FALSE;
        g_Graph->Redraw();
        RefreshLastValues();
        // Replaces the first long delay with the short one; later ticks merely set the same period
        // again.
        SetTimer(window, kTimer, kRedrawMs, NULL);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // This pair marks the window as painted, without which WM_PAINT would keep coming. The
        // copy follows it because BeginPaint may erase the background.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        g_Graph->CopyToWindow();
        return TRUE;
    }
    case WM_SIZE: {
        const int w = LOWORD(lParam), h = HIWORD(lParam);
        // SetArea replaces the back buffer with an undrawn one, so the Redraw below is needed to
        // fill it.
        g_Graph->SetArea(TopArea(w, h));
        MoveWindow(g_List, 0, h * 3 / 4, w, h / 4, TRUE);
        g_Graph->Redraw();
        return TRUE;
    }
    case WM_MOUSEMOVE: {
        // Told when the mouse leaves, so that no crosshair stays behind.
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
        // Asked for on each move because the request ends once WM_MOUSELEAVE has been delivered.
        TrackMouseEvent(&track);
        g_Graph->MouseMove((short)LOWORD(lParam), (short)HIWORD(lParam));
        return TRUE;
    }
    // The point (-1, -1) lies outside the area, which starts at (0, 0).
    case WM_MOUSELEAVE: g_Graph->MouseMove(-1, -1); return TRUE;
    case WM_MOUSEWHEEL: {
        POINT screen = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        g_Graph->Wheel(GET_WHEEL_DELTA_WPARAM(wParam) > 0, screen);
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* h = (const NMHDR*)lParam;
        if (h->hwndFrom == g_List)
            ListNotify(h);
        return FALSE;
    }
    case WM_CONTEXTMENU: ContextMenu(lParam); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_K4X_GRAPH_REMOVE)
            RemoveContextTrace();
        else if (LOWORD(wParam) == IDCANCEL)  // Escape, through the dialog manager
            DestroyWindow(window);
        return TRUE;
    case WM_CLOSE: DestroyWindow(window); return TRUE;
    // Escape, the close button and k4xWin32CloseGraphWindow all end here through DestroyWindow, so
    // the clean-up is in one place.
    case WM_DESTROY: Close(window); return TRUE;
    default: return FALSE;
    }
}

// WM_INITDIALOG is sent within CreateDialogParamA, so on success g_Window and g_Graph are already
// set when this returns.
bool OpenWindow()
{
    if (g_Window != NULL)
        return true;
    // Must come before the dialog is created: a control whose window class is not registered makes
    // the creation fail.
    k4xWin32InitCommonControls(ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES);
    HWND window =
        CreateDialogParamA(k4xWin32ResourceModule(), MAKEINTRESOURCEA(IDD_K4X_GRAPH), g_Owner, GraphProc, 0);
    if (window == NULL) {
        MessageBoxA(g_Owner, "CreateDialog returned NULL", "Warning!", MB_ICONINFORMATION);
        return false;
    }
    ShowWindow(window, SW_SHOW);
    return true;
}

}  // namespace

extern "C" {

void k4xWin32GraphSetOwner(HWND owner)
{
    g_Owner = owner;
}

// Opens the window on first use. NULL means it could not be opened; when AddTrace returns a
// negative index no row is added, yet the window is still returned.
HWND k4xWin32GraphAddMetric(const s64* value, const char* name)
{
    if (!OpenWindow())
        return NULL;
    const int trace = g_Graph->model.AddTrace(value, name);
    if (trace >= 0)
        AddRow(trace);
    return g_Window;
}

void k4xWin32CloseGraphWindow(void)
{
    // DestroyWindow runs Close before it returns, so g_Window is NULL afterwards.
    if (g_Window != NULL)
        DestroyWindow(g_Window);
}

HWND k4xWin32GraphWindow(void)
{
    return g_Window;
}

void k4xWin32GraphRedraw(void)
{
    if (g_Graph != NULL)
        g_Graph->Redraw();
}

void k4xWin32GraphCopyToWindow(void)
{
    if (g_Graph != NULL)
        g_Graph->CopyToWindow();
}

// Meant to be called often; it samples at its own pace, apart from the redraw timer.
void k4xWin32MetricsGraphUpdate(void)
{
    if (g_Graph == NULL)
        return;
    const u64 now = k4xTimerGetMsInternal();
    // More than 50 ms must have passed: 50 still waits, 51 samples. After a long pause one sample
    // is taken, with no catching up.
    if (now - g_LastSample <= kSamplePeriodMs)
        return;
    g_LastSample = now;
    g_Graph->model.SampleAll();
}

}  // extern "C"
