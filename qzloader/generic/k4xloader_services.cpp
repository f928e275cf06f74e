// Connects every service of this build to the device lifecycle: its init
// and terminate functions in the lifecycle's table. Done once when the
// loader starts, so that the modules' own tests link only what they use.
#include "k4xloader_services.h"

#include "k4xcallback.h"
#include "k4xcamera.h"
#include "k4xaccelerometer.h"
#include "k4xaudio.h"
#include "k4xapi_table.h"
#include "k4xcompression.h"
#include "k4xcontacts.h"
#include "k4xconfig.h"
#include "k4xcrypto.h"
#include "k4xerror.h"
#include "k4xloader_platform.h"
#include "k4xdebug.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xext.h"
#include "k4xfibre.h"
#include "k4xfile.h"
#include "k4xgl_device.h"
#include "k4xgl_thunks.h"
#include "k4xkeyboard.h"
#include "k4xmedia.h"
#include "k4xlocation.h"
#include "k4xpointer.h"
#include "k4xsms.h"
#include "k4xsocket.h"
#include "k4xsound.h"
#include "k4xsound_record.h"
#include "k4xmemory.h"
#include "k4xsurface.h"
#include "k4xtimer.h"
#include "k4xvideo.h"
#include "k4xwindow.h"
#include "k4xzeroconf.h"
#include "k4xvibra.h"

namespace {

// Fits k4xExtRegisterAll to the lifecycle's init signature: 0 stays 0, and any other result
// becomes 1.
k4xResult ExtInit(void)
{
    return k4xExtRegisterAll() == 0 ? 0 : 1;
}

// For services with nothing to start (secure storage).
k4xResult NothingToStart(void)
{
    return 0;
}

// One row of kServices. The bit is the key by which k4xLoaderRegisterServices finds the
// lifecycle's entry, and the two functions are then copied into that entry. A row's position
// therefore doesn't decide which service it belongs to; a wrong bit would put the functions on
// another service.
struct ServiceFunctions {
    k4xDeviceInitFlags bit;
    k4xDeviceServiceInitFn init;
    // May be nullptr, as for storage, which has nothing to stop; it is copied into the entry as it
    // is.
    k4xDeviceServiceTerminateFn terminate;
};

// Services not listed are not part of this build: the lifecycle skips
// them.
const ServiceFunctions kServices[] = {
    {K4X_DEVICE_INIT_CALLBACKS, k4xCallbacksInit, k4xCallbacksTerminate},
    {K4X_DEVICE_INIT_FILE, k4xFileInit, k4xFileTerminate},
    {K4X_DEVICE_INIT_DEBUG, k4xDebugInit, k4xDebugTerminate},
    {K4X_DEVICE_INIT_SURFACE, k4xSurfaceInit, k4xSurfaceTerminate},
    {K4X_DEVICE_INIT_EXT, ExtInit, k4xExtTerminateAll},
    {K4X_DEVICE_INIT_CONFIG, k4xConfigInit, k4xConfigTerminate},
    {K4X_DEVICE_INIT_MEMORY, k4xMemoryInit, k4xMemoryTerminate},
    {K4X_DEVICE_INIT_TIMER, k4xTimerInit, k4xTimerTerminate},
    {K4X_DEVICE_INIT_FIBRE, k4xFibreInit, k4xFibreTerminate},
    {K4X_DEVICE_INIT_KEYBOARD, k4xKeyboardInit, k4xKeyboardTerminate},
    {K4X_DEVICE_INIT_POINTER, k4xPointerInit, k4xPointerTerminate},
    {K4X_DEVICE_INIT_COMPRESSION, k4xCompressionInit, k4xCompressionTerminate},
    {K4X_DEVICE_INIT_CRYPTO, k4xCryptoInit, k4xCryptoTerminate},
    {K4X_DEVICE_INIT_STORAGE, NothingToStart, nullptr},
    {K4X_DEVICE_INIT_SOCKET, k4xSocketInit, k4xSocketTerminate},
    {K4X_DEVICE_INIT_VIBRA, k4xVibraInit, k4xVibraTerminate},
    {K4X_DEVICE_INIT_CAMERA, k4xCameraInit, k4xCameraTerminate},
    {K4X_DEVICE_INIT_GL, k4xGLInit, k4xGLTerminate},
    {K4X_DEVICE_INIT_ACCELEROMETER, k4xAccelerometerInit, k4xAccelerometerTerminate},
    {K4X_DEVICE_INIT_SOUND, k4xSoundInit, k4xSoundTerminate},
    {K4X_DEVICE_INIT_VIDEO, k4xVideoInit, k4xVideoTerminate},
    {K4X_DEVICE_INIT_AUDIO, k4xAudioInit, k4xAudioTerminate},
};

// One row of kFrontEnds, handed field by field to k4xExtSetFrontEnd. The name is passed on exactly
// as written, so changing its spelling registers the front end under a different name. Every row
// gives getFunctions; init and terminate may be NULL, and some rows, such as Compass, have an init
// with no terminate.
struct FrontEnd {
    const char* name;
    k4xExtGetFunctionsFn getFunctions;
    k4xExtInitFn init;
    k4xExtTerminateFn terminate;
};

// The extensions' front ends of this build (bellweir/extensions).
const FrontEnd kFrontEnds[] = {
    {"Contacts", k4xExtGet_Contacts, k4xContactsInit, k4xContactsTerminate},
    {"Compass", k4xExtGet_Compass, k4xCompassInit, NULL},
    {"k4xExtEmulatorConfig", k4xExtGet_EmulatorConfig, NULL, NULL},
    {"k4xExtSocketOpt", k4xExtGet_SocketOpt, NULL, NULL},
    {"SoundRecord", k4xExtGet_SoundRecord, k4xSoundRecordInit, k4xSoundRecordTerminate},
    {"Window", k4xExtGet_Window, k4xWindowInit, NULL},
    {"k4xExtZeroConf", k4xExtGet_ZeroConf, k4xZeroConfInit, k4xZeroConfTerminate},
    {"Clipboard", k4xExtGet_Clipboard, NULL, NULL},
    {"k4xExtLoadLibaray", k4xExtGet_Library, NULL, NULL},
    {"Location", k4xExtGet_Location, k4xLocationInit, NULL},
    {"Metrics", k4xExtGet_Metrics, NULL, NULL},
    {"k4xNDSSimulator", k4xExtGet_NDSSimulator, NULL, NULL},
    {"k4xExtOSExec", k4xExtGet_OSExec, NULL, NULL},
    {"k4xOSReadString", k4xExtGet_OSReadString, NULL, NULL},
    {"k4xSMS", k4xExtGet_SMS, k4xSMSInit, NULL},
    {"k4xExtDebugHeap", k4xExtGet_debugHeap, NULL, NULL},
    {"k4xExtTest", k4xExtGet_test, NULL, NULL},
    {"Win32Surface", k4xExtGet_Win32Surface, NULL, NULL},
};

}  // namespace

