// Resource ids of the simulator's user interface (qzloader/win32).
#ifndef K4XWIN32_RESOURCE_H
#define K4XWIN32_RESOURCE_H

// The main window's menu and its commands.
#define IDR_K4X_MAINMENU            102
#define ID_K4X_FILE_RESTART         40032
#define ID_K4X_FILE_EXIT            40020
#define ID_K4X_CONFIG_ACCELEROMETER 40049
#define ID_K4X_CONFIG_AUDIO         40021
#define ID_K4X_CONFIG_CONTACTS      40055
#define ID_K4X_CONFIG_COMPASS       40057
#define ID_K4X_CONFIG_DEVICE        40022
#define ID_K4X_CONFIG_FILE          40030
#define ID_K4X_CONFIG_GL            40031
#define ID_K4X_CONFIG_KEYBOARD      40023
#define ID_K4X_CONFIG_LOCATION      40051
#define ID_K4X_CONFIG_MEMORY        40035
#define ID_K4X_CONFIG_POINTER       40050
#define ID_K4X_CONFIG_SMS           40056
#define ID_K4X_CONFIG_SOUND         40025
#define ID_K4X_CONFIG_SOCKET        40047
#define ID_K4X_CONFIG_SURFACE       40026
#define ID_K4X_CONFIG_VIBRA         40027
#define ID_K4X_CONFIG_VIDEO         40028
#define ID_K4X_CONFIG_ALL           40018
#define ID_K4X_CONFIG_RESET         40029
#define ID_K4X_PREFS_DISPLAY        40019
#define ID_K4X_PREFS_KEYBOARD       40034
#define ID_K4X_EVENTS_SUSPEND       40036
#define ID_K4X_EVENTS_RESUME        40037
#define ID_K4X_REMOTE_CONTROL       40052
#define ID_K4X_METRICS_ENABLE       40054
#define ID_K4X_METRICS_DISPLAY      40038
#define ID_K4X_HELP_SIMULATOR       40043
#define ID_K4X_HELP_SDK             40044
// Sent to the main window only: no menu item carries it.
#define ID_K4X_ABOUT 40048

// The Metrics Display and its context menu (k4xwin32_metrics.rc).
#define IDD_K4X_METRICS             120
#define IDC_K4X_METRICS_TREE        1039
#define IDC_K4X_METRICS_LIST        1041
#define IDR_K4X_METRICS_MENU        121
#define ID_K4X_METRICS_RESET_MAX    40040
#define ID_K4X_METRICS_RESET_ALL    40039
#define ID_K4X_METRICS_EXPORT       40041
#define ID_K4X_METRICS_ADD_TO_GRAPH 40046
// The graph window and its context menu.
#define IDD_K4X_GRAPH       122
#define IDC_K4X_GRAPH_LIST  1042
#define IDR_K4X_GRAPH_MENU  123
#define ID_K4X_GRAPH_REMOVE 40045
// The About box; its picture is the assert dialog's (k4xdebug.rc).
#define IDD_K4X_ABOUT         128
#define IDB_K4X_ABOUT_PICTURE 126
#define IDC_K4X_ABOUT_PICTURE 1063

// The text-entry dialog of the read-string extension.
#define IDD_K4X_TEXT_ENTRY        142
#define IDC_K4X_TEXT_ENTRY_PLAIN  1119
#define IDC_K4X_TEXT_ENTRY_HINT   1120
#define IDC_K4X_TEXT_ENTRY_MASKED 1121

#endif
