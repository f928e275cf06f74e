// Errors: names per device, texts, recording rules, trace levels, the
// application's pairs.
#include <string.h>

#include <string>

#include "core_fixture.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "qztrace.h"

using namespace coretest;

namespace {

// Only the address is used: it is stored as the current API function, and NameOf turns it into
// k4xFileOpen for the error text.
void FakeOpen()
{}

// Null for any other address makes the error text fall back to printing the address in hex.
const char* NameOf(const void* function)
{
    return function == reinterpret_cast<const void*>(&FakeOpen) ? "k4xFileOpen" : nullptr;
}

k4xErrorInfo g_extRecord;
const u32 kExtHash = 0x7A3C11D5u;

// The device layer asks this for ids that are extension hashes. A known hash gets its record,
// which then holds the error; null marks the id as unknown, and using it asserts.
k4xErrorInfo* FindExt(u32 hash)
{
    return hash == kExtHash ? &g_extRecord : nullptr;
}

class ErrorTest : public CoreTest {
protected:
    void SetUp() override
    {
        // The base goes first so that trace lines and boxes raised while the device layer is taken
        // down reach the fakes.
        CoreTest::SetUp();
        // Services and claimed globals are process-wide, so whatever an earlier test left up is
        // released before this one starts.
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        k4xTerminateAllGlobals();
        memset(&g_extRecord, 0, sizeof g_extRecord);
        k4xErrorSetFunctionNamer(NameOf);
        k4xErrorSetExtLookup(FindExt);
    }
    void TearDown() override
    {
        k4xErrorSetFunctionNamer(nullptr);
        k4xErrorSetExtLookup(nullptr);
        // The device layer stops while the fakes are still installed; the base removes them
        // afterwards.
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        CoreTest::TearDown();
    }
    // The ERROR service up and application code running in k4xFileOpen.
    void StartApplication()
    {
        // Init comes before the function is stored, because the first init after a full terminate
        // starts from fresh device globals. A failed ASSERT_EQ leaves only this helper, not the
        // test that called it.
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ERROR));
        k4xErrorEnable();
        g_k4xDeviceGlobals.currentApiFunction = reinterpret_cast<void*>(&FakeOpen);
    }
};

TEST_F(ErrorTest, CodeNamesPerDevice)
{
    // A code has a meaning only together with its device: 4 is NOT_FOUND for FILE but ALREADY_REG
    // for CAMERA, and 3 is the other way round. In the same way 1001 is NO_MEM for MEMORY and
    // EXEC_FAILED for EXEC.
    struct {
        u32 id;
        k4xErrorCode code;
        const char* name;
    } cases[] = {
        {K4X_DEVICE_FILE, 4, "K4X_FILE_ERR_NOT_FOUND"},
        {K4X_DEVICE_FILE, 3, "K4X_FILE_ERR_ALREADY_REG"},
        {K4X_DEVICE_CAMERA, 3, "K4X_CAMERA_ERR_NOT_FOUND"},
        {K4X_DEVICE_CAMERA, 4, "K4X_CAMERA_ERR_ALREADY_REG"},
        {K4X_DEVICE_CAMERA, 7, "K4X_CAMERA_ERR_NO_MEMORY"},
        {K4X_DEVICE_CONFIG, 6, "K4X_CONFIG_ERR_PARSE"},
        {K4X_DEVICE_FILE, 1005, "K4X_FILE_ERR_EOF"},
        {K4X_DEVICE_SOCKET, 1000, "K4X_SOCKET_ERR_WOULDBLOCK"},
        {K4X_DEVICE_SOCKET, 1013, "K4X_SOCKET_ERR_UNKNOWN_HOST"},
        {K4X_DEVICE_COMPRESSION, 1002, "K4X_COMPRESSION_ERR_INSUFF"},
        {K4X_DEVICE_MEMORY, 1001, "K4X_MEMORY_ERR_NO_MEM"},
        {K4X_DEVICE_DEVICE, 11, "K4X_DEVICE_ERR_INVALID_PATH"},
        {K4X_DEVICE_EXEC, 1001, "K4X_EXEC_ERR_EXEC_FAILED"},
        {K4X_DEVICE_ACCELEROMETER, 5, "K4X_ACCELEROMETER_ERR_UNAVAIL"},
        {kExtHash, 4, ""},  // extensions name no codes
    };
    for (auto& c : cases)
        EXPECT_STREQ(c.name, k4xErrorGetCodeName(c.id, c.code)) << c.id << " " << c.code;
    // No row may assert, not even the extension, whose empty name is a normal result.
    EXPECT_TRUE(AssertBoxes().empty());
}

