// Trace channels, assertions and the error box: the three reporting idioms
// every service of the runtime uses.
//
// Trace idiom at a call site, on a channel of the list in
// qztrace_channels.h (which holds its default):
//     QZ_TRACE(FILE, ("opened %s", name));
// which is
//     if (QzTraceChannelOn(QZ_TRACE_NAME(FILE), <FILE's default>)) {
//         QzTraceSetChannel(QZ_TRACE_NAME(FILE));
//         QzTracePrintf("opened %s", name);
//     }
// QZ_TRACE_ON(FILE) is the test alone.
//
// Assert sites use the assert family of qzassert.h (QZ_ASSERT_AS and
// QZ_ASSERT_AS_RET); this core is their handler: it tests the channel's
// mode, fills the report from the site's parts, asks and acts on the
// answer.
//
// Channels (trace and assert) are keyed by the address of the name string,
// not by its text: a declared trace channel has one name string for all its
// sites; a name given directly must be a literal or another string that
// lives for the run.
//
// Formats are the runtime's own formatter's (QzVsnprintf). Text from
// outside (file names, application strings) goes in as a "%s" argument,
// never as the format itself.
#ifndef QZTRACE_H
#define QZTRACE_H

#include <stdarg.h>
#include <stddef.h>

#include "qzassert.h"
#include "qztrace_channels.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------- channels

// qzTraceChannel_<NAME>: the one name string of each declared channel;
// qzTraceDefault_<NAME>: its default.
#define QZ_TRACE_CHANNEL_NAME_DECL(name, defaultOn) extern const char qzTraceChannel_##name[];
QZ_TRACE_CHANNELS(QZ_TRACE_CHANNEL_NAME_DECL)
#undef QZ_TRACE_CHANNEL_NAME_DECL
#define QZ_TRACE_CHANNEL_DEFAULT_DECL(name, defaultOn) qzTraceDefault_##name = (defaultOn),
enum { QZ_TRACE_CHANNELS(QZ_TRACE_CHANNEL_DEFAULT_DECL) };
#undef QZ_TRACE_CHANNEL_DEFAULT_DECL

// ---------------------------------------------------------------- trace

// Whether lines of this channel are printed. The first test of a channel
// pointer reads [trace]<channel> (0 off, 1 or 2 on; other values keep the
// default) and caches the answer.
bool QzTraceChannelOn(const char* channel, bool defaultOn);

// The calling thread's channel for its next line; null clears it.
void QzTraceSetChannel(const char* channel);

// One stamped line "<dd/mm/yy HH:MM:SS.fff> <CHANNEL>: <text>", at most 255
// characters (longer lines are cut). fmt may be null: the stamp (and the
// channel) alone.
void QzTracePrintf(const char* fmt, ...);
void QzTraceVPrintf(const char* fmt, va_list args);

// Sets a channel on or off until the next QzTraceReset; returns whether it
// was on.
bool QzTraceChannelSwitch(const char* channel, bool on);

// Empties the trace and assert caches, so that changed "trace" and
// "Assert" settings take effect. Called after every configuration load.
void QzTraceReset(void);

// Size of a trace line buffer, terminator included.
#define QZ_TRACE_LINE_SIZE 256

// ---------------------------------------------------------------- assert

// Assert modes of the group "Assert".
typedef enum k4xAssertMode {
    K4X_ASSERT_MODE_OFF = 0,     // not reported
    K4X_ASSERT_MODE_DIALOG = 1,  // reported with the assert dialog
    K4X_ASSERT_MODE_TRACE = 2    // reported to the trace only; continue
} k4xAssertMode;

// Answers of QzAssertFailure, QzErrorShow and the boxes: QZ_ASSERT_CONTINUE,
// QZ_ASSERT_STOP and QZ_ASSERT_IGNORE (qzassert.h).

// Whether asserts of this channel are reported ([Assert]<channel>, default
// 1, values outside 0..2 count as 1); it also becomes the channel of the
// next QzAssertFailure.
bool QzAssertChannelOn(const char* channel);

// Parts of the next report. A null solution keeps the previous one; a null
// message empties it.
void QzAssertSetSolution(const char* fmt, ...);
void QzAssertSetId(unsigned id);
void QzAssertSetMessage(const char* fmt, ...);

