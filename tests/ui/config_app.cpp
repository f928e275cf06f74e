// The configuration dialogs' test application, run by the launcher. Its own
// thread yields, reports the battery level whenever it changes and its
// starts and end in ram://own.txt; the driver's thread (no k4x calls)
// opens the dialogs through the main window's menu as [test] case says and
// reports in config_driver.txt in the data folder:
//   readback  every dialog: each bound control as shown, F1, then Cancel
//             and, opened again, the close box, each with both files read
//   change    every dialog: each binding entered anew and OK'd, then the
//             lines of both files that changed
//   refuse    every refused value of config_cases.h, then Cancel
//   cases     the enabling rules, the Location mirror, the predefined
//             resolutions and a skin's effect on the Surface dialog
//   follow    the battery level and the zoom reaching the running
//             simulator
//   restart   FileUseSeparateRomRam answered No twice, then left for the
//             test to answer Yes; the second start says where ram:// is
//             and whether rom:// is there
//   editor    the Settings Editor: rows, layout, value editor, OK, Cancel
//   dual      Display Preferences on the dual-screen display
#include "k4x.h"

#include <windows.h>

#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/k4x_dlgdriver.h"
#include "../support/k4x_testapp.h"
#include "../support/k4x_wait.h"
#include "config_cases.h"

namespace {

using namespace k4xdriver;
using namespace configcases;
using k4xtestapp::AppendLine;

const char kOwn[] = "ram://own.txt";
const int kExit = 40020, kSettingsEditor = 40018;
const DWORD kWaitMs = 20000;

// Newlines as the two characters \n, so that a report line stays one.
std::string Flat(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The run's two settings files.
struct Files {
    std::string config, prefs;
    bool operator==(const Files& o) const { return config == o.config && prefs == o.prefs; }
};

class Driver {
public:
    explicit Driver(const std::string& data) : data_(data), report_(data + "\\config_driver.txt") {}

    Files Read() const
    {
        return {ReadHostFile(data_ + "\\development.vfg"), ReadHostFile(data_ + "\\preferences.vfg")};
    }
    std::string RamFile(const char* name) const { return ReadHostFile(data_ + "-ram\\" + name); }
    Report& R() { return report_; }

    // The value text of a setting in one of the files.
    std::string Value(const char* setting, bool pref) const
    {
        const Files f = Read();
        for (const std::string& line : Lines(pref ? f.prefs : f.config)) {
            if (line.compare(0, strlen(setting) + 3, std::string(setting) + " = ") != 0)
                continue;
            size_t v = line.find("Value = \"");
            if (v == std::string::npos)
                return "<no value>";
            v += 9;
            return line.substr(v, line.find('"', v) - v);
        }
        return "<absent>";
    }

    HWND Open(HWND main, int menu, const char* caption)
    {
        Post(main, menu);
        HWND d = WaitForWindow(caption, kWaitMs);
        if (d == NULL)
            report_.Line("no window %s", caption);
        return d;
    }

    // Presses OK and answers every restart question until the dialog is
    // gone; the questions' texts are reported.
    void OkAnswering(HWND d, int answer)
    {
        Post(d, IDOK);
        k4xtest::WaitUntil(
            [&] {
                if (!IsWindow(d) || !IsWindowVisible(d))
                    return true;
                HWND box = FindWindowOfProcess("#32770", "Restart required");
                if (box != NULL) {
                    char text[512] = "";
                    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                    report_.Line("restart asked|%s", Flat(text).c_str());
                    Answer(box, answer);
                }
                return false;
            },
            "the dialog to close", kWaitMs);
    }

    // Presses a box's button until the box is gone: a box just made may
    // not take the first press.
    static void Answer(HWND box, int button)
    {
        for (int tries = 0; tries < 10 && IsWindow(box) && IsWindowVisible(box); ++tries) {
            DWORD_PTR result;
            SendMessageTimeoutA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                                (LPARAM)GetDlgItem(box, button), SMTO_NORMAL, 2000, &result);
            WaitGone(box, 2000);
        }
    }

    void Close(HWND d, int command)
    {
        Post(d, command);
        if (!WaitGone(d, kWaitMs))
            report_.Line("still open");
    }

private:
    std::string data_;
    Report report_;
};

// Waits for a box with the caption, reads its text and presses button.
Box AnswerBoxSurely(const char* caption, int button, DWORD timeoutMs)
{
    Box box;
    HWND w = WaitForWindow(caption, timeoutMs);
    if (w == NULL)
        return box;
    box.seen = true;
    char text[2048] = "";
    GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
    box.text = text;
    Driver::Answer(w, button);
    return box;
}

std::string ClassOf(HWND control)
{
    char name[64] = "";
    GetClassNameA(control, name, sizeof name);
    return name;
}

std::string WindowText(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The label of a control: its own text for a button, else the static
// before it.
std::string Label(HWND d, int id)
{
    HWND control = GetDlgItem(d, id);
    if (ClassOf(control) == "Button")
        return WindowText(control);
    HWND before = GetWindow(control, GW_HWNDPREV);
    return before != NULL && ClassOf(before) == "Static" ? WindowText(before) : "<no label>";
}

std::string SelectedItem(HWND d, int id)
{
    HWND combo = GetDlgItem(d, id);
    int i = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (i < 0)
        return "<none>";
    char item[512] = "";
    SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
    return item;
}

std::string Shown(HWND d, const Row& r)
{
    switch (r.kind) {
    case kCheck: return Checked(d, r.control) ? "1" : "0";
    case kStringList:
    case kIntList: return SelectedItem(d, r.control);
    default: return Text(d, r.control);
    }
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& i : items)
        out += (out.empty() ? "" : ", ") + i;
    return out;
}

bool Enabled(HWND d, int id)
{
    return (Style(d, id) & WS_DISABLED) == 0;
}

void SelectItem(HWND d, int id, const char* item)
{
    HWND combo = GetDlgItem(d, id);
    LRESULT i = SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)item);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)i, 0);
}

