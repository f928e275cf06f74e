// What the loader needs of the host: the full command line, message boxes
// and the debugger output.
#ifndef K4XLOADER_PLATFORM_H
#define K4XLOADER_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_MB_OK          0x00000000u
#define K4X_MB_ICONWARNING 0x00000030u

// "<quoted launcher path> <arguments>" as Main built it.
const char* k4xExecGetFullCommandLine_platform(void);
// With [k4x]autostop set and non-zero: the text goes to QzErrorShow and the
// result is 0; otherwise a message box (owner may be NULL).
int k4xExecMessageBox_platform(void* owner, const char* text, const char* caption, unsigned style);
void k4xExecOutputDebugString_platform(const char* text);
// Puts in the host's halves of the services (the main window behind the
// surface service).
void k4xLoaderInstall_platform(void);

#ifdef __cplusplus
}
#endif

#endif
