/*
 * Gives the lifecycle's sound entry a start that creates the one mixer in the sound globals and a
 * stop that undoes this in reverse order.
 */
#include "sound_service.h"

#include "k4xdevice_lifecycle.h"
#include "k4xsound.h"
#include "k4xsound_mixer.h"

namespace {

k4xResult SoundInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_SOUND, &g_k4xSoundGlobals, sizeof g_k4xSoundGlobals);
    g_k4xSoundGlobals.mixer = new CAudioMixer();
    g_k4xSoundGlobals.mixer->Init();
    g_k4xSoundGlobals.mixer->SetDefaultRecordedRate(11000);
    return 0;
}

void SoundTerminate(void)
{
    if (g_k4xSoundGlobals.mixer) {
        g_k4xSoundGlobals.mixer->Shutdown();
        delete g_k4xSoundGlobals.mixer;
        g_k4xSoundGlobals.mixer = nullptr;
    }
    // The mixer goes first, because its pointer lives in the record that this call ends.
    k4xTerminateGlobals(K4X_GLOBALS_SOUND);
}

}  // namespace

void InstallSoundService()
{
    k4xDeviceFindService(K4X_DEVICE_INIT_SOUND)->init = SoundInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_SOUND)->terminate = SoundTerminate;
}
