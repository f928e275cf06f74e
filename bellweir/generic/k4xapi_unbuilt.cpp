// The API functions of services that are not part of this build (media).
// A service that is not there is
// never initialised, so each
// answers as its service does when it is not running: the error UNAVAIL
// on its device and the failure value (1 for result codes, 0 for readings,
// null for handles and texts, -1 for counts). Each disappears from here
// when its service is built.
#include "k4xapi_unbuilt.h"

#include "k4xerror.h"
#include "qztrace.h"

extern "C" {

s32 k4xAudioGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xAudioIsCodecSupported(void)
{
    k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xAudioIsPlaying(void)
{
    k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xAudioPause(void)
{
    return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xAudioPlay(void)
{
    return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xAudioPlayFromBuffer(void)
{
    return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xAudioResume(void)
{
    return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xAudioSetInt(void)
{
    return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void k4xAudioStop(void)
{
    k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

}  // extern "C"
