// The service windows' test application, run by the launcher. Its own
// thread starts what [test] case needs, shows frames and yields, keeping
// what the services answer in variables that the driver's thread (no k4x
// calls) reads; the driver works the windows through the main window's
// menu and reports in svcwin_driver.txt in the data folder. Where the test
// has to act (the test handset, xdotool), the driver writes "wait NAME"
// and goes on when the test has made the file go-NAME in the data folder.
//   remote_edit        Remote Control's bindings, enabling rule, live
//                      apply, refusals, F1, Cancel and the title-bar close
//   remote_link        the link connects from the dialog's timer
//   remote_nolistener  a host nobody listens on, and a 300-character one
//   sms                65 sent messages listed, incoming ones delivered
//   sms_noreceive      incoming messages while reception is not started
//   accel              typed readings, the check box, drags, a shake and
//                      the window's end
//   compass            Reset, typed headings, a middle drag, the stopped
//                      compass, the accelerometer window's cross refresh
//   keys               the lists, a captured F5, then F5 reaching the
//                      application
//   keys_cancel        Cancel after changing every list and the box
//   keys_menu          the File menu closed by Escape, then F2 on the main
//                      window
//   keys_text          a password typed into the text-entry dialog, then
//                      F2 on the main window
//   modeless_keys      Tab, Escape and Return in the modeless windows
//   keys_confirm       captured keys confirmed by a click on OK and by
//                      Return, and one left by Escape
#include "k4x.h"
#include "k4x/k4x_ext.h"

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>

#include "../support/k4x_dlgdriver.h"
#include "../support/k4x_testapp.h"
#include "../support/k4x_wait.h"

namespace {

using namespace k4xdriver;
using k4xtest::WaitUntil;
using k4xtestapp::AppendLine;

const char kOwn[] = "ram://svcwin.txt";

// Between the application's thread and the driver's.
enum Request { kNone, kSendOne, kRestartAccelerometer, kStopCompass, kStartCompass, kAskPassword, kDone };
std::atomic<int> g_request(kNone);
std::atomic<int> g_served(kNone);
std::atomic<int> g_x(0), g_y(0), g_z(0);
// The compass: GetReading's result and heading, and GetDegrees.
std::atomic<int> g_read(-1), g_heading(0), g_degrees(0);
std::atomic<int> g_key72(0);
// Rounds of the application's loop: a round that begins after a window
// wrote reads what it wrote.
std::atomic<int> g_loops(0);
std::atomic<int> g_received(0);

// The value a settings file holds for a setting ("<absent>" when none).
std::string SettingValue(const std::string& file, const char* name)
{
    size_t at = file.find(std::string("\n") + name + " ");
    if (at == std::string::npos && file.compare(0, strlen(name) + 1, std::string(name) + " ") == 0)
        at = 0;
    if (at == std::string::npos)
        return "<absent>";
    size_t end = file.find('\n', at + 1);
    size_t v = file.find("Value", at);
    if (v == std::string::npos || v > end)
        return "<no value>";
    v = file.find('"', v);
    return file.substr(v + 1, file.find('"', v + 1) - v - 1);
}

// Until the application has read its sensors afresh.
void Settle()
{
    const int from = g_loops;
    WaitUntil([from] { return g_loops - from >= 2; }, "two rounds of the application's loop", 10000);
}

// Asks the application's thread to do something and waits until it has.
bool Ask(Request r)
{
    g_request = r;
    return WaitUntil([r] { return g_served == r; }, "the application's thread to serve the request", 10000);
}

struct Driver {
    std::string data;
    Report report;
    HWND main = NULL;

    explicit Driver(const std::string& d) : data(d), report(d + "\\svcwin_driver.txt") {}

    std::string Pref(const char* name)
    {
        return SettingValue(ReadHostFile(data + "\\preferences.vfg"), name);
    }
    std::string Config(const char* name)
    {
        return SettingValue(ReadHostFile(data + "\\development.vfg"), name);
    }

    // Waits for the test's go-NAME file. With watch, also whether watch
    // held at any moment meanwhile or within 3 seconds after (what a drag
    // does may not last: a shake's reading goes back to rest).
    bool Gate(const std::string& name, const std::function<bool()>& watch = nullptr)
    {
        report.Line("wait %s", name.c_str());
        const std::string file = data + "\\go-" + name;
        bool seen = false;
        WaitUntil(
            [&] {
                seen = seen || (watch && watch());
                return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
            },
            "the test's go-" + name, 120000);
        if (seen || !watch)
            return seen;
        return WaitUntil(watch, "the watched condition of " + name, 3000);
    }

    HWND Open(int command, const char* caption)
    {
        Post(main, command);
        HWND w = WaitForWindow(caption, 20000);
        report.Line("%s %s", caption, w != NULL ? "open" : "missing");
        return w;
    }

