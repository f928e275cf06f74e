// The API functions of services that are not part of this build (sound,
// media, sockets, camera, vibra, sensors, compression, crypto, secure
// storage). A service that is not there is never initialised, so each
// answers as its service does when it is not running: the error UNAVAIL
// on its device and the failure value (1 for result codes, 0 for readings,
// null for handles and texts, -1 for counts). Each disappears from here
// when its service is built.
#include "k4x/k4x_types.h"
#include "k4xerror.h"

extern "C" {

s32 k4xAccelerometerGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_ACCELEROMETER, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xAccelerometerGetX(void)
{
    k4xErrorRaise(K4X_DEVICE_ACCELEROMETER, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xAccelerometerGetY(void)
{
    k4xErrorRaise(K4X_DEVICE_ACCELEROMETER, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xAccelerometerGetZ(void)
{
    k4xErrorRaise(K4X_DEVICE_ACCELEROMETER, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xAccelerometerStart(void)
{
    return k4xErrorRaise(K4X_DEVICE_ACCELEROMETER, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void k4xAccelerometerStop(void)
{
    k4xErrorRaise(K4X_DEVICE_ACCELEROMETER, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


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

s32 k4xAudioStop(void)
{
    return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


s32 k4xCameraGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_CAMERA, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xCameraStart(void)
{
    return k4xErrorRaise(K4X_DEVICE_CAMERA, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xCameraStop(void)
{
    return k4xErrorRaise(K4X_DEVICE_CAMERA, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


s32 k4xCompressionDecomp(void)
{
    return k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xCompressionDecompFinal(void)
{
    return k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void* k4xCompressionDecompInit(void)
{
    k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

s32 k4xCompressionDecompRead(void)
{
    return k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


s32 k4xCryptoRand(void)
{
    k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xCryptoSha1(void)
{
    return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xCryptoSha1Final(void)
{
    return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void* k4xCryptoSha1Init(void)
{
    k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

s32 k4xCryptoSha1Update(void)
{
    return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xCryptoVerifyRsa(void)
{
    return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


s32 k4xSecureStorageGet(void)
{
    return k4xErrorRaise(K4X_DEVICE_SECURESTORAGE, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSecureStoragePut(void)
{
    return k4xErrorRaise(K4X_DEVICE_SECURESTORAGE, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


s32 k4xInetAton(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xInetHtonl(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xInetHtons(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xInetLookup(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void k4xInetLookupCancel(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void* k4xInetNtoa(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

s32 k4xInetNtohl(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xInetNtohs(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

void* k4xInetToString(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

void* k4xSocketAccept(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

s32 k4xSocketBind(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSocketClose(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSocketConnect(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void* k4xSocketCreate(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

s32 k4xSocketGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xSocketGetLocalName(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSocketGetPeerName(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void* k4xSocketGetString(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

s32 k4xSocketListen(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSocketReadable(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xSocketRecv(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

s32 k4xSocketRecvFrom(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

s32 k4xSocketSend(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

s32 k4xSocketSendTo(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

s32 k4xSocketWritable(void)
{
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}


s32 k4xSoundChannelGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xSoundChannelPause(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundChannelPlay(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundChannelRegister(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundChannelResume(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundChannelSetInt(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundChannelStop(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundChannelUnRegister(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundGetFreeChannel(void)
{
    k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

s32 k4xSoundGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xSoundPauseAllChannels(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundResumeAllChannels(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundSetInt(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xSoundStopAllChannels(void)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


s32 k4xVibraGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xVibraSetInt(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xVibraStop(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xVibraVibrate(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}


s32 k4xVideoGetInt(void)
{
    k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xVideoIsCodecSupported(void)
{
    k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xVideoIsPlaying(void)
{
    k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return 0;
}

s32 k4xVideoPause(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xVideoPlay(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xVideoPlayFromBuffer(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xVideoResume(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xVideoSetInt(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

s32 k4xVideoStop(void)
{
    return k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

// GL: the service is never on here. Properties 0 and 1 (the GL and EGL
// versions) read 0; any other property is not known.
s32 k4xGLGetInt(s32 property)
{
    if (property == 0 || property == 1)
        return 0;
    k4xErrorRaise(K4X_DEVICE_GL, K4X_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

void* k4xGLGetNativeWindow(void)
{
    k4xErrorRaise(K4X_DEVICE_GL, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return NULL;
}

// The per-yield socket update: no sockets in this build.
void k4xSocketUpdate(void)
{}

}  // extern "C"