TEST_F(ErrorTest, UnnamedCodesAndDevicesAssert)
{
    // Two failures are kept apart: a known device with an unnamed code asserts with id 49 and
    // still returns a text, while an unknown device asserts with id 50 and returns an empty
    // string.
    EXPECT_STREQ("unknown error on deviceSURFACE", k4xErrorGetCodeName(K4X_DEVICE_SURFACE, 5));
    ASSERT_EQ(1u, AssertBoxes().size());
    EXPECT_EQ("QzAssert failure (K4X, 49).\nMessage: Unrecognised error id for device SURFACE\n",
              AssertBoxes()[0].text);

    // 4 falls in a gap of the device numbers, while 0x12345 lies far outside them and shows up in
    // the message in decimal, as 74565.
    EXPECT_STREQ("", k4xErrorGetCodeName(4, 0));
    EXPECT_STREQ("", k4xErrorGetCodeName(0x12345u, 0));
    ASSERT_EQ(3u, AssertBoxes().size());
    EXPECT_EQ("QzAssert failure (K4X, 50).\nMessage: Unknown error device: 4\n", AssertBoxes()[1].text);
    EXPECT_EQ("QzAssert failure (K4X, 50).\nMessage: Unknown error device: 74565\n", AssertBoxes()[2].text);
}

TEST_F(ErrorTest, TextNamesCodeFunctionAndDetail)
{
    StartApplication();
    k4xErrorSetDetail("%s", "data/level1.bin");
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, K4X_ERROR_PRIORITY_NORMAL);
    EXPECT_STREQ("K4X_FILE_ERR_NOT_FOUND in k4xFileOpen - data/level1.bin", k4xFileGetErrorString());

    // Null empties the detail. Without this call the next text would still end in data/level1.bin.
    k4xErrorSetDetail(nullptr);
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_EXISTS, K4X_ERROR_PRIORITY_NORMAL);
    EXPECT_STREQ("K4X_FILE_ERR_EXISTS in k4xFileOpen", k4xFileGetErrorString());

    // The one-call form: detail, code and the failure value; a null format
    // leaves no detail from before.
    EXPECT_EQ(1, k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR, "size %d", -4));
    EXPECT_STREQ("K4X_FILE_ERR_PARAM in k4xFileOpen - size -4", k4xFileGetErrorString());
    EXPECT_EQ(1, k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_EXISTS, K4X_ERROR_PRIORITY_NORMAL, nullptr));
    EXPECT_STREQ("K4X_FILE_ERR_EXISTS in k4xFileOpen", k4xFileGetErrorString());

    // A function the API table does not name: its address, pointer-wide.
    void* function = reinterpret_cast<void*>(static_cast<uintptr_t>(0xAB12));
    g_k4xDeviceGlobals.currentApiFunction = function;
    k4xErrorSet(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL);
    // The address takes two hex digits per pointer byte, and AB12 fills the last four. With 8-byte
    // pointers that leaves 16 - 4 = 12 leading zeros, with 4-byte pointers 4.
    std::string digits = std::string(2 * sizeof(void*) - 4, '0') + "AB12";
    EXPECT_EQ("K4X_SOUND_ERR_PARAM in " + digits, std::string(k4xSoundGetErrorString()));
}

