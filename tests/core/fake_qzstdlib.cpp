// Stand-in for the runtime's formatter until the base library provides it.
#include <stdarg.h>
#include <stdio.h>
#include <time.h>

extern "C" int QzVsnprintf(char* buf, int size, const char* fmt, va_list args);
extern "C" int QzSnprintf(char* buf, int size, const char* fmt, ...);
extern "C" int QzFormatTime(char* buf, int size, const char* fmt, unsigned long long msSince1970);

extern "C" int QzVsnprintf(char* buf, int size, const char* fmt, va_list args)
{
    int n = vsnprintf(buf, size, fmt, args);
    // vsnprintf returns the length the text needed, while callers get the length stored: 20
    // characters into a size of 8 give 7. A formatting error gives 0.
    return n < 0 ? 0 : (n >= size ? size - 1 : n);
}

extern "C" int QzSnprintf(char* buf, int size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = QzVsnprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}

extern "C" int QzFormatTime(char* buf, int size, const char*, unsigned long long)
{
    // The stamp is constant, 22 characters with its trailing space, so a test can strip it from a
    // line by length.
    return QzSnprintf(buf, size, "16/12/26 09:41:16.123 ");
}
