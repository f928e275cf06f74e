/* The k4x debug API: trace output, debug properties, the assert and error
   boxes and the on-screen printer. */
#ifndef K4X_DEBUG_H
#define K4X_DEBUG_H

#include "k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Properties of k4xDebugGetInt / k4xDebugSetInt. */
#define K4X_DEBUG_TRACING       0 /* trace lines reach the file and screen */
#define K4X_DEBUG_TRACE_TO_FILE 1
#define K4X_DEBUG_ASSERTIONS    2
#define K4X_DEBUG_AVAILABLE     3 /* always 1, read only */
#define K4X_DEBUG_FONT_SCALE    4 /* 1..40 */
#define K4X_DEBUG_CHAR_WIDTH    5 /* 6 x scale, read only */
#define K4X_DEBUG_CHAR_HEIGHT   6 /* 9 x scale, read only */

/* Notifications of k4xDebugRegister. */
#define K4X_DEBUG_NOTIFY_ASSERT 0
#define K4X_DEBUG_NOTIFY_ERROR  1

/* A DEBUG callback receives the box's text (const char*, zero-terminated)
   as its system data. An error callback answering 0 takes the error; an
   assert callback's answer other than 3 is the assert's answer (0
   continue, 1 stop, 2 ignore the site). */

/* Box types: which buttons the dialog offers. */
#define K4X_DEBUG_BOX_CONTINUE              0
#define K4X_DEBUG_BOX_BREAK_CONTINUE        1
#define K4X_DEBUG_BOX_BREAK_CONTINUE_IGNORE 2

/* func is called as s32 func(const char* text, void* userData). */
k4xResult k4xDebugRegister(s32 notification, void* func, void* userData);
k4xResult k4xDebugUnRegister(s32 notification, void* func);
void k4xDebugTraceLine(const char* line);
void k4xDebugOutputString(const char* text);
bool k4xDebugTraceChannelSwitch(const char* channel, bool on);
void k4xDebugTraceClearFile(void);
void k4xDebugTraceFlush(void);
bool k4xDebugIsDebuggerPresent(void);
void k4xDebugPrint(int x, int y, const char* text, bool wrap);
s32 k4xDebugGetInt(s32 property);
s32 k4xDebugSetInt(s32 property, s32 value);
/* 0 continue, 1 stop, 2 ignore. */
s32 k4xDebugAssertShow(s32 type, const char* text);
s32 k4xDebugErrorShow(s32 type, const char* text);

#ifdef __cplusplus
}
#endif

#endif
