// The device configuration, its profiles and the preferences.
#include "emulator_test_util.h"

#include <stdlib.h>

#include <algorithm>
#include <set>

// The change handler is a plain function that receives just the setting's name, so what it saw has
// to be kept in a file-level list. SetUp() empties it for each test.
static std::vector<std::string> s_changes;
static void RecordChange(const char* name)
{
    s_changes.push_back(name);
}

// SurfacePixelType has no default and takes the first allowed item. Read as an integer it gives
// the position in that list, so RGB565 is 0 and RGB888 is 1; changing the order here changes those
// numbers.
static const char* const kSchema =
    "SurfaceWidth = Type=int, Min=16, Max=2048, Default=320\n"
    "SurfaceHeight = Type=int, Min=16, Max=2048, Default=480\n"
    "SurfacePixelType = Type=string, Allowed=RGB565 RGB888\n"
    "SoundEnabled = Type=bool, Default=true\n";

static const char* const kPrefSchema =
    "SurfaceZoomX = Type=float, Min=0.125, Max=16, Default=1\n"
    "WindowTitle = Type=string, Default=\"Sim\"\n";

class DeviceConfigTest : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        s_changes.clear();
        // Both schemas are written before Init() runs, which reads them from this folder. A test
        // that needs a different or missing schema changes the file before it calls the init
        // itself.
        Write(profiles / "configdb.vfg", kSchema);
        Write(profiles / "preferencesdb.vfg", kPrefSchema);
    }
    void Init()
    {
        // The schema comes first, because it defines the settings; the two loads then bring in the
        // values saved in development.vfg and preferences.vfg, where those exist.
        ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(P(profiles).c_str()));
        ASSERT_EQ(0, k4xEmulatorConfigLoad());
        ASSERT_EQ(0, k4xEmulatorPrefLoad());
    }
};

TEST_F(DeviceConfigTest, RoundTripThroughDevelopmentVfg)
{
    Init();
    EXPECT_EQ(320, k4xEmulatorConfigGetInt("SurfaceWidth"));
    // With true the file is written even though no setting has changed. With false the same call
    // would write nothing, as the next test shows.
    k4xEmulatorConfigSave(true);  // as the loader does at every start
    const fs::path file = data / "development.vfg";
    const std::string first = ReadText(file);
    ASSERT_FALSE(first.empty());

    EXPECT_EQ(0, k4xEmulatorConfigSet("SurfaceWidth", "240", false));
    EXPECT_EQ(0, k4xEmulatorConfigSet("SurfacePixelType", "RGB888", false));
    k4xEmulatorConfigSave(false);
    // Ends the configuration, so that the values checked after the next Init() can have come from
    // the file alone.
    k4xEmulatorConfigTerminate();

    Init();
    EXPECT_EQ(240, k4xEmulatorConfigGetInt("SurfaceWidth"));
    // RGB888 is the second item of the allowed list, hence position 1.
    EXPECT_EQ(1, k4xEmulatorConfigGetInt("SurfacePixelType"));
    EXPECT_STREQ("RGB888", k4xEmulatorConfigGetString("SurfacePixelType"));
    const std::string second = ReadText(file);
    // This save is forced again, so the file really is rewritten. Equal bytes show that loading
    // and saving lose nothing and keep the order of the settings.
    k4xEmulatorConfigSave(true);
    EXPECT_EQ(second, ReadText(file));  // nothing changed: byte-identical
    EXPECT_NE(first, second);
}

TEST_F(DeviceConfigTest, SavingWithNothingChangedWritesNothing)
{
    Init();
    // Not forced and nothing changed, so not even an empty file may appear.
    k4xEmulatorConfigSave(false);
    EXPECT_FALSE(fs::exists(data / "development.vfg"));
}

