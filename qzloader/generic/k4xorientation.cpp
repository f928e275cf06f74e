// The sensor windows' handset model: its faces, projection, back-face
// test, the reading of an orientation and the orientation of a reading.
#include "k4xorientation.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

const float kPi = 3.141592653f;

// The handset's faces: axis, c, u, v, du, dv and colour.
struct FaceSpec {
    int axis;
    float c, u, v, du, dv;
    u8 red, green, blue;
};

/* clang-format off */
const FaceSpec kBody[] = {
    {0,  5, -1, -10,  2, 20, 200, 200, 200},
    {0, -5, -1, -10,  2, 20, 150, 150, 150},
    {1,  1, -10, -5, 20, 10, 180, 180, 180},
    {1, -1, -10, -5, 20, 10, 110, 110, 110},
    {2, 10, -5,  -1, 10,  2, 128, 128, 128},
    {2,-10, -5,  -1, 10,  2, 128, 128, 128},
};
const FaceSpec kScreenAndEarpiece[] = {
    {1, -1, -2,  -4.5f, 11, 9,   0, 128, 128},
    {1,  1,  0,  -3,     6, 6, 200, 200, 200},
    {1,  1,  1.5f, -1.5f, 3, 3,  0,   0,   0},
};
/* clang-format on */

void Add(k4xOrientationModel* m, const FaceSpec& f)
{
    k4xOrientationAddFace(m, f.axis, f.c, f.u, f.v, f.du, f.dv, f.red, f.green, f.blue);
}

// A float truncated toward zero into the 32-bit range (a reading never
// comes near its ends; the bound keeps the conversion defined).
s32 Trunc(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (s32)v;
}

// One of the three coordinates of a face's corner: (y, z) for axis 0,
// (z, x) for axis 1, (x, y) for axis 2 hold (first, second).
void SetCorner(float corner[3], int axis, float c, float first, float second)
{
    corner[axis] = c;
    corner[(axis + 1) % 3] = first;
    corner[(axis + 2) % 3] = second;
}

// The sines and cosines of an orientation, worked out once for all the
// corners it turns.
struct Sines {
    float sa, ca, sb, cb, sc, cc;  // pitch, roll, yaw
};

Sines Turn(const k4xOrientationModel& m)
{
    return {sinf(m.pitch), cosf(m.pitch), sinf(m.roll), cosf(m.roll), sinf(m.yaw), cosf(m.yaw)};
}

void Project(const Sines& s, const k4xOrientationModel& m, const float corner[3], float* x, float* y)
{
    const float px = corner[0], py = corner[1], pz = corner[2];
    const float t = s.cc * px - s.sc * py;
    const float r = s.sc * px + s.cc * py;
    const float A = s.sb * t + s.cb * pz;
    const float depth = s.sa * r + s.ca * A + 80;
    *x = m.ox + (s.cb * t - s.sb * pz) / depth * 500 + 160;
    *y = (s.ca * r - s.sa * A) / depth * 500 + m.oy + 70;
}

bool ProjectFace(const Sines& s, const k4xOrientationModel& m, int face, float out[4][2])
{
    for (int i = 0; i < 4; ++i)
        Project(s, m, m.faces[face].corners[i], &out[i][0], &out[i][1]);
    return k4xOrientationFacesViewer(out[0], out[1], out[2]);
}

const s32 kWidth = K4X_ORIENTATION_WIDTH, kHeight = K4X_ORIENTATION_HEIGHT;

// The least whole number not below v (|v| well inside the 32-bit range),
// without a library call per row.
s32 Ceil(float v)
{
    const s32 c = (s32)v;
    return (float)c < v ? c + 1 : c;
}

// count pixels of one colour, two at a time.
void Span(u32* p, s32 count, u32 colour)
{
    if (count <= 0)
        return;
    if (((uintptr_t)p & 7) != 0) {
        *p++ = colour;
        --count;
    }
    const u64 two = (u64)colour << 32 | colour;
    for (; count >= 2; count -= 2, p += 2)
        memcpy(p, &two, 8);
    if (count > 0)
        *p = colour;
}