TEST_F(ErrorTest, DetailStaysUntilTheNextSetDetail)
{
    StartApplication();
    k4xErrorSetDetail("first %d", 1);
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1);
    k4xErrorSet(K4X_DEVICE_TIMER, K4X_TIMER_ERR_PARAM, 1);
    // The timer error was set without a detail of its own but shows the one given before the file
    // error, because setting an error does not use the detail up. Code that raises an error must
    // therefore set or clear the detail itself.
    EXPECT_STREQ("K4X_TIMER_ERR_PARAM in k4xFileOpen - first 1", k4xTimerGetErrorString());
}

TEST_F(ErrorTest, LongDetailIsCutAt127)
{
    StartApplication();
    std::string detail(300, 'd');
    k4xErrorSetDetail("%s", detail.c_str());
    // The 300 characters are cut to 127 when the detail is stored, before any error uses it.
    EXPECT_EQ(127u, strlen(g_k4xDeviceGlobals.errorDetail));
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1);
    std::string text = k4xFileGetErrorString();
    // The finished text has the same limit as a whole. "K4X_FILE_ERR_NOT_FOUND in k4xFileOpen - "
    // takes 40 characters, so 87 of the 127 stored d's remain.
    EXPECT_EQ(127u, text.size());
    EXPECT_EQ(0u, text.find("K4X_FILE_ERR_NOT_FOUND in k4xFileOpen - ddd"));
    // Format directives in outside text stay text.
    k4xErrorSetDetail("%s", "%s%n%x");
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1);
    EXPECT_STREQ("K4X_FILE_ERR_NOT_FOUND in k4xFileOpen - %s%n%x", k4xFileGetErrorString());
}

TEST_F(ErrorTest, GetClearsTheCodeOnly)
{
    StartApplication();
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 2);
    const char* text = nullptr;
    // Peek hands out code and text and clears neither; otherwise the first k4xFileGetError below
    // would already return 0.
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, k4xErrorPeek(K4X_DEVICE_FILE, &text));
    EXPECT_STREQ("K4X_FILE_ERR_NOT_FOUND in k4xFileOpen", text);
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, k4xFileGetError());
    // One read uses up the code. Text and priority stay, so the application may fetch the string
    // after the code.
    EXPECT_EQ(0, k4xFileGetError());
    EXPECT_STREQ("K4X_FILE_ERR_NOT_FOUND in k4xFileOpen", k4xFileGetErrorString());
    EXPECT_EQ(2, g_k4xDeviceGlobals.errors[K4X_DEVICE_FILE].priority);
}

TEST_F(ErrorTest, NothingRecordedOutsideApplicationCode)
{
    // Only the service is started, without StartApplication, because this test has to see the time
    // before errors are enabled.
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ERROR));
    k4xErrorSet(K4X_DEVICE_DEVICE, K4X_DEVICE_ERR_PARAM, 1);
    EXPECT_EQ(0, k4xDeviceGetError()) << "start-up: errors are off";
    EXPECT_STREQ("", k4xDeviceGetErrorString());

    k4xErrorEnable();
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_ACCESS, 1);
    k4xInternalCallBegin();
    EXPECT_EQ(1, k4xInternalCallDepth());
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1);
    // Brackets nest: this begin takes the depth to 2, and recording stays off until both ends have
    // brought it back to 0.
    k4xInternalCallBegin();
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_EOF, 1);
    k4xInternalCallEnd();
    k4xInternalCallEnd();
    EXPECT_EQ(0, k4xInternalCallDepth());
    // ACCESS was set before the bracket and outlived both NOT_FOUND at depth 1 and EOF at depth 2.
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, k4xFileGetError()) << "internal calls leave the record";
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_EOF, 1);
    EXPECT_EQ(K4X_FILE_ERR_EOF, k4xFileGetError()) << "recording again after the bracket";

    k4xErrorDisable();
    k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_EXISTS, 1);
    EXPECT_EQ(0, k4xFileGetError()) << "after the application returned";
    EXPECT_TRUE(AssertBoxes().empty());
}