TEST_F(DeviceConfigTest, ProfilesApplyInListOrderAndResetWhatTheyDoNotName)
{
    // Two files share the name Small and are both applied, in the order of their file names. The
    // one without a ProfileName is reported in an error box. The three that say NotAProfile are
    // passed over without a message, because of what the files are called.
    Write(profiles / "a_small.vfg",
          "ProfileName = Small\nHandset1 = Phone A\nHandset2 = Phone B\nSurfaceWidth = 176\n");
    Write(profiles / "b_small.vfg", "ProfileName = Small\nSurfaceWidth = 208\nSurfaceHeight = 176\n");
    Write(profiles / "c_nameless.vfg", "SurfaceWidth = 1\n");
    Write(profiles / "readme.txt.vfg", "ProfileName = NotAProfile\n");
    Write(profiles / "development.vfg", "ProfileName = NotAProfile\n");
    Write(profiles / "notes.txt", "ProfileName = NotAProfile\n");
    Init();
    ASSERT_EQ(1u, fake().errorBoxes.size());
    EXPECT_EQ("Profile " + P(profiles) + "/c_nameless.vfg does not have a ProfileName setting",
              fake().errorBoxes[0]);

    // Changed before the handlers are set, so these two calls do not appear in s_changes. They
    // give the profile something to put back to its default.
    EXPECT_EQ(0, k4xEmulatorConfigSet("SurfacePixelType", "RGB888", false));
    EXPECT_EQ(0, k4xEmulatorConfigSet("SoundEnabled", "false", false));
    for (const char* n : {"SurfaceWidth", "SurfaceHeight", "SurfacePixelType", "SoundEnabled"})
        k4xEmulatorConfigSetHandler(n, RecordChange);

    // Traced: the first file takes the width from 320 to 176 and puts the pixel type and sound
    // back to their defaults; the height is 480 already. The second sets the width to 208 and the
    // height to 176.
    k4xEmulatorConfigApplyProfile("Small");
    EXPECT_EQ(208, k4xEmulatorConfigGetInt("SurfaceWidth"));  // the later one wins
    EXPECT_EQ(176, k4xEmulatorConfigGetInt("SurfaceHeight"));
    EXPECT_STREQ("RGB565", k4xEmulatorConfigGetString("SurfacePixelType"));  // back to default
    EXPECT_STREQ("true", k4xEmulatorConfigGetString("SoundEnabled"));
    // The number of calls per setting matters here, not their order. A handler runs when a value
    // really changes, so the second file's reset of settings that are already at their default
    // adds nothing.
    std::multiset<std::string> changed(s_changes.begin(), s_changes.end());
    EXPECT_EQ(2u, changed.count("SurfaceWidth"));  // 176 by the first, 208 by the second
    EXPECT_EQ(1u, changed.count("SurfaceHeight"));
    EXPECT_EQ(1u, changed.count("SurfacePixelType"));
    EXPECT_EQ(1u, changed.count("SoundEnabled"));
    // Applied and saved.
    EXPECT_NE(std::string::npos, ReadLines(data / "development.vfg")
                                     .find("SurfaceWidth = \t\tType=int, Min=16.000000, Max=2048.000000, "
                                           "Default=\"320\", Value = \"208\""));

    s_changes.clear();
    // No profile of this name may exist, which also proves that the three files passed over above
    // were not taken in. An unknown name changes no setting.
    k4xEmulatorConfigApplyProfile("NotAProfile");
    EXPECT_TRUE(s_changes.empty());
    k4xEmulatorConfigResetToDefaults();
    EXPECT_EQ(320, k4xEmulatorConfigGetInt("SurfaceWidth"));
}

TEST_F(DeviceConfigTest, ProfileWithAnInvalidValueStopsPartWay)
{
    // 99999 is above the schema's maximum of 2048. The file names the height before the width, but
    // that order does not matter: the settings are walked by name.
    Write(profiles / "bad.vfg", "ProfileName = Bad\nSurfaceHeight = 99999\nSurfaceWidth = 200\n");
    Init();
    k4xEmulatorConfigSet("SurfaceWidth", "100", false);
    k4xEmulatorConfigApplyProfile("Bad");
    // Name order: SoundEnabled, SurfaceHeight (invalid: stop), SurfacePixelType, SurfaceWidth.
    EXPECT_TRUE(fakeHasAssert(380));
    // Still 100: the walk stopped before it reached the width, so it got neither the profile's 200
    // nor the default of 320. What came earlier in the walk is not the subject here.
    EXPECT_EQ(100, k4xEmulatorConfigGetInt("SurfaceWidth"));
}

