// The loader's top level on the device thread: start-up (once per
// process run), the fixed set-up sequence before every application, the
// exec loop and the orderly shutdown.
#include "k4xloader_main.h"

#include <string.h>

#include "k4xapi_table.h"
#include "k4xconfig.h"
#include "k4xdebug.h"
#include "k4xdebug_print.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xexec.h"
#include "k4xexec_platform.h"
#include "k4xexec_stack.h"
#include "k4xfile.h"
#include "k4xloader.h"
#include "k4xloader_platform.h"
#include "k4xloader_services.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "k4xremote.h"
#include "k4xsplash.h"
#include "k4xstackswitch.h"
#include "k4xcallback.h"
#include "k4xsurface.h"
#include "k4xtimer.h"
#include "k4xwindow.h"
#include "qztrace.h"

namespace {

// SURFACE, TIMER, DEBUG, FILE, CONFIG, COMPRESSION, EXT.
const k4xDeviceInitFlags kFirstServices = 0x08216140u;
// Every service but MEMORY, which starts per application.
const k4xDeviceInitFlags kAllButMemory = 0xFFFDFFFFu;

// Opened on a normal start by k4xExecStartupCheck, or by UiOnlyMode when a restart ends that mode.
// The matching close is in k4xExecRun, k4xLoaderCleanup or the failure path of k4xExecInit.
void k4xExecAllowRemoteControl(void)
{
    k4xRemoteAllow();
}

void k4xExecCloseRemoteControl(void)
{
    k4xRemoteDisallow();
}

// Returns 1 to end the run, 0 to go on starting. The k4xExecStartUp call below is nested inside
// the outer one; firstStart is already 1, so it skips the F5 check and goes straight to
// k4xExecDoInit. On 0 the outer call runs k4xExecDoInit once more.
int UiOnlyMode(void)
{
    QZ_TRACE(DEVICE, ("F5 Held, going into UI only mode. App will not be executed."));
    // Only the main window lets the user leave this mode: a start-up that
    // ended before creating it ends the run.
    k4xExecStartUp();
    if (g_k4xSurfaceGlobals.mainWindow == NULL) {
        QZ_TRACE(DEVICE, ("UI only mode without a main window: ending the run"));
        return 1;
    }
    g_k4xDeviceGlobals.uiOnly = 1;
    k4xEmulatorPrefSet("SurfaceFullScreen", "false", false);
    while (!k4xDeviceCheckQuitRequest() && !g_k4xDeviceGlobals.restartRequest) {
        k4xSurfaceClear(255);
        k4xDebugPrint(0, 10, "`x000000F5 held, in UI only mode\n\nApplication not executed", false);
        k4xDeviceYield(100);
        k4xSurfaceShow();
    }
    // A restart wins over a quit when both are pending, since only restartRequest is looked at
    // here.
    if (!g_k4xDeviceGlobals.restartRequest)
        return 1;
    g_k4xDeviceGlobals.restartRequest = 0;
    g_k4xDeviceGlobals.uiOnly = 0;
    k4xExecAllowRemoteControl();
    return 0;
}

}  // namespace