TEST_F(ErrorTest, EnableTwiceAsserts)
{
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ERROR));
    k4xErrorEnable();
    EXPECT_TRUE(AssertBoxes().empty());
    k4xErrorEnable();
    // The first enable meets both conditions. The second fails each of them, since the counter is
    // by then above 0 and goes on above 1, so one surplus call shows two boxes.
    ASSERT_EQ(2u, AssertBoxes().size());
    EXPECT_NE(std::string::npos, AssertBoxes()[0].text.find("Expression: g->g_EnableErrors <= 0\n"));
    EXPECT_NE(std::string::npos, AssertBoxes()[1].text.find("Expression: g->g_EnableErrors <= 1\n"));
}

TEST_F(ErrorTest, ErrorTraceDecidesWhichPrioritiesAreTraced)
{
    // In these rows an error is traced when level plus priority reaches 3: level 3 lets priority 0
    // through, level 1 only priority 2, and level 0 nothing. Without a setting the result is that
    // of level 2, and the level in the row is not used.
    struct {
        bool set;
        int level;
        int priority;
        const char* line;
    } cases[] = {
        {false, 0, 0, nullptr},
        {false, 0, 1, "ERROR: K4X_FILE_ERR_PARAM in k4xFileOpen"},
        {false, 0, 2, "ERROR *(MAJOR)*: K4X_FILE_ERR_PARAM in k4xFileOpen"},
        {true, 3, 0, "ERROR (minor): K4X_FILE_ERR_PARAM in k4xFileOpen"},
        {true, 1, 1, nullptr},
        {true, 1, 2, "ERROR *(MAJOR)*: K4X_FILE_ERR_PARAM in k4xFileOpen"},
        {true, 0, 2, nullptr},
    };
    for (auto& c : cases) {
        // The error service is stopped and the settings are emptied first, so that
        // StartApplication brings it up with this case's level, or with none, in the store.
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        ClearSettings();
        if (c.set)
            SetSetting("k4x", "ErrorTrace", c.level);
        StartApplication();
        Lines().clear();
        // The line is compared whole, so a detail left from elsewhere would make it differ.
        k4xErrorSetDetail(nullptr);
        k4xErrorSet(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, c.priority);
        std::vector<std::string> traced = LinesWith("ERROR");
        if (c.line) {
            ASSERT_EQ(1u, traced.size()) << c.level << "/" << c.priority;
            EXPECT_EQ(c.line, traced[0]);
        } else {
            EXPECT_TRUE(traced.empty()) << c.level << "/" << c.priority;
        }
        // Pairs with the enable in StartApplication, which the next round calls again.
        // EnableTwiceAsserts shows what an enable without this does.
        k4xErrorDisable();
    }
}

TEST_F(ErrorTest, ExtensionRecordsAndUnknownIds)
{
    StartApplication();
    k4xErrorSetDetail("%s", "bad key");
    k4xErrorSet(kExtHash, 1, 1);
    EXPECT_EQ(1, g_extRecord.code);
    // Extension codes have no names, so the text starts at " in" with nothing before it. Function
    // and detail are added as for a built-in device.
    EXPECT_STREQ(" in k4xFileOpen - bad key", k4xErrorGetString(kExtHash));
    EXPECT_EQ(1, k4xErrorGet(kExtHash));
    // Reading clears the code in the extension's own record, just as it does for a built-in
    // device.
    EXPECT_EQ(0, g_extRecord.code);
    EXPECT_TRUE(AssertBoxes().empty());

    const u32 unknown = 0x55AA55AAu;
    k4xErrorSet(unknown, 1, 1);
    EXPECT_EQ(0, k4xErrorGet(unknown));
    const char* text = nullptr;
    EXPECT_EQ(0, k4xErrorPeek(unknown, &text));
    // Peek points text at an empty string for an unknown id, so a caller that prints it does not
    // meet the null it started with.
    EXPECT_STREQ("", text);
    EXPECT_STREQ("", k4xErrorGetString(unknown));
    // Set, get, peek and get-string each ran once with the unknown id, and each asserted once. The
    // id 0x55AA55AA appears in decimal in the message.
    ASSERT_EQ(4u, AssertBoxes().size());
    for (const Box& b : AssertBoxes())
        EXPECT_NE(std::string::npos,
                  b.text.find("Message: attempt to access error info for unknown deviceid: 1437226410"));
}