    void Exit() { Post(main, 40020); }
};

// Destroyed, not only hidden (a modeless window that ends is destroyed).
bool Destroyed(HWND w)
{
    return WaitUntil([w] { return !IsWindow(w); }, "the window to be destroyed", 5000);
}

bool Enabled(HWND d, int id)
{
    return IsWindowEnabled(GetDlgItem(d, id)) != 0;
}

// A modal window holds the application: its loop makes no round while the
// window is open.
bool ApplicationWaits()
{
    const int from = g_loops;
    Sleep(500);
    return g_loops == from;
}

// ------------------------------------------------------------ remote

std::string RemoteStates(HWND d)
{
    char text[96];
    snprintf(text, sizeof text, "radios %d%d framerate %d%d quality %d%d", Enabled(d, 1103), Enabled(d, 1104),
             Enabled(d, 1106), Enabled(d, 1102), Enabled(d, 1107), Enabled(d, 1105));
    return text;
}

bool Responsive(HWND d)
{
    DWORD_PTR result;
    return SendMessageTimeoutA(d, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result) != 0;
}

bool WaitStatus(HWND d, const char* status, DWORD ms)
{
    return WaitUntil([&] { return Text(d, 1108) == status; }, "the status \"" + std::string(status) + "\"",
                     ms);
}

void RemoteEdit(Driver& r)
{
    HWND d = r.Open(40052, "Remote Control (Beta)");
    if (d == NULL)
        return;
    WaitStatus(d, "Status: Disconnected", 5000);
    r.report.Line("status '%s'", Text(d, 1108).c_str());
    r.report.Line("application waits %d", ApplicationWaits());
    r.report.Line("shown %d '%s' %d %d '%s' '%s' %s", Checked(d, 1098), Text(d, 1100).c_str(),
                  Checked(d, 1109), Checked(d, 1103), Text(d, 1102).c_str(), Text(d, 1105).c_str(),
                  RemoteStates(d).c_str());
    r.report.Line("digits only %d %d", (Style(d, 1102) & ES_NUMBER) != 0, (Style(d, 1105) & ES_NUMBER) != 0);

    SetText(d, 1100, "127.0.0.1");
    r.report.Line("host typed '%s'", r.Pref("RemoteDeviceName").c_str());

    SetChecked(d, 1109, false);
    Send(d, 1109);
    r.report.Line("screen off %s screen pref %s", RemoteStates(d).c_str(),
                  r.Pref("RemoteScreenEnabled").c_str());
    SetChecked(d, 1109, true);
    Send(d, 1109);
    r.report.Line("screen on %s", RemoteStates(d).c_str());

    // The fixed-quality radio alone, then the next command.
    SetChecked(d, 1103, false);
    SetChecked(d, 1104, true);
    Send(d, 1104);
    r.report.Line("fixed clicked %s auto pref %s", RemoteStates(d).c_str(),
                  r.Pref("RemoteAutoImageQuality").c_str());
    SetText(d, 1105, "60");
    r.report.Line("quality typed auto pref %s quality pref %s", r.Pref("RemoteAutoImageQuality").c_str(),
                  r.Pref("RemoteImageQuality").c_str());
    SetChecked(d, 1104, false);
    SetChecked(d, 1103, true);
    Send(d, 1103);
    r.report.Line("auto clicked %s auto pref %s", RemoteStates(d).c_str(),
                  r.Pref("RemoteAutoImageQuality").c_str());
    SetText(d, 1102, "25");
    r.report.Line("framerate typed auto pref %s framerate pref %s", r.Pref("RemoteAutoImageQuality").c_str(),
                  r.Pref("RemoteTargetFramerate").c_str());

    // Refused quietly while typing, with the message on OK.
    for (const char* bad : {"0", "abc"}) {
        SetText(d, 1102, bad);
        r.report.Line("framerate '%s' pref %s", bad, r.Pref("RemoteTargetFramerate").c_str());
        Post(d, IDOK);
        Box box = AnswerBox("Error", IDOK, 10000);
        r.report.Line("ok with '%s' box %d '%s' open %d", bad, box.seen, box.text.c_str(),
                      IsWindowVisible(d) != 0);
    }

    HELPINFO help = {};
    help.cbSize = sizeof help;
    help.iContextType = HELPINFO_WINDOW;
    SendMessageA(d, WM_HELP, 0, (LPARAM)&help);
    r.report.Line("help asked");

    SetText(d, 1100, std::string(300, 'h'));
    r.report.Line("long host %u", (unsigned)r.Pref("RemoteDeviceName").size());

    SetText(d, 1100, "127.0.0.1");
    SetText(d, 1102, "30");
    Post(d, IDCANCEL);
    const bool cancelled = WaitGone(d, 10000);
    r.report.Line("cancelled %d host '%s' framerate %s", cancelled, r.Pref("RemoteDeviceName").c_str(),
                  r.Pref("RemoteTargetFramerate").c_str());

    d = r.Open(40052, "Remote Control (Beta)");
    if (d == NULL)
        return;
    r.report.Line("reopened '%s' '%s'", Text(d, 1100).c_str(), Text(d, 1102).c_str());
    PostMessageA(d, WM_CLOSE, 0, 0);
    r.report.Line("closed %d", WaitGone(d, 10000));

    d = r.Open(40052, "Remote Control (Beta)");
    if (d == NULL)
        return;
    SetText(d, 1105, "55");
    Post(d, IDOK);
    const bool gone = WaitGone(d, 10000);
    r.report.Line("last ok %d quality %s", gone, r.Pref("RemoteImageQuality").c_str());
}

void RemoteLink(Driver& r)
{
    HWND d = r.Open(40052, "Remote Control (Beta)");
    if (d == NULL)
        return;
    SetText(d, 1100, "127.0.0.1");
    SetChecked(d, 1098, true);
    Send(d, 1098);
    r.report.Line("enabled pref %s", r.Pref("RemoteEnabled").c_str());
    const bool connected = WaitStatus(d, "Status: Connected", 30000);
    r.report.Line("connected %d '%s'", connected, Text(d, 1108).c_str());
    r.Gate("frames");
    Sleep(2000);
    r.report.Line("still open %d", IsWindowVisible(d) != 0);
    r.Gate("counted");
    Post(d, IDCANCEL);
    WaitGone(d, 10000);
}

void RemoteNoListener(Driver& r)
{
    HWND d = r.Open(40052, "Remote Control (Beta)");
    if (d == NULL)
        return;
    // Nothing listens on this loopback address, whoever holds 127.0.0.1:1099.
    SetText(d, 1100, "127.0.0.3");
    SetChecked(d, 1098, true);
    Send(d, 1098);
    bool retrying = WaitStatus(d, "Status: Error, Retrying Connection...", 20000);
    r.report.Line("no listener %d '%s' responsive %d", retrying, Text(d, 1108).c_str(), Responsive(d));
    SetText(d, 1100, std::string(300, 'h'));
    Sleep(1000);
    retrying = WaitStatus(d, "Status: Error, Retrying Connection...", 20000);
    r.report.Line("long host %d '%s' responsive %d", retrying, Text(d, 1108).c_str(), Responsive(d));
    Post(d, IDCANCEL);
    WaitGone(d, 10000);
}

// ------------------------------------------------------------ SMS

std::string Cell(HWND list, int row, int column)
{
    char text[600] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    return text;
}

void ReportRows(Driver& r, HWND w, const char* when)
{
    HWND list = GetDlgItem(w, 1114);
    const int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
    const int columns = (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0);
    r.report.Line("%s rows %d columns %d widths %d %d first '%s' '%s' last '%s' '%s'", when, rows, columns,
                  (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0),
                  (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), Cell(list, 0, 0).c_str(),
                  Cell(list, 0, 1).c_str(), Cell(list, rows - 1, 0).c_str(), Cell(list, rows - 1, 1).c_str());
}

void Simulate(HWND w, const std::string& number, const std::string& message)
{
    SetText(w, 1115, number);
    SetText(w, 1116, message);
    Send(w, 1117);
}

void Sms(Driver& r)
{
    HWND w = r.Open(40056, "SMS Configuration");
    if (w == NULL)
        return;
    r.report.Line("boxes %d %d", Checked(w, 1118), Checked(w, 1119));
    ReportRows(r, w, "opened");
    Ask(kSendOne);
    ReportRows(r, w, "sent one more");
    Simulate(w, "+123", "hi");
    Simulate(w, "+456", "there");
    Simulate(w, "", "");
    Simulate(w, std::string(600, 'n'), std::string(600, 'b'));
    WaitUntil([] { return g_received >= 4; }, "four received messages", 10000);
    r.report.Line("received %d", (int)g_received);

    // The window's bindings take no part in another dialog's OK.
    SetChecked(w, 1118, false);
    SetChecked(w, 1119, false);
    HWND remote = r.Open(40052, "Remote Control (Beta)");
    if (remote != NULL) {
        Post(remote, IDOK);
        WaitGone(remote, 10000);
    }
    r.report.Line("after another OK %s %s", r.Config("SMSEnabled").c_str(),
                  r.Config("SMSReceiveEnabled").c_str());

    // Opening it again only shows it; closed, it comes back afresh.
    Post(r.main, 40056);
    Sleep(500);
    r.report.Line("same window %d", FindWindowOfProcess("#32770", "SMS Configuration") == w);
    Post(w, IDCANCEL);
    const bool cancelled = WaitGone(w, 10000), destroyed = Destroyed(w);
    r.report.Line("cancelled %d destroyed %d %s", cancelled, destroyed, r.Config("SMSEnabled").c_str());
    w = r.Open(40056, "SMS Configuration");
    if (w == NULL)
        return;
    r.report.Line("reopened boxes %d %d", Checked(w, 1118), Checked(w, 1119));
    ReportRows(r, w, "reopened");
    SetChecked(w, 1119, false);
    Post(w, IDOK);
    const bool gone = WaitGone(w, 10000);
    r.report.Line("ok %d %s %s", gone, r.Config("SMSEnabled").c_str(), r.Config("SMSReceiveEnabled").c_str());
}

void SmsNoReceive(Driver& r)
{
    HWND w = r.Open(40056, "SMS Configuration");
    if (w == NULL)
        return;
    Simulate(w, "+1", "unseen");
    Box box = AnswerBox("Error", IDOK, 2000);
    Sleep(500);
    r.report.Line("not receiving box %d received %d", box.seen, (int)g_received);
    Post(w, IDCANCEL);
    WaitGone(w, 10000);
}

// ------------------------------------------------------------ sensors

std::string Edits(HWND w, int x, int y, int z)
{
    return Text(w, x) + " " + Text(w, y) + " " + Text(w, z);
}

bool Reads(int x, int y, int z)
{
    return g_x == x && g_y == y && g_z == z;
}

std::string Reading()
{
    char text[64];
    snprintf(text, sizeof text, "%d %d %d", (int)g_x, (int)g_y, (int)g_z);
    return text;
}

// A hash of the view as the screen shows it, and how many of its pixels
// are not white.
void ViewPixels(HWND w, unsigned* hash, int* drawn)
{
    POINT at = {10, 190};
    ClientToScreen(w, &at);
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 320;
    bi.bmiHeader.biHeight = -140;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP dib = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, 320, 140, screen, at.x, at.y, SRCCOPY);
    GdiFlush();
    *hash = 2166136261u;
    *drawn = 0;
    const unsigned* p = (const unsigned*)bits;
    for (int i = 0; i < 320 * 140; ++i) {
        *hash = (*hash ^ (p[i] & 0xFFFFFF)) * 16777619u;
        if ((p[i] & 0xFFFFFF) != 0xFFFFFF)
            ++*drawn;
    }
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
}