extern "C" {

// k4xExecInit undoes its own steps when it fails, so that path returns without k4xLoaderCleanup;
// every later exit has to call it.
int k4xLoaderMain(void)
{
    if (k4xExecInit() != 0)
        return 1;
    char path[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xExecFindInitialApp(path) != 0) {
        k4xLoaderCleanup();
        return 1;
    }
    QZ_TRACE(LOADER, ("found initial K4X file: %s", path));
    if (k4xExecPushNext(path, NULL, NULL, NULL) != 0) {
        QZ_TRACE(LOADER, ("k4xExecPushNext failed"));
        k4xLoaderCleanup();
        return 1;
    }
    int result = k4xExecRun();
    k4xLoaderCleanup();
    return result;
}

// Services are registered first because SetupPaths, reached through k4xExecStartUp, already starts
// some of them by way of the lifecycle's table.
int k4xExecInit(void)
{
    k4xLoaderRegisterServices();
    k4xInitGlobals(K4X_GLOBALS_LOADER, &g_k4xLoaderGlobals, sizeof g_k4xLoaderGlobals);
    if (k4xMemoryBootstrap() != 0)
        return 1;
    if (k4xEmulatorConfigInit() != 0) {
        k4xEmulatorConfigTerminate();
        k4xMemoryShutdown();
        return 1;
    }
    if (k4xExecStartUp() == 0) {
        k4xEmulatorConfigSave(true);
        return 0;
    }
    QZ_TRACE(LOADER, ("k4xExecInit failed"));
    // Undone from the top down: services, remote control, emulator configuration, then memory.
    // Quitting UI-only mode also ends up here, so k4xLoaderMain returns 1 for it.
    k4xExecTerminate();
    k4xExecCloseRemoteControl();
    k4xEmulatorConfigTerminate();
    k4xMemoryShutdown();
    return 1;
}

int k4xExecStartUp(void)
{
    k4xInitGlobals(K4X_GLOBALS_LOADER, &g_k4xLoaderGlobals, sizeof g_k4xLoaderGlobals);
    if (!g_k4xLoaderGlobals.firstStart) {
        // Set before the check, not after: UiOnlyMode calls k4xExecStartUp again and would
        // otherwise re-enter the check without end. For the same reason the repeated
        // k4xInitGlobals above must leave a record in use unchanged.
        g_k4xLoaderGlobals.firstStart = 1;
        if (k4xExecStartupCheck() != 0)
            return 1;
    }
    return k4xExecDoInit(NULL);
}

int k4xExecStartupCheck(void)
{
    k4xExecSetErrorMode_platform();
    QZ_TRACE(DEVICE, ("waiting for F5"));
    // F5 has to stay down for more than 1000 ms. With start at 5000, a key still down at 6001
    // enters UI-only mode; one released at 5400 ends the loop and start-up goes on. If F5 is up at
    // the first test, there is no wait.
    u64 start = k4xTimerGetMsInternal();
    while (k4xExecIsF5Down_platform()) {
        if (k4xTimerGetMsInternal() - start > 1000)
            return UiOnlyMode();
    }
    QZ_TRACE(DEVICE, ("Hold F5 on startup to go into UI only mode."));
    k4xExecAllowRemoteControl();
    return 0;
}

// A failure in SetupPaths doesn't stop the steps after it: the API table is still built and the
// state still becomes RUNNING. The error only reaches the caller through r.
int k4xExecDoInit(const char* root)
{
    int r = SetupPaths(root);
    if (r != 0) {
        QZ_TRACE(LOADER, ("k4xExecDoInit returned with an error"));
        k4xExecShowPendingOutOfMemory();
    }
    // Built again each time: what an earlier pass built is freed first.
    k4xApiTableFree(&g_k4xLoaderGlobals.apiTable);
    k4xApiTableBuild(&g_k4xLoaderGlobals.apiTable);
    k4xApiTableSetCurrent(&g_k4xLoaderGlobals.apiTable);
    g_k4xDeviceGlobals.deviceState = K4X_DEVICE_STATE_RUNNING;
    return r;
}

int SetupPaths(const char* root)
{
    if (k4xMemoryBootstrap() != 0)
        return 1;
    // Only the services needed to find and read the configuration start here. The rest wait for
    // the second k4xDeviceInit, after the settings have been read.
    if (k4xDeviceInit(kFirstServices) != 0)
        return 1;
    QZ_TRACE(DEVICE, ("SetupPaths: %s", root != NULL ? root : "NULL"));
    if (k4xExecSetupPaths() != 0) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Setting data paths failed");
        return 1;
    }
    if (root != NULL && root[0] != '\0')
        k4xFileSetRoot(root);
    // Only the result 2 stops start-up; any other value carries on.
    if (k4xExecReadConfigFiles() == 2) {
        QZ_TRACE(LOADER, ("Error reading config files"));
        return 1;
    }
    QzTraceReset();
    // The result is dropped on purpose of flow: too little memory shows its message, but start-up
    // continues.
    k4xExecMemoryCheck();
    k4xMetricsSetup();
    k4xDeviceReadSettings();
    k4xDebugReadSettings(0);
    k4xFileSetupExtraDrives();
    k4xWindowLoadDefaults();
    k4xSurfaceApplySettings();
    QZ_TRACE(DEVICE, ("Calling k4xDeviceInit()"));
    if (k4xDeviceInit(kAllButMemory) != 0) {
        QZ_TRACE(DEVICE, ("error during k4xDeviceInit()"));
        return 1;
    }
    k4xExecShowDebugSplash();
    k4xExecStartSplash();
    k4xDebugReadSettings(0);
    k4xStackSwitchInit();
    QZ_TRACE(DEVICE, ("k4xExecInit Done"));
    return 0;
}

int k4xExecMemoryCheck(void)
{
    int freeRam = k4xDeviceGetInt(6);
    QZ_TRACE(DEVICE, ("k4xExecMemoryCheck: Memory free: %d", freeRam));
    int required = 0x10000;
    k4xConfigGetIntDeprecated("k4x", "core", "MemRequired", &required);
    // A free amount of -1 passes, as does the skip setting. With required still at 65536, 65536
    // bytes free pass and 65535 fail.
    if (k4xConfigGetK4XBool("SkipFreeRamCheck", false) || freeRam == -1 || freeRam >= required)
        return 0;
    k4xExecShowOutOfMemory();
    return 1;
}

void k4xExecShowPendingOutOfMemory(void)
{
    if (k4xMemoryGetOutOfMemoryFlag())
        k4xExecShowOutOfMemory();
    // Cleared whether or not it was set, so one shortage is not shown again by the next pass.
    k4xMemoryClearOutOfMemoryFlag();
}

int k4xExecTerminate(void)
{
    g_k4xDeviceGlobals.deviceState = K4X_DEVICE_STATE_QUITTING;
    k4xStackSwitchTerminate();
    k4xFileRemoveAllUserFileSystems();
    k4xCallbacksRemoveAll();
    // All bits set, so this includes the MEMORY service that kAllButMemory leaves out.
    k4xDeviceTerminate((k4xDeviceInitFlags)-1);
    k4xApiTableFree(&g_k4xLoaderGlobals.apiTable);
    return 0;
}

int k4xExecRun(void)
{
    int result = k4xExecDoExecuteLoop();
    k4xExecCloseRemoteControl();
    // Tells k4xLoaderCleanup that remote control is already closed, and lets a later start run the
    // F5 check again.
    g_k4xLoaderGlobals.firstStart = 0;
    return result;
}

void k4xLoaderCleanup(void)
{
    // Still 1 only when k4xExecRun was never reached, as when no initial application was found. It
    // must be read before the loader's globals are terminated below.
    if (g_k4xLoaderGlobals.firstStart)
        k4xExecCloseRemoteControl();
    k4xEmulatorConfigTerminate();
    k4xTerminateGlobals(K4X_GLOBALS_LOADER);
    k4xMemoryShutdown();
    k4xTerminateAllGlobals();
}

}  // extern "C"
