// Resource ids of the windows that drive running services: Remote
// Control, SMS, the accelerometer and compass windows and Keyboard
// Preferences (k4xwin32_service_windows.rc). Control ids repeat across
// dialogs; each belongs to its own.
#ifndef K4XWIN32_SERVICE_WINDOWS_RESOURCE_H
#define K4XWIN32_SERVICE_WINDOWS_RESOURCE_H

// Remote Control (Beta).
#define IDD_K4X_REMOTE                 132
#define IDC_K4X_REMOTE_ENABLED         1098
#define IDC_K4X_REMOTE_HOST            1100
#define IDC_K4X_REMOTE_FRAMERATE       1102
#define IDC_K4X_REMOTE_AUTO_QUALITY    1103
#define IDC_K4X_REMOTE_FIXED_QUALITY   1104
#define IDC_K4X_REMOTE_QUALITY         1105
#define IDC_K4X_REMOTE_FRAMERATE_LABEL 1106
#define IDC_K4X_REMOTE_QUALITY_LABEL   1107
#define IDC_K4X_REMOTE_STATUS          1108
#define IDC_K4X_REMOTE_SCREEN          1109

// SMS Configuration.
#define IDD_K4X_SMS          141
#define IDC_K4X_SMS_SENT     1114
#define IDC_K4X_SMS_NUMBER   1115
#define IDC_K4X_SMS_MESSAGE  1116
#define IDC_K4X_SMS_SIMULATE 1117
#define IDC_K4X_SMS_ENABLED  1118
#define IDC_K4X_SMS_RECEIVE  1119

// Accelerometer Settings and Compass Settings; both have OK (1) and
// Reset Orientation (3).
#define IDD_K4X_ACCELEROMETER   129
#define IDD_K4X_COMPASS         143
#define IDC_K4X_SENSOR_RESET    3
#define IDC_K4X_ACCEL_ENABLED   1076
#define IDC_K4X_ACCEL_X         1080
#define IDC_K4X_ACCEL_Y         1081
#define IDC_K4X_ACCEL_Z         1082
#define IDC_K4X_COMPASS_ENABLED 1122
#define IDC_K4X_COMPASS_X       1124
#define IDC_K4X_COMPASS_Y       1126
#define IDC_K4X_COMPASS_Z       1128
#define IDC_K4X_COMPASS_HEADING 1129

// Keyboard Preferences: list 1031 + i edits the i-th key-map preference
// (k4xKeyboardKeyMapPreference). ROW(list, label, column, row) lays them
// out, left column 0, right column 1, rows from the top.
#define IDD_K4X_KEYPREFS            118
#define IDC_K4X_KEYPREFS_FIRST_LIST 1031
#define IDC_K4X_KEYPREFS_EXCLUSIVE  1055
/* clang-format off */
#define K4X_KEYPREFS_ROWS(ROW) \
    ROW(1032, "k4xKeyLSK:",      0, 0)  ROW(1047, "k4xKeyButton1:", 1, 0)  \
    ROW(1031, "k4xKeyRSK:",      0, 1)  ROW(1048, "k4xKeyButton2:", 1, 1)  \
    ROW(1036, "k4xKeyOk:",       0, 2)  ROW(1049, "k4xKeyButton3:", 1, 2)  \
    ROW(1038, "k4xKeyVolUp:",    0, 3)  ROW(1050, "k4xKeyButton4:", 1, 3)  \
    ROW(1039, "k4xKeyVolDown:",  0, 4)  ROW(1051, "k4xKeyButton5:", 1, 4)  \
    ROW(1040, "k4xKeyCamera:",   0, 5)  ROW(1052, "k4xKeyButton6:", 1, 5)  \
    ROW(1041, "k4xKeyMic:",      0, 6)  ROW(1053, "k4xKeyButton7:", 1, 6)  \
    ROW(1042, "k4xKeyFn:",       0, 7)  ROW(1054, "k4xKeyButton8:", 1, 7)  \
    ROW(1043, "k4xKeySym:",      0, 8)  ROW(1035, "k4xKeyStar:",    1, 8)  \
    ROW(1044, "k4xKeyAccept:",   0, 9)  ROW(1037, "k4xKeyCLR:",     1, 9)  \
    ROW(1045, "k4xKeyEnd:",      0, 10) ROW(1033, "k4xKeyLS:",      1, 10) \
    ROW(1046, "k4xKeyHomePage:", 0, 11) ROW(1034, "k4xKeyRS:",      1, 11)
/* clang-format on */

#endif
