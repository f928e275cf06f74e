// k4xgles.dll: the per-thread current record and the desktop GL look-up.
#define K4XGLES_SHARED_BUILD
#include "k4xgles_shared.h"

#include <windows.h>

#include <atomic>

namespace {
thread_local k4xGlesCurrent t_current;
std::atomic<void (*)(unsigned)> s_contextDeleted;
}  // namespace

extern "C" {

k4xGlesCurrent* k4xGlesThreadCurrent(void)
{
    return &t_current;
}

void k4xGlesContextDeleted(unsigned serial)
{
    void (*handler)(unsigned) = s_contextDeleted.load();
    if (handler != NULL)
        handler(serial);
}

void k4xGlesSetContextDeletedHandler(void (*handler)(unsigned serial))
{
    s_contextDeleted.store(handler);
}

void* k4xGlesDesktopProc(const char* name)
{
    static HMODULE opengl32 = LoadLibraryA("opengl32.dll");
    if (opengl32 == NULL)
        return NULL;
    void* p = (void*)GetProcAddress(opengl32, name);
    if (p != NULL)
        return p;
    p = (void*)wglGetProcAddress(name);
    // Some drivers answer small values for names they do not have.
    if ((uintptr_t)p <= 3 || (intptr_t)p == -1)
        return NULL;
    return p;
}

}  // extern "C"
