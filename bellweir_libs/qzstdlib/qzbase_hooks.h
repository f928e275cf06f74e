/* Assertion and trace sites of the base library (formatter, paths, arrays,
   handle pools) report through these two hooks, so the library stands on
   its own and the runtime routes them into its trace and assert core by
   installing handlers. Without a handler both report on stderr. */
#ifndef QZBASE_HOOKS_H
#define QZBASE_HOOKS_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reports one failed assertion. Result: 0 continue, 1 stop, 2 ignore
   this site from now on. fmt is null when the site has no message. */
typedef int (*QzBaseAssertHandler)(const char* channel, unsigned id, const char* expression,
                                   const char* file, int line, const char* fmt, va_list args);
QzBaseAssertHandler QzBaseSetAssertHandler(QzBaseAssertHandler handler);

/* Prints one trace line on a channel when the channel is on (defaultOn is
   the channel's state when the configuration does not name it). */
typedef void (*QzBaseTraceHandler)(const char* channel, int defaultOn, const char* fmt, va_list args);
QzBaseTraceHandler QzBaseSetTraceHandler(QzBaseTraceHandler handler);

/* Called by the site macro below; skips a site whose ignored flag is set
   and sets it when the handler answers 2. Returns the handler's answer. */
int QzBaseAssertFail(unsigned char* ignored, const char* channel, unsigned id, const char* expression,
                     const char* file, int line, const char* fmt, ...);
void QzBaseTrace(const char* channel, int defaultOn, const char* fmt, ...);

#ifdef __cplusplus
}
#endif

/* One failed assertion site (a statement): exprText is the expression as
   the report shows it, id 0 means none, then a message format (or NULL)
   and its arguments. The caller then goes on safely, whatever the answer:
   if (bad) { QZ_BASE_ASSERT_FAILED("CORE", 0, "q>=num_p", NULL); return; } */
#define QZ_BASE_ASSERT_FAILED(channel, id, exprText, ...)                                       \
    do {                                                                                        \
        static unsigned char qzAssertIgnored_;                                                  \
        QzBaseAssertFail(&qzAssertIgnored_, channel, id, exprText, __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)

#endif
