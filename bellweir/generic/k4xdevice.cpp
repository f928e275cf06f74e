// The DEVICE API: the simulated handset's properties (from the simulator's
// device configuration, with built-in defaults), pause, resume and quit,
// the volume keys, and the report written when a CPU exception ends the
// application: the debugger output, the crash log and the box.
#include "k4xdevice.h"
#include "k4xkeyboard.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4x/k4x_debug.h"
#include "k4x/k4x_file.h"
#include "k4xaudio.h"
#include "k4xbacklight.h"
#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xdebug.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xsound.h"
#include "k4xstackswitch_deps.h"
#include "k4xsurface.h"
#include "k4xtimer.h"
#include "k4xvideo.h"
#include "qztrace.h"
#include "qzstdlib.h"

namespace {

// Integer and text properties come from the simulator's settings first and fall back to constants
// or the host. Text answers are copied into one buffer in the globals record, so a new
// k4xDeviceGetString overwrites the text of the last. Pause, unpause and quit set flags and a
// state in that record before callbacks are notified, and the check functions read those flags
// later. A volume key is offered to the callbacks and moves the three volumes only if they leave
// it unhandled. An exception is turned into one message, which goes to the debugger output and,
// when the runtime handles it, to the crash log before the application or loader ends.
k4xDeviceGlobals* G()
{
    return &g_k4xDeviceGlobals;
}

// The position in the table is the architecture number, so the order must not change: ARM4T is 0,
// X86 is 9, AMD64 is 11 and MIPS is 13.
const char* const k_archNames[] = {"ARM4T",  "ARM4",  "ARM5T", "ARM5TE", "ARM5TEJ", "ARM6", "ARM6K",
                                   "ARM6T2", "ARM6Z", "X86",   "PPC",    "AMD64",   "ARM7", "MIPS"};
// Comes to 14 and bounds both the name lookup and the OverrideArch check. The assert text in
// k4xDeviceReadSettings spells out 13 and has to follow if the table grows.
const s32 k_numArchs = (s32)(sizeof k_archNames / sizeof k_archNames[0]);

// A row of the two lookup tables. Device class names are compared whole, while language codes are
// compared as prefixes of a locale text.
struct NamedNumber {
    const char* name;
    s32 number;
};

const NamedNumber k_deviceClasses[] = {
    {"SYMBIAN_GENERIC", 1000}, {"SYMBIAN_SERIES60", 1001},     {"SYMBIAN_SERIES60_EMULATOR", 1002},
    {"SYMBIAN_UIQ", 1003},     {"SYMBIAN_UIQ_EMULATOR", 1004}, {"BREW_GENERIC", 2000},
    {"BREW_QCIF_3G", 2001},    {"BREW_QCIF_25G", 2002},        {"BREW_SQCIF_25G", 2003},
    {"BREW_QVGA_3G", 2004},    {"WINDOWS_GENERIC", 3000},      {"WINCE_GENERIC", 4000},
    {"WINMOBILE_SP", 4001},    {"WINMOBILE_PPC", 4002},        {"LINUX_GENERIC", 5000},
    {"LINUX_DESKTOP", 5001},   {"LINUX_EMBED", 5002},          {"WIPI_GENERIC", 6000},
    {"NDS_GENERIC", 7000},     {"ARM_SEMIH_GENERIC", 8000},    {"NUCLEUS_GENERIC", 9000},
    {"NGI_GENERIC", 10000},    {"OSX_DESKTOP", 11000},         {"IPHONE", 12000},
};

// Two-letter language codes, first match wins ("iw" is Hebrew's former code).
const NamedNumber k_languages[] = {
    {"en", 1},  {"fr", 2},  {"de", 3},  {"es", 4},  {"it", 5},  {"pt", 6},  {"nl", 7},  {"tr", 8},
    {"hr", 9},  {"cs", 10}, {"da", 11}, {"fi", 12}, {"hu", 13}, {"no", 14}, {"pl", 15}, {"ru", 16},
    {"sr", 17}, {"sk", 18}, {"sl", 19}, {"sv", 20}, {"uk", 21}, {"el", 22}, {"ja", 23}, {"zn", 25},
    {"ko", 26}, {"is", 27}, {"th", 29}, {"af", 30}, {"sq", 31}, {"am", 32}, {"ar", 33}, {"hy", 34},
    {"az", 35}, {"tl", 36}, {"be", 37}, {"bn", 38}, {"bg", 39}, {"my", 40}, {"ca", 41}, {"et", 42},
    {"gd", 44}, {"ka", 45}, {"gu", 46}, {"iw", 47}, {"hi", 48}, {"in", 49}, {"ga", 50}, {"kn", 51},
    {"kk", 52}, {"lo", 54}, {"lv", 55}, {"lt", 56}, {"mk", 57}, {"ms", 58}, {"ml", 59}, {"mr", 60},
    {"mo", 61}, {"mn", 62}, {"pa", 63}, {"ro", 64}, {"so", 66}, {"sw", 67}, {"tg", 68}, {"ta", 69},
    {"bo", 71}, {"tk", 73}, {"ur", 74}, {"uz", 75}, {"vi", 76}, {"cy", 77}, {"zu", 78},
};

// What counts as "not set" depends on the caller: most properties take 0 that way, but the battery
// level and the LSK property take -1.
int Setting(const char* name)
{
    return k4xEmulatorConfigGetInt(name);
}

// Copies a text into the string buffer (at most 63 characters).
const char* Keep(const char* text)
{
    // There is one buffer for all text properties, so a caller that needs two texts at once must
    // copy the first. The text must not itself lie in this buffer, because snprintf does not allow
    // its source and target to overlap.
    char* buf = G()->stringBuffer;
    snprintf(buf, K4X_DEVICE_STRING_SIZE, "%s", text);
    return buf;
}

// The buffer is static so that the pointer outlives the call. It is filled again on each call,
// which overwrites the earlier text.
const char* HostLocale()
{
    static char locale[32];
    k4xDeviceGetHostLocale_platform(locale, sizeof locale);
    return locale;
}

// OverrideArch from the [k4x] settings wins, then the simulator's DeviceArch, then the
// architecture the runtime was built for.
s32 Architecture()
{
    k4xDeviceGlobals* g = G();
    if (g->overrideArch != -1)
        return g->overrideArch;
    int arch = Setting("DeviceArch");
    // DeviceArch counts from 1 so that 0 can mean "not set": a setting of 10 gives 9, which is
    // X86.
    return arch != 0 ? arch - 1 : K4X_ARCH_HOST;
}

// Applies the default reaction to a volume key, either straight from k4xDeviceHandleVolumeKey or
// after the queued notification has run. A nonzero handled means a callback has dealt with the
// key, so the volumes stay as they are.
void VolumeKeyDone(const k4xDeviceVolumeChange* change)
{
    QZ_TRACE(DEVICE, ("done volume callback: %d", change->handled));
    if (change->handled)
        return;
    // With 16 volume steps a press moves by 256 / 16 = 16, so up is +16 and down is -16.
    const s32 step = k4xDeviceVolumeStep(g_k4xSoundGlobals.volumeSteps) * (change->up ? 1 : -1);
    // The gets and sets below run inside this bracket, so a return added before k4xInternalCallEnd
    // would leave it open.
    k4xInternalCallBegin();
    // Each volume is read and clamped to 0..256 on its own, so the three keep their differences
    // until one hits a limit. With a step of 16, a sound volume of 250 stops at 256 while an audio
    // volume of 100 goes to 116.
    s32 volume = k4xSoundGetInt(K4X_SOUND_VOLUME) + step;
    k4xSoundSetInt(K4X_SOUND_VOLUME, volume < 0 ? 0 : volume > 256 ? 256 : volume);
    volume = k4xAudioGetInt(K4X_AUDIO_VOLUME) + step;
    k4xAudioSetInt(K4X_AUDIO_VOLUME, volume < 0 ? 0 : volume > 256 ? 256 : volume);
    volume = k4xVideoGetInt(K4X_VIDEO_VOLUME) + step;
    k4xVideoSetInt(K4X_VIDEO_VOLUME, volume < 0 ? 0 : volume > 256 ? 256 : volume);
    k4xInternalCallEnd();
}

// Matches the completion signature of k4xCallbacksEnqueue. The system data is the change record
// that was queued, read here for its handled field.
void VolumeKeyComplete(u32, s32, void* systemData, void*, s32, void*)
{
    VolumeKeyDone(static_cast<const k4xDeviceVolumeChange*>(systemData));
}

// Ignores its argument and reads the setting again as a number, so callbacks receive the same
// value that k4xDeviceGetInt returns for K4X_DEVICE_MAINS_POWER.
void MainsPowerChanged(const char*)
{
    s32 value = Setting("DeviceMainsPower");
    k4xCallbacksDispatch(K4X_DEVICE_DEVICE, K4X_DEVICE_NOTIFY_MAINS_POWER, &value, sizeof value, NULL, NULL,
                         false);
}

// Appends to a bounded text.
void Append(char* out, unsigned size, const char* fmt, ...)
{
    // The text must already be terminated, since its length decides where to go on. When only the
    // terminator still fits, as with 2047 characters in 2048 bytes, nothing is added; a piece that
    // is too long is cut by vsnprintf.
    size_t used = strlen(out);
    if (used + 1 >= size)
        return;
    va_list args;
    va_start(args, fmt);
    vsnprintf(out + used, size - used, fmt, args);
    va_end(args);
}


}  // namespace