// Reports where the view is on the screen and waits for the test's drag
// (tried again when the reading did not move).
bool Dragged(Driver& r, HWND w, const char* name, const std::function<bool()>& moved)
{
    POINT at = {10 + 160, 190 + 70};
    ClientToScreen(w, &at);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        r.report.Line("view %s %ld %ld", name, at.x, at.y);
        if (r.Gate(std::string(name) + "-" + std::to_string(attempt), moved))
            return true;
    }
    return false;
}

void Accelerometer(Driver& r)
{
    HWND w = r.Open(40049, "Accelerometer Settings");
    if (w == NULL)
        return;
    WaitUntil([] { return Reads(0, -644, -764); }, "the reading 0 -644 -764", 5000);
    r.report.Line("opened reads %s shows %s box %d", Reading().c_str(), Edits(w, 1080, 1081, 1082).c_str(),
                  Checked(w, 1076));
    unsigned hash;
    int drawn;
    // Painted once the window has had its first WM_PAINT.
    WaitUntil([&] { return ViewPixels(w, &hash, &drawn), drawn > 1000; }, "a drawn view", 5000);
    r.report.Line("view drawn %d", drawn);

    struct Typed {
        int control;
        const char* text;
    };
    const Typed typed[] = {{1080, "30000"}, {1081, "-30000"}, {1082, "abc"}, {1082, ""}, {1082, "-123"}};
    for (const Typed& t : typed) {
        SetText(w, t.control, t.text);
        Settle();
        r.report.Line("typed %d '%s' shows %s reads %s", t.control, t.text,
                      Edits(w, 1080, 1081, 1082).c_str(), Reading().c_str());
    }
    SetText(w, 1080, "0");
    SetText(w, 1081, "0");
    SetText(w, 1082, "0");
    Settle();
    InvalidateRect(w, NULL, FALSE);
    WaitUntil([&] { return ViewPixels(w, &hash, &drawn), drawn > 1000; }, "a drawn view", 3000);
    r.report.Line("zero reads %s view drawn %d", Reading().c_str(), drawn);
    Send(w, 3);
    WaitUntil([] { return Reads(0, -644, -764); }, "the reading 0 -644 -764", 5000);
    r.report.Line("reset reads %s shows %s", Reading().c_str(), Edits(w, 1080, 1081, 1082).c_str());

    SetChecked(w, 1076, false);
    Send(w, 1076);
    WaitUntil([] { return Reads(0, 0, 0); }, "the reading 0 0 0", 5000);
    r.report.Line("unticked pref %s reads %s", r.Config("AccelEnabled").c_str(), Reading().c_str());
    SetChecked(w, 1076, true);
    Send(w, 1076);
    WaitUntil([] { return Reads(0, -644, -764); }, "the reading 0 -644 -764", 5000);
    r.report.Line("ticked pref %s reads %s", r.Config("AccelEnabled").c_str(), Reading().c_str());

    ViewPixels(w, &hash, &drawn);
    const unsigned before = hash;
    const bool tilted = Dragged(r, w, "drag", [] { return !Reads(0, -644, -764); });
    WaitUntil([&] { return ViewPixels(w, &hash, &drawn), hash != before; }, "a changed view", 3000);
    r.report.Line("dragged %d reads %s shows %s view changed %d", tilted, Reading().c_str(),
                  Edits(w, 1080, 1081, 1082).c_str(), hash != before);

    // A shake moves the reading, the timer brings it back.
    const int x = g_x, y = g_y, z = g_z;
    const bool shook = Dragged(r, w, "shake", [&] { return !Reads(x, y, z); });
    const bool rested = WaitUntil([&] { return Reads(x, y, z); }, "the reading at rest", 5000);
    r.report.Line("shaken %d rested %d", shook, rested);

    PostMessageA(w, WM_CLOSE, 0, 0);
    const bool gone = WaitGone(w, 10000);
    const bool destroyed = Destroyed(w);
    // Started again, the accelerometer reads a handset lying flat; no
    // timer of the closed window writes over it.
    Ask(kRestartAccelerometer);
    Settle();
    bool steady = true;
    for (int i = 0; i < 100; ++i, Sleep(10))
        steady = steady && Reads(0, 0, -1000);
    r.report.Line("closed %d destroyed %d steady %d reads %s", gone, destroyed, steady, Reading().c_str());
    w = r.Open(40049, "Accelerometer Settings");
    if (w != NULL)
        Post(w, IDOK);
    r.report.Line("ok %d", WaitGone(w, 10000));
}

