// The sensor windows' handset model: the faces wind outwards and the
// back-face test shows one face of each opposite pair, the projection is
// the rotation that the reading turns back, the readings of the resets,
// typed readings and headings are those the windows show, and a shake
// reads the step's speed.
#include <gtest/gtest.h>

#include <math.h>

#include <set>
#include <vector>

#include "k4xorientation.h"

namespace {

struct Vec {
    double x, y, z;
};

Vec Sub(const float a[3], const float b[3])
{
    return {(double)a[0] - b[0], (double)a[1] - b[1], (double)a[2] - b[2]};
}

Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The handset turned by yaw about z, then roll and pitch, as matrices
// (screen x, screen y, depth): the rotation the projection applies.
Vec Turn(const k4xOrientationModel& m, Vec v)
{
    const double a = m.pitch, b = m.roll, c = m.yaw;
    Vec z = {cos(c) * v.x - sin(c) * v.y, sin(c) * v.x + cos(c) * v.y, v.z};  // about z
    Vec y = {cos(b) * z.x - sin(b) * z.z, z.y, sin(b) * z.x + cos(b) * z.z};  // x and z mixed
    return {y.x, cos(a) * y.y - sin(a) * y.z, sin(a) * y.y + cos(a) * y.z};   // y and z mixed
}

k4xOrientationModel Built(bool compass)
{
    k4xOrientationModel m = {};
    k4xOrientationBuild(&m, compass);
    return m;
}

// Orientations that look at the handset from many sides.
const float kOrientations[][3] = {
    {0.7f, 0, 0},        {0.4f, 0, 0},         {0, 0, 0},
    {3.0f, 0.2f, -1},    {-1.2f, 2.5f, 0.3f},  {1.6f, -0.9f, 2},
    {2.2f, 1.3f, -2.7f}, {-2.9f, -0.4f, 1.1f}, {0.1f, 3.1f, 0.5f},
};

TEST(OrientationModel, TheTwentyOneFacesLieFlatAndWindOutwards)
{
    k4xOrientationModel m = Built(false);
    ASSERT_EQ(21, m.faceCount);
    for (int i = 0; i < m.faceCount; ++i) {
        const k4xOrientationFace& f = m.faces[i];
        // The axis the four corners share, and the side it is on.
        int axis = -1;
        for (int a = 0; a < 3; ++a)
            if (f.corners[0][a] == f.corners[1][a] && f.corners[0][a] == f.corners[2][a] &&
                f.corners[0][a] == f.corners[3][a])
                axis = a;
        ASSERT_GE(axis, 0) << "face " << i;
        const double side = f.corners[0][axis];
        Vec n = Cross(Sub(f.corners[1], f.corners[0]), Sub(f.corners[2], f.corners[0]));
        const double normal[3] = {n.x, n.y, n.z};
        EXPECT_GT(normal[axis] * side, 0) << "face " << i << " winds inwards";
    }
    // The colours of the screen and of the earpiece's slot.
    EXPECT_EQ(0, m.faces[18].red);
    EXPECT_EQ(128, m.faces[18].green);
    EXPECT_EQ(128, m.faces[18].blue);
    EXPECT_EQ(0, m.faces[20].red + m.faces[20].green + m.faces[20].blue);
}

TEST(OrientationModel, AFullModelTakesNoMoreFaces)
{
    k4xOrientationModel m = Built(true);
    k4xOrientationAddFace(&m, 0, 1, 0, 0, 1, 1, 1, 2, 3);
    EXPECT_EQ(21, m.faceCount);
}

TEST(OrientationModel, NoTwoOppositeFacesAreDrawnAndFacesOfOnePlaneGoTogether)
{
    k4xOrientationModel m = Built(false);
    float p[4][2];
    for (const auto& o : kOrientations) {
        m.pitch = o[0];
        m.roll = o[1];
        m.yaw = o[2];
        SCOPED_TRACE(testing::Message() << "pitch " << o[0] << " roll " << o[1] << " yaw " << o[2]);
        // Seen from outside the box, never both sides (seen edge-on, neither).
        for (int pair = 0; pair < 3; ++pair)
            EXPECT_FALSE(k4xOrientationProjectFace(&m, 2 * pair, p) &&
                         k4xOrientationProjectFace(&m, 2 * pair + 1, p))
                << "pair " << pair;
        // Keys and screen lie on the front (y = -1), the earpiece on the back.
        const bool front = k4xOrientationProjectFace(&m, 3, p), back = k4xOrientationProjectFace(&m, 2, p);
        for (int i = 6; i < 19; ++i)
            EXPECT_EQ(front, k4xOrientationProjectFace(&m, i, p)) << "face " << i;
        EXPECT_EQ(back, k4xOrientationProjectFace(&m, 19, p));
        EXPECT_EQ(back, k4xOrientationProjectFace(&m, 20, p));
    }
    // At rest the accelerometer's view shows the front and the top end.
    k4xOrientationReset(&m, false);
    EXPECT_TRUE(k4xOrientationProjectFace(&m, 18, p));
    EXPECT_FALSE(k4xOrientationProjectFace(&m, 19, p));
    // Turned over, the back.
    m.pitch = 0.7f + 3.14159265f;
    EXPECT_FALSE(k4xOrientationProjectFace(&m, 18, p));
    EXPECT_TRUE(k4xOrientationProjectFace(&m, 19, p));
}

TEST(OrientationModel, TheFacesAreDrawnInTheirColoursAndKeptInsideTheView)
{
    // Rows of 330 pixels: the 10 beyond the view's 320 must stay as they are.
    const s32 pitch = 330;
    const u32 white = 0xFFFFFF, guard = 0x123456;
    std::vector<u32> picture((size_t)pitch * K4X_ORIENTATION_HEIGHT, white);
    for (s32 y = 0; y < K4X_ORIENTATION_HEIGHT; ++y)
        for (s32 x = K4X_ORIENTATION_WIDTH; x < pitch; ++x)
            picture[(size_t)y * pitch + x] = guard;
    k4xOrientationModel m = Built(false);
    k4xOrientationDrawFaces(&m, picture.data(), pitch);
    // The screen's middle in its colour; the back's colours nowhere.
    float screen[4][2];
    ASSERT_TRUE(k4xOrientationProjectFace(&m, 18, screen));
    const int cx = (int)((screen[0][0] + screen[2][0]) / 2), cy = (int)((screen[0][1] + screen[2][1]) / 2);
    EXPECT_EQ(0x008080u, picture[(size_t)cy * pitch + cx]);
    std::set<u32> colours(picture.begin(), picture.end());
    EXPECT_TRUE(colours.count(0x6E6E6E)) << "the front";
    EXPECT_TRUE(colours.count(0xE6E6E6)) << "the keys";
    EXPECT_TRUE(colours.count(0)) << "the outlines";
    EXPECT_FALSE(colours.count(0xB4B4B4)) << "the back";
    EXPECT_FALSE(colours.count(0xC8C8C8)) << "the earpiece's side";
    // Shaken to the view's edges and turned every way: nothing lands
    // outside it.
    for (const auto& o : kOrientations)
        for (float ox : {-140.0f, 140.0f})
            for (float oy : {-60.0f, 60.0f}) {
                m.pitch = o[0];
                m.roll = o[1];
                m.yaw = o[2];
                m.ox = ox;
                m.oy = oy;
                k4xOrientationDrawFaces(&m, picture.data(), pitch);
            }
    for (s32 y = 0; y < K4X_ORIENTATION_HEIGHT; ++y)
        for (s32 x = K4X_ORIENTATION_WIDTH; x < pitch; ++x)
            ASSERT_EQ(guard, picture[(size_t)y * pitch + x]) << x << ", " << y;
}

TEST(OrientationModel, TheProjectionIsThePerspectiveOfTheTurnedHandset)
{
    k4xOrientationModel m = Built(false);
    for (const auto& o : kOrientations) {
        m.pitch = o[0];
        m.roll = o[1];
        m.yaw = o[2];
        m.ox = 12;
        m.oy = -7;
        for (int i = 0; i < m.faceCount; ++i) {
            const float* c = m.faces[i].corners[1];
            Vec t = Turn(m, {c[0], c[1], c[2]});
            float x, y;
            k4xOrientationProject(&m, c, &x, &y);
            EXPECT_NEAR(12 + t.x / (t.z + 80) * 500 + 160, x, 1e-2);
            EXPECT_NEAR(t.y / (t.z + 80) * 500 - 7 + 70, y, 1e-2);
        }
    }
    // The handset's middle is the view's middle, shifted by the shake.
    const float centre[3] = {0, 0, 0};
    float x, y;
    k4xOrientationProject(&m, centre, &x, &y);
    EXPECT_FLOAT_EQ(172, x);
    EXPECT_FLOAT_EQ(63, y);
}

TEST(OrientationModel, UnrotateTurnsTheTurnedVectorBack)
{
    k4xOrientationModel m = Built(false);
    for (const auto& o : kOrientations) {
        m.pitch = o[0];
        m.roll = o[1];
        m.yaw = o[2];
        Vec t = Turn(m, {1, -2, 3});
        const float in[3] = {(float)t.x, (float)t.y, (float)t.z};
        float out[3];
        k4xOrientationUnrotate(&m, in, out);
        EXPECT_NEAR(1, out[0], 1e-4);
        EXPECT_NEAR(-2, out[1], 1e-4);
        EXPECT_NEAR(3, out[2], 1e-4);
    }
}

TEST(OrientationModel, TheResetsReadGravityAndNorthAsTheWindowsShowThem)
{
    k4xOrientationModel a = Built(false);
    k4xOrientationMove(&a, 0, 0, K4X_ORIENTATION_MOVE_REST, false, 1000);
    EXPECT_EQ(0, a.reading[0]);
    EXPECT_EQ(-644, a.reading[1]);
    EXPECT_EQ(-764, a.reading[2]);
    k4xOrientationModel c = Built(true);
    k4xOrientationMove(&c, 0, 0, K4X_ORIENTATION_MOVE_REST, true, 1000);
    EXPECT_EQ(0, c.reading[0]);
    EXPECT_EQ(921, c.reading[1]);
    EXPECT_EQ(-389, c.reading[2]);
    EXPECT_EQ(0, k4xOrientationHeading(c.reading[0], c.reading[1]));
}

TEST(OrientationModel, DragsTiltAndSpinAndTheCompassDoesNotShake)
{
    k4xOrientationModel m = Built(false);
    EXPECT_FALSE(k4xOrientationMove(&m, 30, -20, K4X_ORIENTATION_MOVE_TILT, false, 0));
    EXPECT_FLOAT_EQ(0.5f, m.pitch);
    EXPECT_FLOAT_EQ(0.3f, m.yaw);
    EXPECT_FALSE(k4xOrientationMove(&m, -50, 99, K4X_ORIENTATION_MOVE_SPIN, false, 0));
    EXPECT_FLOAT_EQ(-0.5f, m.roll);
    EXPECT_FLOAT_EQ(0.5f, m.pitch);

    k4xOrientationModel c = Built(true);
    k4xOrientationMove(&c, 0, 0, K4X_ORIENTATION_MOVE_REST, true, 0);
    const s32 rest[3] = {c.reading[0], c.reading[1], c.reading[2]};
    EXPECT_FALSE(k4xOrientationMove(&c, 80, 40, K4X_ORIENTATION_MOVE_SHAKE, true, 500));
    EXPECT_EQ(0, c.ox);
    EXPECT_EQ(0, c.oy);
    EXPECT_EQ(rest[0], c.reading[0]);
    EXPECT_EQ(rest[1], c.reading[1]);
    EXPECT_EQ(rest[2], c.reading[2]);
}

TEST(OrientationModel, AShakeReadsTheStepsSpeedAndKeepsToTheView)
{
    k4xOrientationModel m = Built(false);
    m.pitch = 0;  // the handset's axes are the view's
    m.lastShakeMs = 1000;
    // 10 pixels right in 20 ms: 2 * 10 / 20 = 1 g more along x.
    EXPECT_TRUE(k4xOrientationMove(&m, 10, 0, K4X_ORIENTATION_MOVE_SHAKE, false, 1020));
    EXPECT_EQ(-1000, m.reading[0]);
    EXPECT_EQ(0, m.reading[1]);
    EXPECT_EQ(-1000, m.reading[2]);
    EXPECT_EQ(10, m.ox);
    EXPECT_EQ(1020u, m.lastShakeMs);
    // Two steps in the same millisecond divide by one, not zero; the
    // offset stops at the view's edges.
    EXPECT_TRUE(k4xOrientationMove(&m, 0, 500, K4X_ORIENTATION_MOVE_SHAKE, false, 1020));
    EXPECT_EQ(999000, m.reading[2]);
    EXPECT_EQ(60, m.oy);
    EXPECT_TRUE(k4xOrientationMove(&m, -900, -900, K4X_ORIENTATION_MOVE_SHAKE, false, 5000));
    EXPECT_EQ(-140, m.ox);
    EXPECT_EQ(-60, m.oy);
    // At rest again.
    k4xOrientationMove(&m, 0, 0, K4X_ORIENTATION_MOVE_REST, false, 5300);
    EXPECT_EQ(0, m.reading[0]);
    EXPECT_EQ(-1000, m.reading[2]);
}

TEST(OrientationModel, ATypedReadingOrientsTheModelToReadItBack)
{
    struct Case {
        bool compass;
        s32 x, y, z;
    };
    // The compass reads any direction back; the accelerometer a tilt in
    // one of its planes.
    const Case cases[] = {{true, 0, 921, -389},  {true, -971, 0, -389},  {true, 300, -400, -866},
                          {true, 100, 200, 300}, {false, 0, -644, -764}, {false, 0, 0, -1000},
                          {false, 500, 0, -866}, {false, 0, 707, -707},  {false, 0, -20000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.compass ? "compass " : "accelerometer ") << c.x << " " << c.y << " " << c.z);
        k4xOrientationModel m = Built(c.compass);
        ASSERT_TRUE(k4xOrientationFromVector(&m, c.x, c.y, c.z, c.compass));
        k4xOrientationMove(&m, 0, 0, K4X_ORIENTATION_MOVE_REST, c.compass, 0);
        const double length = sqrt((double)c.x * c.x + (double)c.y * c.y + (double)c.z * c.z);
        EXPECT_NEAR(1000 * c.x / length, m.reading[0], 2);
        EXPECT_NEAR(1000 * c.y / length, m.reading[1], 2);
        EXPECT_NEAR(1000 * c.z / length, m.reading[2], 2);
    }
}

