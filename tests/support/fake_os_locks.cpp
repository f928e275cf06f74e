// The operating-system locks of the timer's platform half, as standard
// mutexes, for tests that run without that half (natively, or with a fake
// clock).
#include <mutex>

#include "k4xtimer.h"

extern "C" {

void* k4xOSCreateLock_platform(void)
{
    return new std::mutex;
}
int k4xOSDeleteLock_platform(void* lock)
{
    delete static_cast<std::mutex*>(lock);
    return 0;
}
int k4xOSLock_platform(void* lock)
{
    static_cast<std::mutex*>(lock)->lock();
    return 0;
}
int k4xOSUnlock_platform(void* lock)
{
    static_cast<std::mutex*>(lock)->unlock();
    return 0;
}

}  // extern "C"