// A convex quad, as GDI fills a polygon: the pixels whose corner points
// (x, y) lie inside, the left and top edges included, so that the fill keeps
// within the outline drawn through the same points. Each edge that is not
// level marks where it crosses each of its rows; a row is filled from its
// leftmost mark up to its rightmost.
void FillQuad(u32* pixels, s32 pitch, const s32 xs[4], const s32 ys[4], u32 colour)
{
    s32 top = ys[0], bottom = ys[0];
    for (int i = 1; i < 4; ++i) {
        top = ys[i] < top ? ys[i] : top;
        bottom = ys[i] > bottom ? ys[i] : bottom;
    }
    top = top < 0 ? 0 : top;
    bottom = bottom > kHeight ? kHeight : bottom;
    if (top >= bottom)
        return;
    float left[kHeight], right[kHeight];
    for (s32 y = top; y < bottom; ++y) {
        left[y] = 1e9f;
        right[y] = -1e9f;
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        if (ys[i] == ys[j])
            continue;
        // Its rows: y in [upper, lower).
        const s32 upper = ys[i] < ys[j] ? ys[i] : ys[j], lower = ys[i] < ys[j] ? ys[j] : ys[i];
        const float slope = (float)(xs[j] - xs[i]) / (float)(ys[j] - ys[i]);
        const s32 from = upper > top ? upper : top, to = lower < bottom ? lower : bottom;
        for (s32 y = from; y < to; ++y) {
            const float x = (float)xs[i] + (float)(y - ys[i]) * slope;
            left[y] = x < left[y] ? x : left[y];
            right[y] = x > right[y] ? x : right[y];
        }
    }
    for (s32 y = top; y < bottom; ++y) {
        if (left[y] > right[y])
            continue;
        s32 from = Ceil(left[y]), to = Ceil(right[y]);
        from = from < 0 ? 0 : from;
        to = to > kWidth ? kWidth : to;
        Span(pixels + (ptrdiff_t)y * pitch + from, to - from, colour);
    }
}

