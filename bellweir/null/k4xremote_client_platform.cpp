// The remote-control client's socket without a platform half: no network,
// so every connect fails and nothing is sent or received.
#include "k4xnull.h"
#include "k4xremote_client_platform.h"

extern "C" {

K4X_NULL_REPLACEABLE int k4xRemoteConnect_platform(const char*, int, bool, int, intptr_t*, int* error)
{
    *error = -1;
    return K4X_REMOTE_CONNECT_FAILED;
}

K4X_NULL_REPLACEABLE int k4xRemotePollConnect_platform(intptr_t)
{
    return -1;
}

K4X_NULL_REPLACEABLE int k4xRemoteSend_platform(intptr_t, const void*, int)
{
    return K4X_REMOTE_IO_FAILED;
}

K4X_NULL_REPLACEABLE int k4xRemoteRecv_platform(intptr_t, void*, int)
{
    return K4X_REMOTE_IO_FAILED;
}

K4X_NULL_REPLACEABLE bool k4xRemoteReadable_platform(intptr_t)
{
    return false;
}

K4X_NULL_REPLACEABLE void k4xRemoteClose_platform(intptr_t)
{}

}  // extern "C"