// A user's choice of a list item: the selection, then its notification.
void ChooseItem(HWND d, int id, const char* item)
{
    SelectItem(d, id, item);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, id));
}

// A user's click on a check box: the box turns, then its notification.
void Click(HWND d, int id)
{
    SetChecked(d, id, !Checked(d, id));
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(d, id));
}

void Enter(HWND d, int control, Kind kind, const char* text)
{
    switch (kind) {
    case kCheck: SetChecked(d, control, strcmp(text, "1") == 0); break;
    case kStringList:
    case kIntList: SelectItem(d, control, text); break;
    default: SetText(d, control, text); break;
    }
}

void Help(HWND d)
{
    HELPINFO help = {};
    help.cbSize = sizeof help;
    SendMessageA(d, WM_HELP, 0, (LPARAM)&help);
}

void ReportControl(Driver& drv, HWND d, const Row& r)
{
    HWND c = GetDlgItem(d, r.control);
    const LONG_PTR style = Style(d, r.control);
    std::string items;
    if (ClassOf(c) == "ComboBox")
        items = Joined(ComboItems(d, r.control));
    const LONG_PTR kinds = ClassOf(c) == "Button" ? (style & BS_TYPEMASK) : (style & 3);
    drv.R().Line("row|%d|%s|%s|%s|%ld|%s|%s|%s|%s", r.control, ClassOf(c).c_str(),
                 Flat(Label(d, r.control)).c_str(), Shown(d, r).c_str(), (long)kinds,
                 (style & ES_NUMBER) && ClassOf(c) == "Edit" ? "digits" : "any",
                 Enabled(d, r.control) ? "enabled" : "disabled", IsWindowVisible(c) ? "visible" : "hidden",
                 Flat(items).c_str());
}

void ReportDms(Driver& drv, HWND d, const char* when)
{
    drv.R().Line("dms|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s", when, Text(d, 1092).c_str(), Text(d, 1097).c_str(),
                 Text(d, 1025).c_str(), Text(d, 1026).c_str(), SelectedItem(d, 1090).c_str(),
                 Text(d, 1091).c_str(), Text(d, 1027).c_str(), Text(d, 1028).c_str(), Text(d, 1029).c_str(),
                 SelectedItem(d, 1089).c_str());
}