std::string CompassReading()
{
    char text[80];
    snprintf(text, sizeof text, "read %d %d %d %d heading %d degrees %d", (int)g_read, (int)g_x, (int)g_y,
             (int)g_z, (int)g_heading, (int)g_degrees);
    return text;
}

void Compass(Driver& r)
{
    HWND w = r.Open(40057, "Compass Settings");
    if (w == NULL)
        return;
    Sleep(300);
    r.report.Line("opened shows %s %s %s", Edits(w, 1124, 1126, 1128).c_str(), Text(w, 1129).c_str(),
                  CompassReading().c_str());
    Send(w, 3);
    WaitUntil([] { return g_read == 0; }, "a fresh reading", 5000);
    r.report.Line("reset shows %s %s %s", Edits(w, 1124, 1126, 1128).c_str(), Text(w, 1129).c_str(),
                  CompassReading().c_str());
    for (const char* heading : {"90", "360", "-90", "1000", "abc"}) {
        SetText(w, 1129, heading);
        Settle();
        r.report.Line("heading '%s' shows %s %s %s", heading, Edits(w, 1124, 1126, 1128).c_str(),
                      Text(w, 1129).c_str(), CompassReading().c_str());
    }
    // From rest, a middle drag (which shakes the accelerometer) changes
    // nothing; a left drag after it turns the compass.
    Send(w, 3);
    Sleep(200);
    const std::string rest = CompassReading();
    POINT at = {10 + 160, 190 + 70};
    ClientToScreen(w, &at);
    r.report.Line("view middle %ld %ld", at.x, at.y);
    const bool changed = r.Gate("middle", [&] { return CompassReading() != rest; });
    r.report.Line("middle drag changed %d %s", changed, CompassReading().c_str());
    const bool turned = Dragged(r, w, "drag", [&] { return CompassReading() != rest; });
    r.report.Line("left drag changed %d", turned);

    // Stopped, the compass gets zeros; started again it has no reading
    // until the window writes one.
    Ask(kStopCompass);
    SetText(w, 1124, "100");
    Ask(kStartCompass);
    Settle();
    r.report.Line("restarted %s", CompassReading().c_str());
    SetText(w, 1124, "200");
    WaitUntil([] { return g_read == 0; }, "a fresh reading", 5000);
    r.report.Line("written %s shows %s", CompassReading().c_str(), Edits(w, 1124, 1126, 1128).c_str());

    // The accelerometer window's writes refresh this one from the model.
    HWND a = r.Open(40049, "Accelerometer Settings");
    if (a != NULL) {
        SetText(w, 1129, "0");
        SetText(a, 1080, "500");
        Settle();
        r.report.Line("cross shows %s %s", Edits(w, 1124, 1126, 1128).c_str(), Text(w, 1129).c_str());
        Post(a, IDOK);
        WaitGone(a, 10000);
    }
    SetChecked(w, 1122, false);
    Send(w, 1122);
    r.report.Line("unticked pref %s", r.Config("CompassEnabled").c_str());
    Post(w, IDOK);
    const bool gone = WaitGone(w, 10000), destroyed = Destroyed(w);
    r.report.Line("ok %d destroyed %d", gone, destroyed);
}

