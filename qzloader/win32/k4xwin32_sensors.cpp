// The accelerometer and compass windows: modeless, one of each at most.
// Each shows the shared orientation view (k4xwin32_orientation.h), the
// reading it gives as three numbers the user may also type (and, for the
// compass, the heading), and a check box that switches the sensor on in
// the device configuration at once. The accelerometer window writes its
// reading into the accelerometer, the compass window into the Compass
// extension's data; each refreshes the other when it writes.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>

#include "k4xaccelerometer.h"
#include "k4xwin32_dlgsettings.h"
#include "k4xwin32_orientation.h"
#include "k4xwin32_service_windows.h"
#include "k4xwin32_service_windows_resource.h"

namespace {

struct SensorWindow {
    bool compass;
    int resource;
    int enable;
    const char* enableSetting;
    int edits[3];  // X, Y, Z
    HWND handle;
    s32 values[3];
    s32 heading;  // the compass's
    u8 filling;   // set while the window writes its own edit boxes
};

SensorWindow g_accel = {false,
                        IDD_K4X_ACCELEROMETER,
                        IDC_K4X_ACCEL_ENABLED,
                        "AccelEnabled",
                        {IDC_K4X_ACCEL_X, IDC_K4X_ACCEL_Y, IDC_K4X_ACCEL_Z},
                        NULL,
                        {0, 0, 0},
                        0,
                        0};
SensorWindow g_compass = {true,
                          IDD_K4X_COMPASS,
                          IDC_K4X_COMPASS_ENABLED,
                          "CompassEnabled",
                          {IDC_K4X_COMPASS_X, IDC_K4X_COMPASS_Y, IDC_K4X_COMPASS_Z},
                          NULL,
                          {0, 0, 0},
                          0,
                          0};
// Set while the accelerometer's write refreshes the compass window, so the
// compass's write does not come back.
u8 g_crossRefresh;

const int kHelpContextAccelerometer = 103;
// An edit box's text: at most 32 characters.
const int kTextSize = 33;

void SetNumber(HWND window, int control, s32 value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    SetDlgItemTextA(window, control, text);
}

bool ReadNumber(HWND window, int control, s32* value)
{
    char text[kTextSize] = "";
    GetDlgItemTextA(window, control, text, sizeof text);
    int v;
    if (sscanf(text, "%d", &v) != 1)
        return false;
    *value = v;
    return true;
}

// The values into the edit boxes; the compass's heading from them when
// heading is asked.
void Show(SensorWindow& s, HWND window, bool heading)
{
    s.filling = 1;
    for (int i = 0; i < 3; ++i)
        SetNumber(window, s.edits[i], s.values[i]);
    if (s.compass && heading) {
        s.heading = k4xOrientationHeading(s.values[0], s.values[1]);
        SetNumber(window, IDC_K4X_COMPASS_HEADING, s.heading);
    }
    s.filling = 0;
}

void Refresh(SensorWindow& s, HWND window);

void WriteAccelerometer()
{
    SensorWindow& s = g_accel;
    if (k4xAccelerometerIsStarted_platform() && k4xAccelerometerGetInt(K4X_ACCELEROMETER_AVAILABLE) != 0)
        k4xAccelerometerSetReading_platform(s.values[0], s.values[1], s.values[2]);
    else
        k4xAccelerometerSetReading_platform(0, 0, 0);
    if (g_compass.handle != NULL && !g_crossRefresh) {
        g_crossRefresh = 1;
        InvalidateRect(g_compass.handle, NULL, FALSE);
        Refresh(g_compass, g_compass.handle);
        g_crossRefresh = 0;
    }
}

void WriteCompass()
{
    SensorWindow& s = g_compass;
    k4xCompassGlobals* c = k4xCompassData();
    if (c != NULL) {
        const bool on = c->started != 0;
        c->reading.x = on ? s.values[0] : 0;
        c->reading.y = on ? s.values[1] : 0;
        c->reading.z = on ? s.values[2] : 0;
        c->reading.heading = on ? s.heading : 0;
    }
    if (g_accel.handle != NULL) {
        InvalidateRect(g_accel.handle, NULL, FALSE);
        Refresh(g_accel, g_accel.handle);
    }
}

void Write(SensorWindow& s)
{
    if (s.compass)
        WriteCompass();
    else
        WriteAccelerometer();
}

// The model's reading into the values.
void TakeReading(SensorWindow& s)
{
    k4xWin32OrientationViewGetReading(&s.values[0], &s.values[1], &s.values[2]);
}

void Refresh(SensorWindow& s, HWND window)
{
    k4xWin32OrientationViewMove(window, 0, 0, K4X_ORIENTATION_MOVE_REST, s.compass);
    TakeReading(s);
    Show(s, window, true);
    Write(s);
}

// The typed values, each held to -20000..20000 (a text that is no number
// keeps its value); the model follows when one changed.
void ReadValues(SensorWindow& s, HWND window)
{
    bool changed = false, held = false;
    for (int i = 0; i < 3; ++i) {
        s32 v;
        if (!ReadNumber(window, s.edits[i], &v))
            continue;
        const s32 kept = k4xOrientationClamp(v);
        held = held || kept != v;
        changed = changed || kept != s.values[i];
        s.values[i] = kept;
    }
    // What was held to the range is shown as it is used.
    if (held)
        Show(s, window, false);
    if (changed)
        k4xWin32OrientationViewFromVector(window, s.values[0], s.values[1], s.values[2], s.compass);
}

void ReadHeading(SensorWindow& s, HWND window)
{
    s32 heading;
    if (!ReadNumber(window, IDC_K4X_COMPASS_HEADING, &heading) || heading == s.heading)
        return;
    k4xOrientationHeadingVector(heading, &s.values[0], &s.values[1], &s.values[2]);
    s.heading = heading;
    Show(s, window, false);
    k4xWin32OrientationViewFromVector(window, s.values[0], s.values[1], s.values[2], s.compass);
}

void Init(SensorWindow& s, HWND window)
{
    s.handle = window;
    s.filling = 0;
    k4xWin32DlgBegin(window);
    k4xWin32DlgBindBool(s.enable, s.enableSetting, false);
    if (!s.compass) {
        k4xWin32DlgSetHelpContext(kHelpContextAccelerometer);
        k4xWin32OrientationViewBuild(window, false);
        Refresh(s, window);
        return;
    }
    const k4xCompassGlobals* c = k4xCompassData();
    s.values[0] = c != NULL ? c->reading.x : 0;
    s.values[1] = c != NULL ? c->reading.y : 0;
    s.values[2] = c != NULL ? c->reading.z : 0;
    s.heading = c != NULL ? c->reading.heading : 0;
    Show(s, window, true);
    k4xWin32OrientationViewBuild(window, true);
}

// Closing: the bindings end and the window goes (a modeless window is
// destroyed, so no timer of it fires after). From WM_DESTROY it is already
// going.
void Close(SensorWindow& s, HWND window, bool destroying)
{
    k4xWin32DlgEnd(window);
    k4xWin32OrientationViewCaptureEnd(window);
    if (s.handle == window)
        s.handle = NULL;
    if (!destroying)
        DestroyWindow(window);
}

void Command(SensorWindow& s, HWND window, int command)
{
    if (command == IDOK) {
        if (k4xWin32DlgApply(window, true, false))
            Close(s, window, false);
    } else if (command == IDCANCEL) {
        Close(s, window, false);
    } else if (command == IDC_K4X_SENSOR_RESET) {
        k4xWin32OrientationViewReset(s.compass);
        Refresh(s, window);
        InvalidateRect(window, NULL, FALSE);
    } else if (command == s.enable) {
        k4xWin32DlgApply(window, false, false);
        Write(s);
    } else if (command == s.edits[0] || command == s.edits[1] || command == s.edits[2]) {
        if (!s.filling) {
            ReadValues(s, window);
            Write(s);
        }
    } else if (s.compass && command == IDC_K4X_COMPASS_HEADING) {
        if (!s.filling) {
            ReadHeading(s, window);
            Write(s);
        }
    }
}

INT_PTR Procedure(SensorWindow& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    k4xWin32DlgPreProcess(window, message, wParam, lParam);
    switch (message) {
    case WM_INITDIALOG: Init(s, window); return 1;
    case WM_COMMAND: Command(s, window, LOWORD(wParam)); break;
    case WM_CLOSE: Command(s, window, IDCANCEL); break;
    case WM_DESTROY: Close(s, window, true); break;
    case WM_PAINT: k4xWin32OrientationViewPaint(window, s.compass); break;
    case WM_TIMER:
        Refresh(s, window);
        InvalidateRect(window, NULL, FALSE);
        break;
    case WM_MOUSEMOVE:
        if (k4xWin32OrientationViewMouseMove(window, wParam, s.compass)) {
            TakeReading(s);
            Show(s, window, true);
            Write(s);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: k4xWin32OrientationViewCaptureStart(window, lParam); break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: k4xWin32OrientationViewCaptureEnd(window); break;
    default: break;
    }
    return 0;
}

INT_PTR CALLBACK AccelerometerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Procedure(g_accel, window, message, wParam, lParam);
}

INT_PTR CALLBACK CompassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Procedure(g_compass, window, message, wParam, lParam);
}

void ShowWindowOf(SensorWindow& s, HWND parent, DLGPROC procedure)
{
    if (s.handle != NULL)
        return;
    HWND w = CreateDialogParamA(k4xWin32ServiceWindowsModule(), MAKEINTRESOURCEA(s.resource), parent,
                                procedure, 0);
    if (w == NULL)
        return;
    s.handle = w;
    ShowWindow(w, SW_SHOW);
}

}  // namespace

extern "C" {

void k4xWin32AccelerometerDialogShow(HWND parent)
{
    ShowWindowOf(g_accel, parent, AccelerometerProc);
}

HWND k4xWin32AccelerometerDialogGet(void)
{
    return g_accel.handle;
}

void k4xWin32CompassDialogShow(HWND parent)
{
    ShowWindowOf(g_compass, parent, CompassProc);
}

HWND k4xWin32CompassDialogGet(void)
{
    return g_compass.handle;
}

}  // extern "C"
