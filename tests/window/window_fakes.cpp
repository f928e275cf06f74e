/*
 * Link-time replacements for the k4x functions the window code calls, answering from and recording
 * into the one WindowWorld held here. Settings are stored as text and converted at each read, so a
 * test steers the code by changing an entry and later looks at the counters, events and lines left
 * behind. The trace core is reached through three hooks: a line sink and two box functions.
 * WorldReset must come before a test uses any of this and WorldEnd after it, because the hooks and
 * the error service are global state.
 */
#include "window_fakes.h"

#include "../support/fake_settings.h"

#include <stdlib.h>
#include <string.h>

#include <winsock2.h>
#include <windows.h>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xcallback.h"
#include "k4xsurface_deps.h"
#include "qztrace.h"

namespace {

WindowWorld g_world;
// True between WorldReset and WorldEnd. It lets WorldReset call WorldEnd unconditionally, even the
// first time, when there is no trace core to terminate.
bool g_recording;

void Sink(const char* line)
{
    g_world.traces.push_back(line);
}

// Answering "continue" lets the code under test run on, so a test can check both the assert's text
// and what happened after it.
int AssertBox(int, const char* text)
{
    g_world.asserts.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

int ErrorBox(int, const char* text)
{
    g_world.boxes.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

// A missing setting reads as 0, as does text with no leading number: "RGB565" gives 0. The words
// true and false match in any case, but the "Rot" prefix must be spelt exactly.
int AsInt(const char* v)
{
    if (v == NULL)
        return 0;
    if (_stricmp(v, "true") == 0)
        return 1;
    if (_stricmp(v, "false") == 0)
        return 0;
    // Rotations keep their degrees: "Rot90" skips three characters and gives 90, "Rot0" gives 0.
    if (strncmp(v, "Rot", 3) == 0)
        return atoi(v + 3);
    return atoi(v);
}

}  // namespace

WindowWorld& world()
{
    return g_world;
}

bool WindowWorld::Traced(const std::string& text) const
{
    return FakeLinesHave(traces, text);
}

bool WindowWorld::Boxed(const std::string& text) const
{
    return FakeLinesHave(boxes, text);
}

// Dispatched and enqueued events both come back, told apart by their queued flag. The result is a
// copy, so events recorded later don't change it.
std::vector<FakeEvent> WindowWorld::Events(s32 device, s32 notification) const
{
    std::vector<FakeEvent> out;
    for (const FakeEvent& e : events)
        if (e.device == device && e.notification == notification)
            out.push_back(e);
    return out;
}

void WorldReset()
{
    // Ends a world that an earlier test left running, so the trace core is not initialised twice
    // in a row.
    WorldEnd();
    // This drops the registered setting handlers too, so the code under test has to register its
    // handlers after the reset. References obtained from world() remain valid, since the object is
    // assigned and not replaced.
    g_world = WindowWorld();
    WindowWorld& w = g_world;
    w.config = {{"SurfaceWidth", "176"},
                {"SurfaceHeight", "208"},
                {"SurfaceRotation", "Rot0"},
                {"SurfacePixelType", "RGB565"},
                {"SurfacePitch", "0"},
                {"SurfaceDoubleBuffer", "false"},
                {"SurfaceUnalign", "false"},
                {"SurfaceUseMultiBuffers", "false"},
                {"BacklightTimeout", "0"},
                {"PointerAvailable", "true"},
                {"PointerMultiTouchAvailable", "false"},
                {"PointerMultiSimulationMode", "false"},
                {"SurfaceDisableWhenGLIsActive", "false"}};
    w.prefs = {{"SurfaceZoomX", "1"},
               {"SurfaceZoomY", "1"},
               {"SurfaceNoScaling", "false"},
               {"SurfaceFullScreen", "false"},
               {"SurfacePreFullscreenWidth", "320"},
               {"SurfacePreFullscreenHeight", "480"},
               {"SurfaceFilter", "false"},
               {"SurfaceUseDirectDraw", "false"},
               {"DisplaySkin", "false"},
               {"SkinImage", "iphone_surround2.bmp"},
               {"SkinImageWidth", "400"},
               {"SkinImageHeight", "736"},
               {"SkinImageBoxX", "43"},
               {"SkinImageBoxY", "137"},
               {"SkinImageBoxWidth", "320"},
               {"SkinImageBoxHeight", "480"},
               {"EmulatorRotateAgainstSurface", "false"},
               {"WindowTitle", "Quorvex System"},
               {"WindowPosX", "0"},
               {"WindowPosY", "0"},
               {"BacklightShow", "true"}};
    QzTraceStateInit();
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    k4xErrorSetDetail(NULL);
    k4xErrorEnable();
    g_recording = true;
}

void WorldEnd()
{
    if (!g_recording)
        return;
    k4xErrorDisable();
    // The hooks go before the trace core does, so nothing traced while it terminates is added to
    // the record. The world itself is not cleared and can still be read until the next WorldReset.
    QzTraceSetLineSink(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceStateTerminate();
    g_recording = false;
}

// The emulator setter below comes through here as well, so a change made by the code under test
// takes the same path as one made by a test.
void SetConfig(const char* name, const char* value)
{
    FakeSettingSet(g_world.config, g_world.configHandlers, name, value);
}
void SetPref(const char* name, const char* value)
{
    FakeSettingSet(g_world.prefs, g_world.prefHandlers, name, value);
}

extern "C" {

// Settings stores.
int k4xEmulatorConfigGetInt(const char* name)
{
    return AsInt(FakeSettingFind(g_world.config, name));
}
const char* k4xEmulatorConfigGetString(const char* name)
{
    const char* v = FakeSettingFind(g_world.config, name);
    return v ? v : "";
}
int k4xEmulatorConfigSet(const char* name, const char* value, bool)
{
    SetConfig(name, value);
    return 0;
}

// One handler per name: a second registration replaces the first. Registering does not call the
// handler.
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_world.configHandlers[name] = handler;
}
void k4xEmulatorConfigSave(bool)
{
    ++g_world.configSaves;
}

int k4xEmulatorPrefGetInt(const char* name)
{
    return AsInt(FakeSettingFind(g_world.prefs, name));
}
float k4xEmulatorPrefGetFloat(const char* name)
{
    const char* v = FakeSettingFind(g_world.prefs, name);
    return v ? (float)atof(v) : 0.0f;
}
const char* k4xEmulatorPrefGetString(const char* name)
{
    const char* v = FakeSettingFind(g_world.prefs, name);
    return v ? v : "";
}
int k4xEmulatorPrefSet(const char* name, const char* value, bool)
{
    SetPref(name, value);
    return 0;
}
void k4xEmulatorPrefSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_world.prefHandlers[name] = handler;
}
void k4xEmulatorPrefSave(void)
{
    ++g_world.prefSaves;
}

// Only the group "commandline" reads the command-line map; any other group reads the k4x map. A
// missing name returns 1 and leaves the output untouched, so a value the caller put there
// beforehand survives.
k4xResult k4xConfigGetIntDeprecated(const char* newGroup, const char*, const char* name, int* out)
{
    const std::map<std::string, std::string>& m =
        strcmp(newGroup, "commandline") == 0 ? g_world.commandLine : g_world.k4x;
    const char* v = FakeSettingFind(m, name);
    if (v == NULL)
        return 1;
    *out = AsInt(v);
    return 0;
}
// The default stands in only for a missing name. An entry that is present but not numeric gives 0,
// not the default.
int k4xConfigGetK4XBool(const char* name, bool defaultValue)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    return v ? AsInt(v) : defaultValue;
}
int k4xConfigGetK4XIntDefault(const char* name, int defaultValue)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    return v ? AsInt(v) : defaultValue;
}
k4xResult k4xConfigGetK4XInt(const char* name, int* out)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    if (v == NULL)
        return 1;
    *out = AsInt(v);
    return 0;
}
k4xResult k4xConfigGetK4XString(const char* name, char* out)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    if (v == NULL)
        return 1;
    strcpy(out, v);
    return 0;
}

