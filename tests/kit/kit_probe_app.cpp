// Calls a few API functions through the kit's forwarding functions, with
// signatures that exercise integer, pointer, 64-bit, float and stack
// arguments, and hands the results back through another call.
// Declares its own prototypes, apart from the service headers, so that it
// tests the forwarding alone.
#include "k4x/k4x_types.h"

extern "C" {
void k4xAppMain(void);
s64 k4xTimerGetMs(void);
void* k4xFileOpen(const char* path, int mode);
void glClearColor(float r, float g, float b, float a);
void glTexImage2D(unsigned target, int level, int internalFormat, int width, int height, int border,
                  unsigned format, unsigned type, const void* pixels);
int k4xDebugOutputString(const char* text);
void k4xVideoUnRegister(int device, s64 value);
}

void k4xAppMain(void)
{
    s64 ms = k4xTimerGetMs();
    void* f = k4xFileOpen("rom://data.bin", 3);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    static const unsigned char pixels[4] = {1, 2, 3, 4};
    glTexImage2D(0x0DE1, 1, 2, 3, 4, 5, 6, 7, pixels);
    k4xVideoUnRegister(f == (void*)0x1234 ? 1 : 0, ms);
    k4xDebugOutputString("done");
}
