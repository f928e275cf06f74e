// The DEBUG service's start and stop, its settings, and the decisions of
// the assert and error boxes (settings, application callbacks, or the
// user's answer in the dialog).
#include "k4xdebug.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmetrics.h"
#include "qztrace.h"

namespace {

k4xDebugGlobals* const g = &g_k4xDebugGlobals;

// Boxes asked for while the service is down (between two application runs,
// at the end of the run) answer by the modes last read, never with a
// dialog the settings ruled out.
u16 ErrorBoxMode()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_DEBUG) ? g->errorBoxMode : k4xDebugKeptErrorBoxMode();
}

u16 AssertBoxMode()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_DEBUG) ? g->assertBoxMode : k4xDebugKeptAssertBoxMode();
}

// Leaves the loader through the exit the device service installed in the
// assert core (the C library's exit until then).
void ExitLoader(int code)
{
    QzExitLoaderFn exitLoader = QzAssertSetExitLoader(NULL);
    QzAssertSetExitLoader(exitLoader);
    if (exitLoader != NULL)
        exitLoader(code);
    else
        exit(code);
}

// Hands a box's text to the DEBUG callbacks (their systemData is the
// text itself); true when one ran.
bool DispatchToCallbacks(s32 notification, const char* text, s32* answer)
{
    s32 result = 0;
    bool ran = k4xCallbacksDispatch(K4X_DEVICE_DEBUG, notification, const_cast<char*>(text),
                                    (u32)strlen(text) + 1, &result, NULL, false) == 0;
    *answer = result;
    return ran;
}

const char* Text(const char* s)
{
    return s != NULL ? s : "";
}

// Device properties of the banner.
enum {
    kPropOs = 0,
    kPropClass = 1,
    kPropId = 2,
    kPropPhone = 3,
    kPropOsVersion = 13,
    kPropName = 21,
    kPropUniqueId = 25,
    kPropMemory = 7,
};

void PrintBanner()
{
    k4xDebugOutputString("Quorvex SDK v4.3.7 [257366] (K4X Loader v4.25.1)\n");
    k4xDebugOutputString("Handset simulator for desktop Windows\n");
    k4xDebugOutputString("System Info:\n");
    // Each string property is printed before the next one is read: they
    // share one buffer.
    s32 os = k4xDeviceGetInt(kPropOs);
    k4xDebugOutputf(" OS           : %s (%ld)\n", Text(k4xDeviceGetString(kPropOs)), (long)os);
    s32 version = k4xDeviceGetInt(kPropOsVersion);
    if (version == -1)
        version = 0;
    k4xDebugOutputf(" OS Version   : %s (%d.%d)\n", Text(k4xDeviceGetString(kPropOsVersion)),
                    (int)((u32)version >> 16), (int)(version & 0xFFFF));
    s32 id = k4xDeviceGetInt(kPropId);
    if (os == 2)
        k4xDebugOutputf(" Device ID    : %s (%ld)\n", Text(k4xDeviceGetString(kPropId)), (long)id);
    else
        k4xDebugOutputf(" Device ID    : %s (%#lx)\n", Text(k4xDeviceGetString(kPropId)),
                        (unsigned long)(u32)id);
    s32 deviceClass = k4xDeviceGetInt(kPropClass);
    k4xDebugOutputf(" Device Class : %s (%ld)\n", Text(k4xDeviceGetString(kPropClass)), (long)deviceClass);
    k4xDebugOutputf(" Phone Number : %s\n", Text(k4xDeviceGetString(kPropPhone)));
    k4xDebugOutputf(" Unique ID    : %s\n", Text(k4xDeviceGetString(kPropUniqueId)));
    k4xDebugOutputf(" Device Name  : %s\n", Text(k4xDeviceGetString(kPropName)));
    s32 memory = k4xDeviceGetInt(kPropMemory);
    if (memory != -1)
        k4xDebugOutputf(" Memory       : %dk\n", (int)(memory / 1024));
}

int AssertShowBox(int type, const char* text)
{
    return k4xDebugAssertShow(type, text);
}

int ErrorShowBox(int type, const char* text)
{
    return k4xDebugErrorShow(type, text);
}
}  // namespace

extern "C" {

k4xResult k4xDebugInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_DEBUG, g, sizeof *g);
    // The box modes last read answer until the settings are read again: a
    // restart must not bring back the dialogs an unattended run ruled out.
    g->errorBoxMode = k4xDebugKeptErrorBoxMode();
    g->assertBoxMode = k4xDebugKeptAssertBoxMode();
    QzTraceStateInit();
    k4xDebugSetInt(K4X_DEBUG_FONT_SCALE, 1);
    g->assertions = 1;
    g->console = 1;
    g->tracing = 1;
    QzTraceSetLineSink(k4xDebugTraceLine);
    QzTraceSetBoxes(AssertShowBox, ErrorShowBox);
    QzTracePrintf("-- START TRACE --");
    k4xDebugTraceToFile(true);
    PrintBanner();
    k4xMetricsCreateStore();
    return 0;
}

