// The About box's credits: path and scrolling.
#include "k4xabout.h"

#include <string.h>

namespace {

// Builds the path of the credits file and turns elapsed time into a repeating scroll offset.
const u32 kStillMs = 6000;
const u32 kGoneMs = 2000;
const u32 kMsPerPixel = 30;
const char kCredits[] = "/../../credits.txt";

}  // namespace

extern "C" {

bool k4xAboutCreditsPath(const char* libraryPath, char* out, size_t size)
{
    if (size > 0)
        out[0] = 0;
    const char* cut = libraryPath != NULL ? strrchr(libraryPath, '\\') : NULL;
    if (cut == NULL)
        return false;
    const size_t head = (size_t)(cut - libraryPath);
    // sizeof counts the terminating zero, so the second copy also ends the string.
    if (head + sizeof kCredits > size)
        return false;
    memcpy(out, libraryPath, head);
    memcpy(out + head, kCredits, sizeof kCredits);
    return true;
}

int k4xAboutCreditsOffset(u32 elapsedMs, int height)
{
    if (height <= 0)
        return 0;
    const u32 total = kMsPerPixel * (u32)height;
    // For height 100 the scroll takes 3000 ms and the cycle 11000: at 7500 ms t is 1500, offset
    // 50.
    const s64 t = (s64)(elapsedMs % (total + kStillMs + kGoneMs)) - kStillMs;
    if (t <= 0)
        return 0;
    return (int)((t < total ? t : total) / kMsPerPixel);
}

}  // extern "C"
