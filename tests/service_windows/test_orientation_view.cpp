// The orientation view's own drawing of the handset against GDI's: the
// faces that face the viewer, each a polygon of its truncated corners
// filled with a solid brush of its colour and outlined by the default black
// pen, for orientations from every side and shaken to the view's edges.
// The two differ only where an edge's pixels are rounded another way.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include "k4xwin32_orientation.h"

namespace {

const int kWidth = K4X_ORIENTATION_WIDTH, kHeight = K4X_ORIENTATION_HEIGHT;

struct Picture {
    HDC dc = NULL;
    HBITMAP bitmap = NULL;
    HGDIOBJ old = NULL;
    u32* pixels = NULL;

    Picture()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = NULL;
        dc = CreateCompatibleDC(NULL);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
        pixels = (u32*)bits;
        old = SelectObject(dc, bitmap);
    }
    ~Picture()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void White()
    {
        GdiFlush();
        memset(pixels, 0xFF, (size_t)kWidth * kHeight * 4);
    }
    u32 At(int x, int y) const { return pixels[(size_t)y * kWidth + x] & 0xFFFFFF; }
};

// The model as GDI draws it: Polygon with the face's brush and the DC's
// default pen.
void DrawWithGdi(const k4xOrientationModel& m, Picture& p)
{
    p.White();
    float corners[K4X_ORIENTATION_FACES][4][2];
    bool facing[K4X_ORIENTATION_FACES];
    const s32 n = k4xOrientationProjectFaces(&m, corners, facing);
    for (s32 i = 0; i < n; ++i) {
        if (!facing[i])
            continue;
        POINT points[4];
        for (int j = 0; j < 4; ++j)
            points[j] = {(LONG)corners[i][j][0], (LONG)corners[i][j][1]};
        const k4xOrientationFace& f = m.faces[i];
        HBRUSH brush = CreateSolidBrush(RGB(f.red, f.green, f.blue));
        HGDIOBJ old = SelectObject(p.dc, brush);
        Polygon(p.dc, points, 4);
        SelectObject(p.dc, old);
        DeleteObject(brush);
    }
    GdiFlush();
}

// Whether p has the colour at one of the eight pixels around (x, y).
bool Beside(const Picture& p, int x, int y, u32 colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx != 0 || dy != 0) && nx >= 0 && nx < kWidth && ny >= 0 && ny < kHeight &&
                p.At(nx, ny) == colour)
                return true;
        }
    return false;
}

TEST(OrientationView, DrawsTheFacesAsGdisPolygonsDo)
{
    /* clang-format off */
    const float kOrientations[][5] = {  // pitch, roll, yaw, ox, oy
        {0.7f, 0, 0, 0, 0},            {0.4f, 0, 0, 0, 0},         {0, 0, 0, 0, 0},
        {3.0f, 0.2f, -1, 30, -10},     {-1.2f, 2.5f, 0.3f, -50, 20}, {1.6f, -0.9f, 2, 0, 0},
        {2.2f, 1.3f, -2.7f, 140, 60},  {-2.9f, -0.4f, 1.1f, -140, -60}, {0.1f, 3.1f, 0.5f, 80, -40},
        {0.7f, 0.8f, 0.6f, 140, -60},  {1.57f, 0, 0, 0, 0},        {0.7f, 0, 3.14f, -140, 60},
    };
    /* clang-format on */
    Picture own, gdi;
    ASSERT_TRUE(own.pixels != NULL && gdi.pixels != NULL);
    k4xOrientationModel m = {};
    k4xOrientationBuild(&m, false);
    for (const auto& o : kOrientations) {
        m.pitch = o[0];
        m.roll = o[1];
        m.yaw = o[2];
        m.ox = o[3];
        m.oy = o[4];
        SCOPED_TRACE(testing::Message() << "pitch " << o[0] << " roll " << o[1] << " yaw " << o[2]
                                        << " shake " << o[3] << ", " << o[4]);
        own.White();
        k4xOrientationDrawFaces(&m, own.pixels, kWidth);
        DrawWithGdi(m, gdi);
        int drawn = 0, differ = 0, strays = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const u32 a = own.At(x, y), b = gdi.At(x, y);
                drawn += b != 0xFFFFFF;
                if (a == b)
                    continue;
                ++differ;
                // A pixel that differs lies on an edge rounded another way:
                // either picture has the other's colour one pixel away.
                strays += !Beside(gdi, x, y, a) && !Beside(own, x, y, b);
            }
        EXPECT_GT(drawn, 500);
        EXPECT_EQ(0, strays) << differ << " of " << drawn << " pixels differ";
        EXPECT_LE(differ * 50, drawn) << differ << " of " << drawn << " pixels differ";
    }
}

}  // namespace