// A one-pixel black line, both ends drawn; only what lies in the view.
void Line(u32* pixels, s32 pitch, s32 x0, s32 y0, s32 x1, s32 y1)
{
    const s32 dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
    const s32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Far outside the view the line is left out (its pixels would all be
    // clipped, and the loop is bounded by the view's size this way).
    if (dx > 4 * kWidth || -dy > 4 * kHeight)
        return;
    const bool inside = x0 >= 0 && x0 < kWidth && x1 >= 0 && x1 < kWidth && y0 >= 0 && y0 < kHeight &&
                        y1 >= 0 && y1 < kHeight;
    s32 error = dx + dy;
    for (;;) {
        if (inside || (x0 >= 0 && x0 < kWidth && y0 >= 0 && y0 < kHeight))
            pixels[(ptrdiff_t)y0 * pitch + x0] = 0;
        if (x0 == x1 && y0 == y1)
            return;
        const s32 e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// A projected coordinate as a whole pixel, kept where the arithmetic of
// the fill and the lines stays exact.
s32 Pixel(float v)
{
    return v < -100000.0f ? -100000 : v > 100000.0f ? 100000 : (s32)v;
}

}  // namespace

extern "C" {

void k4xOrientationAddFace(k4xOrientationModel* model, int axis, float c, float u, float v, float du,
                           float dv, u8 red, u8 green, u8 blue)
{
    if (model->faceCount < 0 || model->faceCount >= K4X_ORIENTATION_FACES || axis < 0 || axis > 2)
        return;
    k4xOrientationFace& f = model->faces[model->faceCount++];
    // Corners 1 and 3 swap with the side, so that the winding faces out.
    SetCorner(f.corners[0], axis, c, u, v);
    if (c > 0)
        SetCorner(f.corners[1], axis, c, u + du, v);
    else
        SetCorner(f.corners[1], axis, c, u, v + dv);
    SetCorner(f.corners[2], axis, c, u + du, v + dv);
    if (c > 0)
        SetCorner(f.corners[3], axis, c, u, v + dv);
    else
        SetCorner(f.corners[3], axis, c, u + du, v);
    f.red = red;
    f.green = green;
    f.blue = blue;
}

void k4xOrientationBuild(k4xOrientationModel* model, bool compass)
{
    model->faceCount = 0;
    for (const FaceSpec& f : kBody)
        Add(model, f);
    // The twelve keys, row by row.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            k4xOrientationAddFace(model, 1, -1, 1.5f * (float)j - 8.8125f,
                                  2.6666667f * (float)i + 0.33333334f - 4.0f, 1.125f, 2, 230, 230, 230);
    for (const FaceSpec& f : kScreenAndEarpiece)
        Add(model, f);
    k4xOrientationReset(model, compass);
}

void k4xOrientationReset(k4xOrientationModel* model, bool compass)
{
    model->pitch = compass ? 0.4f : 0.7f;
    model->roll = 0;
    model->yaw = 0;
    model->ox = 0;
    model->oy = 0;
}

void k4xOrientationProject(const k4xOrientationModel* model, const float corner[3], float* x, float* y)
{
    Project(Turn(*model), *model, corner, x, y);
}

bool k4xOrientationFacesViewer(const float p0[2], const float p1[2], const float p2[2])
{
    return (p2[1] - p0[1]) * (p1[0] - p0[0]) - (p2[0] - p0[0]) * (p1[1] - p0[1]) < 0;
}

bool k4xOrientationProjectFace(const k4xOrientationModel* model, int face, float out[4][2])
{
    if (face < 0 || face >= model->faceCount)
        return false;
    return ProjectFace(Turn(*model), *model, face, out);
}

s32 k4xOrientationProjectFaces(const k4xOrientationModel* model, float out[][4][2], bool facing[])
{
    const Sines turn = Turn(*model);
    s32 n = model->faceCount < 0                       ? 0
            : model->faceCount > K4X_ORIENTATION_FACES ? K4X_ORIENTATION_FACES
                                                       : model->faceCount;
    for (s32 i = 0; i < n; ++i)
        facing[i] = ProjectFace(turn, *model, i, out[i]);
    return n;
}

void k4xOrientationDrawFaces(const k4xOrientationModel* model, u32* pixels, s32 pitch)
{
    float corners[K4X_ORIENTATION_FACES][4][2];
    bool facing[K4X_ORIENTATION_FACES];
    const s32 n = k4xOrientationProjectFaces(model, corners, facing);
    for (s32 i = 0; i < n; ++i) {
        if (!facing[i])
            continue;
        s32 xs[4], ys[4];
        for (int j = 0; j < 4; ++j) {
            xs[j] = Pixel(corners[i][j][0]);
            ys[j] = Pixel(corners[i][j][1]);
        }
        const k4xOrientationFace& f = model->faces[i];
        FillQuad(pixels, pitch, xs, ys, (u32)f.red << 16 | (u32)f.green << 8 | f.blue);
        for (int j = 0; j < 4; ++j)
            Line(pixels, pitch, xs[j], ys[j], xs[(j + 1) & 3], ys[(j + 1) & 3]);
    }
}

void k4xOrientationUnrotate(const k4xOrientationModel* model, const float in[3], float out[3])
{
    const float a = -model->pitch, b = -model->roll, c = -model->yaw;
    const float x = in[0], y = in[1], z = in[2];
    const float m = sinf(a) * y + cosf(a) * z;
    const float o = cosf(b) * x - sinf(b) * m;
    const float n = cosf(a) * y - sinf(a) * z;
    out[0] = cosf(c) * o - sinf(c) * n;
    out[1] = sinf(c) * o + cosf(c) * n;
    out[2] = sinf(b) * x + cosf(b) * m;
}

bool k4xOrientationMove(k4xOrientationModel* model, int dx, int dy, int mode, bool compass, u64 nowMs)
{
    if (mode == K4X_ORIENTATION_MOVE_TILT) {
        model->pitch += (float)dy / 100;
        model->yaw += (float)dx / 100;
    } else if (mode == K4X_ORIENTATION_MOVE_SPIN) {
        model->roll += (float)dx / 100;
    }
    float shake[3] = {0, 0, 0};
    bool shook = false;
    if (mode == K4X_ORIENTATION_MOVE_SHAKE && !compass) {
        model->ox += (float)dx;
        model->oy += (float)dy;
        model->ox = model->ox < -140 ? -140 : model->ox > 140 ? 140 : model->ox;
        model->oy = model->oy < -60 ? -60 : model->oy > 60 ? 60 : model->oy;
        // Two steps within one millisecond (or a clock gone back) count as
        // one millisecond apart.
        const u64 dt = nowMs > model->lastShakeMs ? nowMs - model->lastShakeMs : 0;
        model->lastShakeMs = nowMs;
        const float ms = dt < 1 ? 1.0f : (float)dt;
        const float step[3] = {2 * (float)dx / ms, 2 * (float)dy / ms, 0};
        k4xOrientationUnrotate(model, step, shake);
        shook = true;
    }
    const float reference[3] = {0, compass ? 0.0f : -1.0f, compass ? -1.0f : 0.0f};
    float ref[3];
    k4xOrientationUnrotate(model, reference, ref);
    model->reading[0] = Trunc(-1000 * (ref[0] + shake[0]));
    model->reading[1] = Trunc(-1000 * (ref[2] + shake[2]));
    model->reading[2] = Trunc(1000 * (ref[1] + shake[1]));
    return shook;
}

bool k4xOrientationFromVector(k4xOrientationModel* model, s32 x, s32 y, s32 z, bool compass)
{
    const float fx = (float)x, fy = (float)y, fz = (float)z;
    const float length = sqrtf(fx * fx + fy * fy + fz * fz);
    if (!(length > 0))
        return false;
    const float nx = fx / length, ny = fy / length, nz = fz / length;
    if (compass) {
        model->pitch = atan2f(-nz, sqrtf(nx * nx + ny * ny));
        model->roll = atan2f(nx, ny);
        model->yaw = 0;
    } else {
        model->pitch = atan2f(ny, nz) - kPi;
        model->roll = 0;
        model->yaw = atan2f(-nx, nz) - kPi;
    }
    return true;
}

s32 k4xOrientationHeading(s32 x, s32 y)
{
    s32 heading = Trunc(atan2f(-(float)x, (float)y) * 360 / 6.2831855f);
    return heading < 0 ? heading + 360 : heading;
}

void k4xOrientationHeadingVector(s32 heading, s32* x, s32* y, s32* z)
{
    const float h = (float)heading * 3.1415927f / 180;
    *x = Trunc(-971 * sinf(h));
    *y = Trunc(971 * cosf(h));
    *z = -389;
}

s32 k4xOrientationClamp(s32 value)
{
    return value < -K4X_ORIENTATION_READING_MAX  ? -K4X_ORIENTATION_READING_MAX
           : value > K4X_ORIENTATION_READING_MAX ? K4X_ORIENTATION_READING_MAX
                                                 : value;
}

}  // extern "C"