// Must run before the first k4xDeviceInit, which is why k4xExecInit calls it ahead of everything
// else. It calls none of the init or terminate functions in the two tables, only hands them over;
// they are started later from SetupPaths, in two groups.
extern "C" void k4xLoaderRegisterServices(void)
{
    for (const ServiceFunctions& s : kServices) {
        k4xDeviceService* service = k4xDeviceFindService(s.bit);
        // A bit the lifecycle has no entry for is passed over without a message, so a new row in
        // kServices has no effect until the lifecycle knows its bit.
        if (service != nullptr) {
            // Replaces whatever the entry held, so running the registration again leaves the same
            // functions in place.
            service->init = s.init;
            service->terminate = s.terminate;
        }
    }
    for (const FrontEnd& f : kFrontEnds)
        k4xExtSetFrontEnd(f.name, f.getFunctions, f.init, f.terminate);
    k4xDeviceSetPlatformInit(k4xDevicePlatformInit);
    // The media engine starts on the GL trampoline's large stack.
    k4xMediaSetStackCall(k4xGLStackCall);
    // Only the function is handed over at this point. On a first start the API table it belongs to
    // is built later, by k4xExecDoInit.
    k4xErrorSetFunctionNamer(k4xApiTableGetName);
    // Kept after the loop over kServices: if it ran earlier, the loop would overwrite any init or
    // terminate function the host had put into a listed service's entry.
    k4xLoaderInstall_platform();
}
