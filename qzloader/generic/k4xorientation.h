// The handset model of the accelerometer and compass windows: 21 flat
// faces of a handset, its orientation (pitch, roll, yaw) and shake offset,
// the projection of a corner onto the 320 x 140 view, the back-face test,
// the reading a move gives and the orientation a typed reading gives.
// Plain arithmetic on floats: the windows' half (k4xwin32_orientation.cpp)
// draws what this projects.
#ifndef K4XORIENTATION_H
#define K4XORIENTATION_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_ORIENTATION_FACES  21
#define K4X_ORIENTATION_WIDTH  320
#define K4X_ORIENTATION_HEIGHT 140
// The readings the windows take and show, in thousandths of g.
#define K4X_ORIENTATION_READING_MAX 20000

// Move modes: a left drag tilts (pitch and yaw), a right drag spins
// (roll), a middle drag shakes (the accelerometer only); 0 recomputes the
// reading at rest.
#define K4X_ORIENTATION_MOVE_REST  0
#define K4X_ORIENTATION_MOVE_TILT  1
#define K4X_ORIENTATION_MOVE_SPIN  2
#define K4X_ORIENTATION_MOVE_SHAKE 16

typedef struct k4xOrientationFace {
    float corners[4][3];  // x, y, z
    u8 red, green, blue;
} k4xOrientationFace;

typedef struct k4xOrientationModel {
    k4xOrientationFace faces[K4X_ORIENTATION_FACES];
    s32 faceCount;
    float pitch, roll, yaw;  // radians
    float ox, oy;            // shake offset, pixels
    u64 lastShakeMs;
    s32 reading[3];  // X, Y, Z as the windows show them
} k4xOrientationModel;

// Appends a face whose four corners lie at c on the axis (0 x, 1 y, 2 z),
// wound to face outwards; nothing when the model is full.
void k4xOrientationAddFace(k4xOrientationModel* model, int axis, float c, float u, float v, float du,
                           float dv, u8 red, u8 green, u8 blue);
// The 21 faces of the handset, then the reset.
void k4xOrientationBuild(k4xOrientationModel* model, bool compass);
// Pitch 0.4 for the compass, 0.7 for the accelerometer; no roll, yaw or
// shake offset.
void k4xOrientationReset(k4xOrientationModel* model, bool compass);

// A corner's place in the view, in pixels.
void k4xOrientationProject(const k4xOrientationModel* model, const float corner[3], float* x, float* y);
// Whether a face with these projected corners faces the viewer.
bool k4xOrientationFacesViewer(const float p0[2], const float p1[2], const float p2[2]);
// The projected corners of a face; true when it faces the viewer.
bool k4xOrientationProjectFace(const k4xOrientationModel* model, int face, float out[4][2]);
// Every face at once (the orientation's sines worked out once): corners
// into out, whether each faces the viewer into facing; the face count.
s32 k4xOrientationProjectFaces(const k4xOrientationModel* model, float out[][4][2], bool facing[]);
// Draws the faces that face the viewer, in the model's order, into a
// 320 x 140 picture of 32-bit pixels 0x00RRGGBB (pitch in pixels, rows top
// first): each filled in its colour over its four projected corners
// (truncated to whole pixels) and outlined in black, clipped to the view.
void k4xOrientationDrawFaces(const k4xOrientationModel* model, u32* pixels, s32 pitch);
// A vector turned back by the model's orientation (into the handset's
// axes).
void k4xOrientationUnrotate(const k4xOrientationModel* model, const float in[3], float out[3]);

// Moves the model by a mouse step (mode above) and recomputes the reading
// from gravity (accelerometer) or north (compass) plus, for a shake, the
// step's speed. nowMs is the clock of the shake's speed. True when it was
// a shake step (the window then refreshes the reading back to rest).
bool k4xOrientationMove(k4xOrientationModel* model, int dx, int dy, int mode, bool compass, u64 nowMs);
// Orients the model so that it reads (x, y, z); false (the orientation
// kept) for a reading of length 0.
bool k4xOrientationFromVector(k4xOrientationModel* model, s32 x, s32 y, s32 z, bool compass);

// The compass heading of a reading, degrees 0..359.
s32 k4xOrientationHeading(s32 x, s32 y);
// The reading of a heading in degrees.
void k4xOrientationHeadingVector(s32 heading, s32* x, s32* y, s32* z);
// A typed reading held to -20000..20000.
s32 k4xOrientationClamp(s32 value);

#ifdef __cplusplus
}
#endif

#endif
