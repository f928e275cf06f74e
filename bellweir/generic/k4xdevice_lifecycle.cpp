// The device services lifecycle and the globals records.
#include "k4xdevice_lifecycle.h"

#include <chrono>
#include <string.h>

#include "k4xerror.h"
#include "qztrace.h"

// Starts and stops the runtime's services by bit mask and keeps the bits of those that are up in
// the initialised field of this record. The first k4xDeviceInit of a run clears the record, sets
// its defaults and marks PLATFORM, then walks the start order over the services that are wanted
// and not yet up. k4xDeviceTerminate walks an order of its own and clears the bits again. A
// separate mask remembers which globals records are in use, so that each is zeroed once until it
// is released.
k4xDeviceGlobals g_k4xDeviceGlobals;

void k4xDeviceResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_DEVICE, &g_k4xDeviceGlobals, sizeof g_k4xDeviceGlobals);
}

namespace {

// Every service: its bit, its name as traced, the [k4x] setting that keeps
// it off, whether its failure stops k4xDeviceInit, and its init and
// terminate functions. A service whose functions are not entered yet is
// not built: k4xDeviceInit skips it and never marks it as up.
k4xDeviceService s_services[] = {
    // CALLBACKS
    {K4X_DEVICE_INIT_CALLBACKS, "CALLBACKS", "DisableCallbacks", true, nullptr, nullptr},
    // FILE
    {K4X_DEVICE_INIT_FILE, "FILE", "DisableFile", true, nullptr, nullptr},
    // DEBUG
    {K4X_DEVICE_INIT_DEBUG, "DEBUG", "DisableDebug", true, nullptr, nullptr},
    // SURFACE
    {K4X_DEVICE_INIT_SURFACE, "SURFACE", "DisableSurface", true, nullptr, nullptr},
    // EXT
    {K4X_DEVICE_INIT_EXT, "EXT", "DisableExt", true, nullptr, nullptr},
    // CONFIG
    {K4X_DEVICE_INIT_CONFIG, "CONFIG", "DisableConfig", true, nullptr, nullptr},
    // CRYPTO
    {K4X_DEVICE_INIT_CRYPTO, "CRYPTO", "DisableCrypto", true, nullptr, nullptr},
    // ERROR (nothing to stop)
    {K4X_DEVICE_INIT_ERROR, "ERROR", "DisableError", true, k4xErrorInit, nullptr},
    // MEMORY
    {K4X_DEVICE_INIT_MEMORY, "MEMORY", "DisableMemory", true, nullptr, nullptr},
    // TIMER
    {K4X_DEVICE_INIT_TIMER, "TIMER", "DisableTimer", true, nullptr, nullptr},
    // SOCKET
    {K4X_DEVICE_INIT_SOCKET, "SOCKET", "DisableSocket", false, nullptr, nullptr},
    // STORAGE
    {K4X_DEVICE_INIT_STORAGE, "STORAGE", "DisableSecureStorage", false, nullptr, nullptr},
    // VIBRA
    {K4X_DEVICE_INIT_VIBRA, "VIBRA", "DisableVibra", false, nullptr, nullptr},
    // KEYBOARD
    {K4X_DEVICE_INIT_KEYBOARD, "KEYBOARD", "DisableKeyboard", false, nullptr, nullptr},
    // POINTER
    {K4X_DEVICE_INIT_POINTER, "POINTER", "DisablePointer", false, nullptr, nullptr},
    // ACCELEROMETER
    {K4X_DEVICE_INIT_ACCELEROMETER, "ACCELEROMETER", "DisableAccelerometer", false, nullptr, nullptr},
    // SOUND
    {K4X_DEVICE_INIT_SOUND, "SOUND", "DisableSound", false, nullptr, nullptr},
    // AUDIO
    {K4X_DEVICE_INIT_AUDIO, "AUDIO", "DisableAudio", false, nullptr, nullptr},
    // VIDEO
    {K4X_DEVICE_INIT_VIDEO, "VIDEO", "DisableVideo", false, nullptr, nullptr},
    // CAMERA
    {K4X_DEVICE_INIT_CAMERA, "CAMERA", "DisableCamera", false, nullptr, nullptr},
    // GL
    {K4X_DEVICE_INIT_GL, "GL", "DisableGL", false, nullptr, nullptr},
    // FIBRE
    {K4X_DEVICE_INIT_FIBRE, "FIBRE", "DisableFibre", true, nullptr, nullptr},
    // COMPRESSION
    {K4X_DEVICE_INIT_COMPRESSION, "COMPRESSION", "DisableCompression", false, nullptr, nullptr},
    // PLATFORM: the device service itself, started by k4xDeviceInit's
    // first call and stopped with its globals.
    {K4X_DEVICE_INIT_PLATFORM, "Platform", nullptr, true, nullptr, nullptr},
};

// PLATFORM is absent because k4xDeviceInit brings it up before this walk. Each bit listed needs a
// row in s_services, since the lookup result is used without a null check. A new service therefore
// goes into the table and both orders.
const k4xDeviceInitFlags k_initOrder[] = {
    K4X_DEVICE_INIT_CALLBACKS,     K4X_DEVICE_INIT_FILE,        K4X_DEVICE_INIT_DEBUG,
    K4X_DEVICE_INIT_SURFACE,       K4X_DEVICE_INIT_EXT,         K4X_DEVICE_INIT_CONFIG,
    K4X_DEVICE_INIT_CRYPTO,        K4X_DEVICE_INIT_ERROR,       K4X_DEVICE_INIT_MEMORY,
    K4X_DEVICE_INIT_TIMER,         K4X_DEVICE_INIT_SOCKET,      K4X_DEVICE_INIT_STORAGE,
    K4X_DEVICE_INIT_VIBRA,         K4X_DEVICE_INIT_KEYBOARD,    K4X_DEVICE_INIT_POINTER,
    K4X_DEVICE_INIT_ACCELEROMETER, K4X_DEVICE_INIT_SOUND,       K4X_DEVICE_INIT_AUDIO,
    K4X_DEVICE_INIT_VIDEO,         K4X_DEVICE_INIT_CAMERA,      K4X_DEVICE_INIT_GL,
    K4X_DEVICE_INIT_FIBRE,         K4X_DEVICE_INIT_COMPRESSION,
};

// Not the reverse of the start order.
const k4xDeviceInitFlags k_terminateOrder[] = {
    K4X_DEVICE_INIT_FIBRE,         K4X_DEVICE_INIT_VIDEO,       K4X_DEVICE_INIT_CAMERA,
    K4X_DEVICE_INIT_AUDIO,         K4X_DEVICE_INIT_SOUND,       K4X_DEVICE_INIT_POINTER,
    K4X_DEVICE_INIT_ACCELEROMETER, K4X_DEVICE_INIT_KEYBOARD,    K4X_DEVICE_INIT_GL,
    K4X_DEVICE_INIT_VIBRA,         K4X_DEVICE_INIT_TIMER,       K4X_DEVICE_INIT_STORAGE,
    K4X_DEVICE_INIT_SOCKET,        K4X_DEVICE_INIT_CONFIG,      K4X_DEVICE_INIT_ERROR,
    K4X_DEVICE_INIT_MEMORY,        K4X_DEVICE_INIT_PLATFORM,    K4X_DEVICE_INIT_CRYPTO,
    K4X_DEVICE_INIT_EXT,           K4X_DEVICE_INIT_SURFACE,     K4X_DEVICE_INIT_DEBUG,
    K4X_DEVICE_INIT_FILE,          K4X_DEVICE_INIT_COMPRESSION, K4X_DEVICE_INIT_CALLBACKS,
};

// One bit for each globals id, taken from the id's low five bits. Ids must stay below 32 to be
// distinct, as 33 would share its bit with 1.
u32 s_globalsMask;
k4xDevicePlatformInitFn s_platformInit = nullptr;

// The steady clock does not jump when the wall time is changed. Its starting point is arbitrary,
// so only differences between readings mean something.
u64 HostClockMs()
{
    using namespace std::chrono;
    return (u64)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Never null, because k4xDeviceSetClock puts HostClockMs in place of a null clock; k4xDeviceInit
// calls it unchecked.
k4xDeviceClockFn s_clock = HostClockMs;

// A service is off only when its key is found and nonzero. PLATFORM has no key and so cannot be
// turned off.
bool Disabled(const k4xDeviceService& s)
{
    int v = 0;
    return s.disableKey && QzTraceConfigGetInt("k4x", s.disableKey, &v) == 0 && v != 0;
}

}  // namespace

// Compares the whole value, so a mask of several bits finds nothing and gives null. The pointer
// leads into the live table, and functions entered through it are the ones that init and terminate
// call.
extern "C" k4xDeviceService* k4xDeviceFindService(k4xDeviceInitFlags bit)
{
    for (k4xDeviceService& s : s_services)
        if (s.bit == bit)
            return &s;
    return nullptr;
}

// Takes effect only if installed before the first k4xDeviceInit of a run. The previous function is
// returned so that the caller can put it back.
extern "C" k4xDevicePlatformInitFn k4xDeviceSetPlatformInit(k4xDevicePlatformInitFn init)
{
    k4xDevicePlatformInitFn previous = s_platformInit;
    s_platformInit = init;
    return previous;
}

extern "C" k4xDeviceClockFn k4xDeviceSetClock(k4xDeviceClockFn clock)
{
    k4xDeviceClockFn previous = s_clock;
    s_clock = clock ? clock : HostClockMs;
    return previous;
}

// Returns 1 only when a core service fails to start. Services started before that stay up with
// their bits set, and stopping them is left to a k4xDeviceTerminate call.
extern "C" int k4xDeviceInit(k4xDeviceInitFlags services)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    k4xInitGlobals(K4X_GLOBALS_DEVICE, g, sizeof *g);