void Readback(Driver& drv, HWND main)
{
    for (const Dialog& dlg : kDialogs) {
        const Files before = drv.Read();
        HWND d = drv.Open(main, dlg.menu, dlg.caption);
        if (d == NULL)
            return;
        drv.R().Line("dialog|%s", dlg.caption);
        for (int i = 0; i < dlg.count; ++i)
            ReportControl(drv, d, dlg.rows[i]);
        if (dlg.menu == 40019)
            for (int id : {1133, 1129, 1121})
                drv.R().Line("static|%d|%s|%s", id, Text(d, id).c_str(),
                             Enabled(d, id) ? "enabled" : "disabled");
        if (dlg.menu == 40051)
            ReportDms(drv, d, "shown");
        Help(d);
        drv.Close(d, IDCANCEL);
        drv.R().Line("cancel|%s", drv.Read() == before ? "identical" : "differs");
        d = drv.Open(main, dlg.menu, dlg.caption);
        if (d == NULL)
            return;
        PostMessageA(d, WM_CLOSE, 0, 0);
        if (!WaitGone(d, kWaitMs))
            drv.R().Line("still open");
        drv.R().Line("close|%s", drv.Read() == before ? "identical" : "differs");
    }
}

// The lines of after that differ from before, line by line.
void ReportChanges(Driver& drv, const char* which, const std::string& before, const std::string& after)
{
    const std::vector<std::string> b = Lines(before), a = Lines(after);
    if (a.size() != b.size())
        drv.R().Line("lines|%s|%u|%u", which, (unsigned)b.size(), (unsigned)a.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            drv.R().Line("changed|%s|%s", which, a[i].c_str());
}

void Change(Driver& drv, HWND main)
{
    for (const Dialog& dlg : kDialogs) {
        const Files before = drv.Read();
        HWND d = drv.Open(main, dlg.menu, dlg.caption);
        if (d == NULL)
            return;
        drv.R().Line("dialog|%s", dlg.caption);
        for (int i = 0; i < dlg.count; ++i)
            if (dlg.rows[i].entered[0] != 0 || dlg.rows[i].kind == kString)
                Enter(d, dlg.rows[i].control, dlg.rows[i].kind, dlg.rows[i].entered);
        drv.OkAnswering(d, IDNO);
        const Files after = drv.Read();
        ReportChanges(drv, "config", before.config, after.config);
        ReportChanges(drv, "prefs", before.prefs, after.prefs);
    }
    // Full screen last, alone: the window then keeps sizes of its own.
    const Files before = drv.Read();
    HWND d = drv.Open(main, 40019, "Display Preferences");
    if (d == NULL)
        return;
    drv.R().Line("dialog|full screen");
    SetChecked(d, 1033, true);
    drv.OkAnswering(d, IDNO);
    const Files after = drv.Read();
    ReportChanges(drv, "config", before.config, after.config);
    ReportChanges(drv, "prefs", before.prefs, after.prefs);
}

void Refuse(Driver& drv, HWND main)
{
    const Files before = drv.Read();
    HWND d = NULL;
    const char* open = "";
    for (const Refusal& r : kRefusals) {
        if (strcmp(open, r.caption) != 0) {
            if (d != NULL)
                drv.Close(d, IDCANCEL);
            const Dialog* dlg = FindDialog(r.caption);
            d = drv.Open(main, dlg->menu, r.caption);
            if (d == NULL)
                return;
            open = r.caption;
        }
        const std::string good = Text(d, r.control);
        const std::string goodPre = r.preControl != 0 ? SelectedItem(d, r.preControl) : "";
        if (r.preControl != 0)
            SelectItem(d, r.preControl, r.preEntered);
        SetText(d, r.control, r.entered);
        Post(d, IDOK);
        Box box = AnswerBoxSurely("Error", IDOK, kWaitMs);
        Sleep(50);
        drv.R().Line("refused|%s|%d|%s|%s|%s", r.caption, r.control, r.entered, Flat(box.text).c_str(),
                     box.seen && IsWindowVisible(d) ? "open" : "closed");
        SetText(d, r.control, good);
        if (r.preControl != 0)
            SelectItem(d, r.preControl, goodPre.c_str());
    }
    if (d != NULL)
        drv.Close(d, IDCANCEL);
    drv.R().Line("files|%s", drv.Read() == before ? "identical" : "differs");
}

std::string States(HWND d, std::initializer_list<int> ids)
{
    std::string out;
    for (int id : ids)
        out += std::to_string(id) + (Checked(d, id) ? "+" : "-") + (Enabled(d, id) ? "e " : "d ");
    if (!out.empty())
        out.pop_back();
    return out;
}

void Cases(Driver& drv, HWND main)
{
    // Location: the mirror both ways, out-of-range parts, carried seconds.
    HWND d = drv.Open(main, 40051, "Location Configuration");
    if (d == NULL)
        return;
    SelectItem(d, 1090, "N");
    SetText(d, 1097, "51");
    SetText(d, 1025, "30");
    SetText(d, 1026, "0");
    ReportDms(drv, d, "51 30 0 N");
    SetText(d, 1091, "-0.5");
    ReportDms(drv, d, "-0.5");
    SetText(d, 1025, "60");
    ReportDms(drv, d, "minutes 60");
    SetText(d, 1092, "51.49999999");
    ReportDms(drv, d, "51.49999999");
    SetText(d, 1026, "0.0000");
    ReportDms(drv, d, "round trip");
    SetText(d, 1092, "51.99999999");
    ReportDms(drv, d, "51.99999999");
    ChooseItem(d, 1090, "S");
    ReportDms(drv, d, "south");
    drv.Close(d, IDCANCEL);

    // Surface: predefined items, typed sizes, OK with pitch 0.
    d = drv.Open(main, 40026, "Surface Configuration");
    if (d == NULL)
        return;
    drv.R().Line("surface|shown|%s|%s|%s", Text(d, 1000).c_str(), Text(d, 1002).c_str(),
                 SelectedItem(d, 1009).c_str());
    ChooseItem(d, 1009, "320x480");
    drv.R().Line("surface|chosen|%s|%s|%s", Text(d, 1000).c_str(), Text(d, 1002).c_str(),
                 SelectedItem(d, 1009).c_str());
    SetText(d, 1000, "123");
    drv.R().Line("surface|typed|%s|%s|%s", Text(d, 1000).c_str(), Text(d, 1002).c_str(),
                 SelectedItem(d, 1009).c_str());
    SetText(d, 1000, "176");
    SetText(d, 1002, "208");
    drv.R().Line("surface|typed|%s|%s|%s", Text(d, 1000).c_str(), Text(d, 1002).c_str(),
                 SelectedItem(d, 1009).c_str());
    SetText(d, 1003, "0");
    drv.OkAnswering(d, IDNO);
    drv.R().Line("surface|stored|%s|%s|%s", drv.Value("SurfaceWidth", false).c_str(),
                 drv.Value("SurfaceHeight", false).c_str(),
                 drv.Value("SurfacePredefinedResolution", false).c_str());

    // Pointer: the simulation mode follows multi-touch, after OK too.
    d = drv.Open(main, 40050, "Pointer Configuration");
    if (d == NULL)
        return;
    drv.R().Line("pointer|opened|%s", States(d, {1084, 1085}).c_str());
    Click(d, 1084);
    drv.R().Line("pointer|unticked|%s", States(d, {1084, 1085}).c_str());
    Click(d, 1084);
    drv.R().Line("pointer|ticked|%s", States(d, {1084, 1085}).c_str());
    Click(d, 1084);
    drv.OkAnswering(d, IDNO);
    drv.R().Line("pointer|stored|%s|%s", drv.Value("PointerMultiTouchAvailable", false).c_str(),
                 drv.Value("PointerMultiSimulationMode", false).c_str());

    // File: the storage size follows the limit.
    d = drv.Open(main, 40030, "File Configuration");
    if (d == NULL)
        return;
    drv.R().Line("file|opened|%s", Enabled(d, 1068) ? "enabled" : "disabled");
    Click(d, 1069);
    drv.R().Line("file|ticked|%s", Enabled(d, 1068) ? "enabled" : "disabled");
    drv.Close(d, IDCANCEL);

    // Display: DirectX, the off-screen buffer and the skin.
    d = drv.Open(main, 40019, "Display Preferences");
    if (d == NULL)
        return;
    drv.R().Line("display|opened|%s", States(d, {1028, 1029, 1037, 1035, 1034, 1036, 1129, 1121}).c_str());
    Click(d, 1029);
    drv.R().Line("display|directx|%s", States(d, {1028, 1029}).c_str());
    Click(d, 1029);
    drv.R().Line("display|no directx|%s", States(d, {1028, 1029}).c_str());
    Click(d, 1035);
    drv.R().Line("display|no offscreen|%s", States(d, {1035, 1034, 1036, 1121}).c_str());
    Click(d, 1035);
    Click(d, 1037);
    drv.R().Line("display|skin|%s", States(d, {1037, 1035, 1034, 1129, 1036}).c_str());
    drv.OkAnswering(d, IDNO);
    drv.R().Line("display|stored|%s|%s|%s", drv.Value("DisplaySkin", true).c_str(),
                 drv.Value("GLUseOffscreenBuffer", true).c_str(),
                 drv.Value("SurfaceNoScaling", true).c_str());

    // With the skin shown the surface's size is the skin's.
    d = drv.Open(main, 40026, "Surface Configuration");
    if (d == NULL)
        return;
    std::string sizes;
    for (int id : {1000, 1002, 1009, 1131, 1132, 1130})
        sizes += std::to_string(id) + (Enabled(d, id) ? "e" : "d") +
                 (IsWindowVisible(GetDlgItem(d, id)) ? "v " : "h ");
    drv.R().Line("surface|skin|%s", sizes.c_str());
    drv.Close(d, IDCANCEL);
}

// The dual-screen display (started with the preset): the skin box's texts
// and the boxes a skin forces.
void Dual(Driver& drv, HWND main)
{
    HWND d = drv.Open(main, 40019, "Display Preferences");
    if (d == NULL)
        return;
    drv.R().Line("dual|%s|%s|%s", Text(d, 1037).c_str(), Text(d, 1133).c_str(),
                 States(d, {1037, 1035, 1034, 1129, 1036}).c_str());
    if (Checked(d, 1037))
        Click(d, 1037);
    drv.R().Line("dual|no skin|%s", States(d, {1037, 1035, 1034, 1129, 1036}).c_str());
    drv.Close(d, IDCANCEL);
}

// Waits until the application's own file holds the line.
bool WaitOwn(Driver& drv, const std::string& line)
{
    return k4xtest::WaitUntil(
        [&] {
            const std::vector<std::string> own = Lines(drv.RamFile("own.txt"));
            return std::find(own.begin(), own.end(), line) != own.end();
        },
        "\"" + line + "\" in own.txt", kWaitMs);
}

void Follow(Driver& drv, HWND main)
{
    HWND d = drv.Open(main, 40022, "Device Configuration");
    if (d == NULL)
        return;
    SetText(d, 1011, "55");
    drv.OkAnswering(d, IDNO);
    drv.R().Line("battery|%s", WaitOwn(drv, "battery 55") ? "seen" : "not seen");

    RECT before;
    GetClientRect(main, &before);
    d = drv.Open(main, 40019, "Display Preferences");
    if (d == NULL)
        return;
    SetText(d, 1026, "2");
    SetText(d, 1027, "2");
    drv.OkAnswering(d, IDNO);
    RECT after = before;
    k4xtest::WaitUntil(
        [&] {
            GetClientRect(main, &after);
            return after.right != before.right || after.bottom != before.bottom;
        },
        "a new client size", kWaitMs);
    Sleep(300);  // a resize may come in steps
    GetClientRect(main, &after);
    drv.R().Line("client|%ld|%ld|%ld|%ld", before.right, before.bottom, after.right, after.bottom);
}

void Restart(Driver& drv, HWND main)
{
    // The test waits for this thread's end before the restart unloads its code.
    drv.R().Line("driver thread %lu", GetCurrentThreadId());
    const bool separate[] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        HWND d = drv.Open(main, 40030, "File Configuration");
        if (d == NULL)
            return;
        SetChecked(d, 1029, separate[i]);
        if (i < 2) {
            // No keeps the run going with the value stored.
            drv.OkAnswering(d, IDNO);
            int starts = 0;
            for (const std::string& l : Lines(drv.RamFile("own.txt")))
                starts += l == "start";
            drv.R().Line("no|%s|%d starts", drv.Value("FileUseSeparateRomRam", false).c_str(), starts);
            continue;
        }
        // The test answers the last one: the restart unloads this code.
        Post(d, IDOK);
        if (WaitForWindow("Restart required", kWaitMs) == NULL)
            drv.R().Line("no question");
        drv.R().Line("waiting for yes");
    }
}

