/*
 * Backs the functions that the input services call with one process-wide record, g_world: settings
 * are looked up in its maps, while notifications, volume keys, pumps and backlight restarts are
 * written into it. WorldReset builds a fresh record, hooks up tracing and errors and fills the
 * lifecycle table. A test then adjusts world(), starts a service with k4xDeviceInit and reads back
 * what was recorded. WorldEnd takes the services down while the fakes can still answer them, which
 * is why it has to run before the record is replaced.
 */
#include "input_fakes.h"

#include "../support/fake_settings.h"

#include <stdlib.h>
#include <string.h>

#include "k4xaccelerometer.h"
#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xkeyboard.h"
#include "k4xpointer.h"
#include "k4xsurface.h"
#include "qztrace.h"

k4xSurfaceGlobals g_k4xSurfaceGlobals;

namespace {

InputWorld g_world;
// True from the end of WorldReset until WorldEnd, so that WorldEnd does nothing before the first
// world or when called twice.
bool g_recording;

void Sink(const char* line)
{
    g_world.traces.push_back(line);
}

// Answers a box with "continue", so a failed assertion becomes a recorded text and the test can go
// on to check the result.
int AssertBox(int, const char* text)
{
    g_world.asserts.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

// [trace] settings: the verbose channels of the services are on.
int TraceSettings(const char* group, const char* name, int* out)
{
    // For other settings the non-zero return leaves *out untouched.
    if (strcmp(group, "trace") != 0 ||
        (strcmp(name, "KEYBOARD_VERBOSE") != 0 && strcmp(name, "POINTER_VERBOSE") != 0 &&
         strcmp(name, "ACCELEROMETER_VERBOSE") != 0))
        return 1;
    *out = 1;
    return 0;
}

void Record(s32 device, s32 notification, const void* data, u32 size, bool queued)
{
    const u8* p = (const u8*)data;
    // The payload is copied, so the event stays readable after the caller's buffer has gone.
    g_world.events.push_back(InputEvent{device, notification, std::vector<u8>(p, p + size), queued});
}

}  // namespace

InputWorld& world()
{
    return g_world;
}

bool InputWorld::Traced(const std::string& text) const
{
    return FakeLinesHave(traces, text);
}

bool InputWorld::Asserted(const std::string& text) const
{
    return FakeLinesHave(asserts, text);
}

std::vector<InputEvent> InputWorld::Events(s32 device, s32 notification) const
{
    std::vector<InputEvent> out;
    for (const InputEvent& e : events)
        if (e.device == device && e.notification == notification)
            out.push_back(e);
    return out;
}

std::vector<std::pair<u32, u32>> TakeKeys()
{
    std::vector<std::pair<u32, u32>> out;
    for (const InputEvent& e : g_world.Events(K4X_DEVICE_KEYBOARD, 0)) {
        k4xKeyboardKeyData d;
        // The payload is held as plain bytes, so it is copied into the struct rather than read
        // through a cast pointer.
        memcpy(&d, e.data.data(), sizeof d);
        out.push_back({d.key, d.pressed});
    }
    // This drops every recorded event, character notifications and other devices' events included;
    // look at those before calling TakeKeys.
    g_world.events.clear();
    return out;
}

void WorldReset(u32 width, u32 height)
{
    // Tests call WorldReset again for each case of a table. The services of the previous world
    // must be down before their settings are replaced.
    WorldEnd();
    g_world = InputWorld();
    g_world.config = {{"PointerAvailable", "1"},
                      {"PointerMultiTouchAvailable", "0"},
                      {"PointerMultiSimulationMode", "0"},
                      {"PointerType", "2"},
                      {"PointerStylusType", "1"},
                      {"KeyboardHasKeypad", "1"},
                      {"KeyboardHasAlpha", "0"},
                      {"KeyboardHasDirection", "1"},
                      {"KeyboardNumpadRotation", "0"},
                      {"SurfaceRotation", "0"},
                      {"DeviceLSKIsBack", "0"},
                      {"AccelEnabled", "1"}};
    // The preferences schema's key map: the soft keys, Ok and the volume
    // keys on PC keys of their own.
    g_world.prefs = {{"KeyboardDirectInputExclusive", "0"}, {"EmulatorRotateAgainstSurface", "0"}};
    static const char* const kBindings[24][2] = {
        {"RSK", "F2"},        {"LSK", "F1"},         {"LS", "None"},
        {"RS", "None"},       {"Star", "Num Pad *"}, {"Ok", "Num Pad Enter"},
        {"CLR", "Delete"},    {"VolUp", "Page Up"},  {"VolDown", "Page Down"},
        {"Camera", "None"},   {"Mic", "None"},       {"Fn", "None"},
        {"Sym", "None"},      {"Accept", "F3"},      {"End", "F4"},
        {"HomePage", "None"}, {"Button1", "None"},   {"Button2", "None"},
        {"Button3", "None"},  {"Button4", "None"},   {"Button5", "None"},
        {"Button6", "None"},  {"Button7", "None"},   {"Button8", "None"}};
    // The preference name is the prefix plus the first column: "RSK" becomes "Keyboardk4xKeyRSK"
    // with the value "F2".
    for (const auto& b : kBindings)
        g_world.prefs[std::string("Keyboardk4xKey") + b[0]] = b[1];
    memset(&g_k4xSurfaceGlobals, 0, sizeof g_k4xSurfaceGlobals);
    g_k4xSurfaceGlobals.deviceSurface.width = width;
    g_k4xSurfaceGlobals.deviceSurface.height = height;
    QzTraceStateInit();
    // The hooks go in before errors and services start, so that what those trace or assert lands
    // in g_world.
    QzTraceSetConfigReader(TraceSettings);
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, AssertBox);
    k4xErrorInit();  // the device record, zeroed once per run
    k4xErrorSetDetail(NULL);
    k4xErrorEnable();
    // This only fills the table. Nothing starts until a test calls k4xDeviceInit, which leaves it
    // room to change settings that are read on the way up.
    k4xDeviceFindService(K4X_DEVICE_INIT_KEYBOARD)->init = k4xKeyboardInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_KEYBOARD)->terminate = k4xKeyboardTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_POINTER)->init = k4xPointerInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_POINTER)->terminate = k4xPointerTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_ACCELEROMETER)->init = k4xAccelerometerInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_ACCELEROMETER)->terminate = k4xAccelerometerTerminate;
    k4xAccelerometerResetGlobals();
    g_recording = true;
}

