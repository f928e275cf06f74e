// The extension bodies the registry itself provides: the system debug
// heap, the test extension's callback and the data-folder change.
#include "k4xext.h"

#include <stdio.h>
#include <string.h>

#include "k4x/k4x_file.h"
#include "k4x/k4x_surface.h"
#include "k4xconfig.h"
#include "k4xcopyup.h"
#include "k4xcallback.h"
#include "k4xfile.h"
#include "k4xmemory.h"
#include "k4xstackswitch.h"
#include "k4xsurface.h"
#include "qztrace.h"

namespace {

// The folder both "rom://" and "ram://" point at after a data-folder
// change; the file service keeps the pointer.
char g_dataDir[K4X_EXT_DATA_DIR_SIZE];

int SetDataDirSlot(const char* path)
{
    return k4xExtSetDataDir(path);
}

// The number of the next screenshot file to try (per process).
int g_captureCounter;

// Low byte first, whatever the host's byte order: 0x1234 is stored as 0x34, 0x12.
void Put16(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

void Put32(u8* p, u32 v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

extern "C" {

unsigned k4xExtDebugHeapGetSize(void)
{
    // Two settings in turn: "DebugHeap" wins, then "MemSizeDebug", then 0x500000 (5,242,880
    // bytes).
    int fallback = k4xConfigGetK4XIntDefault("MemSizeDebug", 0x500000);
    return (unsigned)k4xConfigGetK4XIntDefault("DebugHeap", fallback);
}

void* k4xExtDebugHeapAlloc(void)
{
    // The heap is allocated once and shared, so later calls return the same block even if the
    // configured size has changed since. After a failure the pointer is still NULL and the next
    // call tries again.
    if (g_k4xExtGlobals.debugHeap != NULL)
        return g_k4xExtGlobals.debugHeap;
    unsigned size = k4xExtDebugHeapGetSize();
    void* heap = k4xMallocOSGuarded(size, "debugheap", true, false);
    if (heap == NULL) {
        QzErrorShow("Out of memory allocating %d bytes for debug heap. Debug heap is not available.",
                    (int)size);
        return NULL;
    }
    g_k4xExtGlobals.debugHeap = heap;
    QZ_TRACE(MEMORY, ("k4xExtDebugHeapAlloc: %d bytes allocated for system debug heap", (int)size));
    return heap;
}

void k4xExtDebugHeapFree(void)
{
    if (g_k4xExtGlobals.debugHeap != NULL) {
        k4xFreeOSGuarded(g_k4xExtGlobals.debugHeap);
        // Cleared so that a second call does nothing and a later k4xExtDebugHeapAlloc allocates
        // afresh. k4xExtTerminateAll relies on this, as it calls here whether or not a heap
        // exists.
        g_k4xExtGlobals.debugHeap = NULL;
    }
}

int k4xExtTestDoCallback(void)
{
    QZ_TRACE(DEVICE, ("k4xExtTestDoCallback"));
    return k4xCallbacksEnqueue((s32)k4xExtHashName("k4xExtTest"), 0, NULL, 0, NULL, false, NULL, NULL);
}

int k4xExtTestStackSwitch(k4xExtTestCallback cb, int a1, int a2, int a3, int a4, int a5, int a6, int a7)
{
    if (cb == NULL) {
        QZ_TRACE(FIBRE, ("k4xExtTestStackSwitch - cb is NULL!"));
        return -2;
    }
    // With a1 = 5 the others must be 6 to 11. An argument lost or swapped on the way across the
    // stack switch breaks the run and gives -3. Only the first four go on to the callback.
    if (a2 == a1 + 1 && a3 == a1 + 2 && a4 == a1 + 3 && a5 == a1 + 4 && a6 == a1 + 5 && a7 == a1 + 6) {
        return (int)k4xStackSwitchCallOnGameStack((void*)cb, (void*)(intptr_t)a1, (void*)(intptr_t)a2,
                                                  (void*)(intptr_t)a3, (void*)(intptr_t)a4, NULL, NULL);
    }
    QZ_TRACE(FIBRE, ("k4xExtTestStackSwitch - parameters are not sequential!"));
    QZ_TRACE(FIBRE, ("k4xExtTestStackSwitch(%d, %d, %d, %d, %d, %d, %d)", a1, a2, a3, a4, a5, a6, a7));
    return -3;
}

// A path that does not fit is refused: the drives keep their folders.
int k4xExtSetDataDir(const char* path)
{
    // The terminating zero needs a place too, so the longest path accepted has 259 characters.
    if (path == NULL || strlen(path) >= sizeof g_dataDir)
        return 1;
    // Copied first because the drives are given this buffer, not the caller's string, which may go
    // away after the call.
    strcpy(g_dataDir, path);
    int r = k4xFileSetDrive("rom://", g_dataDir);
    // Both drives are set even when the first one fails; either failure makes the result 1.
    r |= k4xFileSetDrive("ram://", g_dataDir);
    return r != 0 ? 1 : 0;
}

int k4xExtCaptureSurface(const char* name)
{
    if (name == NULL)
        name = "screenshot";
    char file[300];
    for (;;) {
        // At least three digits: 7 gives "screenshot007.bmp" and 1000 gives "screenshot1000.bmp".
        // The counter is shared by all names and only goes up, so a number it has passed is not
        // tried again even if that file is deleted.
        snprintf(file, sizeof file, "%s%03d.bmp", name, g_captureCounter);
        if (!k4xFileCheckExists(file))
            break;
        g_captureCounter++;
    }
    u32 width = (u32)k4xSurfaceGetInt(4);
    u32 height = (u32)k4xSurfaceGetInt(5);
    k4xPixelType type = (k4xPixelType)k4xSurfaceGetInt(6);
    u32 pitch = (u32)k4xSurfaceGetInt(7);
    u32 bytes = k4xPixelTypeBits(type) / 8;
    const u8* pixels = (const u8*)g_k4xSurfaceGlobals.deviceSurface.pixels;
    // Checked before the file is opened, so a missing surface or a pixel type under 8 bits leaves
    // no empty file behind.
    if (pixels == NULL || bytes == 0)
        return 1;
    k4xFile* f = k4xFileOpen(file, "wb");
    if (f == NULL)
        return 1;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
    u32 rowSize = (width * 3 + 3) & ~3u;
    u32 imageSize = rowSize * height;
    // The rest of the array starts as zero, which suits the fields not written below, such as the
    // reserved words and the compression type (none).
    u8 header[54] = {'B', 'M'};
    Put32(header + 2, 54 + imageSize);
    // Pixel data starts right after the 14-byte file header and the 40-byte info header.
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, width);
    Put32(header + 22, height);
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, imageSize);
    Put32(header + 38, 1024);
    Put32(header + 42, 1024);
    bool ok = k4xFileWrite(header, 1, sizeof header, f) == sizeof header;
    // Zeroed once, so the padding bytes at the end of each row are written as zero; the loop sets
    // only the pixel bytes.
    u8* row = new u8[rowSize]();
    // A positive height in the header means rows are stored bottom-up, so this runs from height -
    // 1 down to 0. A failed write ends it.
    for (u32 y = height; ok && y-- > 0;) {
        const u8* src = pixels + (size_t)y * pitch;
        for (u32 x = 0; x < width; x++, src += bytes) {
            u32 v = 0;
            // Builds the pixel value low byte first: the bytes 0x1F, 0xF8 become 0xF81F.
            for (u32 i = 0; i < bytes; i++)
                v |= (u32)src[i] << (8 * i);
            u8 r, gr, b;
            k4xPixelUnpack(type, v, &r, &gr, &b);
            // 24-bit BMP pixels are stored as blue, green, red.
            row[x * 3] = b;
            row[x * 3 + 1] = gr;
            row[x * 3 + 2] = r;
        }
        ok = k4xFileWrite(row, 1, rowSize, f) == rowSize;
    }
    delete[] row;
    k4xFileClose(f);
    return ok ? 0 : 1;
}

int k4xExtGet_DeviceSurfaceCapture(void** table, unsigned size)
{
    // A table without room for the slot is left untouched, and the result is still 0.
    if (table != NULL && size >= sizeof(void*))
        table[0] = (void*)k4xExtCaptureSurface;
    return 0;
}

int k4xExtGet_Win32DataDirChange(void** table, unsigned size)
{
    if (table != NULL && size >= sizeof(void*))
        table[0] = (void*)SetDataDirSlot;
    return 0;
}

}  // extern "C"