// Editor helpers: rows and items of the list view.
std::string ItemText(HWND list, int row, int column)
{
    char text[1024] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    return text;
}

int FindRow(HWND list, const char* name)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_STRING;
    find.psz = name;
    return (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

void SelectRow(HWND list, int row)
{
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&state);
    if (row < 0)
        return;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
}

// A double click on the row opens its value editor.
HWND EditRow(HWND list, const char* name)
{
    const int row = FindRow(list, name);
    SelectRow(list, row);
    SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
    RECT r = {};
    r.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    return WaitForWindow((std::string("Enter new value for ") + name).c_str(), kWaitMs);
}

POINT ClientPos(HWND parent, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    POINT p = {r.left, r.top};
    ScreenToClient(parent, &p);
    return p;
}

void SetClientSize(HWND d, int width, int height)
{
    RECT window, client;
    GetWindowRect(d, &window);
    GetClientRect(d, &client);
    SetWindowPos(d, NULL, 0, 0, width + (window.right - window.left) - client.right,
                 height + (window.bottom - window.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
}

void ReportLayout(Driver& drv, HWND d, const char* when)
{
    HWND list = GetDlgItem(d, 1003);
    RECT client, listRect, listClient;
    GetClientRect(d, &client);
    GetWindowRect(list, &listRect);
    GetClientRect(list, &listClient);
    const POINT ok = ClientPos(d, GetDlgItem(d, IDOK)), cancel = ClientPos(d, GetDlgItem(d, IDCANCEL));
    std::string widths;
    for (int c = 0; c < 5; ++c)
        widths += std::to_string(SendMessageA(list, LVM_GETCOLUMNWIDTH, (WPARAM)c, 0)) + (c < 4 ? " " : "");
    drv.R().Line("layout|%s|%ld %ld|ok %ld %ld|cancel %ld %ld|list %ld %ld|listclient %ld|columns %s", when,
                 client.right, client.bottom, ok.x, ok.y, cancel.x, cancel.y, listRect.right - listRect.left,
                 listRect.bottom - listRect.top, listClient.right, widths.c_str());
    // Each control's rectangle in the client, and the template's margin
    // and gap in pixels.
    auto rect = [&](HWND c) {
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(NULL, d, (POINT*)&r, 2);
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    };
    RECT units = {7, 7, 4, 0};
    MapDialogRect(d, &units);
    drv.R().Line("placed|%s|%ld %ld %ld|%s|%s|%s", when, units.left, units.top, units.right,
                 rect(GetDlgItem(d, IDOK)).c_str(), rect(GetDlgItem(d, IDCANCEL)).c_str(),
                 rect(list).c_str());
}

// A column's divider let go: the header's notification, sent before the
// column takes its width, in the list's own form or the other.
void EndTrack(HWND d, int column, int width, bool wide)
{
    HWND list = GetDlgItem(d, 1003);
    HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
    HDITEMA item = {};
    item.mask = HDI_WIDTH;
    item.cxy = width;
    NMHEADERA nm = {};
    nm.hdr.hwndFrom = header;
    nm.hdr.idFrom = (UINT_PTR)GetDlgCtrlID(header);
    nm.hdr.code = wide ? HDN_ENDTRACKW : HDN_ENDTRACKA;
    nm.iItem = column;
    nm.iButton = 0;
    nm.pitem = &item;
    SendMessageA(d, WM_NOTIFY, nm.hdr.idFrom, (LPARAM)&nm);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, (WPARAM)column, (LPARAM)width);
}

// Enters text into the open value editor and presses OK; the refusal, if
// one came, and whether the editor stayed.
void EnterValue(Driver& drv, HWND editor, const char* name, const std::string& text)
{
    SetText(editor, 1005, text);
    Post(editor, IDOK);
    std::string refusal = "none";
    k4xtest::WaitUntil(
        [&] {
            if (FindWindowOfProcess("#32770", "Error") != NULL) {
                refusal = Flat(AnswerBoxSurely("Error", IDOK, kWaitMs).text);
                return true;
            }
            return !IsWindow(editor) || !IsWindowVisible(editor);
        },
        "a refusal or the editor to close", kWaitMs);
    Sleep(50);
    drv.R().Line("value|%s|%u|%s|%s", name, (unsigned)text.size(), refusal.c_str(),
                 IsWindow(editor) && IsWindowVisible(editor) ? "open" : "closed");
}

void Editor(Driver& drv, HWND main)
{
    HWND d = drv.Open(main, kSettingsEditor, "Settings Editor");
    if (d == NULL)
        return;
    HWND list = GetDlgItem(d, 1003);
    const DWORD ex = (DWORD)SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    drv.R().Line("styles|%s|%s|%s|%s", (ex & LVS_EX_FULLROWSELECT) ? "fullrow" : "-",
                 (ex & LVS_EX_GRIDLINES) ? "grid" : "-",
                 (Style(d, 1003) & LVS_TYPEMASK) == LVS_REPORT ? "report" : "-",
                 (GetWindowLongPtrA(d, GWL_STYLE) & WS_THICKFRAME) ? "thick" : "-");
    std::string titles;
    for (int c = 0; c < 5; ++c) {
        char title[64] = "";
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT;
        col.pszText = title;
        col.cchTextMax = sizeof title;
        SendMessageA(list, LVM_GETCOLUMNA, (WPARAM)c, (LPARAM)&col);
        titles += std::string(title) + (c < 4 ? "," : "");
    }
    drv.R().Line("columns|%s", titles.c_str());
    const int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int r = 0; r < rows; ++r)
        drv.R().Line("setting|%s|%s|%s|%s|%s", ItemText(list, r, 0).c_str(), ItemText(list, r, 1).c_str(),
                     ItemText(list, r, 2).c_str(), ItemText(list, r, 3).c_str(),
                     ItemText(list, r, 4).c_str());
    Help(d);

    ReportLayout(drv, d, "opened");
    SetClientSize(d, 600, 400);
    ReportLayout(drv, d, "600x400");
    EndTrack(d, 0, 200, true);
    EndTrack(d, 3, 100, false);
    ReportLayout(drv, d, "tracked");
    SetClientSize(d, 900, 500);
    ReportLayout(drv, d, "900x500");
    SetWindowPos(d, NULL, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
    RECT small;
    GetWindowRect(d, &small);
    drv.R().Line("smallest|%ld|%ld", small.right - small.left, small.bottom - small.top);
    // Minimised, the list has no width: a divider let go then changes no
    // share.
    SetClientSize(d, 900, 500);
    ReportLayout(drv, d, "before minimising");
    ShowWindow(d, SW_MINIMIZE);
    EndTrack(d, 1, 90, true);
    ShowWindow(d, SW_RESTORE);
    ReportLayout(drv, d, "restored");

    // Activation with no row selected opens nothing (were it to open one,
    // the send would time out while it stays open).
    SelectRow(list, -1);
    static NMITEMACTIVATE activate;
    activate.hdr.hwndFrom = list;
    activate.hdr.idFrom = 1003;
    activate.hdr.code = LVN_ITEMACTIVATE;
    activate.iItem = -1;
    DWORD_PTR result = 0;
    const bool answered =
        SendMessageTimeoutA(d, WM_NOTIFY, 1003, (LPARAM)&activate, SMTO_NORMAL, 3000, &result) != 0;
    HWND stray = GetLastActivePopup(d) != d ? GetLastActivePopup(d) : NULL;
    drv.R().Line("unselected|%s", answered && stray == NULL ? "nothing" : "opened");
    if (stray != NULL)
        drv.Close(stray, IDCANCEL);

    HWND editor = EditRow(list, "VibraEnabled");
    if (editor == NULL) {
        drv.R().Line("no value editor");
        return;
    }
    drv.R().Line("editor|%s|%s|%s", WindowText(editor).c_str(), Text(editor, 1005).c_str(),
                 Flat(Text(editor, 1006)).c_str());
    EnterValue(drv, editor, "VibraEnabled", "maybe");
    EnterValue(drv, editor, "VibraEnabled", "FALSE");
    drv.R().Line("row|VibraEnabled|%s", ItemText(list, FindRow(list, "VibraEnabled"), 4).c_str());

    editor = EditRow(list, "DeviceBatteryLevel");
    if (editor == NULL)
        return;
    EnterValue(drv, editor, "DeviceBatteryLevel", "150");
    drv.Close(editor, IDCANCEL);
    drv.R().Line("row|DeviceBatteryLevel|%s", ItemText(list, FindRow(list, "DeviceBatteryLevel"), 4).c_str());

    editor = EditRow(list, "SurfacePixelType");
    if (editor == NULL)
        return;
    EnterValue(drv, editor, "SurfacePixelType", "RGB999");
    EnterValue(drv, editor, "SurfacePixelType", "RGB444");

    editor = EditRow(list, "DeviceIDString");
    if (editor == NULL)
        return;
    EnterValue(drv, editor, "DeviceIDString", std::string(600, 'x'));
    drv.R().Line("row|DeviceIDString|%u",
                 (unsigned)ItemText(list, FindRow(list, "DeviceIDString"), 4).size());

    editor = EditRow(list, "SocketNetworkLoss");
    if (editor == NULL)
        return;
    EnterValue(drv, editor, "SocketNetworkLoss", "TRUE");
    drv.R().Line("row|SocketNetworkLoss|%s", ItemText(list, FindRow(list, "SocketNetworkLoss"), 4).c_str());

    const Files before = drv.Read();
    drv.OkAnswering(d, IDNO);
    const Files after = drv.Read();
    ReportChanges(drv, "config", before.config, after.config);
    drv.R().Line("prefs|%s", after.prefs == before.prefs ? "identical" : "differs");

    // Edits that Cancel drops, and the values the editor then shows again.
    d = drv.Open(main, kSettingsEditor, "Settings Editor");
    if (d == NULL)
        return;
    list = GetDlgItem(d, 1003);
    editor = EditRow(list, "SoundLatency");
    if (editor == NULL)
        return;
    EnterValue(drv, editor, "SoundLatency", "500");
    drv.R().Line("row|SoundLatency|%s", ItemText(list, FindRow(list, "SoundLatency"), 4).c_str());
    const Files unchanged = drv.Read();
    drv.Close(d, IDCANCEL);
    drv.R().Line("cancel|%s", drv.Read() == unchanged ? "identical" : "differs");
    d = drv.Open(main, kSettingsEditor, "Settings Editor");
    if (d == NULL)
        return;
    list = GetDlgItem(d, 1003);
    drv.R().Line("reopened|SoundLatency|%s", ItemText(list, FindRow(list, "SoundLatency"), 4).c_str());
    PostMessageA(d, WM_CLOSE, 0, 0);
    WaitGone(d, kWaitMs);
    drv.R().Line("close|%s", drv.Read() == unchanged ? "identical" : "differs");
}

void Drive(const std::string& which)
{
    Driver drv(DataFolder());
    HWND main = WaitForMainWindow(kWaitMs);
    if (main == NULL) {
        drv.R().Line("no main window");
        return;
    }
    if (which == "readback")
        Readback(drv, main);
    else if (which == "change")
        Change(drv, main);
    else if (which == "refuse")
        Refuse(drv, main);
    else if (which == "cases")
        Cases(drv, main);
    else if (which == "follow")
        Follow(drv, main);
    else if (which == "dual")
        Dual(drv, main);
    else if (which == "editor")
        Editor(drv, main);
    else if (which == "restart") {
        Restart(drv, main);
        return;  // the test answers and ends the run
    }
    drv.R().Line("done");
    Post(main, kExit);
}

bool Readable(const char* name)
{
    k4xFile* f = k4xFileOpen(name, "rb");
    if (f != NULL)
        k4xFileClose(f);
    return f != NULL;
}

}  // namespace

