// Resource ids of the simulator's user interface (qzloader/win32).
#ifndef K4XWIN32_RESOURCE_H
#define K4XWIN32_RESOURCE_H

// The text-entry dialog of the read-string extension.
#define IDD_K4X_TEXT_ENTRY        142
#define IDC_K4X_TEXT_ENTRY_PLAIN  1119
#define IDC_K4X_TEXT_ENTRY_HINT   1120
#define IDC_K4X_TEXT_ENTRY_MASKED 1121

#endif