TEST_F(ErrorTest, EachPairReadsItsOwnDevice)
{
    // Each row ties a device number to its two getters and its text. The numbers are written out
    // rather than taken from the constants, so a change to the numbering fails here.
    struct Pair {
        u32 id;
        s32 (*get)(void);
        const char* (*getString)(void);
        const char* name;
    } pairs[] = {
        {3, k4xAudioGetError, k4xAudioGetErrorString, "K4X_AUDIO_ERR_PARAM"},
        {5, k4xCameraGetError, k4xCameraGetErrorString, "K4X_CAMERA_ERR_PARAM"},
        {21, k4xCompressionGetError, k4xCompressionGetErrorString, "K4X_COMPRESSION_ERR_PARAM"},
        {18, k4xConfigGetError, k4xConfigGetErrorString, "K4X_CONFIG_ERR_PARAM"},
        {22, k4xCryptoGetError, k4xCryptoGetErrorString, "K4X_CRYPTO_ERR_PARAM"},
        {7, k4xDebugGetError, k4xDebugGetErrorString, "K4X_DEBUG_ERR_PARAM"},
        {0, k4xDeviceGetError, k4xDeviceGetErrorString, "K4X_DEVICE_ERR_PARAM"},
        {24, k4xExtGetError, k4xExtGetErrorString, "K4X_EXT_ERR_PARAM"},
        {1, k4xFileGetError, k4xFileGetErrorString, "K4X_FILE_ERR_PARAM"},
        {20, k4xGLGetError, k4xGLGetErrorString, "K4X_GL_ERR_PARAM"},
        {13, k4xKeyboardGetError, k4xKeyboardGetErrorString, "K4X_KEYBOARD_ERR_PARAM"},
        {9, k4xMemoryGetError, k4xMemoryGetErrorString, "K4X_MEMORY_ERR_PARAM"},
        {6, k4xPointerGetError, k4xPointerGetErrorString, "K4X_POINTER_ERR_PARAM"},
        {16, k4xSecureStorageGetError, k4xSecureStorageGetErrorString, "K4X_SECURESTORAGE_ERR_PARAM"},
        {12, k4xSocketGetError, k4xSocketGetErrorString, "K4X_SOCKET_ERR_PARAM"},
        {11, k4xSoundGetError, k4xSoundGetErrorString, "K4X_SOUND_ERR_PARAM"},
        {2, k4xSurfaceGetError, k4xSurfaceGetErrorString, "K4X_SURFACE_ERR_PARAM"},
        {14, k4xTimerGetError, k4xTimerGetErrorString, "K4X_TIMER_ERR_PARAM"},
        {17, k4xVibraGetError, k4xVibraGetErrorString, "K4X_VIBRA_ERR_PARAM"},
        {8, k4xVideoGetError, k4xVideoGetErrorString, "K4X_VIDEO_ERR_PARAM"},
        {25, k4xAccelerometerGetError, k4xAccelerometerGetErrorString, "K4X_ACCELEROMETER_ERR_PARAM"},
    };
    StartApplication();
    k4xErrorSetDetail(nullptr);
    for (Pair& p : pairs) {
        // Code 1 is the PARAM error on each listed device, so the texts differ in the device name
        // alone. A getter wired to another device would return 0 at once or give the wrong name.
        k4xErrorSet(p.id, 1, 1);
        EXPECT_EQ(1, p.get()) << p.name;
        // The second read gives 0, which shows that this getter cleared the same record it had
        // read.
        EXPECT_EQ(0, p.get()) << p.name;
        EXPECT_EQ(std::string(p.name) + " in k4xFileOpen", p.getString());
    }
}

}  // namespace
