// The debug service's outputs: the trace sinks (the trace file, the
// debugger output and the on-screen ring), the debugger check and the
// debug properties. Kept apart from the service's start and its boxes so
// that everything that traces needs only this.
#include "k4xdebug.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "qzstdlib.h"
#include "qztrace.h"

// Text comes in as a trace line or an output string, after formatting into a stack buffer where
// needed, and goes on to two sinks: one for the file and the on-screen ring, one for the debugger.
// A trace line reaches the debugger only while console is set or the service is down; an output
// string ignores console. This record is the state they share: a non-empty traceFileName makes the
// file writes happen, and sinkBusy stops a line traced during a write from starting another. Box
// messages write to the file and the debugger by themselves, so the sinks' length limits do not
// cut them.
k4xDebugGlobals g_k4xDebugGlobals;

void k4xDebugResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_DEBUG, &g_k4xDebugGlobals, sizeof g_k4xDebugGlobals);
}

namespace {

k4xDebugGlobals* const g = &g_k4xDebugGlobals;

const char kTraceFileName[] = "qztrace.txt";

// The trace file is emptied once per process, not at every restart.
bool g_traceFileTruncated;

bool DebugUp()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_DEBUG);
}

void SetFontScale(int scale)
{
    // Out-of-range scales are pulled to the nearest end rather than refused: 0 becomes 1 and 100
    // becomes 40, where a character cell is 240 x 360 pixels.
    if (scale < 1)
        scale = 1;
    if (scale > 40)
        scale = 40;
    QZ_TRACE(DEBUG_VERBOSE, ("setting font scale: %d", scale));
    g->fontScale = (u16)scale;
    g->charWidth = (u16)(6 * scale);
    g->charHeight = (u16)(9 * scale);
}

}  // namespace

