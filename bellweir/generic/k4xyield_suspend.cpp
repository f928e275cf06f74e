// The simulated suspend (Events menu): the application is paused, the
// screen shows the dimmed picture with the resume hint, and the device
// thread only dispatches messages until the user resumes or quits.
#include "k4xdevice.h"

#include "k4x/k4x_debug.h"
#include "k4xaudio.h"
#include "k4xbacklight.h"
#include "k4xcopyup.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xsound.h"
#include "k4xsurface.h"
#include "k4xvideo.h"

extern "C" {

void k4xDeviceSimulateSuspend(void)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    k4xDeviceChangeState(K4X_DEVICE_CHANGE_PAUSE, NULL);
    k4xSoundPauseOutput();
    k4xInternalCallBegin();
    k4xAudioDoPause();
    k4xVideoDoPause();
    k4xInternalCallEnd();

    k4xDeviceDrawSuspendScreen();

    // A quit ends the suspend as a resume does.
    while (!g->resumeRequest && !k4xDeviceCheckQuitRequest()) {
        if (!k4xDevicePumpOne_platform())
            break;  // the thread's queue has ended: nothing can resume it
        k4xSurfacePresent_platform();
    }

    k4xInternalCallBegin();
    k4xAudioDoResume();
    k4xVideoDoResume();
    k4xSoundResumeOutput();
    k4xInternalCallEnd();
    k4xDeviceChangeState(K4X_DEVICE_CHANGE_UNPAUSE, NULL);
}

void k4xDeviceDrawSuspendScreen(void)
{
    k4xSurfaceGlobals* s = &g_k4xSurfaceGlobals;
    const k4xSurfaceBuffer& device = s->deviceSurface;
    k4xSurfaceBuffer app = s->userSurface;
    app.pixels = k4xSurfacePtr();
    if (!device.pixels || !app.pixels)
        return;

    // The screen as the application drew it: the device picture turned back.
    static const u32 k_inverse[4] = {0, 3, 2, 1};
    u32 dir = s->blitDir & 3;
    if (app.pixels != device.pixels)
        k4xCopyup(&device, &app, k_inverse[dir]);
    k4xSurfaceDim(&app, 60);

    k4xSurfaceCommitMultiBuffer();
    if (app.pixels != device.pixels)
        k4xCopyup(&app, &device, dir);

    // The hint goes on the device surface after the copy-up, so that a
    // converted application surface does not paint over it.
    int w = (int)device.width, h = (int)device.height;
    k4xDebugPrint(w / 2 - (9 * 6) / 2, h / 2 - 20, "`xff0000Suspended", false);
    k4xDebugPrint(w / 2 - (12 * 6) / 2, h / 2, "`xffffffResume using", false);
    k4xDebugPrint(w / 2 - (23 * 6) / 2, h / 2 + 10, "`xffffffEvents->Simulate Resume", false);

    k4xSurfaceRenderOutput_platform(0, false);
}

}  // extern "C"
