// Device skins: a bitmap of the handset drawn around the screen box, turned
// with the window when the handset is shown rotated.
#include <stdio.h>
#include <string.h>

#include "k4xcopyup.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_window.h"
#include "qzpath.h"

namespace {

// Loads a handset bitmap, keeps a turned copy of it, and paints the parts that surround the screen
// box. k4xSkinLoad puts the bitmap into the shared window globals, and k4xSkinDraw reads it from
// there, calling Rotate when the wanted rotation differs from the cached one. The box goes through
// k4xSkinRotateBox, whose turn has to match the one k4xCopyup gives the pixels. The globals own
// both bitmaps, and the turned copy is dropped whenever the original is freed or a load is
// attempted without one present.
k4xSurfaceWindowGlobals* W()
{
    return &g_k4xSurfaceWindow;
}

s32 PrefInt(const char* name)
{
    return k4xEmulatorPrefGetInt(name);
}

void FreeRotated()
{
    if (W()->skinRotated != NULL)
        DeleteObject(W()->skinRotated);
    W()->skinRotated = NULL;
    // -1 means no turned copy is cached, so the next rotated draw builds one.
    W()->skinRotation = -1;
}

// A top-down 32-bit DIB section of the size; bits out.
HBITMAP CreateDib(HDC dc, s32 width, s32 height, void** bits)
{
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // The negative height puts the first row in memory at the top of the picture.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, NULL, 0);
}

// The skin turned by the rotation. Rows are read as 32-bit pixels whatever
// the bitmap's own depth, so the stride is exact and palette bitmaps
// convert too.
HBITMAP Rotate(HDC dc, HBITMAP skin, s32 rotation)
{
    BITMAP bm;
    if (GetObjectA(skin, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return NULL;
    const s32 w = bm.bmWidth, h = bm.bmHeight;
    void* rows = k4xMallocOSGuarded((u32)(w * h * 4), "skin", true, false);
    if (rows == NULL)
        return NULL;
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HBITMAP out = NULL;
    // GetDIBits returns the number of rows copied, and anything short of the full height gives no
    // turned bitmap.
    if (GetDIBits(dc, skin, 0, (UINT)h, rows, &bi, DIB_RGB_COLORS) == h) {
        // An odd rotation is a quarter turn, which swaps the sides: a 300 by 500 skin becomes 500
        // by 300.
        const bool odd = (rotation & 1) != 0;
        void* bits = NULL;
        out = CreateDib(dc, odd ? h : w, odd ? w : h, &bits);
        if (out != NULL) {
            k4xSurfaceBuffer src = {(u32)w, (u32)h, (u32)w * 4, K4X_PIXELTYPE_RGB888, rows};
            k4xSurfaceBuffer dst = {(u32)(odd ? h : w), (u32)(odd ? w : h), (u32)(odd ? h : w) * 4,
                                    K4X_PIXELTYPE_RGB888, bits};
            k4xCopyup(&src, &dst, (u32)rotation);
            GdiFlush();
        }
    }
    k4xFreeOSGuarded(rows);
    return out;
}

void Piece(HDC dc, HDC src, s32 sx, s32 sy, s32 sw, s32 sh, float zx, float zy, s32 dw)
{
    if (sw <= 0 || sh <= 0)
        return;
    // Both edges are scaled and the size is their difference, so neighbouring pieces meet without
    // a gap. At zoom 1.5, source columns 0 to 3 cover 0 to 4 and columns 3 to 6 cover 4 to 9;
    // scaling the width alone would give 4 and stop at 8. A dw of 0 or more replaces the scaled
    // width.
    const s32 dx = (s32)((float)sx * zx), dy = (s32)((float)sy * zy);
    const s32 dx2 = dw >= 0 ? dx + dw : (s32)((float)(sx + sw) * zx);
    const s32 dy2 = (s32)((float)(sy + sh) * zy);
    StretchBlt(dc, dx, dy, dx2 - dx, dy2 - dy, src, sx, sy, sw, sh, SRCCOPY);
}

}  // namespace

extern "C" {

void k4xSkinFolder(char* out, size_t size)
{
    char env[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("K4X_DIR", env, sizeof env);
    // The call returns 0 for an unset variable and the needed size for one that does not fit; both
    // cases fall through to the folder of this module.
    if (n > 0 && n < sizeof env) {
        snprintf(out, size, "%s", env);
        QzPathJoin(out, "emulator/skins", (int)size);
        return;
    }
    char module[MAX_PATH] = "";
    HMODULE self = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&k4xSkinFolder, &self);
    DWORD got = GetModuleFileNameA(self, module, sizeof module);
    if (got >= sizeof module)
        module[0] = 0;  // a cut name would point at another folder
    char folder[MAX_PATH] = "";
    QzPathGetDirname(module, folder);
    snprintf(out, size, "%s", folder);
    QzPathJoin(out, "emulator/", (int)size);
    QzPathJoin(out, "skins", (int)size);
}

void k4xSkinLoad(const char* file)
{
    k4xSurfaceWindowGlobals* w = W();
    // A loaded bitmap is kept whatever file is asked for, so changing skins takes k4xSkinFree
    // first.
    if (w->skinBitmap != NULL)
        return;
    char path[MAX_PATH];
    k4xSkinFolder(path, sizeof path);
    QzPathJoin(path, file ? file : "", (int)sizeof path);
    w->skinBitmap =
        (HBITMAP)LoadImageA(NULL, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    // The flag limits the message to the first failure, though later calls still try to load.
    if (w->skinBitmap == NULL && !w->skinLoadFailed) {
        w->skinLoadFailed = 1;
        QzErrorShow("Couldn't load skin bitmap %s - skin display will be disabled", path);
        if (IsDebuggerPresent())
            DebugBreak();
    }
    // Without its picture the skin's geometry would frame nothing: the
    // window is as without a skin.
    if (w->skinBitmap == NULL)
        w->skinShown = 0;
    FreeRotated();
}

void k4xSkinFree(void)
{
    if (W()->skinBitmap != NULL)
        DeleteObject(W()->skinBitmap);
    W()->skinBitmap = NULL;
    FreeRotated();
}

// Gives the box in the coordinates of the turned image. With a 100 by 200 image and a 30 by 40 box
// at (10, 20), rotation 1 gives left 20, top 60, right 60, bottom 90, so the box is now 40 by 30.
// Rotation 2 gives (60, 140) to (90, 180), and rotation 3 gives (140, 10) to (180, 40).
void k4xSkinRotateBox(s32 imageW, s32 imageH, s32 boxX, s32 boxY, s32 boxW, s32 boxH, RECT* out)
{
    switch (k4xSurfaceWindowRotation()) {
    case 1: SetRect(out, boxY, imageW - boxX - boxW, boxY + boxH, imageW - boxX); break;
    case 2: SetRect(out, imageW - boxX - boxW, imageH - boxY - boxH, imageW - boxX, imageH - boxY); break;
    case 3: SetRect(out, imageH - boxY - boxH, boxX, imageH - boxY, boxX + boxW); break;
    default: SetRect(out, boxX, boxY, boxX + boxW, boxY + boxH); break;
    }
}

void k4xSkinDraw(HDC dc)
{
    k4xSurfaceWindowGlobals* w = W();
    if (!w->skinShown || w->skinBitmap == NULL)
        return;
    const s32 rotation = k4xSurfaceWindowRotation();
    HBITMAP image = w->skinBitmap;
    if (rotation != 0) {
        if (w->skinRotation != rotation) {
            FreeRotated();
            w->skinRotated = Rotate(dc, w->skinBitmap, rotation);
            // The rotation is recorded even if Rotate failed, so the work is not repeated on each
            // draw; the unturned bitmap is drawn meanwhile.
            w->skinRotation = rotation;
        }
        if (w->skinRotated != NULL)
            image = w->skinRotated;
    }
    const s32 iw = k4xSkinImageWidth(), ih = k4xSkinImageHeight();
    s32 boxY = PrefInt("SkinImageBoxY"), boxH = PrefInt("SkinImageBoxHeight");
    const bool two = g_k4xSurfaceGlobals.twoDisplays != 0;
    if (two) {
        // The box grows upward and its bottom edge stays put: a top of 300 and height of 192
        // become 76 and 416, both ending at 492.
        boxY -= 224;
        boxH += 224;
    }
    RECT box;
    k4xSkinRotateBox(PrefInt("SkinImageWidth"), PrefInt("SkinImageHeight"), PrefInt("SkinImageBoxX"), boxY,
                     PrefInt("SkinImageBoxWidth"), boxH, &box);
    RECT client;
    GetClientRect((HWND)g_k4xSurfaceGlobals.mainWindow, &client);
    const float zx = w->zoomX, zy = w->zoomY;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, image);
    SetStretchBltMode(dc, COLORONCOLOR);
    const s32 cw = client.right;
    // The strips above and below take the full client width, so rounding leaves no uncovered
    // column at the right. The side pieces span only the height of the box, and its inside is left
    // to the screen image.
    Piece(dc, mem, 0, 0, iw, box.top, zx, zy, cw);
    Piece(dc, mem, 0, box.bottom, iw, ih - box.bottom, zx, zy, cw);
    Piece(dc, mem, 0, box.top, box.left, box.bottom - box.top, zx, zy, -1);
    Piece(dc, mem, box.right, box.top, iw - box.right, box.bottom - box.top, zx, zy, -1);
    if (two)
        Piece(dc, mem, box.left, box.top + 192, box.right - box.left, 32, zx, zy, -1);
    // The bitmap must leave the memory DC because GDI cannot delete one that is still selected,
    // and FreeRotated or k4xSkinFree will delete it later.
    SelectObject(mem, old);
    DeleteDC(mem);
}

}  // extern "C"
