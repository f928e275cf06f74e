#include "device_fixture.h"

#include <stdio.h>
#include <string.h>

#include <map>

#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xfile.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "k4xsurface.h"
#include "k4xtimer.h"
#include "qztrace.h"

namespace devicetest {
namespace {

Record s_rec;
// Null until the first SetUp, then the same window for the rest of the process.
HWND s_window = nullptr;
std::string s_profiles;

// Setting K4X_DEVICE_TEST_TRACE in the environment, to any value, also echoes the lines to stderr.
void Sink(const char* line)
{
    s_rec.lines.push_back(line);
    if (getenv("K4X_DEVICE_TEST_TRACE"))
        fprintf(stderr, "%s", line);
}

int AssertBox(int, const char* text)
{
    // A null text is recorded as an empty one, as a std::string cannot be built from null.
    s_rec.asserts.push_back(text ? text : "");
    // Answering "continue" lets the code run on after the assert, so a test can check what it does
    // next.
    return QZ_ASSERT_CONTINUE;
}

int ErrorBox(int, const char* text)
{
    s_rec.errorBoxes.push_back(text ? text : "");
    return QZ_ASSERT_CONTINUE;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The window takes 256 messages from WM_APP and passes on their offset: WM_APP + 5 calls
    // onMessage(5). They are consumed even when no handler is set.
    if (msg >= WM_APP && msg < WM_APP + 0x100) {
        if (s_rec.onMessage)
            s_rec.onMessage(msg - WM_APP);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void WriteText(const std::string& path, const char* text)
{
    FILE* f = fopen(path.c_str(), "wb");
    // A failure here leaves only this function; the caller goes on.
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

// The process id in the name keeps test programs running side by side apart. The result of
// CreateDirectoryA is not looked at, so an existing folder is simply reused.
std::string TempFolder(const char* name)
{
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    std::string path = std::string(base) + name + "_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

// Deletes the files directly in the folder and leaves subfolders, so the RemoveDirectoryA that
// follows it works only where no subfolder was made.
void RemoveFiles(const std::string& folder)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + fd.cFileName).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

// The device settings the DEVICE API reads, with simulator-like defaults.
const char* const k_schema =
    "DeviceOS = Type=int, Default=\"0\"\n"
    "DeviceClass = Type=string, Default=\"\"\n"
    "DeviceIDInt = Type=int, Default=\"0\"\n"
    "DeviceIDString = Type=string, Default=\"\"\n"
    "DevicePhoneNumber = Type=string, Default=\"\"\n"
    "DeviceLanguage = Type=int, Default=\"1\"\n"
    "DeviceFreeRAM = Type=int, Default=\"4194304\"\n"
    "DeviceTotalRAM = Type=int, Default=\"8388608\"\n"
    "DeviceArch = Type=int, Default=\"0\"\n"
    "DeviceBatteryLevel = Type=int, Default=\"-1\"\n"
    "DeviceLSKIsBack = Type=int, Default=\"-1\"\n"
    "DeviceMainsPower = Type=int, Default=\"0\"\n"
    "DeviceOSVersionNumber = Type=int, Default=\"0\"\n"
    "DeviceOSVersion = Type=string, Default=\"\"\n"
    "DeviceBackSoftkeyPosition = Type=int, Default=\"0\"\n"
    "DeviceAdvanceSoftkeyPosition = Type=int, Default=\"0\"\n"
    "DeviceUniqueIDInt = Type=int, Default=\"0\"\n"
    "DeviceUniqueID = Type=string, Default=\"\"\n"
    "DeviceIMSI = Type=string, Default=\"\"\n"
    "DeviceName = Type=string, Default=\"\"\n"
    "BREWDoNotCallVolumeChangeOnVolKeys = Type=int, Default=\"0\"\n";

}  // namespace

void SetSurfaceWindow(HWND window)
{
    // The reset has to come first, as it would clear the window again.
    k4xSurfaceResetGlobals();
    g_k4xSurfaceGlobals.mainWindow = window;
}

Record& Rec()
{
    return s_rec;
}

bool Traced(const std::string& text)
{
    for (const std::string& l : s_rec.lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

void DeviceTest::SetUp()
{
    // Guards the set-up that lasts for the whole process and that TearDown leaves in place.
    static bool s_started = false;
    if (!s_started) {
        s_started = true;
        k4xMemoryBootstrap();
        k4xMetricsCreateStore();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "k4xDeviceTestWindow";
        RegisterClassA(&wc);
        s_window = CreateWindowA("k4xDeviceTestWindow", "device test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        s_profiles = TempFolder("k4xdevice_profiles");
        WriteText(s_profiles + "\\configdb.vfg", k_schema);
        WriteText(s_profiles + "\\preferencesdb.vfg", "WindowTitle = Type=string, Default=\"Sim\"\n");
        // The files go first because RemoveDirectoryA takes only an empty folder. Registered after
        // s_profiles was constructed, the handler runs before that string is destroyed.
        atexit([] {
            RemoveFiles(s_profiles);
            RemoveDirectoryA(s_profiles.c_str());
        });
    }
    s_rec = Record();
    // Nothing left from an earlier test in the queue.
    MSG msg;
    // Posted messages are taken out without being dispatched, so they do not reach WindowProc.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }

    QzTraceStateInit();
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    k4xEmulatorConfigTerminate();
    ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(s_profiles.c_str()));
    k4xEmulatorConfigDisableSave(true);

    // The start and end functions have to be in place before the k4xDeviceInit below, whose mask
    // names these four services and the error service.
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->init = k4xCallbacksInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->terminate = k4xCallbacksTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_TIMER)->init = k4xTimerInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_TIMER)->terminate = k4xTimerTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_CONFIG)->init = k4xConfigInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CONFIG)->terminate = k4xConfigTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_FILE)->init = k4xFileInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_FILE)->terminate = k4xFileTerminate;
    k4xDeviceSetPlatformInit(k4xDevicePlatformInit);
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_CALLBACKS | K4X_DEVICE_INIT_ERROR | K4X_DEVICE_INIT_TIMER |
                               K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_CONFIG));
    ram_ = TempFolder("k4xdevice_ram");
    // A folder left by an earlier process with the same id may still hold files, and an old crash
    // log there would be mistaken for a new one.
    RemoveFiles(ram_);
    ASSERT_EQ(0, k4xFileSetDrive("ram://", ram_.c_str()));
    SetSurfaceWindow(s_window);
    k4xErrorEnable();
    // Exception reports then blame the application; with 0 they name Quorvex instead.
    g_k4xDeviceGlobals.appRunning = 1;
}

