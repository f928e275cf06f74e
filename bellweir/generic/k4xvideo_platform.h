// What the video service (k4xvideo.cpp) needs from its platform half: a
// JPEG picture decoded into 32-bit pixels. The Windows half is the OLE
// picture object (bellweir/windows/k4xvideo_platform.cpp).
#ifndef K4XVIDEO_PLATFORM_H
#define K4XVIDEO_PLATFORM_H

#include "k4x/k4x_types.h"

// Results of the decode.
enum {
    K4X_VIDEO_DECODE_OK = 0,
    K4X_VIDEO_DECODE_NO_STREAM = 1,   // "Couldn't create stream"
    K4X_VIDEO_DECODE_NO_PICTURE = 2,  // "Couldn't create IPicture object"
};

// Decodes length bytes of a picture into width x height pixels 0x00RRGGBB,
// top row first, in a block of k4xMallocOS (*pixels, freed by the caller).
int k4xVideoDecodePicture_platform(const void* data, u32 length, u32** pixels, s32* width, s32* height);

#endif
