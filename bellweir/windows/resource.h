// Resource ids of the runtime library.
#ifndef K4X_RESOURCE_H
#define K4X_RESOURCE_H

// The assert and error dialog.
#define IDD_K4X_DEBUG_DIALOG   124
#define IDB_K4X_DEBUG_PICTURE  126
#define IDC_K4X_DEBUG_TEXT     1058
#define IDC_K4X_DEBUG_PICTURE  1059
#define IDC_K4X_DEBUG_BREAK    1060
#define IDC_K4X_DEBUG_CONTINUE 1061
#define IDC_K4X_DEBUG_IGNORE   1062

// The main window's icon (k4xmainwnd.rc); its menu is the user
// interface's (k4xwin32_resource.h).
#define IDI_K4X_MAINWND 101

#endif
