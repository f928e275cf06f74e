/* The assert family: the one way every service of the runtime, and its
   base library, checks a condition and reports when it does not hold.

   A site names every part of its report, so that what an assert reports
   can be read at the site:

       QZ_ASSERT_AS(channel, id, cond, reportedAs, solution, fmt, ...);

   channel     the assert channel ("CORE", "K4X", "K4X_INTERNAL", ...): the
               setting [Assert]<channel> switches it (0 off, 1 dialog, 2
               trace only). Keyed by the string's address: pass a literal.
   id          a small number fixed per site, 0 for none. A report with an
               id shows the channel and the id instead of file, line and
               expression.
   cond        what must hold; nothing happens when it does.
   reportedAs  the text the report shows after "Expression: ". It is
               written out at the site (not derived from cond), since the
               report is part of the system's behaviour: it is often the
               name a check had elsewhere, "false" or "0".
   solution    the text of a "Solution: " line, or NULL for none.
   fmt, ...    the "Message: " line, in the runtime's formatter
               (QzVsnprintf), and its arguments; NULL for none.

       QZ_ASSERT_AS_RET(ret, channel, id, cond, reportedAs, solution, fmt, ...);

   the same, and when cond fails the calling function returns ret,
   whatever the answer (leave ret empty in a function returning void).

   A failed condition calls QzAssertSite. A site the user told to ignore
   (answer QZ_ASSERT_IGNORE) stays silent for the rest of the process;
   otherwise the parts go to the installed handler, which decides and acts
   on the answer. The trace and assert core installs itself as the handler
   when it is linked in, so every site reaches the assert channels, the
   report and the assert box from the first one on; on its own, the base
   library's default handler writes the report to stderr and continues.

   The base library's trace sites use the same seam: QzBaseTrace prints one
   line on a channel through the installed trace handler. */
#ifndef QZASSERT_H
#define QZASSERT_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Answers of an assert (and of the boxes). */
#define QZ_ASSERT_CONTINUE 0
#define QZ_ASSERT_STOP     1
#define QZ_ASSERT_IGNORE   2

/* Reports one failed condition and acts on the answer; returns it. */
typedef int (*QzAssertHandler)(const char* channel, unsigned id, const char* reportedAs, const char* solution,
                               const char* file, int line, const char* fmt, va_list args);
/* Installs a handler (null: the stderr default); returns the previous one. */
QzAssertHandler QzAssertSetHandler(QzAssertHandler handler);

/* Called by the site macros with the site's own ignored flag; a site that
   reports a fixed file name and line of its own calls it directly. */
int QzAssertSite(unsigned char* ignored, const char* channel, unsigned id, const char* reportedAs,
                 const char* solution, const char* file, int line, const char* fmt, ...);

/* Prints one line on a channel when the channel is on (defaultOn: its
   state when the configuration does not name it). */
typedef void (*QzBaseTraceHandler)(const char* channel, int defaultOn, const char* fmt, va_list args);
QzBaseTraceHandler QzBaseSetTraceHandler(QzBaseTraceHandler handler);
void QzBaseTrace(const char* channel, int defaultOn, const char* fmt, ...);

#ifdef __cplusplus
}
#endif

#define QZ_ASSERT_AS(channel, id, cond, reportedAs, solution, ...)                                         \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            static unsigned char qzAssertIgnored_;                                                         \
            QzAssertSite(&qzAssertIgnored_, (channel), (id), (reportedAs), (solution), __FILE__, __LINE__, \
                         __VA_ARGS__);                                                                     \
        }                                                                                                  \
    } while (0)

#define QZ_ASSERT_AS_RET(ret, channel, id, cond, reportedAs, solution, ...)                                \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            static unsigned char qzAssertIgnored_;                                                         \
            QzAssertSite(&qzAssertIgnored_, (channel), (id), (reportedAs), (solution), __FILE__, __LINE__, \
                         __VA_ARGS__);                                                                     \
            return ret;                                                                                    \
        }                                                                                                  \
    } while (0)

#endif