// ------------------------------------------------------------ keys

std::string Selected(HWND d, int id)
{
    const int i = Selection(d, id);
    std::vector<std::string> items = ComboItems(d, id);
    return i >= 0 && i < (int)items.size() ? items[i] : "<none>";
}

// Waits for the test's key on the main window to reach the application
// as the right soft key (72).
void KeyReached(Driver& r)
{
    bool reached = false;
    for (int attempt = 1; attempt <= 3 && !reached; ++attempt) {
        r.Gate("main-" + std::to_string(attempt));
        reached = WaitUntil([] { return g_key72 > 0; }, "key 72", 3000);
    }
    r.report.Line("key 72 %d", reached);
}

// Dialog 118 as laid out: 322 x 308 dialog units in "MS Sans Serif" 8,
// the lists drop-down lists (unsorted) in two columns of rows 20 units
// apart from y = 30, in the layout's order.
std::string KeysLayout(HWND d)
{
    RECT size = {0, 0, 322, 308};
    MapDialogRect(d, &size);
    RECT client;
    GetClientRect(d, &client);
    LOGFONTA font = {};
    GetObjectA((HFONT)SendMessageA(d, WM_GETFONT, 0, 0), sizeof font, &font);
    static const int kColumns[2][12] = {
        {1032, 1031, 1036, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046},
        {1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1035, 1037, 1033, 1034},
    };
    int placed = 0, lists = 0;
    LONG columnX[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        for (int row = 0; row < 12; ++row) {
            HWND list = GetDlgItem(d, kColumns[c][row]);
            RECT at;
            GetWindowRect(list, &at);
            MapWindowPoints(NULL, d, (POINT*)&at, 2);
            RECT want = {0, 30 + 20 * row, 70, 0};
            MapDialogRect(d, &want);
            if (row == 0)
                columnX[c] = at.left;
            placed += abs(at.top - want.top) <= 1 && abs(at.left - columnX[c]) <= 1 &&
                      abs((at.right - at.left) - want.right) <= 1;
            const LONG style = GetWindowLongA(list, GWL_STYLE);
            lists += (style & 3) == CBS_DROPDOWNLIST && (style & CBS_SORT) == 0;
        }
    char text[160];
    snprintf(text, sizeof text, "size %d font '%s' %d placed %d lists %d columns %d",
             client.right == size.right && client.bottom == size.bottom, font.lfFaceName,
             MulDiv(-font.lfHeight, 72, 96), placed, lists, columnX[0] < columnX[1]);
    return text;
}

void Keys(Driver& r)
{
    HWND d = r.Open(40034, "Keyboard Preferences");
    if (d == NULL)
        return;
    r.report.Line("layout %s", KeysLayout(d).c_str());
    r.report.Line("application waits %d", ApplicationWaits());
    bool all = true;
    for (int id = 1031; id <= 1054; ++id) {
        std::vector<std::string> items = ComboItems(d, id);
        all = all && items.size() == 102 && items.front() == "None" && items.back() == "End" &&
              items[63] == "F1";
    }
    r.report.Line("lists %d items %u", all, (unsigned)ComboItems(d, 1031).size());
    r.report.Line("selected LSK '%s' RSK '%s' Star '%s' Ok '%s' Button1 '%s' box %d",
                  Selected(d, 1032).c_str(), Selected(d, 1031).c_str(), Selected(d, 1035).c_str(),
                  Selected(d, 1036).c_str(), Selected(d, 1047).c_str(), Checked(d, 1055));
    HWND list = GetDlgItem(d, 1031);
    SendMessageA(list, WM_CHAR, 'a', 0);
    SendMessageA(list, WM_CHAR, 'F', 0);
    r.report.Line("typed RSK '%s'", Selected(d, 1031).c_str());

    SendMessageA(d, WM_NEXTDLGCTL, (WPARAM)list, TRUE);
    SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
    r.report.Line("dropped %d", (int)SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0));
    r.Gate("grave");
    Sleep(300);
    r.report.Line("grave RSK '%s'", Selected(d, 1031).c_str());
    bool f5 = false;
    for (int attempt = 1; attempt <= 3 && !f5; ++attempt) {
        SendMessageA(d, WM_NEXTDLGCTL, (WPARAM)list, TRUE);
        r.Gate("f5-" + std::to_string(attempt));
        f5 = WaitUntil([&] { return Selected(d, 1031) == "F5"; }, "F5 selected", 3000);
    }
    r.report.Line("f5 RSK '%s'", Selected(d, 1031).c_str());
    Post(d, IDOK);
    const bool gone = WaitGone(d, 10000);
    r.report.Line("ok %d RSK pref %s", gone, r.Pref("Keyboardk4xKeyRSK").c_str());
    KeyReached(r);
}

