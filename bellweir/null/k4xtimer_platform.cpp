// The timer service's host half and the host locks: the monotonic clock,
// the local time offset of the C library, and mutexes.
#include <pthread.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "k4xnull.h"
#include "k4xstackswitch_arch.h"
#include "k4xtimer.h"

extern "C" {

K4X_NULL_REPLACEABLE u64 k4xTimerGetRawMs_platform(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (u64)now.tv_sec * 1000 + (u64)now.tv_nsec / 1000000;
}

K4X_NULL_REPLACEABLE s64 k4xTimerGetOSLocaltimeOffset_platform(void)
{
    time_t now = time(NULL);
    struct tm local;
    if (localtime_r(&now, &local) == NULL)
        return 0;
    return (s64)local.tm_gmtoff * 1000;  // daylight time included
}

// A recursive mutex, as a critical section is.
K4X_NULL_REPLACEABLE void* k4xOSCreateLock_platform(void)
{
    pthread_mutex_t* lock = (pthread_mutex_t*)malloc(sizeof(pthread_mutex_t));
    if (lock == NULL)
        return NULL;
    pthread_mutexattr_t kind;
    pthread_mutexattr_init(&kind);
    pthread_mutexattr_settype(&kind, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(lock, &kind);
    pthread_mutexattr_destroy(&kind);
    return lock;
}

K4X_NULL_REPLACEABLE int k4xOSDeleteLock_platform(void* lock)
{
    if (lock != NULL) {
        pthread_mutex_destroy((pthread_mutex_t*)lock);
        free(lock);
    }
    return 0;
}

K4X_NULL_REPLACEABLE int k4xOSLock_platform(void* lock)
{
    pthread_mutex_lock((pthread_mutex_t*)lock);
    return 0;
}

K4X_NULL_REPLACEABLE int k4xOSUnlock_platform(void* lock)
{
    pthread_mutex_unlock((pthread_mutex_t*)lock);
    return 0;
}

K4X_NULL_REPLACEABLE u32 k4xOSCurrentThreadId_platform(void)
{
    return (u32)syscall(SYS_gettid);
}

}  // extern "C"
