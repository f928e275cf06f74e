// What the services need from the simulator's user interface
// (qzloader/win32): the text-entry dialog and the SMS window for the small
// extensions, the metrics graph for the yield.
#ifndef K4XUI_PLATFORM_H
#define K4XUI_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

// Asks the user for a line of text in a modal dialog owned by the main
// window: caption in UTF-8; flags bit 0 masked entry, bit 1 e-mail hint,
// bit 2 URL hint. out (outSize bytes) is zeroed, then holds the answer in
// UTF-8, always terminated. 0 after OK, 1 after Cancel or closing, -1 when
// the dialog could not be shown.
int k4xWin32TextEntryDialog(const char* captionUtf8, unsigned flags, char* out, unsigned outSize);
// Refills the SMS window's list of sent messages; nothing while it is not
// open.
void k4xWin32SMSDialogRefresh(void);
// The per-yield update of the metrics graph: every 50 ms, one sample of
// each trace while the graph window is open.
void k4xWin32MetricsGraphUpdate(void);

#ifdef __cplusplus
}
#endif

#endif
