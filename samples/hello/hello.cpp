// The hello sample: draws a moving colour gradient with a greeting into
// the application surface, frame after frame, until the simulator window
// is closed.
#include "k4x.h"

#include <stdio.h>

namespace {

// Writes one pixel of colour rgb (0xRRGGBB) in the surface's own format.
void PutPixel(u8* row, int x, int bytes, u32 colour)
{
    u8* p = row + x * bytes;
    switch (bytes) {
    case 2:
        *(u16*)p = (u16)colour;
        break;
    case 3:
        p[0] = (u8)colour;
        p[1] = (u8)(colour >> 8);
        p[2] = (u8)(colour >> 16);
        break;
    default:
        *(u32*)p = colour;
        break;
    }
}

}  // namespace

void k4xAppMain(void)
{
    int frame = 0;
    while (!k4xDeviceCheckQuitRequest()) {
        u8* pixels = (u8*)k4xSurfacePtr();
        int width = k4xSurfaceGetInt(0);
        int height = k4xSurfaceGetInt(1);
        int pitch = k4xSurfaceGetInt(2);
        u32 type = (u32)k4xSurfaceGetInt(3);
        int bytes = (int)((type >> 4) & 7);  // bytes per pixel in the type code
        if (bytes < 2 || bytes > 4)
            bytes = 4;
        if (pixels != NULL && width > 0 && height > 0) {
            for (int y = 0; y < height; ++y) {
                u8* row = pixels + y * pitch;
                for (int x = 0; x < width; ++x) {
                    u8 r = (u8)(x * 255 / width);
                    u8 g = (u8)(y * 255 / height);
                    u8 b = (u8)(frame * 4);
                    PutPixel(row, x, bytes, k4xSurfaceConvertRGB(r, g, b));
                }
            }
            char text[96];
            snprintf(text, sizeof text, "Hello from k4x!\nframe %d", frame);
            k4xDebugPrint(8, 8, text, true);
        }
        k4xSurfaceShow();
        k4xDeviceYield(30);
        ++frame;
    }
}
