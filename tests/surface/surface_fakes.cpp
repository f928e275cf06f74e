/*
 * Stands in for the services the surface code calls and keeps what passes through them in g_fake,
 * where a test sets the inputs and reads the records. FakeReset must come first: it empties g_fake
 * and directs the trace core's lines and its assert and error boxes into it. Settings, preferences
 * and the clock are then answered from g_fake, and callbacks are registered in and dispatched from
 * its list. FakeEnd detaches the trace core again and frees the guarded blocks still alive.
 */
#include "surface_fakes.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>

#include "k4xdebug.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xsurface_deps.h"
#include "qztrace.h"

FakeServices g_fake;

// The debug service's record, which the surface reads for its overlay.
k4xDebugGlobals g_k4xDebugGlobals;

namespace {

// True between FakeReset and FakeEnd, so the trace core is not terminated before it was set up,
// nor twice.
bool g_recording;

void Sink(const char* line)
{
    g_fake.traces.push_back(line);
}

// Answering "continue" lets the code under test run on after a report, so a test can check both
// the report and what followed.
int AssertBox(int, const char* text)
{
    g_fake.asserts.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

int ErrorBox(int, const char* text)
{
    g_fake.boxes.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

// k4xFreeOSGuarded takes the block off g_fake.blocks itself; that is what ends this loop.
void FreeBlocks()
{
    while (!g_fake.blocks.empty())
        k4xFreeOSGuarded(g_fake.blocks.back());
}

}  // namespace

bool FakeServices::Traced(const std::string& text) const
{
    for (const std::string& t : traces)
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

void FakeReset()
{
    // Must run before g_fake is replaced: the new, empty block list would lose the pointers to
    // blocks still allocated.
    FakeEnd();
    g_fake = FakeServices();
    QzTraceStateInit();
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    k4xErrorResetGlobals();
    k4xErrorEnable();  // as while application code runs
    g_recording = true;
}

void FakeEnd()
{
    if (g_recording) {
        k4xErrorResetGlobals();
        QzTraceSetLineSink(nullptr);
        QzTraceSetBoxes(nullptr, nullptr);
        QzTraceStateTerminate();
        g_recording = false;
    }
    FreeBlocks();
}

SurfaceError TakeSurfaceError()
{
    // A reference to the live record, so code, priority and both texts are copied into out before
    // k4xErrorGet clears the code.
    const k4xErrorInfo& e = g_k4xDeviceGlobals.errors[K4X_DEVICE_SURFACE];
    SurfaceError out{e.code, e.priority, e.text, g_k4xDeviceGlobals.errorDetail};
    k4xErrorGet(K4X_DEVICE_SURFACE);
    return out;
}

extern "C" {

int k4xConfigGetK4XBool(const char* name, bool defaultValue)
{
    auto it = g_fake.k4xBools.find(name);
    return it == g_fake.k4xBools.end() ? defaultValue : it->second;
}

int k4xEmulatorConfigGetInt(const char* name)
{
    auto it = g_fake.config.find(name);
    return it == g_fake.config.end() ? 0 : it->second;
}

// The pointer belongs to the map's string and holds only until the test changes or removes that
// entry, or resets the fakes.
const char* k4xEmulatorConfigGetString(const char* name)
{
    auto it = g_fake.configText.find(name);
    return it == g_fake.configText.end() ? "" : it->second.c_str();
}

void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_fake.handlers[name] = handler;
}

// A preference the test did not set reads as 1, whereas an unset device setting reads as 0.
int k4xEmulatorPrefGetInt(const char* name)
{
    auto it = g_fake.prefs.find(name);
    return it == g_fake.prefs.end() ? 1 : it->second;
}

void k4xEmulatorPrefSetHandler(const char*, void (*)(const char*))
{}

// Returns 1 for a null function or a notification number outside the device's count. Registering
// the same function twice makes two entries, and both are called.
s32 k4xCallbacksRegister(s32 deviceID, s32 numNotifications, s32 notification, void* func, void* userData,
                         bool)
{
    if (func == NULL || notification >= numNotifications)
        return 1;
    g_fake.callbacks.push_back(FakeRegistration{deviceID, notification, func, userData});
    return 0;
}

// Removes the first entry matching device, notification and function; the user data is not
// compared. Returns 1 when nothing matches.
s32 k4xCallbacksUnRegister(s32 deviceID, s32, s32 notification, void* func, void*)
{
    auto& c = g_fake.callbacks;
    auto it = std::find_if(c.begin(), c.end(), [&](const FakeRegistration& r) {
        return r.device == deviceID && r.notification == notification && r.func == func;
    });
    if (it == c.end())
        return 1;
    c.erase(it);
    return 0;
}

k4xResult k4xSurfaceRegister(s32 notification, void* func, void* userData)
{
    return k4xCallbacksRegister(K4X_DEVICE_SURFACE, 2, notification, func, userData, false);
}

k4xResult k4xSurfaceUnRegister(s32 notification, void* func)
{
    return k4xCallbacksUnRegister(K4X_DEVICE_SURFACE, 2, notification, func, NULL);
}

s32 k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, u32, s32* result, void*, bool)
{
    bool called = false;
    // Handlers run from a copy, so one may register or unregister during the dispatch without
    // upsetting the loop. An entry removed meanwhile is still called this time.
    std::vector<FakeRegistration> copy = g_fake.callbacks;
    for (const FakeRegistration& r : copy) {
        if (r.device != deviceID || r.notification != notification)
            continue;
        s32 v = ((s32(*)(void*, void*))r.func)(systemData, r.userData);
        // With several handlers the last one's value stays; with none, result is left untouched
        // and the call returns 1.
        if (result)
            *result = v;
        called = true;
    }
    return called ? 0 : 1;
}

// Time stands still until the test moves g_fake.now.
u64 k4xTimerGetMsInternal(void)
{
    return g_fake.now;
}

void k4xDebugPrint(int x, int y, const char* text, bool)
{
    g_fake.prints.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + text);
}

s32 k4xDebugSetInt(s32 property, s32 value)
{
    g_fake.debugInts[property] = value;
    return 0;
}

// The remote-control link's frame step, which Show runs last: not part of
// these tests.
void k4xRemoteUpdateFrame(void)
{}

}  // extern "C"