extern "C" {

void k4xDebugTraceToFile(bool on)
{
    // Only a change of state has an effect, so asking for tracing that is already on writes no
    // second start line.
    if (on && !g->traceToFileActive) {
        g->traceToFileActive = 1;
        // The name must be set before the clear, which does nothing on an empty name, and the
        // clear must come before the start line, which it would otherwise wipe.
        strcpy(g->traceFileName, kTraceFileName);
        if (!g_traceFileTruncated) {
            g_traceFileTruncated = true;
            k4xDebugTraceClearFile();
        }
        QzTracePrintf("-- START TRACE TO FILE --");
        k4xDebugOutputf("tracing to: '%s'", g->traceFileName);
    } else if (!on && g->traceToFileActive) {
        // Traced while the name is still set, so that this last line can still reach the file.
        QzTracePrintf("-- TRACING TO FILE STOPPED --");
        g->traceFileName[0] = '\0';
        g->traceToFileActive = 0;
    }
}

// The file and screen sink.
void k4xDebugTraceToFileAndScreen(const char* line)
{
    if (g->sinkBusy || !g->tracing || k4xInternalCallDepth() != 0)
        return;
    g->sinkBusy = 1;
    if (g->traceFileName[0] != '\0') {
        FILE* f = fopen(g->traceFileName, "ab");
        if (f != NULL) {
            size_t n = strlen(line);
            // A 300-character line is stored as its first 254 characters and an added line feed.
            // The n == 0 test below keeps an empty line from reading line[-1].
            if (n > 254)
                n = 254;
            fwrite(line, 1, n, f);
            if (n == 0 || line[n - 1] != '\n')
                fputc('\n', f);
            fclose(f);
        }
    }
    if (DebugUp() && g->traceToSurface) {
        s32 count = g->ringCount + 1;
        if (count > K4X_DEBUG_RING_LINES)
            count = K4X_DEBUG_RING_LINES;
        // After slot 9 comes slot 0, and with the count held at 10 each new line then replaces the
        // oldest. The remainder takes the sign of ringNewest, hence the check below zero.
        s32 newest = (g->ringNewest + 1) % K4X_DEBUG_RING_LINES;
        if (newest < 0)
            newest = 0;
        const char* text = line;
        // A line that starts with a date, known by its slashes at 2 and 5, loses its 22-character
        // time prefix, which leaves the slot's 127 characters to the message. The length test
        // comes first so that short lines are not read past their end.
        if (strlen(line) > 22 && line[2] == '/' && line[5] == '/')
            text = line + 22;
        char* slot = g->ring[newest];
        strncpy(slot, text, K4X_DEBUG_RING_CHARS - 1);
        slot[K4X_DEBUG_RING_CHARS - 1] = '\0';
        g->ringNewest = newest;
        g->ringCount = count;
    }
    g->sinkBusy = 0;
}

void k4xDebugTraceMessage(const char* channel, const char* fmt, ...)
{
    if (!QzTraceChannelOn(channel, true))
        return;
    char head[64];
    int n = QzFormatTime(head, (int)sizeof head, "%d/%m/%y %H:%M:%S.%f ", 0);
    // If the returned length cannot serve as an index into head, the string is measured instead,
    // so the channel name still lands right behind the time.
    if (n < 0 || n >= (int)sizeof head)
        n = (int)strlen(head);
    QzSnprintf(head + n, (int)sizeof head - n, "%s: ", channel);
    // Room for the longest box text (the assert report, an error message
    // of 2047 characters) and the words around it.
    static char body[QZ_ASSERT_REPORT_SIZE + 256];
    va_list ap;
    va_start(ap, fmt);
    int size = QzVsnprintf(body, (int)sizeof body, fmt, ap);
    va_end(ap);
    // Goes around the line sink, whose 254-character cut and internal-call test would lose some or
    // all of the text, but still respects and holds sinkBusy.
    if (g->tracing && !g->sinkBusy && g->traceFileName[0] != '\0') {
        g->sinkBusy = 1;
        FILE* f = fopen(g->traceFileName, "ab");
        if (f != NULL) {
            fputs(head, f);
            fputs(body, f);
            if (size <= 0 || body[size - 1] != '\n')
                fputc('\n', f);
            fclose(f);
        }
        g->sinkBusy = 0;
    }
    if (g->console || !DebugUp()) {
        k4xDebugOutputToDebugger_platform(head);
        k4xDebugOutputToDebugger_platform(body);
        k4xDebugOutputToDebugger_platform("\n");
    }
}

void k4xDebugTraceToDebugger(const char* line)
{
    if (k4xInternalCallDepth() != 0)
        return;
    size_t n = strlen(line);
    // A line that brings its own line feed goes out whole at any length; only the copy below is
    // limited.
    if (n > 0 && line[n - 1] == '\n') {
        k4xDebugOutputToDebugger_platform(line);
        return;
    }
    char buf[512];
    // 510 characters, the line feed and the terminator fill the 512 bytes exactly.
    if (n > 510)
        n = 510;
    memcpy(buf, line, n);
    buf[n] = '\n';
    buf[n + 1] = '\0';
    k4xDebugOutputToDebugger_platform(buf);
}

void k4xDebugTraceLine(const char* line)
{
    if (line == NULL)
        return;
    k4xDebugTraceToFileAndScreen(line);
    // While the service is down console is not consulted, so lines traced before its start or
    // after its stop still show in the debugger.
    if (g->console || !DebugUp())
        k4xDebugTraceToDebugger(line);
}

void k4xDebugOutputString(const char* text)
{
    if (text == NULL)
        return;
    k4xDebugTraceToDebugger(text);
    k4xDebugTraceToFileAndScreen(text);
}

void k4xDebugTraceLinef(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    k4xDebugTraceLine(buf);
}

void k4xDebugOutputf(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    k4xDebugOutputString(buf);
}

bool k4xDebugTraceChannelSwitch(const char* channel, bool on)
{
    return QzTraceChannelSwitch(channel, on);
}

void k4xDebugTraceClearFile(void)
{
    // The name is empty whenever file tracing is off, and the file on disk then keeps its
    // contents.
    if (g->traceFileName[0] == '\0')
        return;
    FILE* f = fopen(g->traceFileName, "wb");
    if (f != NULL)
        fclose(f);
}

void k4xDebugTraceFlush(void)
{
    // Every line is written and closed at once.
}

bool k4xDebugIsDebuggerPresent(void)
{
    return k4xDebugIsDebuggerPresent_platform();
}

s32 k4xDebugGetInt(s32 property)
{
    switch (property) {
    case K4X_DEBUG_TRACING: return g->tracing;
    case K4X_DEBUG_TRACE_TO_FILE: return g->traceToFileActive;
    case K4X_DEBUG_ASSERTIONS: return g->assertions;
    case K4X_DEBUG_AVAILABLE: return 1;
    case K4X_DEBUG_FONT_SCALE: return g->fontScale;
    case K4X_DEBUG_CHAR_WIDTH: return g->charWidth;
    case K4X_DEBUG_CHAR_HEIGHT: return g->charHeight;
    default: k4xErrorRaise(K4X_DEVICE_DEBUG, K4X_DEBUG_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL); return -1;
    }
}

s32 k4xDebugSetInt(s32 property, s32 value)
{
    switch (property) {
    case K4X_DEBUG_TRACING: g->tracing = value != 0; return 0;
    case K4X_DEBUG_TRACE_TO_FILE: k4xDebugTraceToFile(value != 0); return 0;
    case K4X_DEBUG_ASSERTIONS: g->assertions = value != 0; return 0;
    case K4X_DEBUG_FONT_SCALE: SetFontScale(value); return 0;
    // The character sizes and K4X_DEBUG_AVAILABLE can be read but not set, so they end here too;
    // the sizes follow from the font scale.
    default: return k4xErrorRaise(K4X_DEVICE_DEBUG, K4X_DEBUG_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
}
}  // extern "C"