    if (g->initialised == 0) {
        g->handleCPUExceptions = 1;
        // The overrides need -1 for "none", because the 0 left by clearing the record is a valid
        // architecture, ARM4T.
        g->overrideArch = -1;
        g->overrideVFP = -1;
        g->deviceState = K4X_DEVICE_STATE_RUNNING;
        if (s_platformInit)
            s_platformInit();
        g->initialised |= K4X_DEVICE_INIT_PLATFORM;
    }

    // Refreshed on every call, even when no service is left to start.
    g->lastFullYieldMs = s_clock();

    // Asking again for a running service does nothing: with 0x3 up, a request for 0x6 leaves 0x4.
    k4xDeviceInitFlags wanted = services & ~g->initialised;
    if (wanted == 0)
        return 0;
    QZ_TRACE(DEVICE, ("DeviceInit: services=%#010x [%#010x]", services, wanted));

    for (k4xDeviceInitFlags bit : k_initOrder) {
        if (!(wanted & bit))
            continue;
        k4xDeviceService* s = k4xDeviceFindService(bit);
        // A disabled service is skipped without counting as a failure, even a core one, and its
        // bit stays clear.
        if (Disabled(*s)) {
            QZ_TRACE(DEVICE, ("disabled: %s", s->name));
            continue;
        }
        QZ_TRACE(DEVICE, ("Initialising %s", s->name));
        if (!s->init) {
            QZ_TRACE(DEVICE, ("not built: %s", s->name));
            continue;
        }
        if (s->init() == K4X_RESULT_SUCCESS) {
            g->initialised |= bit;
            QZ_TRACE(DEVICE_VERBOSE, ("done %s init", s->name));
        } else {
            QZ_TRACE(DEVICE, ("error initialising %s", s->name));
            // Failure of a service that is not core just leaves its bit clear, and the walk goes
            // on.
            if (s->core)
                return 1;
        }
    }

