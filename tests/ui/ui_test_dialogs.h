// Ids of the binding tests' dialogs (ui_test_dialogs.rc).
#ifndef UI_TEST_DIALOGS_H
#define UI_TEST_DIALOGS_H

// Gives the resource script and the tests one set of numbers: 900 and 901 for dialogs, 1001 to
// 1010 and 1101 for controls.
#define IDD_UI_TEST_BINDINGS 900
#define IDD_UI_TEST_MODELESS 901
#define IDC_UI_HEX           1001
#define IDC_UI_INT           1002
#define IDC_UI_FLOAT         1003
#define IDC_UI_STRING_LIST   1004
#define IDC_UI_INT_LIST      1005
#define IDC_UI_STRING        1006
#define IDC_UI_BOOL          1007
#define IDC_UI_WHOLE         1008
#define IDC_UI_HUNDRED       1009
#define IDC_UI_MODELESS_INT  1101

#endif