void WorldEnd()
{
    if (!g_recording)
        return;
    // Services go first, while errors and the line sink are still in place, and the hooks are
    // detached before the trace state ends. g_world is kept, so its records can be read until the
    // next WorldReset.
    k4xDeviceTerminate(K4X_DEVICE_INIT_KEYBOARD | K4X_DEVICE_INIT_POINTER | K4X_DEVICE_INIT_ACCELEROMETER);
    k4xErrorDisable();
    QzTraceSetLineSink(nullptr);
    QzTraceSetConfigReader(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceStateTerminate();
    g_recording = false;
}

void SetConfig(const char* name, const char* value)
{
    // The handler map goes along with the change; a direct write to world().config would bypass
    // the handlers.
    FakeSettingSet(g_world.config, g_world.configHandlers, name, value);
}
void SetPref(const char* name, const char* value)
{
    FakeSettingSet(g_world.prefs, g_world.prefHandlers, name, value);
}

extern "C" {

int k4xEmulatorConfigGetInt(const char* name)
{
    return FakeSettingInt(FakeSettingFind(g_world.config, name));
}
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_world.configHandlers[name] = handler;
}
int k4xEmulatorPrefGetInt(const char* name)
{
    return FakeSettingInt(FakeSettingFind(g_world.prefs, name));
}
const char* k4xEmulatorPrefGetString(const char* name)
{
    const char* v = FakeSettingFind(g_world.prefs, name);
    // A preference that is not set reads as an empty string, so the caller gets a valid pointer.
    return v ? v : "";
}
void k4xEmulatorPrefSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_world.prefHandlers[name] = handler;
}

k4xResult k4xConfigGetK4XString(const char* name, char* out)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    if (v == NULL)
        return 1;
    // The caller's buffer must hold the value and its terminator; it is left untouched when the
    // name is not set.
    strcpy(out, v);
    return 0;
}
k4xResult k4xConfigGetK4XInt(const char* name, int* out)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    if (v == NULL)
        return 1;
    *out = FakeSettingInt(v);
    return 0;
}
int k4xConfigGetK4XIntDefault(const char* name, int defaultValue)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    return v ? FakeSettingInt(v) : defaultValue;
}

k4xResult k4xCallbacksRegister(s32 device, s32, s32 notification, void*, void*, bool)
{
    // Only the pair is kept, not the callback, so events are never delivered through a
    // registration; tests read them from world().events.
    g_world.registrations.push_back({device, notification});
    return 0;
}
k4xResult k4xCallbacksUnRegister(s32 device, s32, s32 notification, void*, void*)
{
    // A notification of -1 removes all entries of the device. After an erase the next entry slides
    // into slot i, so i steps back to look at it too; at slot 0 the unsigned i wraps and the
    // loop's ++i brings it back to 0.
    for (size_t i = 0; i < g_world.registrations.size(); ++i)
        if (g_world.registrations[i].first == device &&
            (notification == -1 || g_world.registrations[i].second == notification))
            g_world.registrations.erase(g_world.registrations.begin() + (long)i--);
    return 0;
}
k4xResult k4xCallbacksDispatch(s32 device, s32 notification, void* data, u32 size, s32*, void*, bool)
{
    Record(device, notification, data, size, false);
    return 0;
}
k4xResult k4xCallbacksEnqueue(s32 device, s32 notification, const void* data, u32 size, void*, bool,
                              k4xCallbackCompleteFn, void*)
{
    // The completion function is not called; the queued flag is all that sets this apart from a
    // dispatch.
    Record(device, notification, data, size, true);
    return 0;
}

s32 k4xDeviceGetInt(s32 property)
{
    return property == 11 ? g_world.lskIsBack : 0;
}
s32 k4xDeviceGetDisplayRotation(void)
{
    return g_world.displayRotation;
}
void k4xDeviceHandleVolumeKey(bool up)
{
    g_world.volumeKeys.push_back(up ? 1 : 0);
}
void k4xDevicePumpMessages(unsigned)
{
    ++g_world.pumps;
}
u64 k4xTimerGetMsInternal(void)
{
    // The clock stands still, so time measured with it is 0.
    return 0;
}
void k4xBacklightRestartTimeout(void)
{
    ++g_world.backlightRestarts;
}

}  // extern "C"
