// The remote-control link's steps against a scripted handset: the
// connection machine, the link start-up, the frame batch, the handset's
// input and readings, image quality and pacing.
#include <gtest/gtest.h>

#include <string.h>

#include "k4xremote.h"
#include "k4xremote_client.h"
#include "k4xremote_client_platform.h"
#include "k4xsurface.h"
#include "remote_fakes.h"

using remote::Request;

namespace {

// A 4 x 2 RGB565 device surface: red, green, blue, white.
uint16_t g_pixels[8] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0xFFFF};

// Runs the link against the fake handset and the fake clock, so a step takes no real time. Tests
// with a table call SetUp again for each case, so it must be able to run over the state of a case
// that is still connected.
class RemoteLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeReset();
        k4xRemoteDisallow();  // frees what an earlier case left
        // Must come after k4xRemoteDisallow: clearing the link first would lose the pointers to
        // what that call frees.
        memset(&g_k4xRemoteLink, 0, sizeof g_k4xRemoteLink);
        // The pitch is 8 bytes: four pixels of two bytes each.
        g_k4xSurfaceGlobals.deviceSurface = {4, 2, 8, K4X_PIXELTYPE_RGB565, g_pixels};
        g_handset.values = {{"k4xSurfacePtr", 0xABCD0000u}};
        k4xRemoteAllow();
    }
    void TearDown() override
    {
        FakeEnd();
        // Clears the pointer to g_pixels so that the global surface does not keep this file's
        // pixels after the test.
        memset(&g_k4xSurfaceGlobals, 0, sizeof g_k4xSurfaceGlobals);
    }
    // One frame step, the clock moved on by ms first.
    void Frame(uint64_t ms = 50)
    {
        // The clock moves before the step, so the step sees ms as the time since the previous one.
        g_world.now += ms;
        k4xRemoteUpdateFrame();
    }
    // The requests of the last frame batch (after the last start-up call).
    std::vector<std::string> LastBatch()
    {
        // A batch ends with its flush. For the names a, flush, b, c, flush, end stops at 5 and
        // begin moves back from 4 to 2, which gives b, c, flush. At least one flush must have been
        // recorded, so a Frame has to come first.
        std::vector<std::string> names = g_handset.Names(), out;
        size_t end = names.size();
        while (end > 0 && names[end - 1] != "flush")
            --end;
        // Starts on the closing flush itself, so the search for the previous one steps over it and
        // it stays in the result.
        size_t begin = end - 1;
        while (begin > 0 && names[begin - 1] != "flush")
            --begin;
        out.assign(names.begin() + begin, names.begin() + end);
        return out;
    }
};

// Each step scripts what connecting and polling return, runs one frame and checks the status and
// the number of sockets opened. A pending connect polled as 0 gives status 1, a refusal 2 and
// success 3. After a refusal the next step opens a second socket, and the status stays 2 while
// that one is pending. An unresolved host opens no socket at all.
TEST_F(RemoteLink, ConnectionStepsFollowTheHandset)
{
    struct Step {
        int connectResult, pollResult;
        int status;
        int opens;  // sockets opened so far
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"connects at once", {{K4X_REMOTE_CONNECTED, 1, 3, 1}, {K4X_REMOTE_CONNECTED, 1, 3, 1}}},
        {"connecting, then connected",
         {{K4X_REMOTE_CONNECT_PENDING, 0, 1, 1},
          {K4X_REMOTE_CONNECT_PENDING, 0, 1, 1},
          {K4X_REMOTE_CONNECT_PENDING, 1, 3, 1}}},
        {"refused: a fresh connect every step",
         {{K4X_REMOTE_CONNECT_PENDING, -1, 2, 1},
          {K4X_REMOTE_CONNECT_PENDING, 0, 2, 2},
          {K4X_REMOTE_CONNECT_PENDING, 1, 3, 2}}},
        {"no such host", {{K4X_REMOTE_UNRESOLVED, 1, 2, 0}, {K4X_REMOTE_UNRESOLVED, 1, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int i = 0;
        for (const Step& s : c.steps) {
            // Names the step by its index in a failure message, as steps of one case can look
            // alike.
            SCOPED_TRACE(i++);
            g_handset.connectResult = s.connectResult;
            g_handset.pollResult = s.pollResult;
            Frame();
            EXPECT_EQ(s.status, k4xRemoteGetStatus());
            EXPECT_EQ(s.opens, g_handset.opens);
        }
        // Holds for the unresolved case too: the host is handed over even though no socket is
        // opened.
        EXPECT_EQ("handset", g_handset.host);
        EXPECT_EQ(1099, g_handset.port);
    }
}

TEST_F(RemoteLink, TheCommandLineHostWinsOverTheDeviceName)
{
    g_world.commandLine["commandline:remote_host"] = "127.0.0.1";
    Frame();
    EXPECT_EQ("127.0.0.1", g_handset.host);
}

// Both ways of ending the link must give the same result after one more step: status 0, one close
// and no socket.
TEST_F(RemoteLink, OffOrDisallowedDisconnects)
{
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "disallowed" : "RemoteEnabled off");
        SetUp();
        Frame();
        ASSERT_EQ(3, k4xRemoteGetStatus());
        if (way)
            k4xRemoteDisallow();
        else
            g_world.prefInts["RemoteEnabled"] = 0;
        // Counted before the step, so the equal count afterwards shows that dropping the link
        // sends nothing more.
        const size_t sent = g_handset.requests.size();
        Frame();
        EXPECT_EQ(0, k4xRemoteGetStatus());
        EXPECT_EQ(1, g_handset.closes);
        EXPECT_EQ(sent, g_handset.requests.size());
        EXPECT_EQ(K4X_REMOTE_NO_SOCKET, g_k4xRemoteClient.socket);
    }
}

