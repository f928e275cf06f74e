// Device properties over the device configuration, pause and quit, volume
// keys, the exception report, the crash log and the exit code and signal
// handed to the next application.
#include "device_fixture.h"

#include "k4xcallback.h"

#include <fstream>
#include <sstream>

#include "k4xconfig.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xsurface.h"
#include "qztrace.h"

namespace {
// The device's architecture unless a setting says otherwise: the runtime's
// own, AMD64 on x86-64 and X86 on i386.
#if defined(__x86_64__)
const int kHostArch = 11;
const char* const kHostArchName = "AMD64";
#else
// The numbers are those of k4xDeviceGetInt, not of the DeviceArch setting, which is one higher: a
// setting of 13 reads back as 12.
const int kHostArch = 9;
const char* const kHostArchName = "X86";
#endif
}  // namespace

using namespace devicetest;

namespace {

class Device : public DeviceTest {
protected:
    static s32 Error() { return k4xErrorGet(K4X_DEVICE_DEVICE); }
    // Returns the first file that matches, or an empty text if there is none, which is also how a
    // test checks that no log was written. SetUp empties the folder, so a match comes from the
    // running test.
    std::string CrashLog()
    {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((ram_ + "\\crashlog-*.txt").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return "";
        FindClose(h);
        // Opened in binary, so the comparison sees the line ends just as they were written.
        std::ifstream f(ram_ + "\\" + fd.cFileName, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// Counts by notification number. The array outlives a test, so a test that checks counts has to
// clear it first.
int s_events[32];
void* s_data[32];
// What the callback answers to a volume key; the test sets it before the queue is processed.
u8 s_handledAnswer = 0;
// One callback for all notifications: the user data carries the number it was registered for. The
// number indexes arrays of 32 without a check, so Register must not be given a larger one.
s32 Record(void* systemData, void* userData)
{
    intptr_t n = (intptr_t)userData;
    ++s_events[n];
    s_data[n] = systemData;
    // Only for these two is the system data a k4xDeviceVolumeChange that can be written to.
    if (n == K4X_DEVICE_NOTIFY_VOLUME_UP || n == K4X_DEVICE_NOTIFY_VOLUME_DOWN)
        static_cast<k4xDeviceVolumeChange*>(systemData)->handled = s_handledAnswer;
    // A value unlike the usual 0 and 1, so that a test can recognise it when k4xDeviceChangeState
    // passes it back.
    return 7;
}

void Register(s32 n)
{
    ASSERT_EQ(0, k4xDeviceRegister(n, (void*)Record, (void*)(intptr_t)n));
}

}  // namespace

TEST_F(Device, IntegerPropertiesWithDefaultsAndSettings)
{
    // Each row changes at most one setting, reads one property and expects no error.
    struct Case {
        s32 property;
        const char* setting;  // null: the defaults of the schema
        const char* value;
        s32 expected;
    };
    // Several schema defaults mean "not set" and give way to a built-in value: DeviceOS 0 gives 3,
    // battery level -1 gives 100 and DeviceLSKIsBack -1 gives 0. Class names must match in case,
    // so "brew_qvga_3g" gives 0 where the upper case name gives 2004. Versions are packed one byte
    // a part: 0x41901 is 4, 25, 1, the "4.25.1" of the string property, and 0x40307 is 4.3.7.
    const Case cases[] = {
        {K4X_DEVICE_OS, nullptr, nullptr, 3},
        {K4X_DEVICE_OS, "DeviceOS", "2", 2},
        {K4X_DEVICE_CLASS, nullptr, nullptr, 0},
        {K4X_DEVICE_CLASS, "DeviceClass", "BREW_QVGA_3G", 2004},
        {K4X_DEVICE_CLASS, "DeviceClass", "brew_qvga_3g", 0},
        {K4X_DEVICE_CLASS, "DeviceClass", "IPHONE", 12000},
        {K4X_DEVICE_ID, nullptr, nullptr, 1},
        {K4X_DEVICE_ID, "DeviceIDInt", "77", 77},
        {K4X_DEVICE_LANGUAGE, "DeviceLanguage", "16", 16},
        {K4X_DEVICE_STATE, nullptr, nullptr, K4X_DEVICE_STATE_RUNNING},
        {K4X_DEVICE_FREE_RAM, nullptr, nullptr, 4194304},
        {K4X_DEVICE_TOTAL_RAM, "DeviceTotalRAM", "1000", 1000},
        {K4X_DEVICE_ARCHITECTURE, nullptr, nullptr, kHostArch},
        {K4X_DEVICE_ARCHITECTURE, "DeviceArch", "13", 12},
        {K4X_DEVICE_API_VERSION, nullptr, nullptr, 0x41901},
        {K4X_DEVICE_BATTERY_LEVEL, nullptr, nullptr, 100},
        {K4X_DEVICE_BATTERY_LEVEL, "DeviceBatteryLevel", "40", 40},
        {K4X_DEVICE_LSK_IS_BACK, nullptr, nullptr, 0},
        {K4X_DEVICE_LSK_IS_BACK, "DeviceLSKIsBack", "1", 1},
        {K4X_DEVICE_MAINS_POWER, "DeviceMainsPower", "1", 1},
        {K4X_DEVICE_OS_VERSION, nullptr, nullptr, 0x40000},
        {K4X_DEVICE_OS_VERSION, "DeviceOSVersionNumber", "327681", 327681},
        {K4X_DEVICE_VFP, nullptr, nullptr, 1},
        {K4X_DEVICE_BACK_SOFTKEY_POSITION, "DeviceBackSoftkeyPosition", "2", 2},
        {K4X_DEVICE_KIT_VERSION, nullptr, nullptr, 0x40307},
        {22, nullptr, nullptr, 1},
        {27, nullptr, nullptr, 0},
        {K4X_DEVICE_UNIQUE_ID, "DeviceUniqueIDInt", "4242", 4242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        if (c.setting)
            SetDevice(c.setting, c.value);
        EXPECT_EQ(c.expected, k4xDeviceGetInt(c.property)) << (c.setting ? c.setting : "default");
        EXPECT_EQ(0, Error());
        // Without this a setting would leak into later rows, some of which expect the default of
        // the same property.
        k4xEmulatorConfigResetToDefaults();
    }

    // Unknown to the settings and the built-in values: PARAM and -1.
    for (s32 p : {3, 14, 20, 21, 24, 25, 26, 28, -1}) {
        SCOPED_TRACE(p);
        // The error has to be checked along with the -1, since the value alone does not say why
        // the call failed.
        EXPECT_EQ(-1, k4xDeviceGetInt(p));
        EXPECT_EQ(K4X_DEVICE_ERR_PARAM, Error());
    }
    // Position 0 means that the error text begins with the name of the constant.
    EXPECT_EQ(0u, std::string(k4xErrorGetString(K4X_DEVICE_DEVICE)).find("K4X_DEVICE_ERR_PARAM"));
}

TEST_F(Device, StringProperties)
{
    EXPECT_STREQ(kHostArchName, k4xDeviceGetString(K4X_DEVICE_ARCHITECTURE));
    EXPECT_STREQ("4.25.1", k4xDeviceGetString(K4X_DEVICE_API_VERSION));
    EXPECT_STREQ("4.3.7 [257366]", k4xDeviceGetString(K4X_DEVICE_KIT_VERSION));
    EXPECT_STREQ("WINDOWS", k4xDeviceGetString(K4X_DEVICE_OS));
    EXPECT_STREQ("Windows Simulator", k4xDeviceGetString(K4X_DEVICE_ID));
    EXPECT_STREQ("Windows NT 4.0", k4xDeviceGetString(K4X_DEVICE_OS_VERSION));
    EXPECT_STREQ("i386", k4xDeviceGetString(K4X_DEVICE_CPU));
    // Empty without an error, unlike the IMSI and the unique ID further down, which are empty and
    // report UNSUPPORTED. The text alone does not tell the two apart.
    EXPECT_STREQ("", k4xDeviceGetString(K4X_DEVICE_PHONE_NUMBER));
    EXPECT_EQ(0, Error());

    SetDevice("DeviceIDString", "SIM-1");
    SetDevice("DeviceName", "A long device name that goes on and on well past sixty-three characters");
    EXPECT_STREQ("SIM-1", k4xDeviceGetString(K4X_DEVICE_ID));
    // The name set above is longer and comes back cut to 63 characters.
    EXPECT_EQ(63u, strlen(k4xDeviceGetString(K4X_DEVICE_NAME)));
    // The OS text of the settings only counts with an OS number.
    EXPECT_STREQ("WINDOWS", k4xDeviceGetString(K4X_DEVICE_OS));

    // Missing identifiers: UNSUPPORTED; unknown properties: PARAM.
    EXPECT_STREQ("", k4xDeviceGetString(K4X_DEVICE_IMSI));
    EXPECT_EQ(K4X_DEVICE_ERR_UNSUPPORTED, Error());
    EXPECT_STREQ("", k4xDeviceGetString(K4X_DEVICE_UNIQUE_ID));
    EXPECT_EQ(K4X_DEVICE_ERR_UNSUPPORTED, Error());
    // Once a value is set, the same property returns it instead of the empty text.
    SetDevice("DeviceIMSI", "001010123456789");
    EXPECT_STREQ("001010123456789", k4xDeviceGetString(K4X_DEVICE_IMSI));
    EXPECT_STREQ("", k4xDeviceGetString(99));
    EXPECT_EQ(K4X_DEVICE_ERR_PARAM, Error());

    // The host locale, ll_CC, and the language it gives when the setting
    // asks for the host's (0 or 79).
    std::string locale = k4xDeviceGetString(K4X_DEVICE_LOCALE);
    // The underscore at index 2 means a language of two letters before the country.
    EXPECT_EQ(2u, locale.find('_'));
    for (const char* v : {"0", "79"}) {
        SetDevice("DeviceLanguage", v);
        // The expected number is worked out from the locale just read, so the test holds on a host
        // of any language.
        EXPECT_EQ(k4xDeviceLanguageFromLocale(locale.c_str()), k4xDeviceGetInt(K4X_DEVICE_LANGUAGE));
    }
}

// Chinese depends on what follows the language: zh_TW, zh_tw, zh_Hant and zh_CHT give 25, while
// zh_CN and a bare zh give 24. ZH_TW in capitals gives 0, yet EN_us still gives 1. An unknown or
// empty locale gives 0 as well, with no separate sign of failure.
TEST_F(Device, LanguagesFromLocales)
{
    const struct {
        const char* locale;
        s32 language;
    } cases[] = {
        {"zh_TW", 25}, {"zh_tw", 25}, {"zh_CN", 24}, {"zh_Hant", 25}, {"zh_CHT", 25}, {"zh", 24},
        {"ZH_TW", 0},  {"pt_BR", 6},  {"en_GB", 1},  {"EN_us", 1},    {"iw_IL", 47},  {"in_ID", 49},
        {"zn_XX", 25}, {"zu_ZA", 78}, {"xx_YY", 0},  {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.language, k4xDeviceLanguageFromLocale(c.locale)) << c.locale;
}

TEST_F(Device, ArchitectureOverridesAndTheirNames)
{
    SetK4x("OverrideArch", "12");
    // The override is kept in the globals, so a changed setting counts only after this call. It is
    // used as it stands: 12 gives 12.
    k4xDeviceReadSettings();
    EXPECT_EQ(12, k4xDeviceGetInt(K4X_DEVICE_ARCHITECTURE));
    EXPECT_STREQ("ARM7", k4xDeviceGetString(K4X_DEVICE_ARCHITECTURE));
    EXPECT_TRUE(Rec().asserts.empty());

    // Outside the table: asserted, kept, and named by the empty text.
    SetK4x("OverrideArch", "14");
    k4xDeviceReadSettings();
    // The record answers the assert with "continue", which is why the value 14 can still be read
    // back below.
    ASSERT_EQ(1u, Rec().asserts.size());
    EXPECT_NE(Rec().asserts[0].find("invalid OverrideArch setting: 14"), std::string::npos);
    EXPECT_EQ(14, k4xDeviceGetInt(K4X_DEVICE_ARCHITECTURE));
    EXPECT_STREQ("", k4xDeviceGetString(K4X_DEVICE_ARCHITECTURE));
    EXPECT_STREQ("", k4xDeviceGetArchName(-2));
    // So is a device architecture beyond it.
    SetK4x("OverrideArch", "-1");
    // Set directly instead of reading the settings again. With -1 there is no override, and
    // DeviceArch counts once more.
    g_k4xDeviceGlobals.overrideArch = -1;
    SetDevice("DeviceArch", "21");
    // The setting is one higher than the property, so 21 gives 20, which has no name in the table.
    EXPECT_EQ(20, k4xDeviceGetInt(K4X_DEVICE_ARCHITECTURE));
    EXPECT_STREQ("", k4xDeviceGetString(K4X_DEVICE_ARCHITECTURE));
    EXPECT_STREQ("X86", k4xDeviceGetArchName(9));

    SetK4x("OverrideVFP", "0");
    k4xDeviceReadSettings();
    EXPECT_EQ(0, k4xDeviceGetInt(K4X_DEVICE_VFP));
}

// The rotation is added to the position and wraps at 4. With rotation 1 the back key goes from 3
// to 0 and the advance key from 1 to 2. With rotation 2 the back key goes from 3 to 1, as 3 + 2 =
// 5.
TEST_F(Device, SoftkeysTurnWithTheDisplay)
{
    SetDevice("DeviceBackSoftkeyPosition", "3");
    SetDevice("DeviceAdvanceSoftkeyPosition", "1");
    g_k4xSurfaceGlobals.appBlitDir = 1;
    g_k4xSurfaceGlobals.blitDir = 1;
    EXPECT_EQ(0, k4xDeviceGetInt(K4X_DEVICE_BACK_SOFTKEY_POSITION));
    EXPECT_EQ(2, k4xDeviceGetInt(K4X_DEVICE_ADVANCE_SOFTKEY_POSITION));
    // A native application surface turns with the device rotation.
    g_k4xSurfaceGlobals.appBlitDir = K4X_BLITDIR_NATIVE;
    // Differs from deviceBlitDir on purpose, so that the result shows which of the two a native
    // surface follows.
    g_k4xSurfaceGlobals.blitDir = 0;
    g_k4xSurfaceGlobals.deviceBlitDir = 2;
    EXPECT_EQ(2, k4xDeviceGetDisplayRotation());
    EXPECT_EQ(1, k4xDeviceGetInt(K4X_DEVICE_BACK_SOFTKEY_POSITION));
}

TEST_F(Device, ExitCodeIsTheLowByteAndOnlyPropertyFifteenIsSettable)
{
    EXPECT_EQ(0, k4xDeviceSetInt(K4X_DEVICE_EXIT_CODE, 300));
    // 300 is 256 + 44, and one byte keeps the 44.
    EXPECT_EQ(44, g_k4xDeviceGlobals.exitCode);
    // The loader hands it to the next application as its previous one.
    g_k4xDeviceGlobals.prevExitCode = g_k4xDeviceGlobals.exitCode;
    // Reading the property returns prevExitCode and not the code just set, which is why the test
    // copies it across first.
    EXPECT_EQ(44, k4xDeviceGetInt(K4X_DEVICE_EXIT_CODE));
    // Properties that can be read are not thereby writable: the call returns 1 with PARAM, and the
    // state checked below has not moved.
    EXPECT_EQ(1, k4xDeviceSetInt(K4X_DEVICE_STATE, 3));
    EXPECT_EQ(K4X_DEVICE_ERR_PARAM, Error());
    EXPECT_EQ(K4X_DEVICE_STATE_RUNNING, k4xDeviceGetInt(K4X_DEVICE_STATE));
}

TEST_F(Device, PauseAndQuitRequestsAndTheirNotifications)
{
    memset(s_events, 0, sizeof s_events);
    // Notifications 0 to 2 are the ones the pause, unpause and quit below are expected to raise,
    // once each.
    for (int n = 0; n < 3; ++n)
        Register(n);
    EXPECT_FALSE(k4xDeviceCheckPauseRequest());
    // The result is the 7 of the callback, so the notification runs inside this call and does not
    // wait for the callback queue.
    EXPECT_EQ(7, k4xDeviceChangeState(K4X_DEVICE_CHANGE_PAUSE, nullptr));
    EXPECT_EQ(K4X_DEVICE_STATE_PAUSED, k4xDeviceGetInt(K4X_DEVICE_STATE));
    // The check uses the request up: the first call returns true and the next one false, though
    // the state itself stays paused until the unpause.
    EXPECT_TRUE(k4xDeviceCheckPauseRequest());
    EXPECT_FALSE(k4xDeviceCheckPauseRequest());
    k4xDeviceChangeState(K4X_DEVICE_CHANGE_UNPAUSE, nullptr);
    EXPECT_EQ(K4X_DEVICE_STATE_RUNNING, k4xDeviceGetInt(K4X_DEVICE_STATE));
    EXPECT_TRUE(Traced("pausing"));
    EXPECT_TRUE(Traced("unpausing"));

    EXPECT_FALSE(k4xDeviceCheckQuitRequest());
    k4xDeviceRequestQuit();
    EXPECT_TRUE(k4xDeviceCheckQuitRequest());
    EXPECT_EQ(K4X_DEVICE_STATE_QUITTING, k4xDeviceGetInt(K4X_DEVICE_STATE));
    // A quit request raises the wake flag as well as the state and the notification.
    EXPECT_EQ(1, g_k4xDeviceGlobals.wake);
    EXPECT_EQ(1, s_events[0]);
    EXPECT_EQ(1, s_events[1]);
    EXPECT_EQ(1, s_events[2]);

    // No quit is reported while the device service is not up.
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    // Set by hand after the service has ended, so only the missing service can make the check
    // below return false. TearDown terminates the services a second time after this.
    g_k4xDeviceGlobals.quitRequest = 1;
    EXPECT_FALSE(k4xDeviceCheckQuitRequest());
}

TEST_F(Device, TheServiceStartLeavesTheLoaderThroughTheDevice)
{
    // k4xDeviceInit of the fixture ran the device service's start.
    QzExitLoaderFn installed = QzAssertSetExitLoader(nullptr);
    // The setter returns the function it replaces, so putting in null is how the installed one is
    // read.
    EXPECT_EQ(reinterpret_cast<void*>(&k4xDeviceExitLoader), reinterpret_cast<void*>(installed));
    EXPECT_EQ(K4X_DEVICE_STATE_RUNNING, g_k4xDeviceGlobals.deviceState);
}

TEST_F(Device, MainsPowerChangesAreNotifiedWithTheNewValue)
{
    s32 seen = -1;
    // Dispatched at once: the value is read inside the callback.
    static s32* s_seen;
    // The callback is handed over as a plain function pointer, which a lambda can give only if it
    // captures nothing, so it reaches the local variable through a static pointer.
    s_seen = &seen;
    ASSERT_EQ(0, k4xDeviceRegister(
                     K4X_DEVICE_NOTIFY_MAINS_POWER,
                     (void*)+[](void* data, void*) -> s32 {
                         *s_seen = *static_cast<s32*>(data);
                         return 0;
                     },
                     nullptr));
    ASSERT_EQ(0, k4xEmulatorConfigSet("DeviceMainsPower", "1", false));
    // The callback queue was not processed in between, so a 1 here proves that the change was
    // notified from within k4xEmulatorConfigSet.
    EXPECT_EQ(1, seen);
}

// Follows a key along its three ways: no callback registered, a callback reached through the
// queue, and a callback passed over because of a device setting.
TEST_F(Device, VolumeKeys)
{
    memset(s_events, 0, sizeof s_events);
    // Without a callback the simulator takes the key at once.
    k4xDeviceHandleVolumeKey(true);
    // The number traced is the direction, 1 for up and 0 for down.
    EXPECT_TRUE(Traced("volume change: 1"));
    // The number after "done" is the callback's answer, and stays 0 when there is no callback to
    // give one.
    EXPECT_TRUE(Traced("done volume callback: 0"));

    // With one: queued with the key's data, completed after the callback,
    // which reads and answers through the queued copy.
    Register(K4X_DEVICE_NOTIFY_VOLUME_DOWN);
    s_handledAnswer = 1;
    // The first key has already left a "done volume callback" line, which would make the check
    // before the queue runs fail.
    Rec().lines.clear();
    k4xDeviceHandleVolumeKey(false);
    EXPECT_FALSE(Traced("done volume callback"));
    k4xCallbacksProcessQueue();
    EXPECT_EQ(1, s_events[K4X_DEVICE_NOTIFY_VOLUME_DOWN]);
    // The 1 is s_handledAnswer, written by the callback into the queued data and read from it
    // afterwards.
    EXPECT_TRUE(Traced("done volume callback: 1"));

    SetDevice("BREWDoNotCallVolumeChangeOnVolKeys", "1");
    Rec().lines.clear();
    k4xDeviceHandleVolumeKey(false);
    k4xCallbacksProcessQueue();
    // Still 1 from the key before: with the setting on, the callback is not called even though the
    // queue is processed. The key itself is still traced.
    EXPECT_EQ(1, s_events[K4X_DEVICE_NOTIFY_VOLUME_DOWN]);
    EXPECT_TRUE(Traced("volume change: 0"));

    // No volume steps (sound off, or NumVolumeSteps 0) never divide by zero.
    EXPECT_EQ(32, k4xDeviceVolumeStep(0));
    EXPECT_EQ(32, k4xDeviceVolumeStep(-3));
    EXPECT_EQ(16, k4xDeviceVolumeStep(16));
}

TEST_F(Device, ExceptionReportsByKind)
{
    struct Case {
        int kind;
        bool appRunning;
        u8 signal;
        const char* text;
    };
    // The number in brackets in each text is the signal that the report also leaves in the
    // globals. The kind OTHER appears twice, because the wording depends on whether an application
    // is running.
    const Case cases[] = {
        {K4X_DEVICE_EXCEPTION_MEMORY, true, 11, "Memory exception (11) attempting to access: "},
        {K4X_DEVICE_EXCEPTION_FLOAT, true, 8, "App caused a floating point exception (8) at "},
        {K4X_DEVICE_EXCEPTION_INSTRUCTION, true, 4, "App caused an llegal instruction exception (4) at "},
        {K4X_DEVICE_EXCEPTION_OTHER, true, K4X_DEVICE_SIGNAL_OTHER, "App caused an exception (6) at "},
        {K4X_DEVICE_EXCEPTION_OTHER, false, K4X_DEVICE_SIGNAL_OTHER, "Quorvex caused an exception (6)"},
    };
    char entry[64];
    // Only the address matters: the report gives the fault as a distance from the entry point, so
    // entry + 0x20 must read as 0x20 bytes.
    g_k4xDeviceGlobals.entryPoint = reinterpret_cast<k4xEntryPoint>(entry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared in each round, so that a signal left by the row before cannot satisfy the check.
        g_k4xDeviceGlobals.signal = 0;
        g_k4xDeviceGlobals.appRunning = c.appRunning;
        char out[K4X_DEVICE_CRASH_MESSAGE_SIZE];
        k4xDeviceFormatException(out, sizeof out, c.kind, entry + 0x20, nullptr, nullptr);
        EXPECT_EQ(0u, std::string(out).find(c.text)) << out;
        EXPECT_EQ(c.signal, g_k4xDeviceGlobals.signal);
        // Only reports that blame the application for something other than a memory access are
        // checked for the distance.
        if (c.appRunning && c.kind != K4X_DEVICE_EXCEPTION_MEMORY) {
            EXPECT_NE(std::string(out).find(" which is 0x20 bytes from its load address"), std::string::npos)
                << out;
        }
    }

    // The call in progress by name, else by address; the guarded region.
    g_k4xDeviceGlobals.appRunning = 1;
    // The report looks the address up with k4xApiTableGetName, which knows this function.
    g_k4xDeviceGlobals.currentApiFunction = reinterpret_cast<void*>(&k4xDeviceGetInt);
    char out[K4X_DEVICE_CRASH_MESSAGE_SIZE];
    k4xDeviceFormatException(out, sizeof out, K4X_DEVICE_EXCEPTION_FLOAT, entry, nullptr, nullptr);
    EXPECT_NE(std::string(out).find("(current k4x function is k4xDeviceGetInt) [ip="), std::string::npos)
        << out;
    // With no call in progress the name lookup finds nothing, and the report falls back to the
    // wording with an address.
    g_k4xDeviceGlobals.currentApiFunction = nullptr;
    k4xDeviceFormatException(out, sizeof out, K4X_DEVICE_EXCEPTION_FLOAT, entry, nullptr, "frame 0\nframe 1");
    EXPECT_NE(std::string(out).find("(current k4x function address is "), std::string::npos) << out;
    EXPECT_NE(std::string(out).find("\nBacktrace:\nframe 0\nframe 1"), std::string::npos) << out;

    u8* block = static_cast<u8*>(k4xMallocOSGuarded(100, "crashme", false, false));
    ASSERT_NE(block, nullptr);
    // The block is 100 bytes long, so block + 100 is the first address behind it. The report has
    // to link it to the region by the name given at allocation.
    k4xDeviceFormatException(out, sizeof out, K4X_DEVICE_EXCEPTION_MEMORY, entry, block + 100, nullptr);
    EXPECT_NE(std::string(out).find("which in or around guarded region 'crashme'"), std::string::npos) << out;
    k4xFreeOSGuarded(block);

    // Bounded: a long backtrace is cut at the message's size.
    std::string longTrace(5000, 'b');
    k4xDeviceFormatException(out, sizeof out, K4X_DEVICE_EXCEPTION_FLOAT, entry, nullptr, longTrace.c_str());
    // The buffer is filled up to its last byte, which holds the terminating zero.
    EXPECT_EQ(sizeof out - 1, strlen(out));
}

// Runs the whole path of a handled exception: the settings go into the log's header, the report
// into the log and the error box, and the exit is recorded instead of carried out.
TEST_F(Device, AHandledExceptionWritesTheCrashLogShowsTheBoxAndEndsTheApplication)
{
    SetDevice("DeviceIDString", "SIM-7");
    SetDevice("DevicePhoneNumber", "+15550100");
    // Zero beforehand, so the 4 checked at the end must come from this exception.
    g_k4xDeviceGlobals.signal = 0;
    std::string trace(300, 't');  // a message far beyond 127 characters
    char entry[16];
    g_k4xDeviceGlobals.entryPoint = reinterpret_cast<k4xEntryPoint>(entry);
    k4xDeviceHandleException(K4X_DEVICE_EXCEPTION_INSTRUCTION, entry + 4, nullptr, trace.c_str());

    std::string log = CrashLog();
    // Ends just before the fault address, which differs from run to run. Each property stands with
    // its text first and its number in brackets, so the class that was not set shows as an empty
    // text and 0.
    char expectedHead[] =
        "Quorvex Crashlog\n"
        "----------------\n\n"
        "System Information:\n\n"
        "   Quorvex Version: 4.3.7 [257366] (K4X ABI v4.25.1)\n"
        "   OS             : WINDOWS (3)\n"
        "   OS Version     : Windows NT 4.0 (4.0)\n"
        "   Device ID      : SIM-7 (0x1)\n"
        "   Device Class   :  (0)\n"
        "   Phone Number   : +15550100\n"
        "\nCrash Information:\n\n"
        "App caused an llegal instruction exception (4) at ";
    EXPECT_EQ(0u, log.find(expectedHead)) << log;
    // The backtrace has to appear in full and end in a line break, which proves that the long
    // message is not cut on its way to the file.
    EXPECT_NE(log.find("\nBacktrace:\n" + trace + "\n"), std::string::npos);
    EXPECT_EQ('\n', log.back());

    ASSERT_EQ(1u, Rec().errorBoxes.size());
    EXPECT_EQ(0u, Rec().errorBoxes[0].find("App caused an llegal instruction exception (4)"));
    ASSERT_EQ(1u, Rec().exits.size());
    // The application ends with the kind of exception as its exit code, while the signal, 4 here,
    // is kept separately in the globals.
    EXPECT_EQ(K4X_DEVICE_EXCEPTION_INSTRUCTION, Rec().exits[0]);
    EXPECT_EQ(4, g_k4xDeviceGlobals.signal);
    EXPECT_TRUE(Traced("k4xDeviceHandleException: 3"));
}

TEST_F(Device, AutoStopIsOneKeyActiveFromZero)
{
    // Absent (-1): the box; 0 or more: no box; another negative value: the box.
    const struct {
        const char* value;
        bool box;
    } cases[] = {{nullptr, true}, {"-1", true}, {"0", false}, {"5000", false}, {"-7", true}};
    // The settings are not reset between rows, so the row without the key has to come first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        if (c.value)
            SetK4x("autostop", c.value);  // the key's case does not matter
        // Both lists are emptied in each round so that the counts below belong to this exception
        // alone.
        Rec().errorBoxes.clear();
        Rec().exits.clear();
        k4xDeviceHandleException(K4X_DEVICE_EXCEPTION_OTHER, nullptr, nullptr, nullptr);
        EXPECT_EQ(c.box ? 1u : 0u, Rec().errorBoxes.size());
        // The exit is asked for whether or not the box was shown; autostop decides about the box
        // only.
        ASSERT_EQ(1u, Rec().exits.size());
        EXPECT_EQ(0, Rec().exits[0]);
        EXPECT_EQ(K4X_DEVICE_SIGNAL_OTHER, g_k4xDeviceGlobals.signal);
    }
}

TEST_F(Device, AnUnhandledExceptionOnlyReportsIt)
{
    SetK4x("HandleCPUExceptions", "0");
    // HandleCPUExceptions is read here, so setting it alone would not yet switch the handling off.
    k4xDeviceReadSettings();
    k4xDeviceHandleException(K4X_DEVICE_EXCEPTION_MEMORY, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Rec().exits.empty());
    EXPECT_TRUE(Rec().errorBoxes.empty());
    EXPECT_EQ("", CrashLog());
    // The report is still put together, which sets the signal, but no log, box or exit follows.
    EXPECT_EQ(11, g_k4xDeviceGlobals.signal);
}

TEST_F(Device, ACrashLogThatCannotBeOpenedIsTraced)
{
    RemoveRamDrive();
    EXPECT_EQ(1, k4xDeviceWriteCrashLog("boom"));
    // Only the start of the file name is compared, as the rest of it varies.
    EXPECT_TRUE(Traced("error writing crashlog: crashlog-"));
}
