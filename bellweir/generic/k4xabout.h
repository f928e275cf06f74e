// The About box's credits: where the file lies and how far the text has
// scrolled at a moment. The box itself is the user interface's
// (qzloader/win32).
#ifndef K4XABOUT_H
#define K4XABOUT_H

#include <stddef.h>

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The credits file of the runtime library at libraryPath: the path cut at
// its last backslash, then "/../../credits.txt". False (out empty) when the
// path has no backslash or the result does not fit size bytes.
bool k4xAboutCreditsPath(const char* libraryPath, char* out, size_t size);

// How many pixels credits of the given height have scrolled up elapsedMs
// after the box opened: still for 6 s, then one pixel per 30 ms until the
// text has left (offset == height), gone for 2 s, and again.
int k4xAboutCreditsOffset(u32 elapsedMs, int height);

#ifdef __cplusplus
}
#endif

#endif