void k4xDebugTerminate(void)
{
    QzTracePrintf("-- END TRACE --");
    g->traceFileName[0] = '\0';
    g->traceToFileActive = 0;
    QzTraceStateTerminate();
    k4xMetricsDestroyStore();
    k4xTerminateGlobals(K4X_GLOBALS_DEBUG);
}

void k4xDebugReadSettings(bool onlyStopModes)
{
    if (!onlyStopModes) {
        g->console = k4xConfigGetK4XBool("TraceToConsole", true) != 0;
        k4xDebugTraceToFile(k4xConfigGetK4XBool("TraceToFile", true) != 0);
        g->traceToSurface = k4xConfigGetK4XBool("TraceToSurface", false) != 0;
        g->tracing = k4xConfigGetK4XBool("Tracing", true) != 0;
        g->assertBoxMode =
            k4xConfigGetK4XBool("AssertDontStop", false) != 0 ? K4X_DEBUG_BOX_DONTSTOP : K4X_DEBUG_BOX_ASK;
        g->assertions = k4xConfigGetK4XBool("Assertions", true) != 0;
    }
    g->errorBoxMode =
        k4xConfigGetK4XBool("ErrorDontStop", false) != 0 ? K4X_DEBUG_BOX_DONTSTOP : K4X_DEBUG_BOX_ASK;
    if (k4xDebugAutoStopActive()) {
        if (g->errorBoxMode == K4X_DEBUG_BOX_ASK)
            g->errorBoxMode = K4X_DEBUG_BOX_STOP;
        if (g->assertBoxMode == K4X_DEBUG_BOX_ASK)
            g->assertBoxMode = K4X_DEBUG_BOX_STOP;
    }
    k4xDebugKeepBoxModes(g->errorBoxMode, g->assertBoxMode);
}
s32 k4xDebugErrorShow(s32 type, const char* text)
{
    if (g->showing)
        return 0;
    g->showing = 1;
    if (text == NULL)
        text = "";
    k4xDebugTraceMessage("DEBUG", "k4xDebugErrorShow %p type=%d '%s'", (void*)NULL, (int)type, text);
    s32 answer = 0;
    if (DispatchToCallbacks(K4X_DEBUG_NOTIFY_ERROR, text, &answer) && answer == 0) {
        g->showing = 0;
        return 0;
    }
    u16 mode = ErrorBoxMode();
    if (mode == K4X_DEBUG_BOX_DONTSTOP) {
        g->showing = 0;
        return 0;
    }
    if (mode == K4X_DEBUG_BOX_STOP) {
        QZ_TRACE(DEBUG, ("exiting in k4xDebugErrorShow"));
        ExitLoader(1);
        g->showing = 0;
        return 1;
    }
    s32 r = k4xDebugShowBox(type, text, false);
    g->showing = 0;
    return r;
}

s32 k4xDebugAssertShow(s32 type, const char* text)
{
    if (g->showing)
        return 0;
    g->showing = 1;
    char* report = QzAssertReportBuffer();
    k4xDebugTraceMessage("DEBUG", "k4xDebugAssertShow %p type=%d '%s'", (void*)NULL, (int)type,
                         text != NULL ? text : report);
    if (text == NULL) {
        text = report;
    } else if (text != report) {
        strncpy(report, text, QZ_ASSERT_REPORT_SIZE - 1);
        report[QZ_ASSERT_REPORT_SIZE - 1] = '\0';
        text = report;
    }
    if (!g->assertions) {
        g->showing = 0;
        return 0;
    }
    s32 answer = 0;
    if (DispatchToCallbacks(K4X_DEBUG_NOTIFY_ASSERT, text, &answer) && answer != 3) {
        g->showing = 0;
        return answer;
    }
    u16 mode = AssertBoxMode();
    if (mode == K4X_DEBUG_BOX_DONTSTOP) {
        g->showing = 0;
        return 0;
    }
    if (mode == K4X_DEBUG_BOX_STOP) {
        QZ_TRACE(DEBUG, ("exiting in k4xDebugAssertShow"));
        g->showing = 0;
        return 1;
    }
    s32 r = k4xDebugShowBox(type, text, true);
    g->showing = 0;
    return r;
}

s32 k4xDebugShowBox(s32 type, const char* text, bool isAssert)
{
    if (text == NULL)
        text = "<null text pointer>";
    g->dialogType = type;
    g->dialogIsAssert = isAssert ? 1 : 0;
    strncpy(g->dialogText, text, K4X_DEBUG_DIALOG_TEXT - 1);
    g->dialogText[K4X_DEBUG_DIALOG_TEXT - 1] = '\0';
    g->dialogWidth = 2048;
    g->dialogHeight = 2048;
    g->dialogResult = 0;
    return k4xDebugShowDialog_platform();
}

s32 k4xDebugShowDialog(s32 type, const char* text, bool isAssert)
{
    return k4xDebugShowBox(type, text, isAssert);
}

}  // extern "C"
