// The base library's assertion and trace hooks and their stand-alone
// handlers, which report on stderr.
#include "qzbase_hooks.h"
#include "qzstdlib.h"

#include <stdio.h>

namespace {

// Gathers the whole report in one buffer and writes it with a single fputs. It answers 0, so this
// handler leaves a site's ignored flag alone and the site reports again next time.
int StderrAssert(const char* channel, unsigned id, const char* expression, const char* file, int line,
                 const char* fmt, va_list args)
{
    char report[1024];
    int n;
    if (id != 0)
        n = QzSnprintf(report, sizeof report, "QzAssert failure (%s, %u).\n", channel, id);
    else
        n = QzSnprintf(report, sizeof report, "QzAssert failure:\nChannel: %s\nFile: %s\nLine: %d\nExpression: %s\n",
                       channel, file ? file : "", line, expression ? expression : "");
    // n counts the stored characters, so each piece starts on the previous terminator. Once the
    // buffer is full, n stays at 1023: the remaining size is 1, and a formatter call with size 1
    // stores just a terminator and returns 0.
    if (fmt) {
        n += QzSnprintf(report + n, (int)sizeof report - n, "Message: ");
        n += QzVsnprintf(report + n, (int)sizeof report - n, fmt, args);
        QzSnprintf(report + n, (int)sizeof report - n, "\n");
    }
    fputs(report, stderr);
    return 0;
}

void StderrTrace(const char* channel, int defaultOn, const char* fmt, va_list args)
{
    // No configuration is consulted here; the channel's default state alone decides.
    if (!defaultOn)
        return;
    char line[256];
    int n = QzSnprintf(line, sizeof line, "%s: ", channel);
    QzVsnprintf(line + n, (int)sizeof line - n, fmt, args);
    fprintf(stderr, "%s\n", line);
}

// Neither pointer is ever null, because the setters put the stderr handler in place of null. The
// calls below rely on that and do not test.
QzBaseAssertHandler g_assertHandler = StderrAssert;
QzBaseTraceHandler g_traceHandler = StderrTrace;

} // namespace

// Hands back the previous handler so that a caller can restore it later. The first call returns
// the stderr handler, not null.
extern "C" QzBaseAssertHandler QzBaseSetAssertHandler(QzBaseAssertHandler handler)
{
    QzBaseAssertHandler old = g_assertHandler;
    g_assertHandler = handler ? handler : StderrAssert;
    return old;
}

extern "C" QzBaseTraceHandler QzBaseSetTraceHandler(QzBaseTraceHandler handler)
{
    QzBaseTraceHandler old = g_traceHandler;
    g_traceHandler = handler ? handler : StderrTrace;
    return old;
}

extern "C" int QzBaseAssertFail(unsigned char* ignored, const char* channel, unsigned id, const char* expression,
                                const char* file, int line, const char* fmt, ...)
{
    // A null flag pointer is allowed; such a site cannot be silenced and reports each time.
    if (ignored && *ignored)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    int r = g_assertHandler(channel, id, expression, file, line, fmt, ap);
    va_end(ap);
    if (r == 2 && ignored)
        *ignored = 1;
    return r;
}

extern "C" void QzBaseTrace(const char* channel, int defaultOn, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    g_traceHandler(channel, defaultOn, fmt, ap);
    va_end(ap);
}
