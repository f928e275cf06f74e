// The assert sites' entry and the base library's trace seam, with their
// stand-alone handlers, which report on stderr.
#include "qzassert.h"
#include "qzstdlib.h"

#include <stdio.h>

namespace {

// Routes assert and trace reports through two replaceable handlers, with defaults that write to
// stderr. QzAssertSite and QzBaseTrace pack their variable arguments and call whichever handler is
// installed. The two setters return the previous handler, so a caller can restore it. The default
// assert handler appends each part at offset n of one buffer and answers continue, so by itself it
// silences no site.
int StderrAssert(const char* channel, unsigned id, const char* reportedAs, const char* solution,
                 const char* file, int line, const char* fmt, va_list args)
{
    char report[1024];
    int n;
    if (id != 0)
        n = QzSnprintf(report, sizeof report, "QzAssert failure (%s, %u).\n", channel, id);
    else
        n = QzSnprintf(report, sizeof report,
                       "QzAssert failure:\nChannel: %s\nFile: %s\nLine: %d\nExpression: %s\n", channel,
                       file ? file : "", line, reportedAs ? reportedAs : "");
    if (fmt) {
        n += QzSnprintf(report + n, (int)sizeof report - n, "Message: ");
        n += QzVsnprintf(report + n, (int)sizeof report - n, fmt, args);
        n += QzSnprintf(report + n, (int)sizeof report - n, "\n");
    }
    if (solution)
        QzSnprintf(report + n, (int)sizeof report - n, "\nSolution: %s\n", solution);
    fputs(report, stderr);
    return QZ_ASSERT_CONTINUE;
}

void StderrTrace(const char* channel, int defaultOn, const char* fmt, va_list args)
{
    // There is no configuration to consult here, so the channel's default state alone decides.
    if (!defaultOn)
        return;
    char line[256];
    int n = QzSnprintf(line, sizeof line, "%s: ", channel);
    QzVsnprintf(line + n, (int)sizeof line - n, fmt, args);
    fprintf(stderr, "%s\n", line);
}

// Neither pointer is ever null, because the setters replace null with the default; the calls below
// rely on this and do not check.
QzAssertHandler g_assertHandler = StderrAssert;
QzBaseTraceHandler g_traceHandler = StderrTrace;

}  // namespace

extern "C" QzAssertHandler QzAssertSetHandler(QzAssertHandler handler)
{
    QzAssertHandler old = g_assertHandler;
    g_assertHandler = handler ? handler : StderrAssert;
    return old;
}

extern "C" QzBaseTraceHandler QzBaseSetTraceHandler(QzBaseTraceHandler handler)
{
    QzBaseTraceHandler old = g_traceHandler;
    g_traceHandler = handler ? handler : StderrTrace;
    return old;
}

extern "C" int QzAssertSite(unsigned char* ignored, const char* channel, unsigned id, const char* reportedAs,
                            const char* solution, const char* file, int line, const char* fmt, ...)
{
    // Checked before the handler is called, so an ignored site costs no formatting. A null flag
    // means the site cannot be silenced.
    if (ignored && *ignored)
        return QZ_ASSERT_CONTINUE;
    va_list ap;
    va_start(ap, fmt);
    int r = g_assertHandler(channel, id, reportedAs, solution, file, line, fmt, ap);
    va_end(ap);
    // The flag belongs to the call site, so ignoring one assert leaves the others reporting.
    if (r == QZ_ASSERT_IGNORE && ignored)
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