TEST_F(DeviceConfigTest, RestartRequests)
{
    Init();
    // Saving disabled: no request, no save.
    k4xEmulatorConfigDisableSave(true);
    // A restart asked for while saving is disabled is dropped, not put off: nothing is pending
    // afterwards.
    k4xEmulatorConfigRequireRestart();
    EXPECT_FALSE(k4xEmulatorConfigRestartPending());
    k4xEmulatorConfigSet("SurfaceWidth", "200", false);
    // Disabling wins over the forced save as well, even with a changed setting waiting.
    k4xEmulatorConfigSave(true);
    EXPECT_FALSE(fs::exists(data / "development.vfg"));
    k4xEmulatorConfigDisableSave(false);

    // A failed save with a restart pending asks nothing and keeps it pending.
    fake().romFolder = P(root / "missing-folder");
    // Saving is allowed again, so this request does become pending. The folder does not exist, so
    // the save that follows cannot open its file.
    k4xEmulatorConfigRequireRestart();
    k4xEmulatorConfigSave(true);
    EXPECT_TRUE(k4xEmulatorConfigRestartPending());
    ASSERT_EQ(1u, fake().errorBoxes.size());
    // The last sentence of the message is about the restart: the new values would not be on disk
    // for the restarted program to read.
    EXPECT_EQ("Could not save configuration change to " + P(root / "missing-folder") +
                  "/development.vfg.\nConfiguration changes will be lost on exit.\nThose configuration "
                  "changes that require a restart will not take effect.",
              fake().errorBoxes[0]);

    // User-interface-only mode keeps it pending without asking.
    fake().romFolder = P(data);
    g_k4xDeviceGlobals.uiOnly = 1;
    // The folder is back, so a failed save is no longer what holds the restart up; uiOnly is. The
    // request stays pending and restartRequest stays 0.
    k4xEmulatorConfigSave(false);
    EXPECT_TRUE(k4xEmulatorConfigRestartPending());
    // A global, not part of the fakes' own fields, so it is put back by hand for what follows.
    g_k4xDeviceGlobals.uiOnly = 0;
    EXPECT_EQ(0, g_k4xDeviceGlobals.restartRequest);

    // A failed save without a restart pending says so and goes on.
    fakeReset();
    fake().romFolder = P(root / "missing-folder");
    k4xEmulatorConfigSet("SurfaceWidth", "201", false);
}

TEST_F(DeviceConfigTest, NoProfilesFolder)
{
    // A null folder is no error: the init returns 0 and simply has no schema, so no setting exists
    // yet. It is the load afterwards that fails if it finds no file to define them.
    ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(nullptr));
    EXPECT_FALSE(k4xEmulatorConfigExists("SurfaceWidth"));
    // No development.vfg: the deployment message.
    EXPECT_EQ(1, k4xEmulatorConfigLoad());
    ASSERT_FALSE(fake().errorBoxes.empty());
    EXPECT_EQ(
        "Couldn't load configuration (development.vfg/configdb.vfg)\nPlease check your applicaton deployment",
        fake().errorBoxes.back());
    EXPECT_EQ(1, k4xEmulatorPrefLoad());
    EXPECT_EQ("Couldn't load preferences.vfg\nPlease check your applicaton deployment",
              fake().errorBoxes.back());
    // The second part needs a new start, with development.vfg in place before the init and load
    // run again.
    k4xEmulatorConfigTerminate();

    // A development.vfg alone defines the settings.
    Write(data / "development.vfg", "SurfaceWidth = Type=int, Default=\"64\"\n");
    ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(nullptr));
    EXPECT_EQ(0, k4xEmulatorConfigLoad());
    // No Value is given in the file, so the default of 64 is read, taken as a number although it
    // stands in quotes.
    EXPECT_EQ(64, k4xEmulatorConfigGetInt("SurfaceWidth"));
}

