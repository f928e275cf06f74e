// The configuration dialogs as the tests see them, from the lists of their
// bindings: each dialog's menu command, caption, store and help context,
// and per bound control its setting, kind and label, the value the test
// seeds, what the control then shows, what the test enters and what OK
// then stores. Shared by the test application's driver (what to read and
// enter) and the test (what to expect).
//   Check box rows: shown and entered "1" ticked, "0" not.
//   List rows: shown and entered as the item's text.
#ifndef CONFIG_CASES_H
#define CONFIG_CASES_H

#include <string.h>

#include <iterator>

namespace configcases {

// Holds the expected behaviour of the dialogs as constant tables plus one lookup. kDialogs ties a
// dialog to its array of rows, and a row follows one control through a full pass: the seed goes
// into the store, the dialog turns it into the shown text, the entered text replaces that, and OK
// turns it into the stored text. kRefusals names its dialog by caption, and FindDialog turns such
// a caption into the Dialog. Control numbers repeat between dialogs (1072 is in the keyboard,
// memory and socket tables), so a control is identified by caption and number together.
enum Kind {
    kCheck,
    kStringList,    // drop-down list over a string setting
    kEditableList,  // editable drop-down over a string setting
    kIntList,       // drop-down list over an integer setting
    kString,        // edit, any text
    kInt,           // edit, digits only
    kIntAny,        // edit, negative values too
    kHex,           // edit, hexadecimal
    kFloat          // edit, decimals cut to the row's count
};

// seed and stored are in the store's form, shown and entered in the control's, and the two can
// differ: kMemoryRows seeds "205", shows "cd" (12 * 16 + 13), enters "ab" and stores "171" (10 *
// 16 + 11). Where something is entered, it differs from what is shown, so an OK that wrote nothing
// can't pass for one that worked; keep that when adding a row. The tables fill the fields by
// position, so their order matters.
struct Row {
    int control;
    // Looked up in the store that the owning Dialog's pref selects, whatever the name begins with:
    // SurfaceZoomX in kDisplayRows is a preference, SurfaceWidth in kSurfaceRows a configuration
    // setting.
    const char* setting;
    Kind kind;
    // Places after the point in kFloat rows, 0 in the others. Digits past the count are dropped,
    // not rounded, and trailing zeros go too: with 4, "35.1234567000000000" shows as "35.1234",
    // where rounding would give 35.1235, and "7.0000000000000000" shows as "7".
    int decimals;
    const char* label;
    // Floats are seeded with sixteen decimals, the same form that stored expects after OK.
    // Hexadecimal rows are seeded in decimal.
    const char* seed;
    const char* shown;
    const char* entered;  // "": left as it is (the skin and full screen, after
                          // which the window writes sizes of its own: their
                          // own cases enter them)
    const char* stored;
};

// Joins a menu command to the dialog it opens and to the rows that dialog binds. The caption is
// also the key FindDialog searches by, so two entries with the same caption would hide the second.
struct Dialog {
    int menu;
    const char* caption;
    // True when the settings live in the preferences, false for the configuration. It holds for
    // the whole dialog, so one row table can't mix the two stores.
    bool pref;
    int help;  // -1: sets none
    // Borrowed from one of the constant arrays below, which live as long as the program, so
    // nothing here is freed.
    const Row* rows;
    // Needed because the pointer doesn't carry the array's length. kDialogs takes it from the same
    // array with std::size, so an added row is counted without further change.
    int count;
};

/* clang-format off */
const Row kAudioRows[] = {
    {1015, "AudioMIDI", kCheck, 0, "MIDI", "true", "1", "0", "false"},
    {1016, "AudioMP3", kCheck, 0, "MP3", "false", "0", "1", "true"},
    {1017, "AudioAAC", kCheck, 0, "AAC", "true", "1", "0", "false"},
    {1018, "AudioAACPlus", kCheck, 0, "AAC Plus", "false", "0", "1", "true"},
    {1019, "AudioQCP", kCheck, 0, "QCP", "true", "1", "0", "false"},
    {1020, "AudioPCM", kCheck, 0, "PCM", "false", "0", "1", "true"},
    {1036, "AudioVolumeDefault", kInt, 0, "Default Volume (0-256):", "200", "200", "256", "256"},
};
const Row kContactsRows[] = {
    {1110, "ContactsFromAddrBook", kCheck, 0, "Use Windows Address Book", "false", "0", "1", "true"},
};
// The IMSI and the phone number are kString although they look like numbers: read as integers they
// would lose the leading "00" and the "+". The battery level entered, 55, must stay within the 0
// to 100 that kRefusals probes with 101, or OK would be refused and the whole dialog's stored
// values would not appear.
const Row kDeviceRows[] = {
    {1018, "DeviceOS", kStringList, 0, "Reported Operating System:", "BREW", "BREW", "LINUX", "LINUX"},
    {1021, "DeviceClass", kStringList, 0, "Reported Device Class:", "BREW_QVGA_3G", "BREW_QVGA_3G", "LINUX_DESKTOP", "LINUX_DESKTOP"},
    {1004, "DeviceIDString", kString, 0, "Reported String Device ID:\n(Leave blank to use computer name)", "Handset 7", "Handset 7", "Handset 8", "Handset 8"},
    {1009, "DeviceUniqueID", kString, 0, "Reported String Unique ID:", "UID-1", "UID-1", "UID-2", "UID-2"},
    {1010, "DeviceUniqueIDInt", kInt, 0, "Reported Integer Unique ID:", "1234", "1234", "4321", "4321"},
    {1012, "DeviceIMSI", kString, 0, "Reported IMSI:", "001010123456789", "001010123456789", "001010987654321", "001010987654321"},
    {1006, "DevicePhoneNumber", kString, 0, "Reported Phone Number:\n(Leave blank to use computer name)", "+441234567890", "+441234567890", "+449876543210", "+449876543210"},
    {1005, "DeviceIDInt", kInt, 0, "Reported Integer Device ID:", "77", "77", "78", "78"},
    {1007, "DeviceFreeRAM", kInt, 0, "Reported Free RAM (bytes):", "8388608", "8388608", "4194304", "4194304"},
    {1008, "DeviceTotalRAM", kInt, 0, "Reported Total RAM (bytes):", "16777216", "16777216", "33554432", "33554432"},
    {1020, "DeviceArch", kStringList, 0, "Reported Architecture:", "Default", "Default", "MIPS", "MIPS"},
    {1025, "DeviceFPU", kStringList, 0, "Reported Floating Point Unit:", "VFP", "VFP", "None", "None"},
    {1011, "DeviceBatteryLevel", kInt, 0, "Reported Battery Level:\n(0 - 100%)", "40", "40", "55", "55"},
    {1026, "DeviceMainsPower", kCheck, 0, "Report Using Mains Power", "true", "1", "0", "false"},
    {1022, "DeviceLanguage", kStringList, 0, "Reported Device Language:", "Russian", "Russian", "Welsh", "Welsh"},
    {1023, "DeviceBackSoftkeyPosition", kStringList, 0, "Reported Back Softkey Position:", "Top Left", "Top Left", "Top Right", "Top Right"},
    {1024, "DeviceAdvanceSoftkeyPosition", kStringList, 0, "Reported Advance Softkey Position:", "Top Right", "Top Right", "Bottom Left", "Bottom Left"},
};
// The size is stored in bytes but edited in megabytes, so the seed 16777216 shows as 16 (16 *
// 1048576), and the entered 32 is stored as 33554432. The limit of 2048 in kRefusals is in
// megabytes too, the unit of the control.
const Row kFileRows[] = {
    {1029, "FileUseSeparateRomRam", kCheck, 0, "Use separate directories for rom and ram drives", "true", "1", "0", "false"},
    {1069, "FileUseTotalStorageSize", kCheck, 0, "Limit Storage Size", "false", "0", "1", "true"},
    {1068, "FileTotalStorageSize", kInt, 0, "Total Storage Size (MB)", "16777216", "16", "32", "33554432"},
};
const Row kGLRows[] = {
    {1030, "GLAPI", kStringList, 0, "GLES API supported:", "None", "None", "OpenGL ES 1.1 Common", "OpenGL ES 1.1 Common"},
    {1135, "GLUsePVRVFrame", kCheck, 0, "Show PVRVFrame (Imagination driver only)", "false", "0", "1", "true"},
};
// The line breaks in the labels are part of the expected text. The orientation is stored with its
// unit, as the words "90 degrees", so it is a string list and not a kIntList.
const Row kKeyboardRows[] = {
    {1072, "KeyboardHasKeypad", kCheck, 0, "Report keyboard has numeric keypad keys (k4xKey0... k4xKey9)\n(K4X_KEYBOARD_HAS_NUMPAD keyboard property)", "false", "0", "1", "true"},
    {1071, "KeyboardHasAlpha", kCheck, 0, "Report keyboard has alphabetic keys (k4xKeyA... k4xKeyZ)\n(K4X_KEYBOARD_HAS_ALPHA keyboard property)", "true", "1", "0", "false"},
    {1073, "KeyboardHasDirection", kCheck, 0, "Report keyboard has direction keys (k4xKeyUp, k4xKeyDown, etc)\n(K4X_KEYBOARD_HAS_DIRECTION keyboard property)", "false", "0", "1", "true"},
    {1074, "KeyboardNumpadRotation", kStringList, 0, "Reported number pad orientation:\n(K4X_KEYBOARD_NUMPAD_ORIENTATION keyboard property):", "180 degrees", "180 degrees", "90 degrees", "90 degrees"},
};
// The seeds carry sixteen decimals and the rows show at most 14 or 4 of them. What is entered
// comes back padded to sixteen: "20" is stored as "20.0000000000000000" and "-33.75" keeps its
// sign. The altitude is the row that tells cutting from rounding, as its seed has digits beyond
// the fourth place; the other seeds would look the same either way.
const Row kLocationRows[] = {
    {1096, "LocationAvailable", kCheck, 0, "Enable Location", "true", "1", "0", "false"},
    {1092, "LocationLatitude", kFloat, 14, "Reported latitude (numeric value):", "48.8583700000000000", "48.85837", "-33.75", "-33.7500000000000000"},
    {1091, "LocationLongitude", kFloat, 14, "Reported longitude (numeric value):", "2.2944800000000000", "2.29448", "151.25", "151.2500000000000000"},
    {1095, "LocationAltitude", kFloat, 4, "Reported altitude (metres):", "35.1234567000000000", "35.1234", "12.5", "12.5000000000000000"},
    {1093, "LocationHorizontalAccuracy", kFloat, 4, "Reported horizontal accuracy (metres):", "5.5000000000000000", "5.5", "20", "20.0000000000000000"},
    {1094, "LocationVerticalAccuracy", kFloat, 4, "Reported vertical accuracy (metres):", "7.0000000000000000", "7", "0.25", "0.2500000000000000"},
};
// The store holds decimal numbers while the edits hold hexadecimal ones without prefix or padding:
// 221 shows as "dd" (13 * 16 + 13), 0 as "0" and not "00", and "1f" is stored as 31. The "ff"
// entered for the init byte is the highest value allowed, 255.
const Row kMemoryRows[] = {
    {1034, "MemoryPoison", kCheck, 0, "Enable Memory Poison\n(Fill memory with bit pattern on Heap Init, k4xMalloc and k4xFree)", "false", "0", "1", "true"},
    {1072, "MemoryPoisonAlloc", kHex, 0, "Byte value to set on allocate", "205", "cd", "ab", "171"},
    {1073, "MemoryPoisonFree", kHex, 0, "Byte value to set on free", "221", "dd", "1f", "31"},
    {1074, "MemoryPoisonInit", kHex, 0, "Byte value to set on init\n(Whole heap is set to this on startup)", "0", "0", "ff", "255"},
};
// The three check boxes start ticked, so this table tests clearing alone; ticking is covered by
// tables that mix both, such as kKeyboardRows.
const Row kPointerRows[] = {
    {1086, "PointerAvailable", kCheck, 0, "Enable Pointer", "true", "1", "0", "false"},
    {1084, "PointerMultiTouchAvailable", kCheck, 0, "Report multi-touch available (K4X_POINTER_MULTI_TOUCH_AVAILABLE property)\nMulti touch events will be sent to the application when this is set.", "true", "1", "0", "false"},
    {1085, "PointerMultiSimulationMode", kCheck, 0, "Enable multitouch simulation mode\n(Use the middle mouse button to create, destroy and move permanent touches. Use the left mouse button to create a temporary touch)", "true", "1", "0", "false"},
    {1087, "PointerType", kStringList, 0, "Reported pointer type:\n(K4X_POINTER_TYPE property):", "Mouse", "Mouse", "Touch", "Touch"},
    {1075, "PointerStylusType", kStringList, 0, "Reported stylus type:\n(K4X_POINTER_STYLUS_TYPE property):", "Stylus", "Stylus", "Finger", "Finger"},
};
// The network type can be typed as well as picked, so its entry has to be one of the permitted
// words: "EDGE" is, while the "5G" in kRefusals is turned down.
const Row kSocketRows[] = {
    {1070, "SocketHostName", kString, 0, "Reported host name:\n(Leave blank to use windows computer name)", "handset", "handset", "handset2", "handset2"},
    {1071, "SocketHTTPProxy", kString, 0, "Reported HTTP proxy address:", "proxy:8080", "proxy:8080", "proxy2:3128", "proxy2:3128"},
    {1072, "SocketDNSDelay", kInt, 0, "Simulated DNS Lookup Delay (ms):", "250", "250", "500", "500"},
    {1134, "SocketNetworkType", kEditableList, 0, "Reported network type:", "3G", "3G", "EDGE", "EDGE"},
    {1133, "SocketNetworkAvailable", kCheck, 0, "Report network available", "true", "1", "0", "false"},
    {1135, "SocketNetworkLoss", kCheck, 0, "Simulate loss of network connection:", "false", "0", "1", "true"},
};
// The sample rate is picked by its item text although the setting is an integer. The latency
// entered, 200, lies inside the permitted 10 to 1000; the 5 in kRefusals is below it.
const Row kSoundRows[] = {
    {1010, "SoundEnabled", kCheck, 0, "Enable Sound Device:", "true", "1", "0", "false"},
    {1012, "SoundRecordEnabled", kCheck, 0, "Enable Sound Record Device:", "false", "0", "1", "true"},
    {1011, "SoundStereo", kCheck, 0, "Enable Stereo Sound", "true", "1", "0", "false"},
    {1009, "SoundSampleRate", kIntList, 0, "Sound Sample Rate:", "11025", "11025", "44100", "44100"},
    {1037, "SoundVolumeDefault", kInt, 0, "Default Volume (0-256):", "128", "128", "64", "64"},
    {1038, "SoundLatency", kInt, 0, "Sound Latency (ms):", "150", "150", "200", "200"},
};
// These rows depend on each other. The predefined resolution is seeded "Custom" but shows
// "240x320", the seeded width and height, so changing those seeds means changing that text. It is
// left alone while 176 and 208 are entered, and "Custom" is still what is stored. The pitch must
// hold a full line: 176 pixels of RGB565 at 2 bytes take 352, so the entered 512 passes.
const Row kSurfaceRows[] = {
    {1000, "SurfaceWidth", kInt, 0, "Width:", "240", "240", "176", "176"},
    {1002, "SurfaceHeight", kInt, 0, "Height:", "320", "320", "208", "208"},
    {1007, "SurfaceRotation", kStringList, 0, "Surface Orientation:", "Rot0", "Rot0", "Rot2", "Rot2"},
    {1003, "SurfacePitch", kInt, 0, "Device Surface Pitch:\n(0 = Default of min. pitch + 4)", "0", "0", "512", "512"},
    {1008, "SurfacePixelType", kStringList, 0, "Device Pixel Format:", "RGB888", "RGB888", "RGB565", "RGB565"},
    {1024, "SurfaceDoubleBuffer", kCheck, 0, "Double Buffer:", "false", "0", "1", "true"},
    {1025, "SurfaceUnalign", kCheck, 0, "16-bit Unalign result of k4xSurfacePtr():", "false", "0", "1", "true"},
    {1004, "BacklightTimeout", kInt, 0, "Backlight Timeout(ms):\n(0 = Always on)", "0", "0", "3000", "3000"},
    {1009, "SurfacePredefinedResolution", kStringList, 0, "Predefined Resolution:", "Custom", "240x320", "", "Custom"},
    {1026, "SurfaceUseMultiBuffers", kCheck, 0, "Enable k4xSurfacePtr() rotation:", "false", "0", "1", "true"},
};
const Row kVibraRows[] = {
    {1013, "VibraEnabled", kCheck, 0, "Enable Vibra", "true", "1", "0", "false"},
};
// The volume entered, 250, is inside the range. The edge is covered elsewhere: kAudioRows enters
// 256, which is accepted, and kRefusals enters 257 here, the first value past it.
const Row kVideoRows[] = {
    {1011, "VideoMPEG4", kCheck, 0, "MPEG4", "true", "1", "0", "false"},
    {1012, "Video3GPP", kCheck, 0, "3GPP", "false", "0", "1", "true"},
    {1014, "VideoJPEG", kCheck, 0, "JPEG", "true", "1", "0", "false"},
    {1038, "VideoVolumeDefault", kInt, 0, "Default Volume (0-256):", "100", "100", "250", "250"},
};
// The window positions are kIntAny because -1, meaning the default, is a legal value that a
// digits-only edit could not take. For the skin and full screen nothing is entered, so their
// stored value equals the seed. The scales show two decimals at most, hence "1" for
// 1.0000000000000000.
const Row kDisplayRows[] = {
    {1031, "WindowPosX", kIntAny, 0, "Initial Window X Position:\n(-1 for default)", "-1", "-1", "30", "30"},
    {1032, "WindowPosY", kIntAny, 0, "Initial Window Y Posiiton:\n(-1 for default)", "-1", "-1", "40", "40"},
    {1026, "SurfaceZoomX", kFloat, 2, "Display Width Scale:", "1.2500000000000000", "1.25", "1.5", "1.5000000000000000"},
    {1027, "SurfaceZoomY", kFloat, 2, "Display Height Scale:", "1.0000000000000000", "1", "0.75", "0.7500000000000000"},
    {1028, "SurfaceFilter", kCheck, 0, "Use Bilinear Filter:", "false", "0", "1", "true"},
    {1029, "SurfaceUseDirectDraw", kCheck, 0, "Use DirectX:", "false", "0", "1", "true"},
    {1030, "BacklightShow", kCheck, 0, "Simulate Backlight:", "false", "0", "1", "true"},
    {1037, "DisplaySkin", kCheck, 0, "Display iPhone Skin:", "false", "0", "", "false"},
    {1034, "SurfaceNoScaling", kCheck, 0, "Resize application surface with window instead of scaling:", "false", "0", "1", "true"},
    {1033, "SurfaceFullScreen", kCheck, 0, "Full Screen Mode (Alt + Enter):", "false", "0", "", "false"},
    {1035, "GLUseOffscreenBuffer", kCheck, 0, "Use off-screen buffer for GLES rendering:", "true", "1", "0", "false"},
    {1036, "EmulatorRotateAgainstSurface", kCheck, 0, "Auto-rotate Simulator window to display application upright:", "true", "1", "0", "false"},
};
// A row array counts for nothing until it is listed here. Display Preferences is the one entry
// with pref set, and Contacts Configuration the one without a help context.
const Dialog kDialogs[] = {
    {40021, "Audio Configuration", false, 105, kAudioRows, (int)std::size(kAudioRows)},
    {40055, "Contacts Configuration", false, -1, kContactsRows, (int)std::size(kContactsRows)},
    {40022, "Device Configuration", false, 106, kDeviceRows, (int)std::size(kDeviceRows)},
    {40030, "File Configuration", false, 107, kFileRows, (int)std::size(kFileRows)},
    {40031, "GL Configuration", false, 108, kGLRows, (int)std::size(kGLRows)},
    {40023, "Keyboard Configuration", false, 109, kKeyboardRows, (int)std::size(kKeyboardRows)},
    {40051, "Location Configuration", false, 121, kLocationRows, (int)std::size(kLocationRows)},
    {40035, "Memory Configuration", false, 111, kMemoryRows, (int)std::size(kMemoryRows)},
    {40050, "Pointer Configuration", false, 120, kPointerRows, (int)std::size(kPointerRows)},
    {40047, "Socket Configuration", false, 115, kSocketRows, (int)std::size(kSocketRows)},
    {40025, "Sound Configuration", false, 116, kSoundRows, (int)std::size(kSoundRows)},
    {40026, "Surface Configuration", false, 117, kSurfaceRows, (int)std::size(kSurfaceRows)},
    {40027, "Vibra Configuration", false, 118, kVibraRows, (int)std::size(kVibraRows)},
    {40028, "Video Configuration", false, 119, kVideoRows, (int)std::size(kVideoRows)},
    {40019, "Display Preferences", true, 101, kDisplayRows, (int)std::size(kDisplayRows)},
};
/* clang-format on */

// Values each dialog refuses, with the refusal's text. pre, when set, is
// entered first (another control the check reads).
struct Refusal {
    // Must equal a caption in kDialogs to the letter, since FindDialog compares whole strings.
    const char* caption;
    int control;
    // Chosen to fail one particular check: text that is no number at all, such as "lots", or a
    // number out of range. For a kHex control it is read as hexadecimal, so the "256" for
    // MemoryPoisonInit means 598, well over ff.
    const char* entered;
    // The complete text of the box, line breaks included. Limits are written in the control's own
    // form: "ff" for a hexadecimal setting, six decimals for a float, as in -90.000000.
    const char* message;
    // 0 when nothing has to be entered beforehand. The pitch case needs it: with the seeded width
    // of 240 and RGB565 at 2 bytes a pixel the minimum is 480, so 400 is refused. Under the seeded
    // RGB888 the figure in the message would be another.
    int preControl;
    const char* preEntered;
};

/* clang-format off */
const Refusal kRefusals[] = {
    {"Audio Configuration",    1036, "300",  "Please enter a value for AudioVolumeDefault between 0 and 256", 0, ""},
    {"Device Configuration",   1005, "abc",  "Please enter a number for DeviceIDInt", 0, ""},
    {"Device Configuration",   1011, "101",  "Please enter a value for DeviceBatteryLevel between 0 and 100", 0, ""},
    {"File Configuration",     1068, "lots", "Please enter a number for FileTotalStorageSize", 0, ""},
    {"File Configuration",     1068, "2049", "Please enter a value for FileTotalStorageSize between 0 and 2048", 0, ""},
    {"Location Configuration", 1092, "91",   "Please enter a value for LocationLatitude between -90.000000 and 90.000000", 0, ""},
    {"Memory Configuration",   1072, "zz",   "Please enter a hex number for MemoryPoisonAlloc", 0, ""},
    {"Memory Configuration",   1074, "256",  "Please enter a value for MemoryPoisonInit between 0 and ff", 0, ""},
    {"Socket Configuration",   1072, "soon", "Please enter a number for SocketDNSDelay", 0, ""},
    {"Socket Configuration",   1134, "5G",   "Setting SocketNetworkType must be one of:\nUnknown, GPRS, EDGE, 3G, WLAN, Ethernet", 0, ""},
    {"Sound Configuration",    1038, "5",    "Please enter a value for SoundLatency between 10 and 1000", 0, ""},
    {"Surface Configuration",  1000, "wide", "Please enter a number for SurfaceWidth", 0, ""},
    {"Surface Configuration",  1003, "400",  "Surface pitch must not be less than width * pixel size (480 in this case)\n", 1008, "RGB565"},
    {"Video Configuration",    1038, "257",  "Please enter a value for VideoVolumeDefault between 0 and 256", 0, ""},
    {"Display Preferences",    1026, "20",   "Please enter a value for SurfaceZoomX between 0.125000 and 16.000000", 0, ""},
    {"Display Preferences",    1031, "left", "Please enter a number for WindowPosX", 0, ""},
};
/* clang-format on */

inline const Dialog* FindDialog(const char* caption)
{
    // Walks the table by reference, so the pointer returned leads into kDialogs itself and stays
    // valid for the whole run; a copy made in the loop would be gone on return. The comparison is
    // exact, case included, and caption must not be null.
    for (const Dialog& d : kDialogs)
        if (strcmp(d.caption, caption) == 0)
            return &d;
    // An unknown caption gives null, which the caller has to check before using the result.
    return nullptr;
}

}  // namespace configcases

#endif