// A key captured into an open list, the test pressing it: the list closes
// at once showing the key. The attempt's gate is "capture-KEY-N".
std::string Capture(Driver& r, HWND d, int id, const char* key)
{
    HWND list = GetDlgItem(d, id);
    bool shown = false;
    for (int attempt = 1; attempt <= 3 && !shown; ++attempt) {
        SendMessageA(d, WM_NEXTDLGCTL, (WPARAM)list, TRUE);
        SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
        r.Gate(std::string("capture-") + key + "-" + std::to_string(attempt));
        shown = WaitUntil([&] { return Selected(d, id) == key; }, "the captured key in its field", 3000);
    }
    char text[96];
    snprintf(text, sizeof text, "'%s' open %d", Selected(d, id).c_str(),
             (int)SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0));
    return text;
}

// A captured key confirmed by a click on OK, by Return, and one left by
// Escape, each key pressed by the test.
void KeysConfirm(Driver& r)
{
    HWND d = r.Open(40034, "Keyboard Preferences");
    if (d == NULL)
        return;
    r.report.Line("captured F5 %s", Capture(r, d, 1031, "F5").c_str());
    RECT ok;
    GetWindowRect(GetDlgItem(d, IDOK), &ok);
    r.report.Line("view ok %ld %ld", (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    r.Gate("click");
    bool gone = WaitGone(d, 10000);
    r.report.Line("clicked %d RSK pref %s", gone, r.Pref("Keyboardk4xKeyRSK").c_str());
    if (!gone) {
        Post(d, IDCANCEL);
        return;
    }

    d = r.Open(40034, "Keyboard Preferences");
    if (d == NULL)
        return;
    r.report.Line("captured F6 %s", Capture(r, d, 1032, "F6").c_str());
    r.Gate("return");
    gone = WaitGone(d, 10000);
    r.report.Line("returned %d LSK pref %s", gone, r.Pref("Keyboardk4xKeyLSK").c_str());
    if (!gone) {
        Post(d, IDCANCEL);
        return;
    }

    d = r.Open(40034, "Keyboard Preferences");
    if (d == NULL)
        return;
    r.report.Line("captured F7 %s", Capture(r, d, 1035, "F7").c_str());
    r.Gate("escape");
    gone = WaitGone(d, 10000);
    r.report.Line("escaped %d Star pref %s", gone, r.Pref("Keyboardk4xKeyStar").c_str());
}

// The window with the keyboard focus in w's thread.
HWND FocusOf(HWND w)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(w, NULL), &info) ? info.hwndFocus : NULL;
}