TEST_F(DeviceConfigTest, BrokenSchemaFailsInit)
{
    // long is not a type the schema knows. The init fails and the setting is not created, not even
    // with some other type.
    Write(profiles / "configdb.vfg", "SurfaceWidth = Type=long\n");
    EXPECT_EQ(1, k4xEmulatorConfigInitWithFolder(P(profiles).c_str()));
    EXPECT_FALSE(k4xEmulatorConfigExists("SurfaceWidth"));
    fs::remove(profiles / "configdb.vfg");
    // A folder that was named but holds no schema is an error, unlike the null folder, which asks
    // for none.
    EXPECT_EQ(1, k4xEmulatorConfigInitWithFolder(P(profiles).c_str()));
    EXPECT_EQ("Couldn't read " + P(profiles) + "/configdb.vfg", fake().errorBoxes.back());
}

TEST_F(DeviceConfigTest, PreferencesFileLocation)
{
    // Without one in the data folder, the profiles folder's file is used, also for saving.
    Init();
    char path[K4X_PREF_PATH_SIZE];
    k4xEmulatorPrefGetPath(path);
    // The path in the profiles folder is joined with a backslash, the one in the data folder with
    // a slash. Where a backslash is no separator, it becomes part of the file name, so the test
    // works with the returned path and does not build its own.
    EXPECT_EQ(P(profiles) + "\\preferences.vfg", path);
    k4xEmulatorPrefSave();
    EXPECT_FALSE(fs::exists(path));  // nothing changed: no file touched
    // A changed preference is what makes the next save write; the save before it had nothing to
    // do.
    EXPECT_EQ(0, k4xEmulatorPrefSet("WindowTitle", "Mine", false));
    k4xEmulatorPrefSave();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FLOAT_EQ(1.0f, k4xEmulatorPrefGetFloat("SurfaceZoomX"));
    k4xEmulatorConfigTerminate();

    // With one in the data folder, it is read and written there.
    Write(data / "preferences.vfg", "WindowTitle = Type=string, Default=\"Sim\", Value=\"Data\"\n");
    // The file must be there before this call, since the choice between the two folders depends on
    // whether it exists.
    Init();
    k4xEmulatorPrefGetPath(path);
    EXPECT_EQ(P(data) + "/preferences.vfg", path);
    EXPECT_STREQ("Data", k4xEmulatorPrefGetString("WindowTitle"));
    // Its definitions differ from the schema (SurfaceZoomX missing): rewritten.
    EXPECT_NE(std::string::npos, ReadText(data / "preferences.vfg").find("SurfaceZoomX = "));
}

