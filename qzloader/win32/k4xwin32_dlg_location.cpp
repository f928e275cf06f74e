// Location Configuration: the reported position as bound numeric fields,
// mirrored in degrees, minutes and seconds. Editing either side rewrites
// the other; a guard keeps the texts one side writes from rewriting it in
// turn.
#include <winsock2.h>
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <iterator>

#include "k4xwin32_config_dialogs.h"
#include "k4xwin32_config_resource.h"
#include "k4xwin32_dlgsettings.h"

namespace {

// One coordinate: its numeric field, its three parts, its hemisphere
// selector (item 0 the positive one) and the degrees it may reach.
struct Axis {
    int numeric, degrees, minutes, seconds, hemisphere;
    // The bound is exclusive for the typed degrees: FromDms takes 89 for a latitude and turns 90
    // away.
    double limit;
    const char* positive;
    const char* negative;
};

const Axis kLatitude = {IDC_K4X_LOCATION_LATITUDE,
                        IDC_K4X_LOCATION_LAT_DEG,
                        IDC_K4X_LOCATION_LAT_MIN,
                        IDC_K4X_LOCATION_LAT_SEC,
                        IDC_K4X_LOCATION_LAT_HEMI,
                        90,
                        "N",
                        "S"};
const Axis kLongitude = {IDC_K4X_LOCATION_LONGITUDE,
                         IDC_K4X_LOCATION_LON_DEG,
                         IDC_K4X_LOCATION_LON_MIN,
                         IDC_K4X_LOCATION_LON_SEC,
                         IDC_K4X_LOCATION_LON_HEMI,
                         180,
                         "E",
                         "W"};

// Set while one side is being written from the other.
bool g_converting;

// Reads the number at the start of a control's text, so "12 m" gives 12. When there is none, as in
// an emptied field, it returns false and value is left unset.
bool ReadNumber(HWND dialog, int control, double* value)
{
    char text[128] = "";
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return sscanf(text, "%lf", value) == 1;
}

void WriteInt(HWND dialog, int control, int value)
{
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(dialog, control, text);
}

// Splits the size of the number and keeps its sign in the hemisphere selector. For -33.8568 it
// selects item 1, then shows 33 degrees, 51 minutes (0.8568 * 60 = 51.408) and 24.4800 seconds.
void ToDms(HWND dialog, const Axis& a)
{
    double value;
    if (!ReadNumber(dialog, a.numeric, &value))
        return;
    SendDlgItemMessageA(dialog, a.hemisphere, CB_SETCURSEL, value >= 0 ? 0 : 1, 0);
    value = fabs(value);
    int degrees = (int)value;
    int minutes = (int)((value - degrees) * 60);
    double seconds = ((value - degrees) - minutes / 60.0) * 3600;
    if (seconds < 0)  // rounding noise below a whole minute
        seconds = 0;
    // Shown with four decimals, seconds just under a minute would read
    // 60.0000: carry them, and a whole hour of minutes into the degrees.
    char text[64];
    snprintf(text, sizeof text, "%.4f", seconds);
    // The test reads the printed text because the rounding happens in printing: 10.99999999999
    // gives 10, 59 and "60.0000", which the carry turns into 11, 0 and "0.0000".
    if (atof(text) >= 60) {
        seconds = 0;
        if (++minutes == 60) {
            minutes = 0;
            ++degrees;
        }
        snprintf(text, sizeof text, "%.4f", seconds);
    }
    WriteInt(dialog, a.degrees, degrees);
    WriteInt(dialog, a.minutes, minutes);
    SetDlgItemTextA(dialog, a.seconds, text);
}

// Joins the three parts into one signed number: 10, 30 and 36 with "W" selected write
// "-10.510000000". A part that is empty or out of range, as happens halfway through typing, leaves
// the numeric field as it was.
void FromDms(HWND dialog, const Axis& a)
{
    double degrees, minutes, seconds;
    if (!ReadNumber(dialog, a.degrees, &degrees) || !ReadNumber(dialog, a.minutes, &minutes) ||
        !ReadNumber(dialog, a.seconds, &seconds))
        return;
    if (degrees < 0 || degrees >= a.limit || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60)
        return;
    double value = degrees + seconds / 3600 + minutes / 60;
    // Item 1 is the negative hemisphere because Init adds the positive name first.
    if (SendDlgItemMessageA(dialog, a.hemisphere, CB_GETCURSEL, 0, 0) == 1)
        value = -value;
    char text[64];
    snprintf(text, sizeof text, "%.9f", value);
    SetDlgItemTextA(dialog, a.numeric, text);
}

void NumericToDms(HWND dialog)
{
    // Setting an edit control's text sends its change notification before the call returns, so the
    // flag has to cover both conversions and be cleared only after them.
    g_converting = true;
    ToDms(dialog, kLatitude);
    ToDms(dialog, kLongitude);
    g_converting = false;
}

void DmsToNumeric(HWND dialog)
{
    g_converting = true;
    FromDms(dialog, kLongitude);
    FromDms(dialog, kLatitude);
    g_converting = false;
}

void Init(HWND dialog)
{
    // The selectors need their items before ToDms can select one, and the numeric fields need
    // their texts before it can read them.
    for (const Axis* a : {&kLongitude, &kLatitude}) {
        SendDlgItemMessageA(dialog, a->hemisphere, CB_ADDSTRING, 0, (LPARAM)a->positive);
        SendDlgItemMessageA(dialog, a->hemisphere, CB_ADDSTRING, 0, (LPARAM)a->negative);
    }
    NumericToDms(dialog);
}

bool IsDmsControl(int id)
{
    for (const Axis* a : {&kLatitude, &kLongitude})
        if (id == a->degrees || id == a->minutes || id == a->seconds || id == a->hemisphere)
            return true;
    return false;
}

// The notification code is ignored: whatever notification arrives here from a coordinate control
// starts a conversion.
bool Command(HWND dialog, int id, int)
{
    if (id == IDOK) {
        if (k4xWin32DlgApply(dialog, true, false)) {
            k4xWin32DlgEnd(dialog);
            EndDialog(dialog, IDOK);
        } else {
            // A refused OK keeps the dialog open and rebuilds the numbers from the parts. A
            // latitude of "abc" did not change the parts, so the last number that could be read
            // comes back.
            DmsToNumeric(dialog);
        }
        return true;
    }
    // Notifications caused by our own writes stop here. Otherwise writing new degrees would at
    // once rebuild the number from them and the old minutes, overwriting what the user is typing.
    if (g_converting)
        return id == kLatitude.numeric || id == kLongitude.numeric || IsDmsControl(id);
    if (id == kLatitude.numeric || id == kLongitude.numeric) {
        NumericToDms(dialog);
        return true;
    }
    if (IsDmsControl(id)) {
        DmsToNumeric(dialog);
        return true;
    }
    return false;
}

/* clang-format off */
const k4xWin32ConfigBinding kLocation[] = {
    {IDC_K4X_LOCATION_ENABLE,     "LocationAvailable",          K4X_BIND_CHECK, 0},
    {IDC_K4X_LOCATION_LATITUDE,   "LocationLatitude",           K4X_BIND_FLOAT, 14},
    {IDC_K4X_LOCATION_LONGITUDE,  "LocationLongitude",          K4X_BIND_FLOAT, 14},
    {IDC_K4X_LOCATION_ALTITUDE,   "LocationAltitude",           K4X_BIND_FLOAT, 4},
    {IDC_K4X_LOCATION_H_ACCURACY, "LocationHorizontalAccuracy", K4X_BIND_FLOAT, 4},
    {IDC_K4X_LOCATION_V_ACCURACY, "LocationVerticalAccuracy",   K4X_BIND_FLOAT, 4},
};
/* clang-format on */

const k4xWin32ConfigDialog kLocationDialog = {IDD_K4X_CONFIG_LOCATION,   121,  false, kLocation,
                                              (int)std::size(kLocation), NULL, Init,  Command};

}  // namespace

extern "C" int k4xWin32OpenLocationDialog(HWND owner)
{
    // The flag outlives the dialog, so each opening starts with it cleared.
    g_converting = false;
    return k4xWin32RunConfigDialog(owner, &kLocationDialog);
}
