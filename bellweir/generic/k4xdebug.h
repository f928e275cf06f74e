// The DEBUG service (device 7, globals id 15): where trace lines go (the
// debugger output, the trace file "qztrace.txt", a ring of the last ten
// lines that the surface overlays), the debug settings and properties, and
// the assert and error boxes.
#ifndef K4XDEBUG_H
#define K4XDEBUG_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_debug.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_DEBUG_RING_LINES  10
#define K4X_DEBUG_RING_CHARS  128  // at most 127 characters a line
#define K4X_DEBUG_DIALOG_TEXT 2048

// Box modes: ask, answer continue, answer stop.
#define K4X_DEBUG_BOX_ASK      0
#define K4X_DEBUG_BOX_DONTSTOP 1
#define K4X_DEBUG_BOX_STOP     2

typedef struct k4xDebugGlobals {
    u8 tracing;  // lines reach the file and screen sinks
    u8 traceToFileActive;
    u8 console;  // lines reach the debugger output
    u8 traceToSurface;
    u8 assertions;  // asserts are shown at all
    u8 showing;     // a box is up: further boxes answer 0
    u8 sinkBusy;    // re-entry guard of the file and screen sink
    u16 errorBoxMode;
    u16 assertBoxMode;
    char traceFileName[256];  // "qztrace.txt" while tracing to file, else ""

    // The on-screen ring: the filled slots, oldest to newest, are
    // (ringNewest - ringCount + 1) mod 10 up to ringNewest.
    char ring[K4X_DEBUG_RING_LINES][K4X_DEBUG_RING_CHARS];
    s32 ringNewest;
    s32 ringCount;

    u16 fontScale;   // 1..40
    u16 charWidth;   // 6 x scale
    u16 charHeight;  // 9 x scale

    // The assert and error dialog.
    s32 dialogType;  // K4X_DEBUG_BOX_*: the buttons
    u8 dialogIsAssert;
    char dialogText[K4X_DEBUG_DIALOG_TEXT];
    s32 dialogWidth;
    s32 dialogHeight;
    s32 requestedWidth;  // what the rich edit asked for
    s32 requestedHeight;
    s32 dialogResult;
} k4xDebugGlobals;

extern k4xDebugGlobals g_k4xDebugGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xDebugResetGlobals(void);

// DEBUG init and terminate.
k4xResult k4xDebugInit(void);
void k4xDebugTerminate(void);

// onlyStopModes: only ErrorDontStop and AutoStop (command-line stage).
void k4xDebugReadSettings(bool onlyStopModes);
// The one reading of [k4x] AutoStop: the ms after which the application is
// asked to quit, active at 0 or more; -1 (the default) is off. While it is
// active every box answers "stop" without a dialog.
int k4xDebugAutoStopMs(void);
bool k4xDebugAutoStopActive(void);
// An unattended run (AutoStop active, or ErrorDontStop, or box modes read
// so): nothing may wait for a user, so message boxes become error boxes,
// which answer by their mode.
bool k4xDebugUnattended(void);
// The box modes last read, kept for the whole process (they outlive the
// service's record, which a restart zeroes).
void k4xDebugKeepBoxModes(u16 errorBoxMode, u16 assertBoxMode);
u16 k4xDebugKeptErrorBoxMode(void);
u16 k4xDebugKeptAssertBoxMode(void);
void k4xDebugTraceToFile(bool on);

// The two sinks behind k4xDebugTraceLine and k4xDebugOutputString: the
// trace file and on-screen ring (silent while tracing is off, inside an
// internal call or re-entered), and the debugger output (a line feed is
// added to a line without one).
void k4xDebugTraceToFileAndScreen(const char* line);
void k4xDebugTraceToDebugger(const char* line);
// A message a run shows (a box's text), whole: the trace file's lines are
// otherwise cut at 254 characters, and the runtime's own calls trace
// nothing. Traced on channel with the time and the channel as any line.
void k4xDebugTraceMessage(const char* channel, const char* fmt, ...);

// Format with the C library into 256 bytes, then k4xDebugTraceLine or
// k4xDebugOutputString.
void k4xDebugTraceLinef(const char* fmt, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void k4xDebugOutputf(const char* fmt, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The dialog: 0 continue, 1 break, 2 ignore all.
s32 k4xDebugShowBox(s32 type, const char* text, bool isAssert);
s32 k4xDebugShowDialog(s32 type, const char* text, bool isAssert);

// Platform half.
void k4xDebugOutputToDebugger_platform(const char* text);
bool k4xDebugIsDebuggerPresent_platform(void);
s32 k4xDebugShowDialog_platform(void);

#ifdef __cplusplus
}
#endif

#endif