void k4xAppMain(void)
{
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    AppendLine(kOwn, "start");
    // Started again after the test's Yes, on one folder: the data folder
    // (which holds the test's mark) is the writable drive, and there is no
    // read-only one.
    const bool again = Readable("ram://yes-given");
    if (again) {
        AppendLine(kOwn, "ram on the data folder %d, rom mounted %d", Readable("ram://app.vfg") ? 1 : 0,
                   Readable("rom://app.vfg") ? 1 : 0);
        k4xDeviceRequestQuit();
    }
    Thread driver;
    const std::string name = which;
    if (!again)
        driver.Start([name] { Drive(name); });
    s32 battery = -1;
    // Surface changes take effect at the next show: only the case that
    // watches them shows frames, so that elsewhere the window writes no
    // zoom or size of its own into the files.
    const bool show = name == "follow";
    while (!k4xDeviceCheckQuitRequest()) {
        if (show)
            k4xSurfaceShow();
        k4xDeviceYield(10);
        const s32 level = k4xDeviceGetInt(K4X_DEVICE_BATTERY_LEVEL);
        if (level != battery)
            AppendLine(kOwn, "battery %d", level);
        battery = level;
    }
    AppendLine(kOwn, "end");
    while (!driver.Join(10))
        k4xDeviceYield(10);
}
