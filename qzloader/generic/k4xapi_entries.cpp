// The runtime's implementation of every API slot, in slot order. This file
// sees none of the service headers: only the addresses are taken here.
#include "k4xapi_table.h"

extern "C" {
void k4xAccelerometerGetError(void);
void k4xAccelerometerGetErrorString(void);
void k4xAccelerometerGetInt(void);
void k4xAccelerometerGetX(void);
void k4xAccelerometerGetY(void);
void k4xAccelerometerGetZ(void);
void k4xAccelerometerStart(void);
void k4xAccelerometerStop(void);
void k4xAudioGetError(void);
void k4xAudioGetErrorString(void);
void k4xAudioGetInt(void);
void k4xAudioIsCodecSupported(void);
void k4xAudioIsPlaying(void);
void k4xAudioPause(void);
void k4xAudioPlay(void);
void k4xAudioPlayFromBuffer(void);
void k4xAudioRegister(void);
void k4xAudioResume(void);
void k4xAudioSetInt(void);
void k4xAudioStop(void);
void k4xAudioUnRegister(void);
void k4xCameraGetError(void);
void k4xCameraGetErrorString(void);
void k4xCameraGetInt(void);
void k4xCameraRegister(void);
void k4xCameraStart(void);
void k4xCameraStop(void);
void k4xCameraUnRegister(void);
void k4xCompressionDecomp(void);
void k4xCompressionDecompFinal(void);
void k4xCompressionDecompInit(void);
void k4xCompressionDecompRead(void);
void k4xCompressionGetError(void);
void k4xCompressionGetErrorString(void);
void k4xConfigGetError(void);
void k4xConfigGetErrorString(void);
void k4xConfigGetInt(void);
void k4xConfigGetIntHash(void);
void k4xConfigGetString(void);
void k4xConfigGetStringHash(void);
void k4xCryptoGetError(void);
void k4xCryptoGetErrorString(void);
void k4xCryptoRand(void);
void k4xCryptoSha1(void);
void k4xCryptoSha1Final(void);
void k4xCryptoSha1Init(void);
void k4xCryptoSha1Update(void);
void k4xCryptoVerifyRsa(void);
void k4xDebugAssertShow(void);
void k4xDebugErrorShow(void);
void k4xDebugGetError(void);
void k4xDebugGetErrorString(void);
void k4xDebugGetInt(void);
void k4xDebugIsDebuggerPresent(void);
void k4xDebugOutputString(void);
void k4xDebugPrint(void);
void k4xDebugRegister(void);
void k4xDebugSetInt(void);
void k4xDebugTraceChannelSwitch(void);
void k4xDebugTraceClearFile(void);
void k4xDebugTraceFlush(void);
void k4xDebugTraceLine(void);
void k4xDebugUnRegister(void);
void k4xDeviceBacklightOn(void);
void k4xDeviceCheckPauseRequest(void);
void k4xDeviceCheckQuitRequest(void);
void k4xDeviceExecPushNext(void);
void k4xDeviceExit(void);
void k4xDeviceGetError(void);
void k4xDeviceGetErrorString(void);
void k4xDeviceGetInt(void);
void k4xDeviceGetString(void);
void k4xDeviceRegister(void);
void k4xDeviceRequestQuit(void);
void k4xDeviceSetInt(void);
void k4xDeviceUnRegister(void);
void k4xDeviceUnYield(void);
void k4xDeviceYield(void);
void k4xDeviceYieldUntilEvent(void);
void k4xExtGet(void);
void k4xExtGetError(void);
void k4xExtGetErrorString(void);
void k4xExtGetHash(void);
void k4xFileAddUserFileSys(void);
void k4xFileCheckExists(void);
void k4xFileClose(void);
void k4xFileDelete(void);
void k4xFileDeleteDirectory(void);
void k4xFileEOF(void);
void k4xFileFlush(void);
void k4xFileGetChar(void);
void k4xFileGetError(void);
void k4xFileGetErrorString(void);
void k4xFileGetFileInt(void);
void k4xFileGetFileString(void);
void k4xFileGetFree(void);
void k4xFileGetInt(void);
void k4xFileGetLastWriteTime(void);
void k4xFileGetSize(void);
void k4xFileListClose(void);
void k4xFileListDirectory(void);
void k4xFileListNext(void);
void k4xFileMakeDirectory(void);
void k4xFileOpen(void);
void k4xFileOpenFromMemory(void);
void k4xFilePutChar(void);
void k4xFileRead(void);
void k4xFileReadString(void);
void k4xFileRemoveUserFileSys(void);
void k4xFileRename(void);
void k4xFileSeek(void);
void k4xFileSetInt(void);
void k4xFileTell(void);
void k4xFileTruncate(void);
void k4xFileWrite(void);
void k4xFree(void);
void k4xFreeBase(void);
void k4xGLGetError(void);
void k4xGLGetErrorString(void);
void k4xGLGetInt(void);
void k4xGLGetNativeWindow(void);
void k4xInetAton(void);
void k4xInetHtonl(void);
void k4xInetHtons(void);
void k4xInetLookup(void);
void k4xInetLookupCancel(void);
void k4xInetNtoa(void);
void k4xInetNtohl(void);
void k4xInetNtohs(void);
void k4xInetToString(void);
void k4xKeyboardAnyKey(void);
void k4xKeyboardClearState(void);
void k4xKeyboardGetChar(void);
void k4xKeyboardGetDisplayName(void);
void k4xKeyboardGetError(void);
void k4xKeyboardGetErrorString(void);
void k4xKeyboardGetInt(void);
void k4xKeyboardGetState(void);
void k4xKeyboardRegister(void);
void k4xKeyboardSetInt(void);
void k4xKeyboardUnRegister(void);
void k4xKeyboardUpdate(void);
void k4xMalloc(void);
void k4xMallocBase(void);
void k4xMemoryGetError(void);
void k4xMemoryGetErrorString(void);
void k4xMemoryGetInt(void);
void k4xMemoryGetUserMemMgr(void);
void k4xMemoryHeapAddress(void);
void k4xMemoryHeapCreate(void);
void k4xMemoryHeapDestroy(void);
void k4xMemorySetInt(void);
void k4xMemorySetUserMemMgr(void);
void k4xPointerGetError(void);
void k4xPointerGetErrorString(void);
void k4xPointerGetInt(void);
void k4xPointerGetState(void);
void k4xPointerGetTouchState(void);
void k4xPointerGetTouchX(void);
void k4xPointerGetTouchY(void);
void k4xPointerGetX(void);
void k4xPointerGetY(void);
void k4xPointerRegister(void);
void k4xPointerSetInt(void);
void k4xPointerUnRegister(void);
void k4xPointerUpdate(void);
void k4xRealloc(void);
void k4xReallocBase(void);
void k4xSecureStorageGet(void);
void k4xSecureStorageGetError(void);
void k4xSecureStorageGetErrorString(void);
void k4xSecureStoragePut(void);
void k4xSocketAccept(void);
void k4xSocketBind(void);
void k4xSocketClose(void);
void k4xSocketConnect(void);
void k4xSocketCreate(void);
void k4xSocketGetError(void);
void k4xSocketGetErrorString(void);
void k4xSocketGetInt(void);
void k4xSocketGetLocalName(void);
void k4xSocketGetPeerName(void);
void k4xSocketGetString(void);
void k4xSocketListen(void);
void k4xSocketReadable(void);
void k4xSocketRecv(void);
void k4xSocketRecvFrom(void);
void k4xSocketSend(void);
void k4xSocketSendTo(void);
void k4xSocketWritable(void);
void k4xSoundChannelGetInt(void);
void k4xSoundChannelPause(void);
void k4xSoundChannelPlay(void);
void k4xSoundChannelRegister(void);
void k4xSoundChannelResume(void);
void k4xSoundChannelSetInt(void);
void k4xSoundChannelStop(void);
void k4xSoundChannelUnRegister(void);
void k4xSoundGetError(void);
void k4xSoundGetErrorString(void);
void k4xSoundGetFreeChannel(void);
void k4xSoundGetInt(void);
void k4xSoundPauseAllChannels(void);
void k4xSoundResumeAllChannels(void);
void k4xSoundSetInt(void);
void k4xSoundStopAllChannels(void);
void k4xSurfaceConvertRGB(void);
void k4xSurfaceGetError(void);
void k4xSurfaceGetErrorString(void);
void k4xSurfaceGetInt(void);
void k4xSurfaceInvalidate(void);
void k4xSurfacePtr(void);
void k4xSurfaceRegister(void);
void k4xSurfaceSetDisplayID(void);
void k4xSurfaceSetup(void);
void k4xSurfaceShow(void);
void k4xSurfaceUnRegister(void);
void k4xTimerCancelTimer(void);
void k4xTimerGetError(void);
void k4xTimerGetErrorString(void);
void k4xTimerGetInt(void);
void k4xTimerGetLocaltimeOffset(void);
void k4xTimerGetMs(void);
void k4xTimerGetUST(void);
void k4xTimerGetUTC(void);
void k4xTimerSetTimer(void);
void k4xVibraGetError(void);
void k4xVibraGetErrorString(void);
void k4xVibraGetInt(void);
void k4xVibraSetInt(void);
void k4xVibraStop(void);
void k4xVibraVibrate(void);
void k4xVideoGetError(void);
void k4xVideoGetErrorString(void);
void k4xVideoGetInt(void);
void k4xVideoIsCodecSupported(void);
void k4xVideoIsPlaying(void);
void k4xVideoPause(void);
void k4xVideoPlay(void);
void k4xVideoPlayFromBuffer(void);
void k4xVideoRegister(void);
void k4xVideoResume(void);
void k4xVideoSetInt(void);
void k4xVideoStop(void);
void k4xVideoUnRegister(void);
int k4xGLUnavailable(void);
int k4xApiReservedSlot(void);

void* const g_k4xApiImplementations[K4X_API_SLOT_COUNT] = {
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xGLUnavailable,
    (void*)&k4xAccelerometerGetError,
    (void*)&k4xAccelerometerGetErrorString,
    (void*)&k4xAccelerometerGetInt,
    (void*)&k4xAccelerometerGetX,
    (void*)&k4xAccelerometerGetY,
    (void*)&k4xAccelerometerGetZ,
    (void*)&k4xAccelerometerStart,
    (void*)&k4xAccelerometerStop,
    (void*)&k4xAudioGetError,
    (void*)&k4xAudioGetErrorString,
    (void*)&k4xAudioGetInt,
    (void*)&k4xAudioIsCodecSupported,
    (void*)&k4xAudioIsPlaying,
    (void*)&k4xAudioPause,
    (void*)&k4xAudioPlay,
    (void*)&k4xAudioPlayFromBuffer,
    (void*)&k4xAudioRegister,
    (void*)&k4xAudioResume,
    (void*)&k4xAudioSetInt,
    (void*)&k4xAudioStop,
    (void*)&k4xAudioUnRegister,
    (void*)&k4xCameraGetError,
    (void*)&k4xCameraGetErrorString,
    (void*)&k4xCameraGetInt,
    (void*)&k4xCameraRegister,
    (void*)&k4xCameraStart,
    (void*)&k4xCameraStop,
    (void*)&k4xCameraUnRegister,
    (void*)&k4xCompressionDecomp,
    (void*)&k4xCompressionDecompFinal,
    (void*)&k4xCompressionDecompInit,
    (void*)&k4xCompressionDecompRead,
    (void*)&k4xCompressionGetError,
    (void*)&k4xCompressionGetErrorString,
    (void*)&k4xConfigGetError,
    (void*)&k4xConfigGetErrorString,
    (void*)&k4xConfigGetInt,
    (void*)&k4xConfigGetIntHash,
    (void*)&k4xConfigGetString,
    (void*)&k4xConfigGetStringHash,
    (void*)&k4xCryptoGetError,
    (void*)&k4xCryptoGetErrorString,
    (void*)&k4xCryptoRand,
    (void*)&k4xCryptoSha1,
    (void*)&k4xCryptoSha1Final,
    (void*)&k4xCryptoSha1Init,
    (void*)&k4xCryptoSha1Update,
    (void*)&k4xCryptoVerifyRsa,
    (void*)&k4xDebugAssertShow,
    (void*)&k4xDebugErrorShow,
    (void*)&k4xDebugGetError,
    (void*)&k4xDebugGetErrorString,
    (void*)&k4xDebugGetInt,
    (void*)&k4xDebugIsDebuggerPresent,
    (void*)&k4xDebugOutputString,
    (void*)&k4xDebugPrint,
    (void*)&k4xDebugRegister,
    (void*)&k4xDebugSetInt,
    (void*)&k4xDebugTraceChannelSwitch,
    (void*)&k4xDebugTraceClearFile,
    (void*)&k4xDebugTraceFlush,
    (void*)&k4xDebugTraceLine,
    (void*)&k4xDebugUnRegister,
    (void*)&k4xDeviceBacklightOn,
    (void*)&k4xDeviceCheckPauseRequest,
    (void*)&k4xDeviceCheckQuitRequest,
    (void*)&k4xDeviceExecPushNext,
    (void*)&k4xDeviceExit,
    (void*)&k4xDeviceGetError,
    (void*)&k4xDeviceGetErrorString,
    (void*)&k4xDeviceGetInt,
    (void*)&k4xDeviceGetString,
    (void*)&k4xDeviceRegister,
    (void*)&k4xDeviceRequestQuit,
    (void*)&k4xDeviceSetInt,
    (void*)&k4xDeviceUnRegister,
    (void*)&k4xDeviceUnYield,
    (void*)&k4xDeviceYield,
    (void*)&k4xDeviceYieldUntilEvent,
    (void*)&k4xExtGet,
    (void*)&k4xExtGetError,
    (void*)&k4xExtGetErrorString,
    (void*)&k4xExtGetHash,
    (void*)&k4xFileAddUserFileSys,
    (void*)&k4xFileCheckExists,
    (void*)&k4xFileClose,
    (void*)&k4xFileDelete,
    (void*)&k4xFileDeleteDirectory,
    (void*)&k4xFileEOF,
    (void*)&k4xFileFlush,
    (void*)&k4xFileGetChar,
    (void*)&k4xFileGetError,
    (void*)&k4xFileGetErrorString,
    (void*)&k4xFileGetFileInt,
    (void*)&k4xFileGetFileString,
    (void*)&k4xFileGetFree,
    (void*)&k4xFileGetInt,
    (void*)&k4xFileGetLastWriteTime,
    (void*)&k4xFileGetSize,
    (void*)&k4xFileListClose,
    (void*)&k4xFileListDirectory,
    (void*)&k4xFileListNext,
    (void*)&k4xFileMakeDirectory,
    (void*)&k4xFileOpen,
    (void*)&k4xFileOpenFromMemory,
    (void*)&k4xFilePutChar,
    (void*)&k4xFileRead,
    (void*)&k4xFileReadString,
    (void*)&k4xFileRemoveUserFileSys,
    (void*)&k4xFileRename,
    (void*)&k4xFileSeek,
    (void*)&k4xFileSetInt,
    (void*)&k4xFileTell,
    (void*)&k4xFileTruncate,
    (void*)&k4xFileWrite,
    (void*)&k4xFree,
    (void*)&k4xFreeBase,
    (void*)&k4xGLGetError,
    (void*)&k4xGLGetErrorString,
    (void*)&k4xGLGetInt,
    (void*)&k4xGLGetNativeWindow,
    (void*)&k4xGLUnavailable,
    (void*)&k4xInetAton,
    (void*)&k4xInetHtonl,
    (void*)&k4xInetHtons,
    (void*)&k4xInetLookup,
    (void*)&k4xInetLookupCancel,
    (void*)&k4xInetNtoa,
    (void*)&k4xInetNtohl,
    (void*)&k4xInetNtohs,
    (void*)&k4xInetToString,
    (void*)&k4xKeyboardAnyKey,
    (void*)&k4xKeyboardClearState,
    (void*)&k4xKeyboardGetChar,
    (void*)&k4xKeyboardGetDisplayName,
    (void*)&k4xKeyboardGetError,
    (void*)&k4xKeyboardGetErrorString,
    (void*)&k4xKeyboardGetInt,
    (void*)&k4xKeyboardGetState,
    (void*)&k4xKeyboardRegister,
    (void*)&k4xKeyboardSetInt,
    (void*)&k4xKeyboardUnRegister,
    (void*)&k4xKeyboardUpdate,
    (void*)&k4xApiReservedSlot,
    (void*)&k4xApiReservedSlot,
    (void*)&k4xApiReservedSlot,
    (void*)&k4xApiReservedSlot,
    (void*)&k4xMalloc,
    (void*)&k4xMallocBase,
    (void*)&k4xMemoryGetError,
    (void*)&k4xMemoryGetErrorString,
    (void*)&k4xMemoryGetInt,
    (void*)&k4xMemoryGetUserMemMgr,
    (void*)&k4xMemoryHeapAddress,
    (void*)&k4xMemoryHeapCreate,
    (void*)&k4xMemoryHeapDestroy,
    (void*)&k4xMemorySetInt,
    (void*)&k4xMemorySetUserMemMgr,
    (void*)&k4xPointerGetError,
    (void*)&k4xPointerGetErrorString,
    (void*)&k4xPointerGetInt,
    (void*)&k4xPointerGetState,
    (void*)&k4xPointerGetTouchState,
    (void*)&k4xPointerGetTouchX,
    (void*)&k4xPointerGetTouchY,
    (void*)&k4xPointerGetX,
    (void*)&k4xPointerGetY,
    (void*)&k4xPointerRegister,
    (void*)&k4xPointerSetInt,
    (void*)&k4xPointerUnRegister,
    (void*)&k4xPointerUpdate,
    (void*)&k4xRealloc,
    (void*)&k4xReallocBase,
    (void*)&k4xSecureStorageGet,
    (void*)&k4xSecureStorageGetError,
    (void*)&k4xSecureStorageGetErrorString,
    (void*)&k4xSecureStoragePut,
    (void*)&k4xSocketAccept,
    (void*)&k4xSocketBind,
    (void*)&k4xSocketClose,
    (void*)&k4xSocketConnect,
    (void*)&k4xSocketCreate,
    (void*)&k4xSocketGetError,
    (void*)&k4xSocketGetErrorString,
    (void*)&k4xSocketGetInt,
    (void*)&k4xSocketGetLocalName,
    (void*)&k4xSocketGetPeerName,
    (void*)&k4xSocketGetString,
    (void*)&k4xSocketListen,
    (void*)&k4xSocketReadable,
    (void*)&k4xSocketRecv,
    (void*)&k4xSocketRecvFrom,
    (void*)&k4xSocketSend,
    (void*)&k4xSocketSendTo,
    (void*)&k4xSocketWritable,
    (void*)&k4xSoundChannelGetInt,
    (void*)&k4xSoundChannelPause,
    (void*)&k4xSoundChannelPlay,
    (void*)&k4xSoundChannelRegister,
    (void*)&k4xSoundChannelResume,
    (void*)&k4xSoundChannelSetInt,
    (void*)&k4xSoundChannelStop,
    (void*)&k4xSoundChannelUnRegister,
    (void*)&k4xSoundGetError,
    (void*)&k4xSoundGetErrorString,
    (void*)&k4xSoundGetFreeChannel,
    (void*)&k4xSoundGetInt,
    (void*)&k4xSoundPauseAllChannels,
    (void*)&k4xSoundResumeAllChannels,
    (void*)&k4xSoundSetInt,
    (void*)&k4xSoundStopAllChannels,
    (void*)&k4xSurfaceConvertRGB,
    (void*)&k4xSurfaceGetError,
    (void*)&k4xSurfaceGetErrorString,
    (void*)&k4xSurfaceGetInt,
    (void*)&k4xSurfaceInvalidate,
    (void*)&k4xSurfacePtr,
    (void*)&k4xSurfaceRegister,
    (void*)&k4xSurfaceSetDisplayID,
    (void*)&k4xSurfaceSetup,
    (void*)&k4xSurfaceShow,
    (void*)&k4xSurfaceUnRegister,
    (void*)&k4xTimerCancelTimer,
    (void*)&k4xTimerGetError,
    (void*)&k4xTimerGetErrorString,
    (void*)&k4xTimerGetInt,
    (void*)&k4xTimerGetLocaltimeOffset,
    (void*)&k4xTimerGetMs,
    (void*)&k4xTimerGetUST,
    (void*)&k4xTimerGetUTC,
    (void*)&k4xTimerSetTimer,
    (void*)&k4xVibraGetError,
    (void*)&k4xVibraGetErrorString,
    (void*)&k4xVibraGetInt,
    (void*)&k4xVibraSetInt,
    (void*)&k4xVibraStop,
    (void*)&k4xVibraVibrate,
    (void*)&k4xVideoGetError,
    (void*)&k4xVideoGetErrorString,
    (void*)&k4xVideoGetInt,
    (void*)&k4xVideoIsCodecSupported,
    (void*)&k4xVideoIsPlaying,
    (void*)&k4xVideoPause,
    (void*)&k4xVideoPlay,
    (void*)&k4xVideoPlayFromBuffer,
    (void*)&k4xVideoRegister,
    (void*)&k4xVideoResume,
    (void*)&k4xVideoSetInt,
    (void*)&k4xVideoStop,
    (void*)&k4xVideoUnRegister,
};

}  // extern "C"
