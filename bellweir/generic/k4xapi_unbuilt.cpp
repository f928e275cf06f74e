// The API functions of services that are not part of this build (sound,
// media, sensors). A service that is not there is
// never initialised, so each
// answers as its service does when it is not running: the error UNAVAIL
// on its device and the failure value (1 for result codes, 0 for readings,
// null for handles and texts, -1 for counts). Each disappears from here
// when its service is built.
#include "k4xapi_unbuilt.h"

#include "k4xerror.h"

namespace {

void Unavailable(u32 device)
{
    k4xErrorSetDetail(NULL);
    k4xErrorSet(device, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL);
}

}  // namespace

extern "C" {

s32 k4xAccelerometerGetInt(void)
{
    Unavailable(K4X_DEVICE_ACCELEROMETER);
    return 0;
}

s32 k4xAccelerometerGetX(void)
{
    Unavailable(K4X_DEVICE_ACCELEROMETER);
    return 0;
}

s32 k4xAccelerometerGetY(void)
{
    Unavailable(K4X_DEVICE_ACCELEROMETER);
    return 0;
}

s32 k4xAccelerometerGetZ(void)
{
    Unavailable(K4X_DEVICE_ACCELEROMETER);
    return 0;
}

s32 k4xAccelerometerStart(void)
{
    Unavailable(K4X_DEVICE_ACCELEROMETER);
    return 1;
}

void k4xAccelerometerStop(void)
{
    Unavailable(K4X_DEVICE_ACCELEROMETER);
}

s32 k4xAudioGetInt(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 0;
}

s32 k4xAudioIsCodecSupported(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 0;
}

s32 k4xAudioIsPlaying(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 0;
}

s32 k4xAudioPause(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 1;
}

s32 k4xAudioPlay(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 1;
}

s32 k4xAudioPlayFromBuffer(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 1;
}

s32 k4xAudioResume(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 1;
}

s32 k4xAudioSetInt(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
    return 1;
}

void k4xAudioStop(void)
{
    Unavailable(K4X_DEVICE_AUDIO);
}

s32 k4xSoundChannelGetInt(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 0;
}

s32 k4xSoundChannelPause(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

s32 k4xSoundChannelPlay(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

s32 k4xSoundChannelRegister(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

s32 k4xSoundChannelResume(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

s32 k4xSoundChannelSetInt(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

s32 k4xSoundChannelStop(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

s32 k4xSoundChannelUnRegister(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

s32 k4xSoundGetFreeChannel(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return -1;
}

s32 k4xSoundGetInt(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 0;
}

void k4xSoundPauseAllChannels(void)
{
    Unavailable(K4X_DEVICE_SOUND);
}

void k4xSoundResumeAllChannels(void)
{
    Unavailable(K4X_DEVICE_SOUND);
}

s32 k4xSoundSetInt(void)
{
    Unavailable(K4X_DEVICE_SOUND);
    return 1;
}

void k4xSoundStopAllChannels(void)
{
    Unavailable(K4X_DEVICE_SOUND);
}

s32 k4xVideoGetInt(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 0;
}

s32 k4xVideoIsCodecSupported(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 0;
}

s32 k4xVideoIsPlaying(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 0;
}

s32 k4xVideoPause(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 1;
}

s32 k4xVideoPlay(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 1;
}

s32 k4xVideoPlayFromBuffer(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 1;
}

s32 k4xVideoResume(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 1;
}

s32 k4xVideoSetInt(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
    return 1;
}

void k4xVideoStop(void)
{
    Unavailable(K4X_DEVICE_VIDEO);
}

// The per-yield socket update: no sockets in this build.
}  // extern "C"
