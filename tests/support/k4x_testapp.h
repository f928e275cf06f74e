// Helpers of the test applications, built against the kit: what an
// application saw goes into files on its writable drive, which the test
// reads after the run.
#ifndef K4X_TESTAPP_H
#define K4X_TESTAPP_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "k4x.h"

namespace k4xtestapp {

// Appends text to the file (made when missing).
inline void Append(const char* name, const char* text)
{
    k4xFile* f = k4xFileOpen(name, "ab");
    if (f != NULL) {
        k4xFileWrite(text, 1, (u32)strlen(text), f);
        k4xFileClose(f);
    }
}

// Appends one formatted line (a newline added; at most 1023 characters).
inline void AppendLine(const char* name, const char* fmt, ...)
{
    char text[1025];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text - 1, fmt, args);
    va_end(args);
    strcat(text, "\n");
    Append(name, text);
}

}  // namespace k4xtestapp

#endif
