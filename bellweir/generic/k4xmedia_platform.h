// What the players (k4xmedia.cpp) need from the platform half besides the
// engine: the temporary folder and its files, and the players' child
// windows of the main window with their window procedures. The Windows
// half is bellweir/windows/k4xmedia_platform.cpp; natively there are no
// windows. Device thread only.
#ifndef K4XMEDIA_PLATFORM_H
#define K4XMEDIA_PLATFORM_H

#include "k4x/k4x_types.h"

class CK4XWinMedia;
class CK4XWinMediaVideo;

// The host's temporary folder with its trailing separator; false when it
// does not fit size.
bool k4xMediaTempFolder_platform(char* out, u32 size);
// Replaces to by from (deleting to first, writing through); false on
// failure.
bool k4xMediaRename_platform(const char* from, const char* to);
void k4xMediaDeleteFile_platform(const char* path);
// Deletes every file whose name is base's file name followed by a dot and
// anything, in base's folder.
void k4xMediaDeleteMatching_platform(const char* base);

// The window class "WindowMediaWndClass" with the audio or the video
// window procedure; false when it cannot be registered.
bool k4xMediaRegisterClass_platform(bool video);
void k4xMediaUnregisterClass_platform(void);
// The hidden child window "QTAudio" of parent; NULL on failure.
void* k4xMediaCreateAudioWindow_platform(void* parent);
// The visible child window "QTVideo" of parent at the rectangle (client
// pixels); its creation calls k4xMediaVideoWindowCreated. NULL on failure.
void* k4xMediaCreateVideoWindow_platform(void* parent, CK4XWinMediaVideo* video, s32 x, s32 y, s32 width,
                                         s32 height);
void k4xMediaDestroyWindow_platform(void* window);
void k4xMediaMoveWindow_platform(void* window, s32 x, s32 y, s32 width, s32 height);
void k4xMediaShowWindow_platform(void* window);
void k4xMediaUpdateWindow_platform(void* window);
// The main window's client size; false when there is no main window.
bool k4xMediaClientSize_platform(void* mainWindow, s32* width, s32* height);

// Called by the video window procedure at WM_CREATE.
void k4xMediaVideoWindowCreated(CK4XWinMediaVideo* video, void* window);
// Forwards a message of a player's window to the engine (event conversion
// and the controller's handling) when the engine has a port for it.
void k4xMediaForwardEvent(CK4XWinMedia* media, void* window, u32 message, uintptr_t wParam, intptr_t lParam);
// The player whose window this is (the video procedure's user data, or the
// current object for the audio window); NULL when none.
CK4XWinMedia* k4xMediaCurrentObject(void);

#endif