// Each modeless window by the keyboard, the test pressing the keys: Tab
// moves the focus on, Escape closes the window; Return presses the SMS
// window's default button (OK, which applies and closes).
void ModelessKeys(Driver& r)
{
    const struct {
        int command;
        const char* caption;
        const char* name;
    } kWindows[] = {
        {40056, "SMS Configuration", "sms"},
        {40049, "Accelerometer Settings", "accel"},
        {40057, "Compass Settings", "compass"},
        {40038, "Metrics Display", "metrics"},
    };
    for (const auto& k : kWindows) {
        HWND w = r.Open(k.command, k.caption);
        if (w == NULL)
            continue;
        SendMessageA(w, WM_NEXTDLGCTL, 0, FALSE);
        const HWND before = FocusOf(w);
        r.Gate(std::string("tab-") + k.name);
        const bool moved = WaitUntil([&] { return FocusOf(w) != before && FocusOf(w) != NULL; },
                                     "the focus to move on", 5000);
        r.Gate(std::string("escape-") + k.name);
        const bool closed =
            WaitUntil([&] { return !IsWindow(w) || !IsWindowVisible(w); }, "the window to close", 5000);
        r.report.Line("keys %s tab %d escape %d", k.name, moved, closed);
        if (!closed)
            PostMessageA(w, WM_CLOSE, 0, 0);
    }
    HWND w = r.Open(40056, "SMS Configuration");
    if (w == NULL)
        return;
    SetChecked(w, 1118, !Checked(w, 1118));
    const std::string before = r.Config("SMSEnabled");
    r.Gate("return-sms");
    const bool closed =
        WaitUntil([&] { return !IsWindow(w) || !IsWindowVisible(w); }, "the window to close", 5000);
    r.report.Line("keys sms return %d applied %d", closed, r.Config("SMSEnabled") != before);
}

// A password typed into the application's text-entry dialog and confirmed
// by Return, then F2 on the main window: the keys that reach the
// application before F2 are the dialog's if any.
void KeysText(Driver& r)
{
    g_request = kAskPassword;
    HWND d = WaitForWindow("Password", 20000);
    r.report.Line("asked %d", d != NULL);
    if (d == NULL)
        return;
    r.Gate("type");
    r.report.Line("typed %d", WaitGone(d, 10000));
    KeyReached(r);
}

// The File menu opened by a click and closed by Escape, then F2 on the
// main window: keys that reach the application before F2 are the menu's
// if any.
void KeysMenu(Driver& r)
{
    RECT file = {};
    GetMenuItemRect(r.main, GetMenu(r.main), 0, &file);
    r.report.Line("view file %ld %ld", (file.left + file.right) / 2, (file.top + file.bottom) / 2);
    r.Gate("click");
    HWND popup = WaitForWindow(NULL, 10000, "#32768");
    r.report.Line("menu open %d", popup != NULL);
    // Escape closes the popup, a second one the menu bar's menu mode.
    auto inMenu = [&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(r.main, NULL), &info);
        return (info.flags & GUI_INMENUMODE) != 0;
    };
    int escapes = 0;
    while (escapes < 3 && inMenu()) {
        r.Gate("escape-" + std::to_string(++escapes));
        WaitUntil([&] { return !inMenu(); }, "the menu to close", 3000);
    }
    r.report.Line("menu closed %d", !inMenu());
    KeyReached(r);
}

void KeysCancel(Driver& r)
{
    const std::string before = ReadHostFile(r.data + "\\preferences.vfg");
    HWND d = r.Open(40034, "Keyboard Preferences");
    if (d == NULL)
        return;
    for (int id = 1031; id <= 1054; ++id)
        Select(d, id, 7);
    SetChecked(d, 1055, !Checked(d, 1055));
    Post(d, IDCANCEL);
    const bool gone = WaitGone(d, 10000);
    r.report.Line("cancelled %d unchanged %d", gone, ReadHostFile(r.data + "\\preferences.vfg") == before);
    // The key map as it was: F2 still drives the right soft key.
    KeyReached(r);
}

