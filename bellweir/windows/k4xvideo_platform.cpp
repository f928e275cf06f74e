// The video service's Windows half: a picture decoded by the OLE picture
// object, rendered into a 32-bit DIB section.
#include <windows.h>

#include <ocidl.h>
#include <olectl.h>
#include <string.h>

#include "k4xmemory.h"
#include "k4xvideo_platform.h"

namespace {

// What a picture may take: its 32-bit pixels must be addressable by the
// runtime's 32-bit sizes.
const u64 MAX_PICTURE_BYTES = 0x7FFFFFFFull;

// Draws the picture into a temporary DIB and copies the pixels to a k4xMallocOS block that passes
// to the caller. The three outputs are written only on success.
int Render(IPicture* picture, u32** pixels, s32* width, s32* height)
{
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    HDC dc = CreateCompatibleDC(NULL);
    if (dc == NULL)
        return K4X_VIDEO_DECODE_NO_PICTURE;
    // The picture's size is in units of 0.01 mm, 2540 to the inch: at 96 dpi a width of 5080
    // becomes 192 pixels.
    const s32 w = MulDiv(GetDeviceCaps(dc, LOGPIXELSX), hmWidth, 2540);
    const s32 h = MulDiv(GetDeviceCaps(dc, LOGPIXELSY), hmHeight, 2540);
    // Negative sizes count as 0, since the cast to u64 would turn them into huge values. The
    // 64-bit product lets 30000 by 30000 (3,600,000,000 bytes) be seen as too large.
    const u64 bytes = (u64)(w > 0 ? w : 0) * (u64)(h > 0 ? h : 0) * 4;
    int result = K4X_VIDEO_DECODE_NO_PICTURE;
    if (w > 0 && h > 0 && bytes <= MAX_PICTURE_BYTES) {
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info = {};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = w;
        info.header.biHeight = -h;  // top row first
        info.header.biPlanes = 1;
        info.header.biBitCount = 32;
        info.header.biCompression = BI_BITFIELDS;
        info.header.biSizeImage = (DWORD)bytes;
        info.masks[0] = 0xFF0000;
        info.masks[1] = 0xFF00;
        info.masks[2] = 0xFF;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(dc, (BITMAPINFO*)&info, DIB_RGB_COLORS, &bits, NULL, 0);
        u32* out = dib != NULL ? (u32*)k4xMallocOS((u32)bytes, false) : nullptr;
        if (out != nullptr) {
            HGDIOBJ old = SelectObject(dc, dib);
            // The source starts at hmHeight with a negative height because the picture's y axis
            // points up; otherwise the image would come out upside down.
            picture->Render(dc, 0, 0, w, h, 0, hmHeight, hmWidth, -hmHeight, NULL);
            // GDI may batch drawing calls, so they must be finished before the bits are read
            // directly.
            GdiFlush();
            memcpy(out, bits, (size_t)bytes);
            // A bitmap cannot be deleted while it is selected into a device context.
            SelectObject(dc, old);
            *pixels = out;
            *width = w;
            *height = h;
            result = K4X_VIDEO_DECODE_OK;
        }
        // Also reached when the pixel block could not be allocated.
        if (dib != NULL)
            DeleteObject(dib);
    }
    DeleteDC(dc);
    return result;
}

}  // namespace

int k4xVideoDecodePicture_platform(const void* data, u32 length, u32** pixels, s32* width, s32* height)
{
    *pixels = nullptr;
    *width = *height = 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length);
    void* p = block != NULL ? GlobalLock(block) : nullptr;
    if (p == nullptr) {
        if (block != NULL)
            GlobalFree(block);
        return K4X_VIDEO_DECODE_NO_STREAM;
    }
    memcpy(p, data, length);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // FALSE leaves the block's ownership here, so releasing the stream does not free it.
    if (FAILED(CreateStreamOnHGlobal(block, FALSE, &stream))) {
        GlobalFree(block);
        return K4X_VIDEO_DECODE_NO_STREAM;
    }
    IPicture* picture = nullptr;
    int result = K4X_VIDEO_DECODE_NO_PICTURE;
    if (SUCCEEDED(OleLoadPicture(stream, (LONG)length, FALSE, IID_IPicture, (void**)&picture)) && picture) {
        result = Render(picture, pixels, width, height);
        picture->Release();
    }
    // The stream reads from the block, so it goes first.
    stream->Release();
    GlobalFree(block);
    return result;
}