// Called by QzAssertSetMessage with the position just behind the message
// text and the room left there (bytes, terminator included); it may append
// a zero-terminated text of at most room - 1 characters.
typedef void (*QzAssertMessageHook)(char* end, size_t room);
QzAssertMessageHook QzAssertSetMessageHook(QzAssertMessageHook hook);

// Builds the report and asks what to do: QZ_ASSERT_CONTINUE,
// QZ_ASSERT_STOP or QZ_ASSERT_IGNORE (ignore this site from now on).
int QzAssertFailure(const char* expression, const char* file, int line, bool allowIgnore);

// Acts on an answer at its site: stop breaks into an attached debugger or
// leaves the loader with 1; ignore sets the site's flag. Clears the id.
void QzAssertSiteAnswer(int answer, unsigned char* siteIgnored);

// The report buffer (QZ_ASSERT_REPORT_SIZE bytes, always zero-terminated);
// the debug service's assert box reads and fills it.
#define QZ_ASSERT_REPORT_SIZE 2048
char* QzAssertReportBuffer(void);

// ---------------------------------------------------------------- error box

// Shows an error box with the formatted text ("Error" for a null or empty
// format) and returns its answer (QZ_ASSERT_CONTINUE / QZ_ASSERT_STOP).
int QzErrorShow(const char* fmt, ...);

// ---------------------------------------------------------------- services
// What the core needs from the configuration store, the debug service and
// the loader. Each is installed by its owner when it starts; until then:
// settings read as absent, lines go to the debugger output, boxes are not
// shown (the text is traced and the answer is "continue"), and a stop
// without a debugger ends the process with exit code 1.

// Reads an integer setting: 0 when found (and *out set), else non-zero.
// Same shape as k4xConfigGetInt.
typedef int (*QzConfigGetIntFn)(const char* group, const char* name, int* out);
// Delivers one finished trace line.
typedef void (*QzTraceLineFn)(const char* line);
// A box: type 0 continue only, 1 break and continue, 2 break, continue and
// ignore all; returns QZ_ASSERT_CONTINUE, _STOP or _IGNORE.
typedef int (*QzBoxFn)(int type, const char* text);
// Leaves the loader with an exit code.
typedef void (*QzExitLoaderFn)(int code);

QzConfigGetIntFn QzTraceSetConfigReader(QzConfigGetIntFn reader);
QzTraceLineFn QzTraceSetLineSink(QzTraceLineFn sink);
void QzTraceSetBoxes(QzBoxFn assertShow, QzBoxFn errorShow);
QzExitLoaderFn QzAssertSetExitLoader(QzExitLoaderFn exitLoader);

// The installed reader, for the other core services: 0 when found.
int QzTraceConfigGetInt(const char* group, const char* name, int* out);
// One line through the installed sink (or the debugger output).
void QzTraceLine(const char* line);

// Zeroes the trace and assert state (start of the debug service);
// releases the thread's channel slot (its end). Assert sites and the base
// library's trace lines reach this core whenever it is linked in.
void QzTraceStateInit(void);
void QzTraceStateTerminate(void);

#ifdef __cplusplus
}
#endif

// ---------------------------------------------------------------- macros

// The name string of a declared channel, and whether it is on.
#define QZ_TRACE_NAME(channel) qzTraceChannel_##channel
#define QZ_TRACE_ON(channel)   QzTraceChannelOn(QZ_TRACE_NAME(channel), qzTraceDefault_##channel)

// QZ_TRACE(CHANNEL, (fmt, ...)): the trace idiom in one line.
#define QZ_TRACE(channel, args) QZ_TRACE_TO(QZ_TRACE_NAME(channel), qzTraceDefault_##channel, args)

// The same through the base library's trace seam (for headers that the
// base library's own users include, such as the handle pools).
#define QZ_BASE_TRACE(channel, ...) QzBaseTrace(QZ_TRACE_NAME(channel), qzTraceDefault_##channel, __VA_ARGS__)

// QZ_TRACE_TO(name, defaultOn, (fmt, ...)): the idiom on a channel whose
// name string is only known at run time (the trace core's own tests).
#define QZ_TRACE_TO(name, defaultOn, args)           \
    do {                                             \
        if (QzTraceChannelOn((name), (defaultOn))) { \
            QzTraceSetChannel(name);                 \
            QzTracePrintf args;                      \
        }                                            \
    } while (0)

#endif
