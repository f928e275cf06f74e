/* The runtime's own C-library layer: the formatter used for every trace
   line, assert report and error box, the trace time stamp, and the string
   and memory functions the runtime calls.

   The formatter's conversions are its own, not the C library's:
   - 'h' and 'l' leave integers 32-bit; "ll", 'L' and "I64" make them
     64-bit; 'Z' before an integer conversion is skipped.
   - %b prints binary; %p prints "0x" and at least 8 lower-case hex digits
     (a width applies to the digits only); %#x of 0 prints "0x0".
   - %f truncates to at most 4 fraction digits, ignores width, precision
     and flags, and prints no point for a whole number (3.0 prints "3").
   - %e %E %g %G are not supported: they assert, consume their double and
     print nothing. %n stores 0. A null %s prints "<NULL>".
   - An output that does not fit is cut and the result is size - 1.
   Format strings are always literals. */
#ifndef QZSTDLIB_H
#define QZSTDLIB_H

#include <stdarg.h>
#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Formatted output. size must be at least 1; the output is always
   terminated. Returns the characters stored without the terminator.
   No printf format attribute: the conversions are not the C library's. */
int QzVsnprintf(char* buf, int size, const char* fmt, va_list args);
int QzSnprintf(char* buf, int size, const char* fmt, ...);

/* Broken-down time of the time formatter. */
typedef struct QzTm {
    int sec;  /* 0..59 */
    int min;  /* 0..59 */
    int hour; /* 0..23 */
    int mday; /* 1..31 */
    int mon;  /* 1..12 */
    int year; /* full year, e.g. 2026 */
} QzTm;

/* Conversions: %H %M %S %d %m %y (two digits each, %y the year modulo 100),
   %f (three digits of ms), %%. Returns the length written, or 0 when the
   output filled size - 1 characters before the format ended. */
int QzStrftime(char* buf, unsigned size, const char* fmt, const QzTm* tm, unsigned ms);

/* Formats msSince1970 (0: now, in local time) with QzStrftime. */
int QzFormatTime(char* buf, int size, const char* fmt, u64 msSince1970);

/* Strings (zero-terminated single-byte text unless stated). */
size_t QzStrlen(const char* s);
size_t QzStrnlen(const char* s, size_t max);
size_t QzWcslen(const u16* s);
char* QzStrcpy(char* dst, const char* src);
char* QzStrncpy(char* dst, const char* src, size_t n);
size_t QzStrlcpy(char* dst, const char* src, size_t size);
char* QzStrcat(char* dst, const char* src);
char* QzStrncat(char* dst, const char* src, size_t n);
size_t QzStrlcat(char* dst, const char* src, size_t size);
int QzStrcatChecked(char* dst, size_t size, const char* src);
int QzStrcmp(const char* a, const char* b);
int QzStricmp(const char* a, const char* b);
int QzStrnicmp(const char* a, const char* b, size_t n);
/* Whether text starts with prefix, A to Z matching a to z. */
int QzStartsWithNoCase(const char* text, const char* prefix);
char* QzStrstr(const char* s, const char* sub);
int QzToupper(int ch);
int QzTolower(int ch);

/* The name hash: djb2 (hash x 33 + byte, from QZ_HASH_START) with A to Z
   folded to lower case, continued over text. Configuration keys (group,
   then name), extension names and the file service's same-path check. */
#define QZ_HASH_START 5381u
unsigned QzHashNoCase(unsigned hash, const char* text);

/* Memory. */
void* QzMemset(void* dst, int byte, size_t n);
void QzBzero(void* dst, size_t n);
void* QzMemcpy(void* dst, const void* src, size_t n);
void* QzMemmove(void* dst, const void* src, size_t n);

#ifdef __cplusplus
}
#endif

#endif