TEST_F(RemoteLink, AClientErrorDropsTheLinkAndTheNextStepConnectsAnew)
{
    Frame();
    ASSERT_EQ(3, k4xRemoteGetStatus());
    g_handset.answer = false;  // the next batch's replies never come
    // Puts the client into the state of a failed call. The step that finds the error only drops
    // the link; connecting anew is left to the step after it, which is why the test runs two.
    g_k4xRemoteClient.error = -1;
    Frame();
    EXPECT_EQ(0, k4xRemoteGetStatus());
    g_handset.answer = true;
    // With the old requests gone, the first entry is the first request on the new connection.
    g_handset.requests.clear();
    Frame();
    EXPECT_EQ(3, k4xRemoteGetStatus());
    EXPECT_EQ(2, g_handset.opens);
    ASSERT_FALSE(g_handset.requests.empty());
    EXPECT_EQ("k4xSurfaceSetup", g_handset.requests[0].name);
    EXPECT_EQ(10u, g_handset.requests[0].sequence);
}

TEST_F(RemoteLink, StartUpMirrorsTheHandsetScreenAndRegistersItsInput)
{
    // Replies by property: width 240, height 320, rotation 1; pointer 1.
    g_handset.onRequest = [](const Request& r) {
        // The fake holds one value per call name, so the value is changed for each property as its
        // request comes in. Properties other than 0 and 1, here the rotation 11, get 1.
        if (r.name == "k4xSurfaceGetInt")
            g_handset.values["k4xSurfaceGetInt"] = r.words[0] == 0 ? 240 : r.words[0] == 1 ? 320 : 1;
    };
    g_handset.values["k4xPointerGetInt"] = 1;
    Frame();
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"SurfaceWidth", "240"},
                                                                {"SurfaceHeight", "320"},
                                                                {"SurfacePitch", "960"},
                                                                {"SurfacePixelType", "RGB888"},
                                                                {"SurfaceRotation", "Rot1"},
                                                                {"PointerAvailable", "true"}}),
              g_world.configWrites);
    // The six settings are written first and saved together, once.
    EXPECT_EQ(1, g_world.configSaves);
    std::vector<std::string> calls;
    for (const Request& r : g_handset.requests) {
        if (r.name == "flush")
            continue;
        std::string s = r.name;
        for (uint32_t w : r.words)
            s += " " + std::to_string(w);
        calls.push_back(s);
    }
    // Keeps the 17 start-up calls and the first three of the first frame's batch. If fewer were
    // made, resize fills up with empty strings and the comparison below fails.
    calls.resize(20);
    const std::string t = std::to_string(0xC0DE0000u);
    // 2882338816 is the 0xABCD0000 from SetUp, printed unsigned here, and the word after it is the
    // size of the picture. The tokens count up from 0xC0DE0000 by callback slot.
    EXPECT_EQ((std::vector<std::string>{
                  "k4xSurfaceSetup 1093 0 0 0",
                  "k4xSurfacePtr",
                  "k4xSurfaceGetInt 0",
                  "k4xSurfaceGetInt 1",
                  "k4xSurfaceGetInt 11",
                  "k4xPointerGetInt 0",
                  "k4xAccelerometerStart",
                  "k4xRemoteGetCallbackFn 0 16",
                  "k4xPointerRegister 0 " + std::to_string(0xC0DE0000u) + " 0",
                  "k4xRemoteGetCallbackFn 1 8",
                  "k4xPointerRegister 1 " + std::to_string(0xC0DE0001u) + " 0",
                  "k4xRemoteGetCallbackFn 2 16",
                  "k4xPointerRegister 2 " + std::to_string(0xC0DE0002u) + " 0",
                  "k4xRemoteGetCallbackFn 3 12",
                  "k4xPointerRegister 3 " + std::to_string(0xC0DE0003u) + " 0",
                  "k4xRemoteGetCallbackFn 4 8",
                  "k4xKeyboardRegister 0 " + std::to_string(0xC0DE0004u) + " 0",
                  "write_jpeg 2882338816 " + std::to_string(g_handset.Named("write_jpeg")[0].extra.size()),
                  "k4xSurfaceShow",
                  "k4xKeyboardUpdate"}),
              calls);
}