// Callbacks.
s32 k4xCallbacksRegister(s32, s32, s32, void*, void*, bool)
{
    return 0;
}
s32 k4xCallbacksUnRegister(s32, s32, s32, void*, void*)
{
    return 0;
}
k4xResult k4xCallbacksDispatch(s32 device, s32 notification, void* data, u32 size, s32*, void*, bool)
{
    // The payload is copied during the call, so the caller may reuse its buffer at once. A size of
    // 0 records an event with no data.
    const u8* p = (const u8*)data;
    g_world.events.push_back(FakeEvent{device, notification, std::vector<u8>(p, p + size), false});
    return 1;  // nothing registered
}
// Differs from a dispatch in the queued flag and the result. The completion function is not
// called, neither here nor by k4xCallbacksProcessQueue, which only counts its runs.
k4xResult k4xCallbacksEnqueue(s32 device, s32 notification, const void* data, u32 size, void*, bool,
                              k4xCallbackCompleteFn, void*)
{
    const u8* p = (const u8*)data;
    g_world.events.push_back(FakeEvent{device, notification, std::vector<u8>(p, p + size), true});
    return 0;
}
void k4xCallbacksProcessQueue(void)
{
    ++g_world.queueRuns;
}

// Device service and the window procedure's other services.
void k4xDeviceYieldUpdate(u64)
{
    ++g_world.yieldUpdates;
}
void k4xDeviceRequestQuit(void)
{
    ++g_world.quitRequests;
}
s32 k4xDeviceGetDisplayRotation(void)
{
    return g_world.displayRotation;
}
bool k4xWindowIsModeSet(void)
{
    return g_world.windowModeSet;
}
s32 k4xWindowGetWidth(void)
{
    return g_world.windowModeWidth;
}
s32 k4xWindowGetHeight(void)
{
    return g_world.windowModeHeight;
}
// Only the flag is cleared; the width and height keep their last values, so a test should judge
// the end of the mode by the flag.
void k4xWindowClearModeSet(void)
{
    g_world.windowModeSet = false;
}
int Win32UIProcessMessage(HWND, UINT msg, WPARAM, LPARAM)
{
    g_world.uiMessages.push_back(msg);
    return 1;
}
void k4xSocketUpdate(void)
{
    ++g_world.socketUpdates;
}
s32 k4xDeviceGetInt(s32)
{
    return 0;
}
const char* k4xDeviceGetString(s32)
{
    return "";
}
const char* k4xApiTableGetName(const void*)
{
    return NULL;
}

// The remote-control link's frame step, which Show runs last: not part of
// these tests.
void k4xRemoteUpdateFrame(void)
{}

// No application fibre here: the pump runs where it is called.
void k4xExecRunOnHostStack_platform(void (*fn)(void*), void* arg)
{
    // The call is synchronous, so arg may point to a local variable of the caller.
    fn(arg);
}

}  // extern "C"