TEST(OrientationModel, AReadingOfLengthZeroKeepsTheOrientation)
{
    for (bool compass : {false, true}) {
        k4xOrientationModel m = Built(compass);
        m.pitch = 1.25f;
        m.roll = -0.5f;
        m.yaw = 2;
        EXPECT_FALSE(k4xOrientationFromVector(&m, 0, 0, 0, compass));
        EXPECT_FLOAT_EQ(1.25f, m.pitch);
        EXPECT_FLOAT_EQ(-0.5f, m.roll);
        EXPECT_FLOAT_EQ(2, m.yaw);
    }
}

TEST(OrientationModel, HeadingsAndTheirReadings)
{
    struct Case {
        s32 heading, x, y;
    };
    // 971 * cos(90 degrees) truncates to 0; 360 and beyond wrap.
    const Case cases[] = {{0, 0, 971},     {90, -971, 0}, {180, 0, -971}, {270, 971, 0},
                          {45, -686, 686}, {360, 0, 971}, {-90, 971, 0},  {1000, 956, 168}};
    for (const Case& c : cases) {
        s32 x, y, z;
        k4xOrientationHeadingVector(c.heading, &x, &y, &z);
        EXPECT_NEAR(c.x, x, 1) << c.heading;
        EXPECT_NEAR(c.y, y, 1) << c.heading;
        EXPECT_EQ(-389, z);
    }
    s32 x, y, z;
    k4xOrientationHeadingVector(90, &x, &y, &z);
    EXPECT_EQ(-971, x);
    EXPECT_EQ(0, y);
    // A reading's heading, 0..359.
    EXPECT_EQ(0, k4xOrientationHeading(0, 921));
    EXPECT_EQ(90, k4xOrientationHeading(-971, 0));
    EXPECT_EQ(270, k4xOrientationHeading(971, 0));
    EXPECT_EQ(180, k4xOrientationHeading(0, -500));
    EXPECT_EQ(315, k4xOrientationHeading(686, 686));
    EXPECT_EQ(0, k4xOrientationHeading(0, 0));
}

TEST(OrientationModel, TypedReadingsAreHeldToTwentyThousand)
{
    EXPECT_EQ(20000, k4xOrientationClamp(30000));
    EXPECT_EQ(-20000, k4xOrientationClamp(-30000));
    EXPECT_EQ(20000, k4xOrientationClamp(20000));
    EXPECT_EQ(-5, k4xOrientationClamp(-5));
    EXPECT_EQ(20000, k4xOrientationClamp(INT32_MAX));
}

}  // namespace
