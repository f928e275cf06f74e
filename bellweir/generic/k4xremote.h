// The remote-control link: with the preference RemoteEnabled on, a handset
// running the remote-control agent becomes the simulator's screen and
// input. Each frame step keeps the connection, sends the screen as a JPEG,
// polls the handset's keys, pointer and accelerometer, injects what they
// report and paces the simulator's frames to the handset. Device thread
// only.
#ifndef K4XREMOTE_H
#define K4XREMOTE_H

#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Link states of k4xRemoteGetStatus.
#define K4X_REMOTE_STATUS_DISCONNECTED 0
#define K4X_REMOTE_STATUS_CONNECTING   1
#define K4X_REMOTE_STATUS_RETRYING     2
#define K4X_REMOTE_STATUS_CONNECTED    3

#define K4X_REMOTE_PORT 1099
// The most a handset's reported processing time adds to each frame.
#define K4X_REMOTE_MAX_PROCESSING_MS 1000

typedef struct k4xRemoteLink {
    u8 allowed;
    s32 status;
    u8 freshAttempt;     // the next connection step starts a new connect
    u32 surfaceAddress;  // the handset's surface, from "k4xSurfacePtr"
    float quality;
    float ey;  // extra frame time, 5..30 ms
    float targetFrameTime;
    float frameTime;
    float frameTimeDiff;
    u64 lastFrameEnd;
    float remoteProcessingTime;
    s32 accelX, accelY;
    u8* frame;  // the converted frame (RGB888 of 4 bytes)
    u32 frameSize;
} k4xRemoteLink;

extern k4xRemoteLink g_k4xRemoteLink;

void k4xRemoteAllow(void);
// Also disconnects.
void k4xRemoteDisallow(void);
int k4xRemoteGetStatus(void);
// The connection step: true when connected and the client has no error.
bool k4xRemoteCheckConnection(void);
// The frame step (from k4xSurfaceShow, the GL swap and the Remote Control
// dialog's timer).
void k4xRemoteUpdateFrame(void);

#ifdef __cplusplus
}
#endif

#endif
