// Helpers of the test applications, built against the kit: what an
// application saw goes into files on its writable drive, which the test
// reads after the run.
#ifndef K4X_TESTAPP_H
#define K4X_TESTAPP_H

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

}  // namespace k4xtestapp

#endif