extern "C" {

// ---------------------------------------------------------------- service

void k4xDevicePlatformInit(void)
{
    G()->deviceState = K4X_DEVICE_STATE_RUNNING;
    k4xEmulatorConfigSetHandler("DeviceMainsPower", MainsPowerChanged);
    QzAssertSetExitLoader(k4xDeviceExitLoader);
}

// Has to run after k4xDeviceInit has set its defaults, which would otherwise overwrite what is
// read here. A key that is absent leaves its field alone: -1 stands for absent in the two
// overrides, and handleCPUExceptions passes its current value as the default.
void k4xDeviceReadSettings(void)
{
    k4xDeviceGlobals* g = G();
    int arch = k4xConfigGetK4XIntDefault("OverrideArch", -1);
    if (arch != -1) {
        // The number is an index into the name table, so 14 already trips this assert.
        QZ_ASSERT_AS("K4X", 0, arch >= 0 && arch < k_numArchs, "arch >= 0 && arch <= 13", NULL,
                     "invalid OverrideArch setting: %d", arch);
        g->overrideArch = arch;
    }
    // These two are copies taken now. A trace channel switched later does not reach them until the
    // settings are read again.
    g->lockTrace = QZ_TRACE_ON(K4X_LOCK);
    g->apiTrace = QZ_TRACE_ON(K4X_API);
    int vfp = k4xConfigGetK4XIntDefault("OverrideVFP", -1);
    if (vfp != -1)
        g->overrideVFP = vfp;
    g->handleCPUExceptions = k4xConfigGetK4XBool("HandleCPUExceptions", g->handleCPUExceptions != 0) != 0;
}

void k4xDeviceExitLoader(int code)
{
    QZ_TRACE(DEVICE, ("k4xDeviceExitLoader: %d", code));
    exit(code);
}

// ---------------------------------------------------------------- properties

const char* k4xDeviceGetArchName(s32 arch)
{
    return (arch >= 0 && arch < k_numArchs) ? k_archNames[arch] : "";
}

// The comparison is exact and case sensitive: "IPHONE" gives 12000 but "iphone" gives 0. A null
// name gives 0 as well, and no row uses 0.
s32 k4xDeviceClassFromName(const char* name)
{
    if (!name)
        return 0;
    for (const NamedNumber& c : k_deviceClasses)
        if (strcmp(name, c.name) == 0)
            return c.number;
    return 0;
}

// Chinese is settled before the table because its number depends on the region: "zh_TW" and
// "zh_Hant_HK" give 25, while "zh_CN" and plain "zh" give 24. Other locales go by their first two
// letters, so "pt_BR" gives 5.
s32 k4xDeviceLanguageFromLocale(const char* locale)
{
    if (!locale)
        return 0;
    if (strncmp(locale, "zh", 2) == 0) {
        if (strlen(locale) > 4) {
            // Skips "zh" and one separator, whichever character that is. The length check above
            // guarantees that at least two characters follow.
            const char* region = locale + 3;
            if (QzStartsWithNoCase(region, "tw") || QzStartsWithNoCase(region, "cht") ||
                QzStartsWithNoCase(region, "hant"))
                return 25;
        }
        return 24;
    }
    for (const NamedNumber& l : k_languages)
        if (QzStartsWithNoCase(locale, l.name))
            return l.number;
    return 0;
}

s32 k4xDeviceGetDisplayRotation(void)
{
    const k4xSurfaceGlobals* s = &g_k4xSurfaceGlobals;
    return s->appBlitDir == K4X_BLITDIR_NATIVE ? s->deviceBlitDir : (s32)s->blitDir;
}

// The minor number counts only when the major numbers are equal: version 4.2 satisfies 3.9 but not
// 4.3.
bool k4xDeviceAppVersionAtLeast(u8 major, u8 minor)
{
    const k4xDeviceGlobals* g = G();
    return g->appVersionMajor > major || (g->appVersionMajor == major && g->appVersionMinor >= minor);
}

// A property that is unknown or has no value raises K4X_DEVICE_ERR_PARAM and returns -1. Free RAM,
// total RAM and mains power hand back their setting unchanged, with no default put in.
s32 k4xDeviceGetInt(s32 property)
{
    k4xDeviceGlobals* g = G();
    int v;
    switch (property) {
    case K4X_DEVICE_OS: v = Setting("DeviceOS"); return v != 0 ? v : 3;
    case K4X_DEVICE_CLASS: return k4xDeviceClassFromName(k4xEmulatorConfigGetString("DeviceClass"));
    case K4X_DEVICE_ID: v = Setting("DeviceIDInt"); return v != 0 ? v : 1;
    case K4X_DEVICE_LANGUAGE:
        v = Setting("DeviceLanguage");
        // Both 0 and 79 defer to the host's locale, so a host set to "de_DE" then gives 3.
        return (v != 0 && v != 79) ? v : k4xDeviceLanguageFromLocale(HostLocale());
    case K4X_DEVICE_STATE: return g->deviceState;
    case K4X_DEVICE_FREE_RAM: return Setting("DeviceFreeRAM");
    case K4X_DEVICE_TOTAL_RAM: return Setting("DeviceTotalRAM");
    case K4X_DEVICE_ARCHITECTURE: return Architecture();
    // Packed one byte per part: 0x04, 0x19 and 0x01 are 4, 25 and 1, the "4.25.1" of
    // k4xDeviceGetString. The kit version 0x40307 is "4.3.7" in the same way, and the crash log
    // repeats both as text, so change them together.
    case K4X_DEVICE_API_VERSION: return 0x41901;
    case K4X_DEVICE_BATTERY_LEVEL: v = Setting("DeviceBatteryLevel"); return v == -1 ? 100 : v;
    case K4X_DEVICE_LSK_IS_BACK: v = Setting("DeviceLSKIsBack"); return v == -1 ? 0 : v;
    case K4X_DEVICE_MAINS_POWER: return Setting("DeviceMainsPower");
    // The major number sits in the upper 16 bits and the minor in the lower, so the default
    // 0x40000 is 4.0 and agrees with the default text "Windows NT 4.0".
    case K4X_DEVICE_OS_VERSION: v = Setting("DeviceOSVersionNumber"); return v != 0 ? v : 0x40000;
    // Reads the exit code of the previous run. The one stored by k4xDeviceSetInt goes to another
    // field and is not read back here.
    case K4X_DEVICE_EXIT_CODE: return g->prevExitCode;
    case K4X_DEVICE_VFP: return g->overrideVFP != -1 ? g->overrideVFP : 1;
    case K4X_DEVICE_BACK_SOFTKEY_POSITION:
        // The position turns with the display and wraps within four: position 3 with a rotation of
        // 2 gives 5 % 4 = 1.
        return (Setting("DeviceBackSoftkeyPosition") + k4xDeviceGetDisplayRotation()) % 4;
    case K4X_DEVICE_ADVANCE_SOFTKEY_POSITION:
        return (Setting("DeviceAdvanceSoftkeyPosition") + k4xDeviceGetDisplayRotation()) % 4;
    case K4X_DEVICE_KIT_VERSION: return 0x40307;
    case 22: return 1;
    case K4X_DEVICE_EXIT_SIGNAL: return g->prevSignal;
    case K4X_DEVICE_UNIQUE_ID:
        v = Setting("DeviceUniqueIDInt");
        if (v != 0)
            return v;
        break;
    case 27: return 0;
    default: break;
    }
    k4xErrorRaise(K4X_DEVICE_DEVICE, K4X_DEVICE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

// Works in two stages. The first switch either answers at once or picks the setting to read; if
// that setting is empty, the second supplies a built-in text. Device class and name have no such
// text, so without a setting they end in the parameter error and "".
const char* k4xDeviceGetString(s32 property)
{
    const char* name = NULL;
    switch (property) {
    case K4X_DEVICE_ARCHITECTURE: return Keep(k4xDeviceGetArchName(Architecture()));
    case K4X_DEVICE_API_VERSION: return Keep("4.25.1");
    case K4X_DEVICE_KIT_VERSION: return Keep("4.3.7 [257366]");
    case K4X_DEVICE_OS:
        // The text of DeviceOS counts only if its number is nonzero; otherwise the built-in
        // "WINDOWS" is used, just as the integer property falls back to 3.
        if (Setting("DeviceOS") != 0)
            name = "DeviceOS";
        break;
    case K4X_DEVICE_CLASS: name = "DeviceClass"; break;
    case K4X_DEVICE_ID: name = "DeviceIDString"; break;
    case K4X_DEVICE_PHONE_NUMBER: name = "DevicePhoneNumber"; break;
    case K4X_DEVICE_OS_VERSION: name = "DeviceOSVersion"; break;
    case K4X_DEVICE_NAME: name = "DeviceName"; break;
    case K4X_DEVICE_UNIQUE_ID: name = "DeviceUniqueID"; break;
    case K4X_DEVICE_IMSI: name = "DeviceIMSI"; break;
    default: break;
    }
    if (name) {
        const char* value = k4xEmulatorConfigGetString(name);
        if (value && *value)
            return Keep(value);
        // These two have no built-in text, and a missing value is reported as unsupported rather
        // than as a bad parameter.
        if (property == K4X_DEVICE_UNIQUE_ID || property == K4X_DEVICE_IMSI) {
            k4xErrorRaise(K4X_DEVICE_DEVICE, K4X_DEVICE_ERR_UNSUPPORTED, K4X_ERROR_PRIORITY_NORMAL, NULL);
            return Keep("");
        }
    }
    char text[K4X_DEVICE_STRING_SIZE];
    switch (property) {
    case K4X_DEVICE_OS: return Keep("WINDOWS");
    case K4X_DEVICE_ID: return Keep("Windows Simulator");
    case K4X_DEVICE_OS_VERSION: snprintf(text, sizeof text, "Windows NT %d.%d", 4, 0); return Keep(text);
    case K4X_DEVICE_CPU: return Keep("i386");
    case K4X_DEVICE_LOCALE: return Keep(HostLocale());
    case K4X_DEVICE_PHONE_NUMBER: return Keep("");
    default:
        k4xErrorRaise(K4X_DEVICE_DEVICE, K4X_DEVICE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return Keep("");
    }
}

// The exit code is the one property that can be set. Only its low byte is kept, so 256 is stored
// as 0 and -1 as 255.
k4xResult k4xDeviceSetInt(s32 property, s32 value)
{
    if (property == K4X_DEVICE_EXIT_CODE) {
        G()->exitCode = (u8)(value & 0xFF);
        return K4X_RESULT_SUCCESS;
    }
    return k4xErrorRaise(K4X_DEVICE_DEVICE, K4X_DEVICE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

// ---------------------------------------------------------------- pause and quit

bool k4xDeviceCheckPauseRequest(void)
{
    k4xDeviceGlobals* g = G();
    bool requested = g->pauseRequest != 0;
    // Reading the request uses it up: a second call returns false until the next pause.
    g->pauseRequest = 0;
    return requested;
}

// Unlike the pause request, this one is not cleared by reading. The answer is false while the
// platform service is down, whatever the flag holds.
bool k4xDeviceCheckQuitRequest(void)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_PLATFORM))
        return false;
    return G()->quitRequest != 0;
}

// The state is set here because k4xDeviceChangeState sets only the request flag for a quit.
// Callbacks therefore already see the quitting state, and k4xDeviceUnYield comes last, when the
// flag is in place.
void k4xDeviceRequestQuit(void)
{
    k4xDeviceGlobals* g = G();
    g->deviceState = K4X_DEVICE_STATE_QUITTING;
    g->quitRequest = 1;
    k4xDeviceChangeState(K4X_DEVICE_CHANGE_QUIT, NULL);
    k4xDeviceUnYield();
}

void k4xDeviceBacklightOn(void)
{
    k4xBacklightRestartTimeout();
}

// The kind doubles as the notification number. Flags and state change before the dispatch, so a
// callback that asks for the device state gets the new one.
s32 k4xDeviceChangeState(int kind, void* data)
{
    k4xDeviceGlobals* g = G();
    switch (kind) {
    case K4X_DEVICE_CHANGE_PAUSE:
        QZ_TRACE(DEVICE, ("pausing"));
        g->pauseRequest = 1;
        g->deviceState = K4X_DEVICE_STATE_PAUSED;
        break;
    case K4X_DEVICE_CHANGE_UNPAUSE:
        QZ_TRACE(DEVICE, ("unpausing"));
        k4xKeyboardClear(1);
        // The surface service can be kept off by a setting, so it is asked for only when it is up.
        if (k4xDeviceIsInitialised(K4X_DEVICE_INIT_SURFACE))
            k4xSurfaceInvalidate(0, 0, k4xSurfaceGetInt(0), k4xSurfaceGetInt(1));
        // A quit that came while paused stands.
        if (g->deviceState != K4X_DEVICE_STATE_QUITTING)
            g->deviceState = K4X_DEVICE_STATE_RUNNING;
        break;
    case K4X_DEVICE_CHANGE_QUIT: g->quitRequest = 1; break;
    default: break;
    }
    // Stays 0 when no callback supplies a result.
    s32 result = 0;
    k4xCallbacksDispatch(K4X_DEVICE_DEVICE, kind, data, 0, &result, NULL, false);
    return result;
}

// ---------------------------------------------------------------- volume keys

s32 k4xDeviceVolumeStep(s32 numVolumeSteps)
{
    // No steps (sound off, or "NumVolumeSteps" 0) would divide by zero.
    if (numVolumeSteps <= 0)
        numVolumeSteps = 8;
    // Whole-number division: 8 steps give 32 and 10 steps give 25. A count above 256 gives 0, and
    // a key press then moves nothing.
    return 256 / numVolumeSteps;
}

void k4xDeviceHandleVolumeKey(bool up)
{
    QZ_TRACE(DEVICE, ("volume change: %d", up ? 1 : 0));
    // This setting turns off the default volume change as well as the notification.
    if (Setting("BREWDoNotCallVolumeChangeOnVolKeys") != 0)
        return;
    k4xDeviceVolumeChange change = {(u8)(up ? 1 : 0), 0};
    s32 notification = up ? K4X_DEVICE_NOTIFY_VOLUME_UP : K4X_DEVICE_NOTIFY_VOLUME_DOWN;
    // Once the notification is queued, VolumeKeyComplete finishes the job, and going on would move
    // the volumes twice. If the callbacks are down, none is registered or the queueing fails, the
    // change is applied at once below.
    if (k4xDeviceIsInitialised(K4X_DEVICE_INIT_CALLBACKS) &&
        k4xCallbacksIsRegistered(K4X_DEVICE_DEVICE, notification, NULL) &&
        k4xCallbacksEnqueue(K4X_DEVICE_DEVICE, notification, &change, sizeof change, NULL, false,
                            VolumeKeyComplete, NULL) == 0)
        return;
    VolumeKeyDone(&change);
}

// ---------------------------------------------------------------- faults

void k4xDeviceFormatException(char* out, unsigned size, int kind, void* instruction, void* dataAddress,
                              const char* backtrace)
{
    k4xDeviceGlobals* g = G();
    out[0] = 0;
    // A signal recorded earlier survives only for the kind OTHER. Memory, floating point and
    // instruction faults replace it with 11, 8 and 4, and OTHER with nothing recorded gets
    // K4X_DEVICE_SIGNAL_OTHER.
    int signal = g->signal;
    if (kind == K4X_DEVICE_EXCEPTION_MEMORY) {
        signal = 11;
        const k4xGuardedRegion* region = k4xMemoryFindGuarded(dataAddress);
        if (region)
            Append(out, size,
                   "Memory exception (%d) attempting to access %p which in or around guarded "
                   "region '%s'",
                   signal, dataAddress, region->name ? region->name : "");
        else
            Append(out, size, "Memory exception (%d) attempting to access: %p", signal, dataAddress);
    } else {
        const char* what = "an exception";
        if (kind == K4X_DEVICE_EXCEPTION_FLOAT) {
            signal = 8;
            what = "a floating point exception";
        } else if (kind == K4X_DEVICE_EXCEPTION_INSTRUCTION) {
            signal = 4;
            what = "an llegal instruction exception";
        } else if (signal == 0) {
            signal = K4X_DEVICE_SIGNAL_OTHER;
        }
        if (g->appRunning) {
            void* entry = (void*)g->entryPoint;
            // The distance from the entry point lets the address be found in the application's
            // image wherever it was loaded: 0x10234 with an entry at 0x10000 gives 0x234. An
            // address below the entry shows up as a large wrapped number.
            unsigned offset = (unsigned)((const char*)instruction - (const char*)entry);
            Append(out, size, "App caused %s (%d) at %p which is %#x bytes from its load address %p ", what,
                   signal, instruction, offset, entry);
            const char* function = g->currentApiFunction ? k4xApiTableGetName(g->currentApiFunction) : NULL;
            if (function)
                Append(out, size, "(current k4x function is %s)", function);
            else
                Append(out, size, "(current k4x function address is %p)", g->currentApiFunction);
        } else {
            Append(out, size, "Quorvex caused %s (%d)", what, signal);
        }
    }
    // Formatting also records the signal, so this call cannot be dropped as mere text output.
    g->signal = (u8)signal;
    if (instruction)
        Append(out, size, " [ip=%p]", instruction);
    if (backtrace) {
        Append(out, size, "\nBacktrace:\n");
        // Passed through "%s" so that a percent sign in the backtrace is not taken as a format.
        // Coming last, the backtrace is what gets cut when the buffer runs out.
        Append(out, size, "%s", backtrace);
    }
}

int k4xDeviceWriteCrashLog(const char* message)
{
    char name[64];
    snprintf(name, sizeof name, "crashlog-%lld.txt", (long long)k4xTimerGetMsInternal());
    k4xFile* file = k4xFileOpen(name, "w");
    if (!file) {
        QZ_TRACE(DEVICE, ("error writing crashlog: %s", name));
        return 1;
    }
    // Each piece whole: the message may be the full 2047 characters.
    char piece[K4X_DEVICE_CRASH_MESSAGE_SIZE + 2];
    // The length written is that of the text in the buffer, because the return value of vsnprintf
    // can exceed it after a cut. A full message of 2047 characters plus newline and terminator
    // needs 2049 bytes, and the buffer has 2050.
    auto put = [&](const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        vsnprintf(piece, sizeof piece, fmt, args);
        va_end(args);
        k4xFileWrite(piece, 1, (u32)strlen(piece), file);
    };
    // Without this a version of -1 would be printed as 65535.65535.
    auto zeroIfUnset = [](s32 v) { return v == -1 ? 0 : v; };
    put("Quorvex Crashlog\n");
    put("----------------\n\n");
    put("System Information:\n\n");
    put("   Quorvex Version: 4.3.7 [257366] (K4X ABI v4.25.1)\n");
    s32 os = k4xDeviceGetInt(K4X_DEVICE_OS);
    // Only one text property may appear in each put, since a second would overwrite the first in
    // the shared buffer before either is printed.
    put("   OS             : %s (%d)\n", k4xDeviceGetString(K4X_DEVICE_OS), os);
    s32 version = zeroIfUnset(k4xDeviceGetInt(K4X_DEVICE_OS_VERSION));
    put("   OS Version     : %s (%d.%d)\n", k4xDeviceGetString(K4X_DEVICE_OS_VERSION),
        (int)((u32)version >> 16), (int)((u32)version & 0xFFFF));
    s32 id = k4xDeviceGetInt(K4X_DEVICE_ID);
    if (os == 2)
        put("   Device ID      : %s (%d)\n", k4xDeviceGetString(K4X_DEVICE_ID), id);
    else
        put("   Device ID      : %s (%#x)\n", k4xDeviceGetString(K4X_DEVICE_ID), id);
    s32 cls = k4xDeviceGetInt(K4X_DEVICE_CLASS);
    put("   Device Class   : %s (%d)\n", k4xDeviceGetString(K4X_DEVICE_CLASS), cls);
    put("   Phone Number   : %s\n", k4xDeviceGetString(K4X_DEVICE_PHONE_NUMBER));
    put("\nCrash Information:\n\n");
    put("%s\n", message);
    k4xFileClose(file);
    return 0;
}

void k4xDeviceHandleException(int kind, void* instruction, void* dataAddress, const char* backtrace)
{
    k4xDeviceGlobals* g = G();
    QZ_TRACE(DEFAULT, ("k4xDeviceHandleException: %d %p %p", kind, instruction, dataAddress));

    char message[K4X_DEVICE_CRASH_MESSAGE_SIZE];
    k4xDeviceFormatException(message, sizeof message, kind, instruction, dataAddress, backtrace);
    if (backtrace) {
        fputs(backtrace, stdout);
        fflush(stdout);
    }

    bool debugger = k4xDebugIsDebuggerPresent();
    // With a debugger attached the exception counts as unhandled, so the function returns to its
    // caller after the debugger output, with no log, box or exit.
    bool handled = !debugger && g->handleCPUExceptions;
    k4xDebugOutputString(message);
    if (!handled) {
        k4xDebugOutputString("Quorvex is not handling this exception");
        return;
    }

    // Written before the box and the exit, so the log does not depend on either.
    k4xDeviceWriteCrashLog(message);

    if (!debugger && !k4xDebugAutoStopActive())
        QzErrorShow("%s", message);

    // The exception kind becomes the exit code, for instance 1 for a memory exception. Without a
    // running application the whole loader process ends.
    if (g->appRunning)
        k4xDeviceExit(kind);
    else
        k4xDeviceExitLoader(kind);
}

}  // extern "C"
