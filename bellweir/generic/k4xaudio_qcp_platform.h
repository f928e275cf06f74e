// What QCP playback (k4xaudio_qcp.cpp) needs from its platform half: the
// conversion library loaded by name from the host's library search path
// (beside the launcher first), its one export, and its unload.
#ifndef K4XAUDIO_QCP_PLATFORM_H
#define K4XAUDIO_QCP_PLATFORM_H

void* k4xQcpLoadLibrary_platform(const char* name);
void* k4xQcpGetSymbol_platform(void* library, const char* name);
void k4xQcpFreeLibrary_platform(void* library);

#endif