void DeviceTest::TearDown()
{
    g_k4xDeviceGlobals.appRunning = 0;
    k4xErrorDisable();
    // Runs while the line sink and the boxes are still installed, so what the services report as
    // they end is still recorded.
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    k4xDeviceSetPlatformInit(nullptr);
    SetSurfaceWindow(nullptr);
    k4xEmulatorConfigTerminate();
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceSetLineSink(nullptr);
    QzTraceStateTerminate();
    // The start of the device service installs its own exit function here, and it must not stay
    // behind once the service is gone.
    QzAssertSetExitLoader(nullptr);
    RemoveFiles(ram_);
    RemoveDirectoryA(ram_.c_str());
}

// A refused setting fails the test but returns only from here, so the caller's next lines still
// run.
void DeviceTest::SetDevice(const char* name, const char* value)
{
    ASSERT_EQ(0, k4xEmulatorConfigSet(name, value, true)) << name;
}

// Changes the store only. Values the device code keeps, such as OverrideArch, take effect after
// k4xDeviceReadSettings, while autostop counts without it.
void DeviceTest::SetK4x(const char* name, const char* value)
{
    k4xConfigSetString("k4x", name, value, 1);
}

void DeviceTest::RemoveRamDrive()
{
    ASSERT_EQ(0, k4xFileSetDrive("ram://", nullptr));
}

u64 DeviceTest::Now()
{
    return k4xTimerGetMsInternal();
}

HWND DeviceTest::window() const
{
    return s_window;
}

}  // namespace devicetest

// ---------------------------------------------------------------- stand-ins
// The loader's exit and push, the API table's names and the main window's
// presentation, which are not in this tree yet.

extern "C" {

// Returns to its caller instead of ending the process, so a test can go on after a handled
// exception. The record keeps the full code, the globals only its low byte.
void k4xDeviceExit(s32 code)
{
    g_k4xDeviceGlobals.exitCode = (u8)code;
    devicetest::Rec().exits.push_back(code);
}

// Only a push without a name is counted; the result is 0 either way.
s32 k4xDeviceExecPushNext(const char* name, const char*, const char*)
{
    if (!name)
        devicetest::Rec().pushes++;
    return 0;
}

// Knows a single function, enough to test a report that names the call in progress.
const char* k4xApiTableGetName(const void* address)
{
    return address == reinterpret_cast<const void*>(&k4xDeviceGetInt) ? "k4xDeviceGetInt" : nullptr;
}

int k4xSurfaceRenderOutput_platform(int, bool)
{
    devicetest::Rec().renders++;
    return 0;
}

void k4xSurfacePresent_platform(void)
{
    devicetest::Rec().presents++;
}

// This call is what the record counts as a per-yield update.
void k4xSurfaceSaveWindowSettings_platform(void)
{
    devicetest::Rec().updates++;
}

// No application fibre here: the pump runs where it is called.
void k4xExecRunOnHostStack_platform(void (*fn)(void*), void* arg)
{
    fn(arg);
}

}  // extern "C"