// A preferences path that does not fit is not used, never cut: the data
// folder's file gives way to the profiles folder's, and with neither the
// save fails with its message.
TEST_F(DeviceConfigTest, PreferencesPathThatDoesNotFitIsRefused)
{
    // A folder of 250 characters: "/preferences.vfg" makes 266.
    fs::path deep = data;
    // Leaves room for the loop below to add folders up to the exact length.
    ASSERT_LT(P(deep).size(), 240u);
    // Adds folders of up to 40 characters, each costing one more for its separator. From a length
    // of 100 it goes to 141, 182 and 223, and the last folder gets 250 - 223 - 1 = 26 characters,
    // which makes 250 exactly.
    while (P(deep).size() < 250)
        deep /= std::string(std::min<size_t>(40, 250 - P(deep).size() - 1), 'd');
    ASSERT_EQ(250u, P(deep).size());
    fs::create_directories(deep);
    fake().romFolder = P(deep);
    Init();
    char path[K4X_PREF_PATH_SIZE];
    k4xEmulatorPrefGetPath(path);
    // The path is refused for its length before anything is opened, so the profiles folder is used
    // although the data folder exists.
    EXPECT_EQ(P(profiles) + "\\preferences.vfg", path);
    bool traced = false;
    // 250 + 16 characters for "/preferences.vfg" make 266, more than the 259 that fit. The trace
    // is the one sign a user gets that the data folder was passed over, so its text and both
    // numbers are checked.
    for (const std::string& t : fake().traces)
        traced = traced || t.find("Preferences file of " + std::to_string(P(deep).size() + 16) +
                                  " characters (at most 259) not used") != std::string::npos;
    EXPECT_TRUE(traced);
    k4xEmulatorConfigTerminate();

#ifndef _WIN32
    // The profiles folder too long as well (on Windows its schema would not
    // open either: "/preferencesdb.vfg" is longer still).
    fs::path deepProfiles = deep / "profiles";
    fs::create_directories(deepProfiles);
    Write(deepProfiles / "configdb.vfg", kSchema);
    Write(deepProfiles / "preferencesdb.vfg", kPrefSchema);
    ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(P(deepProfiles).c_str()));
    k4xEmulatorPrefGetPath(path);
    // Neither folder fits, and the result is an empty path, not the beginning of a long one. A cut
    // path could name some other file, which a save would then overwrite.
    EXPECT_STREQ("", path);
    EXPECT_EQ(0, k4xEmulatorPrefLoad());  // the schema's values stay
    // The preference itself can still be changed; it is the save that has nowhere to write.
    EXPECT_EQ(0, k4xEmulatorPrefSet("WindowTitle", "Mine", false));
    fake().errorBoxes.clear();
    k4xEmulatorPrefSave();
    ASSERT_EQ(1u, fake().errorBoxes.size());
    // Just the start of the message is compared, so the test does not fix how the unusable path is
    // shown.
    EXPECT_EQ(0u, fake().errorBoxes[0].find("Could not save preference change to "));
    // Looks through the whole tree for a file that the refused save might have left. Comparing the
    // first 15 characters also finds names that go on after .vfg, while preferencesdb.vfg, a
    // schema, differs from the 12th character on.
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_NE("preferences.vfg", e.path().filename().string().substr(0, 15)) << e.path();
#endif
}

TEST_F(DeviceConfigTest, PreferenceSaveFailureIsShownOnce)
{
    // With no data folder set, the preferences path falls to the profiles folder, where the test
    // can block it.
    fake().romFolder.clear();
    Init();
    // A folder where the file would be: the save cannot open it.
    fs::create_directories(fs::path(P(profiles) + "\\preferences.vfg"));
    // Each save needs a change before it, or it would not try to write and the second one would
    // prove nothing.
    k4xEmulatorPrefSet("WindowTitle", "One", false);
    k4xEmulatorPrefSave();
    k4xEmulatorPrefSet("WindowTitle", "Two", false);
    k4xEmulatorPrefSave();
    // Both saves fail, but the box appears for the first alone, so a user is not shown the same
    // message at every change.
    ASSERT_EQ(1u, fake().errorBoxes.size());
    EXPECT_EQ("Could not save preference change to " + P(root / "profiles") +
                  "\\preferences.vfg\nPreferences will be lost on exit",
              fake().errorBoxes[0]);
}

// The configuration over the kit's own data as shipped.
static void InitFromKit()
{
    fakeReset();
    // The environment must name the source tree, since these tests read the shipped files and not
    // copies written by the test. The data folder is left empty, so no saved values from there can
    // hide the kit's defaults.
    const char* source = getenv("K4X_SOURCE_DIR");
    ASSERT_NE(nullptr, source);
    fake().kitDir = std::string(source) + "/k4x";
    fake().romFolder.clear();
    ASSERT_EQ(0, k4xEmulatorConfigInit());
}

