// Host-name lookup: synchronous, or on a thread of its own after the
// simulated delay SocketDNSDelay, completed by k4xSocketUpdate.
//
// The thread owns its job (its copy of the name) and hands back only an
// address, into a result slot that outlives every application. Each lookup
// has a generation; a cancel, a newer lookup or the end of the application
// moves the current generation on, and a result of another generation is
// dropped. Only the device thread writes into the application's record,
// and only for the current generation.
#include "k4xsocket.h"

#include <mutex>
#include <stdlib.h>
#include <string.h>

#include "k4xcallback.h"
#include "k4xdevice.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xtimer.h"
#include "qztrace.h"

namespace {

k4xSocketGlobals* const g = &g_k4xSocketGlobals;

// Shared with the lookup threads, for the whole process.
std::mutex s_lock;
u32 s_generation;          // of the current lookup
u32 s_finishedGeneration;  // of the result in the slot, 0 none
u32 s_finishedAddress;

struct Job {
    u32 generation;
    u32 delayMs;
    char name[128];
};

u32 NextGeneration()
{
    if (++s_generation == 0)
        ++s_generation;
    s_finishedGeneration = 0;
    return s_generation;
}

// Names that are never asked for: over 127 characters (no terminator
// within 128 bytes: cut, it would name another host), or with a label of
// more than 63 characters, which no name server takes. The empty name is
// asked for: the host answers it with the local host.
bool Refused(const char* name)
{
    size_t length = strnlen(name, 128);
    if (length > 127)
        return true;
    size_t label = 0;
    for (size_t i = 0; i < length; ++i) {
        label = name[i] == '.' ? 0 : label + 1;
        if (label > 63)
            return true;
    }
    return false;
}

u32 DelayMs()
{
    int ms = k4xEmulatorConfigGetInt("SocketDNSDelay");
    return ms > 0 ? (u32)ms : 0;
}

void Pump(u32 ms)
{
    const u64 start = k4xTimerGetMsInternal();
    for (u64 elapsed = 0; elapsed < ms; elapsed = k4xTimerGetMsInternal() - start)
        k4xDevicePumpMessages((unsigned)(ms - elapsed));
}

void LookupThread(void* argument)
{
    Job* job = (Job*)argument;
    k4xSocketSleep_platform(job->delayMs);
    u32 address = k4xSocketResolve_platform(job->name);
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (job->generation == s_generation) {
            s_finishedAddress = address;
            s_finishedGeneration = job->generation;
        }
    }
    free(job);
}

// A thread for the lookup of g->lookup.name; false when none started.
bool StartJob(u32 generation)
{
    Job* job = (Job*)malloc(sizeof(Job));
    if (job == NULL)
        return false;
    job->generation = generation;
    job->delayMs = DelayMs();
    memcpy(job->name, g->lookup.name, sizeof job->name);
    if (k4xSocketStartThread_platform(LookupThread, job))
        return true;
    free(job);
    return false;
}

// The lookup's end: notification 0 with the record, or without data.
k4xResult Complete(const char* kind, k4xInetAddress* out, u32 address)
{
    if (address != 0) {
        out->address = address;
        char text[128];
        k4xInetFormat(out, text);
        QZ_TRACE(SOCKET, ("k4xInetLookup (%s): done DNS: '%s'", kind, text));
        k4xCallbacksDispatch(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_LOOKUP, out, sizeof *out, NULL, NULL, true);
        return 0;
    }
    QZ_TRACE(SOCKET, ("k4xInetLookup (%s) failed on: '%s'", kind, g->lookup.name));
    k4xCallbacksDispatch(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_LOOKUP, NULL, 0, NULL, NULL, true);
    return 1;
}

bool LookupRegistered()
{
    return k4xCallbacksIsRegistered(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_LOOKUP, NULL);
}

}  // namespace

void k4xInetLookupPoll(void)
{
    u32 address = 0;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_finishedGeneration == 0 || s_finishedGeneration != s_generation)
            return;
        address = s_finishedAddress;
        s_finishedGeneration = 0;
    }
    k4xInetAddress* out = g->lookup.out;
    g->lookup.out = NULL;
    if (out != NULL)
        Complete("asynschronous", out, address);
}

void k4xInetLookupForget(void)
{
    std::lock_guard<std::mutex> hold(s_lock);
    NextGeneration();
    g->lookup.out = NULL;
}

extern "C" {

k4xResult k4xInetLookup(const char* name, k4xInetAddress* out, k4xInetLookupCallback callback, void* userData)
{
    if (k4xSocketServiceOff())
        return 1;
    QZ_TRACE(SOCKET, ("k4xInetLookup: '%.127s'", name != NULL ? name : "(null)"));
    if (name == NULL || out == NULL)
        return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    if (g->networkLoss)
        return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_NETDOWN, K4X_ERROR_PRIORITY_NORMAL,
                             "DNS lookup failed: no network");
    if (LookupRegistered())
        return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_ALREADY, K4X_ERROR_PRIORITY_NORMAL,
                             "DNS lookup already in progress");
    memset(out, 0, sizeof *out);
    if (callback != NULL && k4xSocketRegister(K4X_SOCKET_NOTIFY_LOOKUP, (void*)callback, userData) != 0)
        return 1;
    const bool refused = Refused(name);
    // What is asked for (a name too long is never asked; it is traced cut).
    const size_t length = strnlen(name, sizeof g->lookup.name - 1);
    memcpy(g->lookup.name, name, length);
    g->lookup.name[length] = 0;

    k4xResult r;
    if (callback == NULL) {
        u32 address = 0;
        if (!refused) {
            Pump(DelayMs());
            address = k4xSocketResolve_platform(g->lookup.name);
        }
        r = Complete("synchronous", out, address);
        if (r != 0)
            k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_UNKNOWN_HOST, K4X_ERROR_PRIORITY_NORMAL, NULL);
    } else {
        g->lookup.out = out;
        u32 generation;
        {
            std::lock_guard<std::mutex> hold(s_lock);
            generation = NextGeneration();
            if (refused) {
                // Fails at the next update, as a failed query would.
                s_finishedAddress = 0;
                s_finishedGeneration = generation;
            }
        }
        r = 0;
        if (!refused && !StartJob(generation)) {
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Creating thread for async DNS failed!");
            // No lookup runs: a later one may start.
            k4xSocketUnRegister(K4X_SOCKET_NOTIFY_LOOKUP, (void*)callback);
            g->lookup.out = NULL;
            r = 1;
        }
    }
    QZ_TRACE(SOCKET_VERBOSE, ("k4xInetLookup -> %s", r == 0 ? "SUCCESS" : "FAILED"));
    return r;
}

void k4xInetLookupCancel(void)
{
    if (k4xSocketServiceOff())
        return;
    const bool registered = LookupRegistered();
    QZ_TRACE(SOCKET, ("k4xInetLookupCancel: reg=%d", registered ? 1 : 0));
    if (registered)
        k4xSocketUnRegister(K4X_SOCKET_NOTIFY_LOOKUP, NULL);
    k4xInetLookupForget();
}

}  // extern "C"
