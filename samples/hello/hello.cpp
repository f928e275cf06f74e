// The hello sample: draws a moving colour gradient with a greeting into
// the application surface, frame after frame, until the simulator window
// is closed. It shows the name of the last key pressed and where the last
// click landed.
#include "k4x.h"

#include <stdio.h>

namespace {

// Writes one pixel of colour rgb (0xRRGGBB) in the surface's own format.
void PutPixel(u8* row, int x, int bytes, u32 colour)
{
    u8* p = row + x * bytes;
    switch (bytes) {
    case 2: *(u16*)p = (u16)colour; break;
    case 3:
        p[0] = (u8)colour;
        p[1] = (u8)(colour >> 8);
        p[2] = (u8)(colour >> 16);
        break;
    default: *(u32*)p = colour; break;
    }
}

}  // namespace

void k4xAppMain(void)
{
    int frame = 0;
    char lastKey[16] = "none";
    int clickX = -1, clickY = -1;
    while (!k4xDeviceCheckQuitRequest()) {
        k4xKeyboardUpdate();
        k4xKey key = k4xKeyboardAnyKey();
        if (key != k4xKeyNone)
            k4xKeyboardGetDisplayName(lastKey, key, 1);
        k4xPointerUpdate();
        if (k4xPointerGetState(K4X_POINTER_BUTTON_LEFT) & K4X_KEY_STATE_PRESSED) {
            clickX = k4xPointerGetX();
            clickY = k4xPointerGetY();
        }
        u8* pixels = (u8*)k4xSurfacePtr();
        int width = k4xSurfaceGetInt(K4X_SURFACE_WIDTH);
        int height = k4xSurfaceGetInt(K4X_SURFACE_HEIGHT);
        int pitch = k4xSurfaceGetInt(K4X_SURFACE_PITCH);
        u32 type = (u32)k4xSurfaceGetInt(K4X_SURFACE_PIXELTYPE);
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
            char click[32] = "none";
            if (clickX >= 0)
                snprintf(click, sizeof click, "%d, %d", clickX, clickY);
            char text[160];
            snprintf(text, sizeof text, "Hello from k4x!\nframe %d\nlast key: %s\nlast click: %s", frame,
                     lastKey, click);
            k4xDebugPrint(8, 8, text, true);
        }
        k4xSurfaceShow();
        k4xDeviceYield(30);
        ++frame;
    }
}