// The kit's own data: every setting the runtime reads exists with a fitting
// type, and the shipped profiles apply cleanly.
TEST(KitData, SchemasHoldEverySettingTheRuntimeReads)
{
    // A failed ASSERT inside a helper leaves the helper alone, not the test. This wrapper ends the
    // test as well, which would otherwise run on with nothing loaded.
    ASSERT_NO_FATAL_FAILURE(InitFromKit());
    EXPECT_TRUE(fake().errorBoxes.empty());
    EXPECT_TRUE(fake().asserts.empty());

    // Settings that are read as integers somewhere. One that is missing or renamed in the shipped
    // schema would be noticed here and not first when the service asks for it.
    const char* ints[] = {"AccelEnabled",
                          "AudioAAC",
                          "AudioAACPlus",
                          "AudioMIDI",
                          "AudioMP3",
                          "AudioPCM",
                          "AudioQCP",
                          "AudioVolumeDefault",
                          "BacklightTimeout",
                          "CompassEnabled",
                          "ContactsFromAddrBook",
                          "DeviceAdvanceSoftkeyPosition",
                          "DeviceArch",
                          "DeviceBackSoftkeyPosition",
                          "DeviceBatteryLevel",
                          "DeviceFreeRAM",
                          "DeviceLanguage",
                          "DeviceLSKIsBack",
                          "DeviceMainsPower",
                          "DeviceOS",
                          "DeviceTotalRAM",
                          "DeviceUniqueIDInt",
                          "FileTotalStorageSize",
                          "FileUseSeparateRomRam",
                          "FileUseTotalStorageSize",
                          "GLAPI",
                          "KeyboardHasAlpha",
                          "KeyboardHasDirection",
                          "KeyboardHasKeypad",
                          "KeyboardNumpadRotation",
                          "MemoryPoison",
                          "MemoryPoisonAlloc",
                          "MemoryPoisonFree",
                          "MemoryPoisonInit",
                          "PointerAvailable",
                          "PointerMultiSimulationMode",
                          "PointerMultiTouchAvailable",
                          "PointerStylusType",
                          "PointerType",
                          "SMSEnabled",
                          "SMSReceiveEnabled",
                          "SocketDNSDelay",
                          "SocketNetworkAvailable",
                          "SocketNetworkLoss",
                          "SocketNetworkType",
                          "SoundEnabled",
                          "SoundLatency",
                          "SoundRecordEnabled",
                          "SoundSampleRate",
                          "SoundStereo",
                          "SoundVolumeDefault",
                          "SurfaceDisableWhenGLIsActive",
                          "SurfaceDoubleBuffer",
                          "SurfaceHeight",
                          "SurfacePitch",
                          "SurfaceRotation",
                          "SurfaceUnalign",
                          "SurfaceUseMultiBuffers",
                          "SurfaceWidth",
                          "TimerLocaltimeOffsetHours",
                          "VibraEnabled",
                          "Video3GPP",
                          "VideoJPEG",
                          "VideoMPEG4",
                          "VideoVolumeDefault"};
    for (const char* n : ints) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(k4xEmulatorConfigExists(n));
        int t = k4xEmulatorConfigGetType(n);
        // A string setting may be read as an integer if it has a list of allowed items, because
        // its position in the list is the number. With Any as its allowed text there is no list
        // and so no position.
        EXPECT_TRUE(t == CONFIG_TYPE_INT || t == CONFIG_TYPE_BOOL ||
                    (t == CONFIG_TYPE_STRING && strcmp(k4xEmulatorConfigGetAllowed(n), "Any") != 0));
        // The value is not looked at; the read is made for the asserts it might raise, which are
        // checked once after the lists.
        k4xEmulatorConfigGetInt(n);
    }
    for (const char* n : {"LocationAltitude", "LocationHorizontalAccuracy", "LocationLatitude",
                          "LocationLongitude", "LocationVerticalAccuracy"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CONFIG_TYPE_FLOAT, k4xEmulatorConfigGetType(n));
        k4xEmulatorConfigGetFloat(n);
    }
    // GLAPI stands here and among the integers, because it is read both ways: as text and as a
    // number.
    for (const char* n : {"DeviceClass", "DeviceIDString", "DeviceIMSI", "DeviceUniqueID", "GLAPI",
                          "SocketHostName", "SocketHTTPProxy", "SurfacePixelType"})
        EXPECT_TRUE(k4xEmulatorConfigExists(n)) << n;
    EXPECT_TRUE(fake().asserts.empty());
    EXPECT_EQ(320, k4xEmulatorConfigGetInt("SurfaceWidth"));
    EXPECT_EQ(480, k4xEmulatorConfigGetInt("SurfaceHeight"));
    EXPECT_STREQ("RGB565", k4xEmulatorConfigGetString("SurfacePixelType"));

    const char* prefInts[] = {"BacklightShow",
                              "DisplaySkin",
                              "GLUseOffscreenBuffer",
                              "KeyboardDirectInputExclusive",
                              "MetricsEnable",
                              "RemoteAutoImageQuality",
                              "RemoteEnabled",
                              "RemoteImageQuality",
                              "RemoteScreenEnabled",
                              "RemoteTargetFramerate",
                              "SkinImageBoxHeight",
                              "SkinImageBoxWidth",
                              "SkinImageBoxX",
                              "SkinImageBoxY",
                              "SkinImageHeight",
                              "SkinImageWidth",
                              "SurfaceFilter",
                              "SurfaceFullScreen",
                              "SurfaceNoScaling",
                              "SurfacePreFullscreenHeight",
                              "SurfacePreFullscreenWidth",
                              "SurfaceUseDirectDraw",
                              "WindowPosX",
                              "WindowPosY",
                              "EmulatorRotateAgainstSurface"};
    for (const char* n : prefInts) {
        SCOPED_TRACE(n);
        int t = k4xEmulatorPrefGetType(n);
        // Stricter than for the configuration: a preference with a list of items does not pass as
        // an integer here.
        EXPECT_TRUE(k4xEmulatorPrefExists(n));
        EXPECT_TRUE(t == PREF_TYPE_INT || t == PREF_TYPE_BOOL);
    }
    for (const char* n : {"SurfaceZoomX", "SurfaceZoomY"})
        EXPECT_EQ(PREF_TYPE_FLOAT, k4xEmulatorPrefGetType(n)) << n;
    // The key names are put together from a common beginning: Keyboardk4xKey with Accept, Camera
    // and so on, and Keyboardk4xKeyButton with the numbers 1 to 8.
    std::vector<std::string> texts = {"RemoteDeviceName", "SkinImage", "WindowTitle"};
    for (const char* k : {"Accept", "Camera", "CLR", "End", "Fn", "HomePage", "LS", "LSK", "Mic", "Ok", "RS",
                          "RSK", "Star", "Sym", "VolDown", "VolUp"})
        texts.push_back(std::string("Keyboardk4xKey") + k);
    for (int i = 1; i <= 8; ++i)
        texts.push_back("Keyboardk4xKeyButton" + std::to_string(i));
    for (const std::string& n : texts)
        EXPECT_EQ(PREF_TYPE_STRING, k4xEmulatorPrefGetType(n.c_str())) << n;

    // Every shipped profile applies without an invalid value.
    for (const char* p : {"Generic QVGA handset", "Generic HVGA touch handset", "Generic WVGA handset"}) {
        SCOPED_TRACE(p);
        // Applying a profile saves it, which is not wanted in a test that runs on the kit's own
        // data.
        k4xEmulatorConfigDisableSave(true);
        k4xEmulatorConfigApplyProfile(p);
        EXPECT_TRUE(fake().asserts.empty());
        EXPECT_TRUE(fake().errorBoxes.empty());
    }
    // The three profiles were applied one after another, and each puts back what it does not name,
    // so these two values belong to the last one.
    EXPECT_EQ(480, k4xEmulatorConfigGetInt("SurfaceWidth"));
    EXPECT_EQ(5, k4xEmulatorConfigGetInt("GLAPI"));
    k4xEmulatorConfigTerminate();
}

