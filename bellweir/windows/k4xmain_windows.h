// The runtime library's entry and what it keeps for the rest of the run.
#ifndef K4XMAIN_WINDOWS_H
#define K4XMAIN_WINDOWS_H

#ifdef __cplusplus
extern "C" {
#endif

// "<quoted launcher path> <arguments>", at most 1023 characters.
char* k4xGetFullCommandLine(void);
// Whether building it cut the path or the arguments.
int k4xFullCommandLineCut(void);
// The runtime library's instance handle (dialogs and menus load from it).
void* k4xGetRuntimeInstance(void);
// The device thread's procedure; runs the whole loader.
unsigned k4xDeviceThread(void* arguments);

#ifdef __cplusplus
}
#endif

#endif
