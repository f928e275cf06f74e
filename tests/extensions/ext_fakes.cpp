/*
 * Runs the extension services against fakes held in memory, in place of the clipboard, shell,
 * dialogs and clock. ExtTest::SetUp resets the shared ExtWorld and the settings, enters the init
 * and terminate functions and the front ends, and then starts the services; TearDown stops them.
 * The C functions further down stand in for the platform and runtime calls: several record what
 * they were given in g_world, and some take their answer from fields there. A test reaches that
 * state through ext(), moves time through Now() and changes settings with SetConfig.
 */
#include "ext_fakes.h"

#include "../support/fake_settings.h"

#include <stdlib.h>
#include <string.h>

#include "k4xcallback.h"
#include "k4xcamera.h"
#include "k4xclipboard_platform.h"
#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xfile.h"
#include "k4xmemory.h"
#include "k4xsurface.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xexec.h"
#include "k4xext.h"
#include "k4xlocation.h"
#include "k4xosexec_platform.h"
#include "k4xsms.h"
#include "k4xui_platform.h"
#include "k4xvibra.h"
#include "k4xvibra_platform.h"
#include "native_services.h"

namespace {

ExtWorld g_world;
FakeSettings g_config;
FakeSettingHandlers g_handlers;

}  // namespace

ExtWorld& ext()
{
    return g_world;
}

// Returns a reference, so a test moves the clock by assigning or adding to it. SetUp does not
// reset it, so time carries on from one test to the next in the same process.
u64& Now()
{
    static u64 s_now = 1000;
    return s_now;
}

void SetConfig(const char* name, const char* value)
{
    FakeSettingSet(g_config, g_handlers, name, value);
}

void ExtTest::SetUp()
{
    g_world = ExtWorld();
    // Handlers of an earlier test are dropped before the services start and can enter their own.
    g_handlers.clear();
    g_config = {{"VibraEnabled", "true"},           {"SMSEnabled", "true"},
                {"SMSReceiveEnabled", "true"},      {"LocationAvailable", "true"},
                {"LocationLatitude", "51.5"},       {"LocationLongitude", "-0.12"},
                {"LocationAltitude", "35.25"},      {"LocationHorizontalAccuracy", "10"},
                {"LocationVerticalAccuracy", "7.5"}};
    // The service entries get their functions here because nsvc::Start, further down, needs them
    // in place.
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->init = k4xCallbacksInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->terminate = k4xCallbacksTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_EXT)->init = k4xExtRegisterAll;
    k4xDeviceFindService(K4X_DEVICE_INIT_EXT)->terminate = k4xExtTerminateAll;
    k4xDeviceFindService(K4X_DEVICE_INIT_VIBRA)->init = k4xVibraInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_VIBRA)->terminate = k4xVibraTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_CAMERA)->init = k4xCameraInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CAMERA)->terminate = k4xCameraTerminate;
    // As the loader enters them (those of this test's extensions).
    k4xExtSetFrontEnd("Clipboard", k4xExtGet_Clipboard, NULL, NULL);
    k4xExtSetFrontEnd("Location", k4xExtGet_Location, k4xLocationInit, NULL);
    k4xExtSetFrontEnd("k4xNDSSimulator", k4xExtGet_NDSSimulator, NULL, NULL);
    k4xExtSetFrontEnd("k4xExtOSExec", k4xExtGet_OSExec, NULL, NULL);
    k4xExtSetFrontEnd("k4xOSReadString", k4xExtGet_OSReadString, NULL, NULL);
    k4xExtSetFrontEnd("k4xSMS", k4xExtGet_SMS, k4xSMSInit, NULL);
    k4xExtSetFrontEnd("Win32Surface", k4xExtGet_Win32Surface, NULL, NULL);
    // Services() adds what the particular test asks for. This has to follow the front-end entries
    // above.
    nsvc::Start(K4X_DEVICE_INIT_CALLBACKS | K4X_DEVICE_INIT_EXT | Services());
    g_k4xDeviceGlobals.appRunning = 1;
}

void ExtTest::TearDown()
{
    nsvc::Stop();
}

// Looks a table up with appRunning at 0. The value found is put back rather than a fixed 1, so a
// test that changed the flag keeps its setting.
int ExtTest::Get(const char* name, void* table, unsigned size)
{
    const u8 running = g_k4xDeviceGlobals.appRunning;
    g_k4xDeviceGlobals.appRunning = 0;
    const int r = k4xExtGet(name, table, size);
    g_k4xDeviceGlobals.appRunning = running;
    return r;
}

ExtError ErrorOf(u32 device)
{
    nsvc::Error e = nsvc::LastError(device);
    return {e.code, e.priority, e.text};
}

ExtError ErrorOfExtension(const char* name)
{
    k4xExtRecord* r = k4xExtFindByHash(k4xExtHashName(name));
    // An unknown name yields code -1 and a telling text, so a comparison fails readably instead of
    // reading through NULL.
    if (r == NULL)
        return {-1, -1, "(no extension)"};
    return {r->error.code, r->error.priority, r->error.text};
}