void Drive(const std::string& which)
{
    Driver r(DataFolder());
    r.main = WaitForMainWindow(20000);
    if (r.main == NULL) {
        r.report.Line("no main window");
        return;
    }
    if (which == "remote_edit")
        RemoteEdit(r);
    else if (which == "remote_link")
        RemoteLink(r);
    else if (which == "remote_nolistener")
        RemoteNoListener(r);
    else if (which == "sms")
        Sms(r);
    else if (which == "sms_noreceive")
        SmsNoReceive(r);
    else if (which == "accel")
        Accelerometer(r);
    else if (which == "compass")
        Compass(r);
    else if (which == "keys")
        Keys(r);
    else if (which == "keys_cancel")
        KeysCancel(r);
    else if (which == "keys_confirm")
        KeysConfirm(r);
    else if (which == "keys_menu")
        KeysMenu(r);
    else if (which == "keys_text")
        KeysText(r);
    else if (which == "modeless_keys")
        ModelessKeys(r);
    r.report.Line("done");
    r.Exit();
}

// ------------------------------------------------------------ the application

s32 OnSms(void* data, void*)
{
    const k4xSMSReceived* m = (const k4xSMSReceived*)data;
    AppendLine(kOwn, "received %u '%s' '%s' %d", (unsigned)m->id, m->sender, m->body,
               m->timestamp > 1600000000000ull ? 1 : 0);
    ++g_received;
    return 0;
}

s32 OnKey(void* data, void*)
{
    const s32* w = (const s32*)data;
    if (w[0] == 72 && w[1] != 0)
        ++g_key72;
    AppendLine(kOwn, "key %d %d", (int)w[0], (int)w[1]);
    return 0;
}

void Frame(int frame)
{
    u16* pixels = (u16*)k4xSurfacePtr();
    const int width = k4xSurfaceGetInt(0), height = k4xSurfaceGetInt(1), pitch = k4xSurfaceGetInt(2);
    if (pixels != NULL && k4xSurfaceGetInt(3) == K4X_PIXELTYPE_RGB565)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ((u16*)((u8*)pixels + y * pitch))[x] = (u16)((x + frame) & 31) << 11 | (u16)(y & 63) << 5;
    k4xSurfaceShow();
}

}  // namespace

void k4xAppMain(void)
{
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    const std::string name = which;
    AppendLine(kOwn, "start %s", which);

    k4xExtSMSTable sms = {};
    const bool smsCase = name.compare(0, 3, "sms") == 0;
    if (smsCase) {
        if (k4xExtGet(K4X_EXT_SMS, &sms, sizeof sms) != 0) {
            AppendLine(kOwn, "no sms");
            return;
        }
        sms.registerCallback(K4X_SMS_NOTIFY_RECEIVED, (void*)OnSms, NULL);
        if (name == "sms")
            AppendLine(kOwn, "receive start %d", (int)sms.receiveStart());
        char body[32], number[32];
        for (int i = 1; i <= 65; ++i) {
            snprintf(body, sizeof body, "body %d", i);
            snprintf(number, sizeof number, "+%d", i);
            sms.sendMessage(body, number);
        }
    }
    k4xCompassFunctions compass = {};
    if (name == "compass") {
        if (k4xExtGet("Compass", &compass, sizeof compass) != 0 || compass.start() != 0) {
            AppendLine(kOwn, "no compass");
            return;
        }
    }
    if (name == "accel" || name == "compass")
        AppendLine(kOwn, "accelerometer start %d", (int)k4xAccelerometerStart());
    if (name.compare(0, 4, "keys") == 0)
        k4xKeyboardRegister(K4X_KEYBOARD_NOTIFY_KEY, (void*)OnKey, NULL);

    Thread driver;
    driver.Start([name] { Drive(name); });
    for (int frame = 0; !k4xDeviceCheckQuitRequest(); ++frame) {
        switch (g_request.load()) {
        case kSendOne: sms.sendMessage("body 66", "+66"); break;
        case kRestartAccelerometer: k4xAccelerometerStart(); break;
        case kStopCompass: compass.stop(); break;
        case kStartCompass: compass.start(); break;
        case kAskPassword: {
            k4xExtOSReadStringTable rs = {};
            const char* answer = k4xExtGet(K4X_EXT_OS_READ_STRING, &rs, sizeof rs) == 0
                                     ? rs.readString("Password", K4X_READ_STRING_MASKED)
                                     : NULL;
            AppendLine(kOwn, "answer '%s'", answer != NULL ? answer : "<none>");
            break;
        }
        default: break;
        }
        if (g_request != kNone) {
            g_served = g_request.load();
            g_request = kNone;
        }
        if (name == "compass") {
            k4xCompassReading reading = {0, 0, 0, 0};
            g_read = compass.getReading(&reading);
            g_x = reading.x;
            g_y = reading.y;
            g_z = reading.z;
            g_heading = reading.heading;
            g_degrees = compass.getDegrees();
        } else {
            g_x = k4xAccelerometerGetX();
            g_y = k4xAccelerometerGetY();
            g_z = k4xAccelerometerGetZ();
        }
        if (frame % 4 == 0)
            Frame(frame);
        ++g_loops;
        k4xDeviceYield(10);
    }
    AppendLine(kOwn, "end");
    while (!driver.Join(10))
        k4xDeviceYield(10);
}