// The settings the device dialog shows as lists read, through their
// position in the list, as the numbers the services have always used; the
// dialogs' own settings exist too.
TEST(KitData, ListSettingsReadAsTheNumbersTheServicesUse)
{
    ASSERT_NO_FATAL_FAILURE(InitFromKit());
    k4xEmulatorConfigDisableSave(true);

    // Each number is the item's position in the schema's list, counted from 0, so BREW is the
    // third item for DeviceOS. Putting an item in the middle of a list would shift the ones after
    // it and change what the services read; this table would show it.
    struct Case {
        const char* setting;
        const char* item;  // null: the default
        int number;
    };
    /* clang-format off */
    const Case cases[] = {
        {"DeviceOS", nullptr, 0}, {"DeviceOS", "BREW", 2}, {"DeviceOS", "WINDOWS", 3}, {"DeviceOS", "IPHONE", 12},
        // The architecture's number plus one; 0 for the host's.
        {"DeviceArch", nullptr, 0}, {"DeviceArch", "ARM4T", 1}, {"DeviceArch", "X86", 10},
        {"DeviceArch", "ARM7", 13}, {"DeviceArch", "MIPS", 14},
        // 0 and 79 ask for the host's language.
        {"DeviceLanguage", nullptr, 79}, {"DeviceLanguage", "None", 0}, {"DeviceLanguage", "English", 1},
        {"DeviceLanguage", "Russian", 16}, {"DeviceLanguage", "Chinese (Simplified)", 24},
        {"DeviceLanguage", "Chinese (Traditional)", 25}, {"DeviceLanguage", "Hebrew", 47},
        {"DeviceLanguage", "Zulu", 78},
        {"DeviceBackSoftkeyPosition", nullptr, 1}, {"DeviceBackSoftkeyPosition", "Top Left", 3},
        {"DeviceAdvanceSoftkeyPosition", nullptr, 0}, {"DeviceAdvanceSoftkeyPosition", "Top Right", 2},
        {"KeyboardNumpadRotation", nullptr, 0}, {"KeyboardNumpadRotation", "90 degrees", 1},
        {"KeyboardNumpadRotation", "270 degrees", 3},
        {"DeviceFPU", nullptr, 0}, {"SurfacePredefinedResolution", nullptr, 0},
    };
    /* clang-format on */
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + (c.item ? c.item : "default"));
        EXPECT_EQ(CONFIG_TYPE_STRING, k4xEmulatorConfigGetType(c.setting));
        // Without an item the case checks the default, so the set is skipped.
        if (c.item) {
            EXPECT_EQ(0, k4xEmulatorConfigSet(c.setting, c.item, false));
        }
        EXPECT_EQ(c.number, k4xEmulatorConfigGetInt(c.setting));
        // Back to the defaults after each case: the rows with no item depend on it, whatever the
        // row above them has set.
        k4xEmulatorConfigResetToDefaults();
    }
    EXPECT_STREQ("0 - 256", k4xEmulatorConfigGetAllowed("AudioVolumeDefault"));
    EXPECT_STREQ("0 - 256", k4xEmulatorConfigGetAllowed("VideoVolumeDefault"));
    EXPECT_STREQ("0 - 256", k4xEmulatorConfigGetAllowed("SoundVolumeDefault"));
    EXPECT_TRUE(fake().asserts.empty());
    k4xEmulatorConfigTerminate();
}

// The kit's backlight timeout is in milliseconds, as the surface reads it:
// half a minute is a valid value and an hour the longest.
TEST(KitData, BacklightTimeoutTakesMilliseconds)
{
    ASSERT_NO_FATAL_FAILURE(InitFromKit());
    k4xEmulatorConfigDisableSave(true);
    // In milliseconds: 30000 is 30 seconds, and 60 * 60 * 1000 = 3600000 is the hour, the largest
    // value allowed.
    for (const char* value : {"30000", "3600000"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(0, k4xEmulatorConfigSet("BacklightTimeout", value, false));
        EXPECT_EQ(atoi(value), k4xEmulatorConfigGetInt("BacklightTimeout"));
    }
    // Checked before the refused value is tried, so it speaks for the two valid ones.
    EXPECT_TRUE(fake().asserts.empty());
    // One millisecond over the limit is refused, not lowered to it. The value read next is the
    // 3600000 that the loop set last.
    EXPECT_NE(0, k4xEmulatorConfigSet("BacklightTimeout", "3600001", false));
    EXPECT_EQ(3600000, k4xEmulatorConfigGetInt("BacklightTimeout"));
}
