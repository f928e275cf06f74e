// The camera service. The simulator has no camera, so a start of a known
// kind fails quietly and anything else is a bad argument.
#include "k4xcamera.h"

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "qztrace.h"

namespace {

k4xCameraGlobals g_camera;

bool Up()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_CAMERA);
}

k4xResult Unavailable()
{
    return k4xErrorRaise(K4X_DEVICE_CAMERA, K4X_CAMERA_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

}  // namespace

extern "C" {

k4xResult k4xCameraInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_CAMERA, &g_camera, sizeof g_camera);
    return 0;
}

void k4xCameraTerminate(void)
{
    k4xTerminateGlobals(K4X_GLOBALS_CAMERA);
}

s32 k4xCameraGetInt(s32 property)
{
    if (property == 0 || property == 1)
        return 0;
    k4xErrorRaise(K4X_DEVICE_CAMERA, K4X_CAMERA_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

k4xResult k4xCameraStart(s32 type)
{
    QZ_TRACE(CAMERA, ("k4xCameraStart: %d", (int)type));
    if (!Up())
        return Unavailable();
    if (type >= 0 && type <= 2)
        return 1;  // no camera: a known kind fails without an error
    return k4xErrorRaise(K4X_DEVICE_CAMERA, K4X_CAMERA_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

k4xResult k4xCameraStop(void)
{
    if (!Up())
        return Unavailable();
    QZ_TRACE(CAMERA, ("k4xCameraStop"));
    return 0;
}

}  // extern "C"