// Settings are written as their replies arrive: without a height only the width is there, and
// without a rotation the size, pitch and pixel type are. A rotation of 4 is not an error: it is
// left out and the pointer setting still follows. Property 99 is never asked for, so that case
// gets all its replies.
TEST_F(RemoteLink, StartUpWritesOnlyWhatArrivedBeforeAnError)
{
    struct Case {
        const char* name;
        uint32_t silentProperty;  // this k4xSurfaceGetInt gets no reply
        uint32_t rotation;
        std::vector<std::string> written;
    } cases[] = {
        {"no height", 1, 0, {"SurfaceWidth"}},
        {"no rotation", 11, 0, {"SurfaceWidth", "SurfaceHeight", "SurfacePitch", "SurfacePixelType"}},
        {"rotation out of range",
         99,
         4,
         {"SurfaceWidth", "SurfaceHeight", "SurfacePitch", "SurfacePixelType", "PointerAvailable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Case* cc = &c;
        g_handset.onRequest = [cc](const Request& r) {
            // Decided anew for each request, so only the chosen property stays silent and the
            // requests around it are answered.
            g_handset.answer = !(r.name == "k4xSurfaceGetInt" && r.words[0] == cc->silentProperty);
            if (r.name == "k4xSurfaceGetInt" && r.words[0] == 11)
                g_handset.values["k4xSurfaceGetInt"] = cc->rotation;
        };
        Frame();
        std::vector<std::string> written;
        for (const auto& w : g_world.configWrites)
            written.push_back(w.first);
        EXPECT_EQ(c.written, written);
    }
}

TEST_F(RemoteLink, EachFrameSendsItsBatchAndScreenSendingOffSendsNoPicture)
{
    Frame();
    // The pass with the screen on runs first. The pass without it sends no picture, so the last
    // write_jpeg looked at after the loop comes from the first pass.
    for (int screen = 1; screen >= 0; --screen) {
        SCOPED_TRACE(screen ? "screen on" : "screen off");
        g_world.prefInts["RemoteScreenEnabled"] = screen;
        Frame();
        std::vector<std::string> batch = {"k4xKeyboardUpdate",
                                          "k4xPointerUpdate",
                                          "k4xAccelerometerGetX",
                                          "k4xAccelerometerGetY",
                                          "k4xAccelerometerGetZ",
                                          "k4xRemoteGetProcessingTime",
                                          "flush"};
        if (screen)
            batch.insert(batch.begin(), {"write_jpeg", "k4xSurfaceShow"});
        EXPECT_EQ(batch, LastBatch());
    }
    Request frame = g_handset.Named("write_jpeg").back();
    EXPECT_EQ(0xABCD0000u, frame.words[0]);
    int dqt0 = 0, w = 0, h = 0;
    ASSERT_TRUE(remote::JpegInfo(frame.extra, &dqt0, &w, &h));
    EXPECT_EQ(4, w);
    EXPECT_EQ(2, h);
}

// Values out of range are dropped without a client error, so bad input does not cost the link. A
// touch is injected as a motion to its place and then the touch itself, while a pointer motion is
// accepted but injects nothing.
TEST_F(RemoteLink, TheHandsetsInputReachesTheInputServicesWhenItIsValid)
{
    struct Case {
        const char* name;
        uint32_t id;  // callback slot: button 0, motion 1, touch 2, touch motion 3, key 4
        std::vector<uint32_t> data;
        std::vector<std::string> injected;
    } cases[] = {
        {"button", 0, {0, 1, 5, 6}, {"button 0 1 5 6"}},
        {"button 5", 0, {5, 1, 5, 6}, {}},
        {"button -1", 0, {(uint32_t)-1, 1, 5, 6}, {}},
        {"button pressed 2", 0, {1, 2, 5, 6}, {}},
        {"pointer motion", 1, {3, 4}, {}},
        {"touch", 2, {1, 1, 10, 20}, {"motion 10 20 -1", "touch 1 1 10 20"}},
        {"touch pressed 7", 2, {1, 7, 10, 20}, {}},
        {"touch motion", 3, {1, 30, 40}, {"motion 30 40 1"}},
        {"key", 4, {51, 1}, {"key 51 1"}},
        {"key 0", 4, {0, 1}, {}},
        {"key 211", 4, {211, 1}, {}},
        {"key pressed 256", 4, {51, 256}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Frame();
        // The frame that made the link may have injected readings of its own, which must not mix
        // with the callback's result.
        g_world.input.clear();
        g_handset.incoming += remote::Callback(c.id, 0, c.data);
        k4xRemoteProcessIncoming(false);
        EXPECT_EQ(c.injected, g_world.input);
        EXPECT_EQ(0, k4xRemoteGetClientError());
        // The valid touch is the one case that injects two events, so the size picks it out as the
        // case that must be traced.
        EXPECT_EQ(c.injected.size() == 2, g_world.Traced("Touch 10 20"));
    }
}

TEST_F(RemoteLink, AccelerometerAndProcessingTimeRepliesAreTaken)
{
    g_handset.values["k4xAccelerometerGetX"] = 100;
    g_handset.values["k4xAccelerometerGetY"] = (uint32_t)-200;
    g_handset.values["k4xAccelerometerGetZ"] = (uint32_t)-900;
    g_handset.values["k4xRemoteGetProcessingTime"] = 40;
    Frame();
    EXPECT_EQ((std::vector<std::string>{"accel 100 -200 -900"}), g_world.input);
    // The reported time is smoothed: one reply of 40 moves the value from 0 by a twentieth, to
    // 2.0.
    EXPECT_FLOAT_EQ(2.0f, g_k4xRemoteLink.remoteProcessingTime);
    // Replies under 4 bytes are ignored.
    g_world.input.clear();
    g_handset.instead["k4xAccelerometerGetZ"] = {remote::RawReply(10, 0, 0, "ab")};
    // The short reply must carry the sequence number of the request it answers, which is known
    // only when the request arrives. With the wrong number the client would object to that and not
    // to the two bytes.
    g_handset.onRequest = [](const Request& r) {
        if (r.name == "k4xAccelerometerGetZ")
            g_handset.instead["k4xAccelerometerGetZ"] = {remote::RawReply(10, 0, r.sequence, "ab")};
    };
    Frame();
    // X and Y still arrived in full, so one short reply holds back the whole reading.
    EXPECT_TRUE(g_world.input.empty());
    EXPECT_EQ(0, k4xRemoteGetClientError());
}

// Needs at least one picture sent, since back() on an empty list is undefined.
int LastDqt0()
{
    int dqt0 = 0, w, h;
    remote::JpegInfo(g_handset.Named("write_jpeg").back().extra, &dqt0, &w, &h);
    return dqt0;
}

// The rate gives the frame time to aim at: 15 a second is about 66 ms, so frames of 66 ms keep the
// quality, while 60 a second is about 16 ms, so frames of 200 ms lower it. An entry of 22 means
// quality 36 or 37 by the usual JPEG scaling, down from 40. A rate of zero or less sets no target,
// and a fixed quality ignores slow frames.
TEST_F(RemoteLink, ImageQualityIsFixedOrFollowsTheTargetFrameRate)
{
    struct Case {
        const char* name;
        int automatic, fixed, rate;
        uint64_t frameMs;
        int firstDqt0;
        int lastDqt0;  // after 30 frames
    } cases[] = {
        {"fixed 75", 0, 75, 15, 500, 8, 8},
        {"automatic starts at 40", 1, 75, 15, 66, 20, 20},
        {"frames too slow lower it", 1, 75, 60, 200, 20, 22},
        {"no target rate keeps it", 1, 75, 0, 200, 20, 20},
        {"negative target rate keeps it", 1, 75, -5, 200, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_world.prefInts["RemoteAutoImageQuality"] = c.automatic;
        g_world.prefInts["RemoteImageQuality"] = c.fixed;
        g_world.prefInts["RemoteTargetFramerate"] = c.rate;
        Frame();
        EXPECT_EQ(c.firstDqt0, LastDqt0());
        for (int i = 0; i < 30; ++i)
            Frame(c.frameMs);
        EXPECT_EQ(c.lastDqt0, LastDqt0());
    }
}

TEST_F(RemoteLink, PacingWaitsForTheTargetFrameTimeAndTracesWholeNumbers)
{
    Frame();
    // A quick frame: the next waits until ey (15 ms) has passed since.
    const uint64_t before = g_world.now;
    Frame(2);
    // The clock gains 2 ms from Frame and at least 12 more inside the step, because waiting moves
    // the fake clock on.
    EXPECT_GE(g_world.now - before, 2u + 12u);
    // The frame target is traced as 14 beside an ey of 14.98, so the whole numbers are cut off,
    // not rounded.
    EXPECT_TRUE(g_world.Traced("latency = 0 frame = 2 targetft=14 ftdiff=0 ey=14.98"))
        << ::testing::PrintToString(g_world.traces);
}

}  // namespace
