// The Windows half of the debug service, beyond what k4xdebug.h declares.
#ifndef K4XDEBUG_WINDOWS_H
#define K4XDEBUG_WINDOWS_H

#ifdef __cplusplus
extern "C" {
#endif

// Links in a report open only when they are http, https or mailto: report
// texts can carry paths and commands from the application.
bool k4xDebugLinkAllowed(const char* url);

#ifdef __cplusplus
}
#endif

#endif
