// The players' shared state: the current object, the one instance and its
// destruction, which the main window also reaches when it goes. Kept apart
// from the players so that what only ends the current object links
// without the engine.
#include <string.h>

#include "k4xmedia.h"
#include "k4xmedia_platform.h"

k4xMediaGlobals g_k4xMediaGlobals = {
    nullptr, 0, 0, 0, 0, 0, K4X_MEDIA_STATE_STOPPED, K4X_MEDIA_STATE_STOPPED};
CK4XSingletonDevice* CK4XSingletonDevice::s_instance = nullptr;

void CK4XSingletonDevice::DestroyCurrent()
{
    CK4XSingletonDevice* instance = s_instance;
    s_instance = nullptr;
    if (g_k4xMediaGlobals.current == instance)
        g_k4xMediaGlobals.current = nullptr;
    delete instance;
}

void k4xMediaResetGlobals(void)
{
    memset(&g_k4xMediaGlobals, 0, sizeof g_k4xMediaGlobals);
    g_k4xMediaGlobals.audioState = K4X_MEDIA_STATE_STOPPED;
    g_k4xMediaGlobals.videoState = K4X_MEDIA_STATE_STOPPED;
}

CK4XWinMedia* k4xMediaCurrentObject(void)
{
    return g_k4xMediaGlobals.current;
}

void k4xMediaMainWindowDestroyed(void)
{
    k4xMediaGlobals& g = g_k4xMediaGlobals;
    if (g.current == nullptr)
        return;
    g.current->Close();
    CK4XSingletonDevice::DestroyInstance(&g.current);
}