extern "C" {

// ---- the device configuration

int k4xEmulatorConfigGetInt(const char* name)
{
    return FakeSettingInt(FakeSettingFind(g_config, name));
}

double k4xEmulatorConfigGetFloat(const char* name)
{
    const char* v = FakeSettingFind(g_config, name);
    // A setting that is not there reads as 0.0.
    return v != NULL ? atof(v) : 0.0;
}

void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_handlers[name] = handler;
}

u64 k4xTimerGetMsInternal(void)
{
    return Now();
}

void k4xDeviceExit(int code)
{
    // Unlike a real exit this returns, so the code after the call goes on running in the test.
    g_world.exits.push_back(code);
}

void* k4xStackSwitchMakeThunk(void* function, int, bool, bool)
{
    // One byte past the function: a test can tell a wrapped pointer from the plain one, but must
    // not call it.
    return (char*)function + 1;
}

// The registry's own bodies reach these; no test here calls them.
k4xSurfaceGlobals g_k4xSurfaceGlobals;
s32 k4xSurfaceGetInt(s32)
{
    return 0;
}
int k4xConfigGetK4XIntDefault(const char*, int defaultValue)
{
    return defaultValue;
}
void* k4xMallocOSGuarded(u32 size, const char*, bool, bool)
{
    return calloc(1, size);
}
void k4xFreeOSGuarded(void* block)
{
    free(block);
}
int k4xFileSetDrive(const char*, const char*)
{
    return 1;
}
void k4xDevicePostWake_platform(void)
{}
// The loader heap (the callbacks' records): the C library's.
void* k4xMallocLoader(s32 size)
{
    return calloc(1, (size_t)size);
}
void k4xFreeLoader(void* p)
{
    free(p);
}

// ---- the hosts

int k4xExtSetWindow(void*, s32, s32)
{
    return 0;
}
s32 k4xNDSSimulatorSelectDisplay(s32 display)
{
    return display != 0;
}

void k4xVibraMoveWindow_platform(s32 dx, s32 dy)
{
    g_world.windowMoves.push_back({dx, dy});
}

intptr_t k4xOSExecOpen_platform(const char* target)
{
    g_world.opened.push_back(target);
    return g_world.shellAnswer;
}

bool k4xClipboardOpen_platform(void)
{
    FakeClipboard& c = g_world.clipboard;
    EXPECT_FALSE(c.open) << "opened twice";
    // A refused opening is not added to openCount and leaves the clipboard closed, so no close may
    // follow it.
    if (!c.opens)
        return false;
    c.open = true;
    ++c.openCount;
    return true;
}

void k4xClipboardClose_platform(void)
{
    FakeClipboard& c = g_world.clipboard;
    EXPECT_TRUE(c.open);
    EXPECT_EQ(0, c.locked) << "closed while locked";
    c.open = false;
}

bool k4xClipboardEmpty_platform(void)
{
    FakeClipboard& c = g_world.clipboard;
    EXPECT_TRUE(c.open);
    ++c.empties;
    c.hasText = false;
    // This ends the life of any pointer handed out by the lock function, as it points into this
    // vector.
    c.block.clear();
    c.otherFormats = 0;
    return true;
}

bool k4xClipboardPutText_platform(const char* text, size_t length)
{
    FakeClipboard& c = g_world.clipboard;
    EXPECT_TRUE(c.open);
    if (!c.accepts)
        return false;
    c.hasText = true;
    c.block.assign(text, text + length);
    // The terminating zero is part of the block: "hello" with length 5 gives a block of 6 bytes.
    c.block.push_back(0);
    return true;
}

const char* k4xClipboardLockText_platform(size_t* blockSize)
{
    FakeClipboard& c = g_world.clipboard;
    EXPECT_TRUE(c.open);
    // Without text nothing is locked and blockSize is left unwritten, so the caller must check for
    // NULL before using it.
    if (!c.hasText)
        return NULL;
    ++c.locked;
    *blockSize = c.block.size();
    return c.block.data();
}

void k4xClipboardUnlockText_platform(void)
{
    --g_world.clipboard.locked;
}

int k4xClipboardCountFormats_platform(void)
{
    const FakeClipboard& c = g_world.clipboard;
    // Text counts as one format: with text and otherFormats at 2 the answer is 3.
    return (c.hasText ? 1 : 0) + c.otherFormats;
}

// ---- the user interface

int k4xWin32TextEntryDialog(const char* captionUtf8, unsigned flags, char* out, unsigned outSize)
{
    FakeTextEntry& t = g_world.textEntry;
    t.captions.push_back(captionUtf8);
    t.flags.push_back(flags);
    t.outSize = outSize;
    // Notes whether keyboard input was on while the dialog was up, which could not be seen after
    // the call.
    t.keyboardOn.push_back(g_world.keyboardInput);
    memset(out, 0, outSize);
    // Typed text is delivered only with answer 0, cut to outSize - 1 characters; with other
    // answers the buffer stays zeroed.
    if (t.answer == 0)
        snprintf(out, outSize, "%s", t.typed.c_str());
    return t.answer;
}

bool k4xKeyboardInputEnabled(void)
{
    return g_world.keyboardInput;
}

void k4xKeyboardSetInputEnabled(bool on)
{
    g_world.keyboardInput = on;
}

void k4xWin32SMSDialogRefresh(void)
{
    ++g_world.smsRefreshes;
}

}  // extern "C"
