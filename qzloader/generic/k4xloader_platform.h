// What the loader needs of the host: the full command line, message boxes
// and the debugger output.
#ifndef K4XLOADER_PLATFORM_H
#define K4XLOADER_PLATFORM_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_MB_OK          0x00000000u
#define K4X_MB_ICONWARNING 0x00000030u

// "<quoted launcher path> <arguments>" as Main built it.
const char* k4xExecGetFullCommandLine_platform(void);
// Whether Main had to cut it (a longer path or argument text).
bool k4xExecFullCommandLineCut_platform(void);
// In an unattended run (k4xDebugUnattended) the text goes to QzErrorShow,
// which answers by the error-box mode, and the result is 0; otherwise a
// message box (owner may be NULL).
int k4xExecMessageBox_platform(void* owner, const char* text, const char* caption, unsigned style);
void k4xExecOutputDebugString_platform(const char* text);
// Puts in the host's halves of the services (the main window behind the
// surface service).
void k4xLoaderInstall_platform(void);

#ifdef __cplusplus
}
#endif

#endif