    QZ_TRACE(DEVICE, ("DeviceInit done: services=%#010x", g->initialised));
    return 0;
}

extern "C" void k4xDeviceTerminate(k4xDeviceInitFlags services)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    k4xDeviceInitFlags wanted = services & g->initialised;

    for (k4xDeviceInitFlags bit : k_terminateOrder) {
        if (!(wanted & bit))
            continue;
        k4xDeviceService* s = k4xDeviceFindService(bit);
        QZ_TRACE(DEVICE, ("Terminating %s", s->name));
        // A service may have nothing to stop, as ERROR does. Its bit is cleared only afterwards,
        // so it still reads as up while it stops.
        if (s->terminate)
            s->terminate();
        // PLATFORM comes before CRYPTO, FILE, CALLBACKS and others in this order. Its bit is kept
        // until the walk is over, so checks for it still hold while those stop.
        if (bit != K4X_DEVICE_INIT_PLATFORM)
            g->initialised &= ~bit;
    }

    if (wanted & K4X_DEVICE_INIT_PLATFORM) {
        g->initialised &= ~K4X_DEVICE_INIT_PLATFORM;
        // Only releases the record, so the next k4xDeviceInit zeroes it. The contents remain for
        // now, and the trace below still reads them.
        k4xTerminateGlobals(K4X_GLOBALS_DEVICE);
    }

    QZ_TRACE(DEVICE, ("done k4xDeviceTerminate (remaining = %#x)", g->initialised));
}

// True when at least one of the given bits is up, not necessarily all of them.
extern "C" bool k4xDeviceIsInitialised(unsigned services)
{
    return (g_k4xDeviceGlobals.initialised & services) != 0;
}

// Zeroes the record on the first call for its id and leaves it alone on later calls until the id
// is released. The record must be plain data, since it is cleared with memset.
extern "C" void k4xInitGlobals(k4xGlobalsId id, void* record, unsigned size)
{
    QZ_TRACE(DEVICE_VERBOSE, ("k4xInitGlobals: start"));
    u32 bit = 1u << ((u32)id & 31);
    if (s_globalsMask & bit)
        return;
    memset(record, 0, size);
    s_globalsMask |= bit;
    QZ_TRACE(DEVICE_VERBOSE, ("k4xInitGlobals: end"));
}

extern "C" void k4xTerminateGlobals(k4xGlobalsId id)
{
    s_globalsMask &= ~(1u << ((u32)id & 31));
}

// Each record is zeroed at its next k4xInitGlobals, including the device's own with its bits of
// running services. Services should therefore be stopped first, as nothing here calls their
// terminate functions.
extern "C" void k4xTerminateAllGlobals(void)
{
    s_globalsMask = 0;
}
