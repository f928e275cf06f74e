// The remote-control link end to end: the real launcher runs the e2e
// frames application with --RemoteEnabled=true against the test handset
// on 127.0.0.1:1099, in both stack modes; what the handset received, what
// the application recorded, development.vfg and the trace are checked.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "e2e_run.h"
#include "remote_peer.h"

using e2e::AppRun;
using remote::Fault;
using remote::Logged;
using remote::Peer;

namespace {

// Args appends the entry as the value of --k4x:StackSwitch. The tests below loop over both modes
// and build a new Peer and a new AppRun on each pass, so no handset log or application output
// carries over from one mode to the next.
const char* const kStackModes[] = {"0", "1"};

// The extra text goes last on purpose: the tests pass switches that already stand in the fixed
// part, such as --RemoteScreenEnabled=false after =true, and count on the later one holding. It
// must begin with a space, since nothing separates it from the stack mode: "0" and "
// --RemoteEnabled=false" give "--k4x:StackSwitch=0 --RemoteEnabled=false".
std::string Args(const char* stackSwitch, const std::string& extra)
{
    return std::string(
               " --SurfaceUseDirectDraw=false --SurfacePixelType=RGB565 --SurfaceWidth=176"
               " --SurfaceHeight=208 --remote_host=127.0.0.1 --RemoteEnabled=true"
               " --RemoteScreenEnabled=true --RemoteAutoImageQuality=true"
               " --k4x:StackSwitch=") +
           stackSwitch + extra;
}

// Flattens one connection's requests, in log order, into strings that can be compared whole: the
// name, then the argument words in decimal. Setup with the words 1093, 0, 0, 0 becomes
// "k4xSurfaceSetup 1093 0 0 0". Extra data such as a picture is left out.
std::vector<std::string> Calls(const std::vector<Logged>& log, int connection)
{
    std::vector<std::string> out;
    for (const Logged& l : log) {
        if (l.connection != connection)
            continue;
        std::string s = l.request.name;
        // Words are printed as signed numbers, so an expected string must spell a word with the
        // top bit set as a negative number.
        for (uint32_t w : l.request.words)
            s += " " + std::to_string((int32_t)w);
        out.push_back(s);
    }
    return out;
}

// The peer's token for callback slot i.
std::string Token(int i)
{
    // The base lies below 2^31, so these unsigned digits equal the signed ones that Calls prints.
    // A base with the top bit set would print there as a negative number and match nothing.
    return std::to_string(0x7E570000u + (unsigned)i);
}

// Asks for at least n because pictures keep arriving between two polls of WaitFor, and an exact
// count could be stepped over.
bool HasFrames(Peer& p, size_t n)
{
    return p.Jpegs().size() >= n;
}

// The value development.vfg holds for a setting ("" when none).
std::string SavedValue(const std::string& vfg, const std::string& name)
{
    // The line break before the name and the space after it make the match cover a whole name at
    // the start of a line, so a longer name that merely contains this one is not taken.
    size_t at = vfg.find("\n" + name + " ");
    if (at == std::string::npos)
        return "";
    size_t v = vfg.find("Value = \"", at);
    // The match begins on the line break before the name, so the search starts one character later
    // to find the end of the setting's own line.
    size_t end = vfg.find('\n', at + 1);
    // A value past the line's end belongs to a later setting and counts as none. On a last line
    // without a line break, end is npos and the value is still accepted.
    if (v == std::string::npos || v > end)
        return "";
    // Skips the nine characters of Value = " so that v stands on the first character of the value.
    v += 9;
    return vfg.substr(v, vfg.find('"', v) - v);
}

// The peer is given its answers before the launcher runs, because the start-up calls ask for them
// at once. After 40 pictures the application is finished, and the log, the saved configuration and
// the recorded readings are then compared with those answers.
TEST(RemoteLinkEndToEnd, TheHandsetGetsTheScreenAndDrivesTheApplication)
{
    for (const char* stackSwitch : kStackModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        Peer peer;
        ASSERT_TRUE(peer.Start(1099));
        // The numbers are the properties that k4xSurfaceGetInt asks for in the start-up list
        // below: 0 comes back as SurfaceWidth, 1 as SurfaceHeight and 11 as SurfaceRotation.
        peer.SetSurfaceInt(0, 240);
        peer.SetSurfaceInt(1, 320);
        peer.SetSurfaceInt(11, 1);
        peer.SetValue("k4xPointerGetInt", 1);
        // 0x5000 is 20480 in decimal, the first word expected in write_jpeg below.
        peer.SetValue("k4xSurfacePtr", 0x5000);
        peer.SetValue("k4xAccelerometerGetX", 100);
        peer.SetValue("k4xAccelerometerGetY", (uint32_t)-200);
        peer.SetValue("k4xAccelerometerGetZ", (uint32_t)-900);
        AppRun run;
        ASSERT_TRUE(run.Start("e2e_frames", Args(stackSwitch, "")));
        ASSERT_NE((HWND)NULL, run.Window(30000));
        ASSERT_TRUE(peer.WaitFor([](Peer& p) { return HasFrames(p, 40); }, 30000)) << run.Trace();
        run.Finish(0, 20000);
        // The log is copied after the application has finished, so the checks work on one fixed
        // list.
        std::vector<Logged> log = peer.Log();
        std::vector<std::string> calls = Calls(log, 1);
        ASSERT_GE(calls.size(), 30u);
        // Every start-up call is followed by its own flush, as later calls depend on earlier
        // replies: the token returned by k4xRemoteGetCallbackFn is an argument of the register
        // call after it. That call's second word is the size of the callback's data in bytes: a
        // touch carries four words, so 16, a key two, so 8.
        const std::vector<std::string> startUp = {"k4xSurfaceSetup 1093 0 0 0",
                                                  "flush",
                                                  "k4xSurfacePtr",
                                                  "flush",
                                                  "k4xSurfaceGetInt 0",
                                                  "flush",
                                                  "k4xSurfaceGetInt 1",
                                                  "flush",
                                                  "k4xSurfaceGetInt 11",
                                                  "flush",
                                                  "k4xPointerGetInt 0",
                                                  "flush",
                                                  "k4xAccelerometerStart",
                                                  "flush",
                                                  "k4xRemoteGetCallbackFn 0 16",
                                                  "flush",
                                                  "k4xPointerRegister 0 " + Token(0) + " 0",
                                                  "flush",
                                                  "k4xRemoteGetCallbackFn 1 8",
                                                  "flush",
                                                  "k4xPointerRegister 1 " + Token(1) + " 0",
                                                  "flush",
                                                  "k4xRemoteGetCallbackFn 2 16",
                                                  "flush",
                                                  "k4xPointerRegister 2 " + Token(2) + " 0",
                                                  "flush",
                                                  "k4xRemoteGetCallbackFn 3 12",
                                                  "flush",
                                                  "k4xPointerRegister 3 " + Token(3) + " 0",
                                                  "flush",
                                                  "k4xRemoteGetCallbackFn 4 8",
                                                  "flush",
                                                  "k4xKeyboardRegister 0 " + Token(4) + " 0",
                                                  "flush"};
        EXPECT_EQ(startUp, std::vector<std::string>(calls.begin(), calls.begin() + startUp.size()));
        // Sequence numbers begin at 10 on a connection; the misbehaviour test below relies on the
        // same start after a reconnect.
        EXPECT_EQ(10u, log[0].request.sequence);
        // The first frame's batch.
        std::vector<std::string> batch(calls.begin() + startUp.size(), calls.begin() + startUp.size() + 9);
        ASSERT_EQ(9u, batch.size());
        // Only the start is compared, because the second word is the size of the compressed
        // picture. Once the pointer is checked, the entry is cut to its name so that the whole
        // batch can be compared in order.
        EXPECT_EQ(0u, batch[0].find("write_jpeg 20480 "));
        batch[0] = "write_jpeg";
        EXPECT_EQ(
            (std::vector<std::string>{"write_jpeg", "k4xSurfaceShow", "k4xKeyboardUpdate", "k4xPointerUpdate",
                                      "k4xAccelerometerGetX", "k4xAccelerometerGetY", "k4xAccelerometerGetZ",
                                      "k4xRemoteGetProcessingTime", "flush"}),
            batch);

        // Automatic quality starts at 40.
        std::vector<std::string> jpegs = peer.Jpegs();
        int dqt0 = 0, w = 0, h = 0;
        ASSERT_TRUE(remote::JpegInfo(jpegs[0], &dqt0, &w, &h));
        // The table entry stands in for the quality. With the usual JPEG scaling, quality 40
        // scales the base entry 16 by 5000 / 40 = 125 percent, which gives 20.
        EXPECT_EQ(20, dqt0);
        // The handset's screen mirrored into the device configuration.
        std::string vfg;
        ASSERT_TRUE(k4xtest::ReadFile(run.Dir() / "data\\development.vfg", &vfg));
        // The pitch follows from the mirrored width at four bytes a pixel: 240 * 4 = 960.
        const std::pair<const char*, const char*> saved[] = {
            {"SurfaceWidth", "240"},        {"SurfaceHeight", "320"},    {"SurfacePitch", "960"},
            {"SurfacePixelType", "RGB888"}, {"SurfaceRotation", "Rot1"}, {"PointerAvailable", "true"}};
        for (const auto& s : saved)
            EXPECT_EQ(s.second, SavedValue(vfg, s.first)) << s.first;

        // The handset's readings reach the application's accelerometer,
        // turned with the display the handset mirrored (a quarter turn:
        // (x, y) becomes (-y, x)).
        std::string accel;
        // With the readings set above, x = 100 and y = -200 become 200 and 100, while z stays
        // -900. Without the rotation in property 11 the order and signs would differ.
        k4xtest::ReadFile(run.RamFile("accel.txt"), &accel);
        EXPECT_EQ("accel 200 100 -900\n", accel);
    }
}

// The peer plays the user: it sends two key packets and one touch packet as callbacks, and the
// application's input.txt shows what came through. The last picture is decoded as well, to check
// the colours on the way out.
TEST(RemoteLinkEndToEnd, TheHandsetsKeysAndTouchesReachTheApplication)
{
    for (const char* stackSwitch : kStackModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        Peer peer;
        ASSERT_TRUE(peer.Start(1099));
        // The handset's screen is the simulator's: no rotation to undo.
        peer.SetSurfaceInt(0, 176);
        // Together with the width this equals the size given in Args, so the touch at 10, 20 must
        // arrive with the same coordinates.
        peer.SetSurfaceInt(1, 208);
        peer.SetValue("k4xPointerGetInt", 1);
        AppRun run;
        ASSERT_TRUE(run.Start("e2e_frames", Args(stackSwitch, "")));
        ASSERT_NE((HWND)NULL, run.Window(30000));
        // Pictures start after the start-up calls, so by the third one the callbacks are
        // registered and the packets sent next find their slots.
        ASSERT_TRUE(peer.WaitFor([](Peer& p) { return HasFrames(p, 3); }, 30000)) << run.Trace();
        // Callback ids 2 (touch) and 4 (key) as registered.
        peer.SendAfterFlush(remote::Callback(4, 0, {51, 1}) + remote::Callback(4, 0, {51, 0}) +
                            remote::Callback(2, 0, {1, 1, 10, 20}));
        std::string input;
        // The touch is the last of the three packets, so waiting for it also gives the two key
        // events time to be recorded.
        k4xtest::WaitUntil(
            [&] {
                return k4xtest::ReadFile(run.RamFile("input.txt"), &input) &&
                       input.find("touch") != std::string::npos;
            },
            "the touch in input.txt", 10000);
        run.Finish(0, 20000);
        // The picture (a late frame, on the mirrored RGB888 screen): the
        // pattern with red and blue exchanged.
        std::vector<std::string> jpegs = peer.Jpegs();
        // Taking the last picture of an empty list would be undefined, so the test has to stop
        // here if none arrived.
        ASSERT_FALSE(jpegs.empty());
        remote::Picture pic;
        ASSERT_TRUE(Peer::Decode(jpegs.back(), &pic));
        ASSERT_EQ(176, pic.width);
        ASSERT_EQ(208, pic.height);
        struct Probe {
            int x, y;
            uint32_t colour;
        } probes[] = {{40, 100, 0x0000FF}, {130, 100, 0x00FF00}, {88, 204, 0xFF0000}};
        for (const Probe& p : probes) {
            uint32_t c = pic.At(p.x, p.y);
            // Takes the three colour bytes apart and allows each to be off by 40, because JPEG is
            // lossy and an exact comparison of the pixel would fail.
            for (int shift = 0; shift < 24; shift += 8) {
                int got = (int)(c >> shift & 0xFF), want = (int)(p.colour >> shift & 0xFF);
                EXPECT_NEAR(want, got, 40) << p.x << "," << p.y;
            }
        }

        // Press and release are searched for as one string, so their order and the absence of
        // anything between them are checked too.
        EXPECT_NE(std::string::npos, input.find("key 51 1\nkey 51 0\n")) << input;
        // Motion to the touch's place, then the touch (the first one is touch 0).
        EXPECT_NE(std::string::npos, input.find("motion 10 20\ntouch 0 1 10 20\n")) << input;
        EXPECT_NE(std::string::npos, run.Trace().find("Touch 10 20"));
    }
}

// Each case overrides a default of Args through its extra switches. A dqt0 of 8 is quality 75 by
// the usual JPEG scaling: 200 - 2 * 75 = 50 percent of the base entry 16.
TEST(RemoteLinkEndToEnd, FixedQualityAndScreenSendingOffAreHonoured)
{
    struct Case {
        const char* name;
        std::string extra;
        int dqt0;  // 0: no frames at all
    } cases[] = {
        {"fixed quality 75", " --RemoteAutoImageQuality=false --RemoteImageQuality=75", 8},
        {"screen sending off", " --RemoteScreenEnabled=false", 0},
    };
    for (const char* stackSwitch : kStackModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", StackSwitch " + stackSwitch);
            Peer peer;
            ASSERT_TRUE(peer.Start(1099));
            AppRun run;
            ASSERT_TRUE(run.Start("e2e_frames", Args(stackSwitch, c.extra)));
            ASSERT_NE((HWND)NULL, run.Window(30000));
            // Pictures cannot serve as the sign of progress, since one case sends none.
            // k4xKeyboardUpdate belongs to a frame's batch with or without a picture, so five of
            // them mean that frames are being sent.
            auto updates = [](Peer& p) {
                int n = 0;
                for (const Logged& l : p.Log())
                    n += l.request.name == "k4xKeyboardUpdate";
                return n >= 5;
            };
            ASSERT_TRUE(peer.WaitFor(updates, 30000)) << run.Trace();
            run.Finish(0, 20000);
            std::vector<std::string> jpegs = peer.Jpegs();
            std::vector<std::string> calls = Calls(peer.Log(), 1);
            int shows = 0;
            for (const std::string& s : calls)
                shows += s == "k4xSurfaceShow";
            // With screen sending off the show call must be missing along with the picture, not
            // just the picture.
            if (c.dqt0 == 0) {
                EXPECT_TRUE(jpegs.empty());
                EXPECT_EQ(0, shows);
            } else {
                ASSERT_FALSE(jpegs.empty());
                int dqt0 = 0, w, h;
                ASSERT_TRUE(remote::JpegInfo(jpegs.back(), &dqt0, &w, &h));
                EXPECT_EQ(c.dqt0, dqt0);
                // A picture and its k4xSurfaceShow travel as a pair, so the counts agree. Calls
                // looks at connection 1 only, so this also expects all pictures to have come over
                // the first connection.
                EXPECT_EQ((int)jpegs.size(), shows);
            }
        }
}

// The faults fall into two groups. A reply of the wrong size, an unknown packet type or a bad
// callback id is traced and the connection carries on. A bad length, a wrong sequence number,
// silence or a closed socket costs the connection, and the client has to make a new one.
TEST(RemoteLinkEndToEnd, AHandsetThatMisbehavesNeverTakesTheSimulatorDown)
{
    // The trace texts are matched letter for letter, including their spelling. The wrong sequence
    // is 11 because the first request carries 10, and a length of -1 is traced as the unsigned
    // 4294967295.
    struct Case {
        const char* name;
        Fault fault;
        const char* trace;  // in qztrace.txt
        bool reconnects;    // else the first connection carries on
    } cases[] = {
        {"wrong sequence", Fault::WrongSequence, "got wrong seqence number in reply: 11", true},
        {"reply of 4 bytes", Fault::ReplySize4, "got wrong reply size: 4", false},
        {"packet type 7", Fault::Type7, "Invalid reply packet type", false},
        {"callback id 10", Fault::CallbackId10, "Invalid callback id 10 recieved", false},
        {"callback id -1", Fault::CallbackIdMinus1, "Invalid callback id -1 recieved", false},
        {"length 0", Fault::Length0, "bad packet length 0", true},
        {"length 7", Fault::Length7, "bad packet length 7", true},
        {"length 11", Fault::Length11, "bad callback packet length 11", true},
        {"length -1", Fault::LengthMinus1, "bad packet length 4294967295", true},
        {"length 2^31", Fault::Length2G, "bad packet length 2147483648", true},
        {"silence", Fault::Silence, "Timeout waiting for response from target", true},
        {"close mid-packet", Fault::CloseMidPacket, "recv: no data", true},
    };
    for (const char* stackSwitch : kStackModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", StackSwitch " + stackSwitch);
            Peer peer;
            ASSERT_TRUE(peer.Start(1099));
            // Has to be set before the launcher starts, because some faults strike the first calls
            // of the start-up.
            peer.SetFault(c.fault);
            AppRun run;
            // The text expected for a connection closed in mid-packet is looked for with verbose
            // remote tracing on, so this case alone adds the switch.
            const bool verbose = c.fault == Fault::CloseMidPacket;
            ASSERT_TRUE(
                run.Start("e2e_frames", Args(stackSwitch, verbose ? " --trace:REMOTE_VERBOSE=1" : "")));
            ASSERT_NE((HWND)NULL, run.Window(30000));
            // Frames flow again after the fault: on a new connection or the same one.
            auto recovered = [&c](Peer& p) {
                int frames = 0, last = 0;
                for (const Logged& l : p.Log())
                    if (l.request.name == "write_jpeg") {
                        ++frames;
                        last = l.connection;
                    }
                // Three pictures alone prove nothing if they came before the fault. Where a
                // reconnect is expected, the latest one must therefore have come over the second
                // connection or a later one.
                return frames >= 3 && (c.reconnects ? last >= 2 : true);
            };
            EXPECT_TRUE(peer.WaitFor(recovered, 30000))
                << peer.Connections() << " connections, " << peer.Jpegs().size() << " frames";
            // Looks at the application's own output, so a link that recovers while the application
            // hangs does not pass.
            std::string shown;
            EXPECT_TRUE(run.WaitForRamFile("shown.txt", 10000, &shown));
            run.Finish(0, 20000);
            const std::string trace = run.Trace();
            EXPECT_NE(std::string::npos, trace.find(c.trace)) << trace;
            EXPECT_EQ(std::string::npos, trace.find("crash")) << trace;
            std::vector<Logged> log = peer.Log();
            if (c.reconnects) {
                // The new connection starts over at sequence 10.
                for (const Logged& l : log)
                    if (l.connection == 2) {
                        EXPECT_EQ("k4xSurfaceSetup", l.request.name);
                        EXPECT_EQ(10u, l.request.sequence);
                        break;
                    }
            } else {
                EXPECT_EQ(1, peer.Connections());
            }
            if (c.fault == Fault::WrongSequence || c.fault == Fault::Silence) {
                // The waiting call gave up after about two seconds.
                DWORD faultAt = 0, again = 0;
                // Finds when the fault hit and when the client came back. The wrong sequence
                // number answers k4xSurfaceSetup and the silence begins at k4xSurfacePtr, so the
                // first such request on connection 1 marks the start. Zero means not seen yet.
                for (const Logged& l : log) {
                    if (l.connection == 1 && faultAt == 0 &&
                        l.request.name == (c.fault == Fault::Silence ? "k4xSurfacePtr" : "k4xSurfaceSetup"))
                        faultAt = l.ms;
                    if (l.connection == 2 && again == 0)
                        again = l.ms;
                }
                // The lower bound shows that the call really waited, the upper one leaves time to
                // reconnect. If no second connection was logged, again stays 0, the unsigned
                // difference wraps to a huge number and the upper bound fails.
                EXPECT_GE(again - faultAt, 1900u);
                EXPECT_LT(again - faultAt, 6000u);
            }
        }
}

TEST(RemoteLinkEndToEnd, WithoutAHandsetOrWithTheLinkOffTheApplicationRuns)
{
    struct Case {
        const char* name;
        bool listening;  // a handset waits on the port
        const char* extra;
    } cases[] = {
        {"nobody listening", false, ""},
        {"RemoteEnabled off", true, " --RemoteEnabled=false"},
    };
    for (const char* stackSwitch : kStackModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", StackSwitch " + stackSwitch);
            Peer peer;
            // In the other case the peer object exists but is never started, so nothing accepts
            // connections on the port.
            if (c.listening) {
                ASSERT_TRUE(peer.Start(1099));
            }
            AppRun run;
            ASSERT_TRUE(run.Start("e2e_frames", Args(stackSwitch, c.extra)));
            ASSERT_NE((HWND)NULL, run.Window(30000));
            std::string shown;
            EXPECT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
            // Gives a late connection attempt or a late crash half a second to show before the
            // application is finished.
            Sleep(500);
            k4xtest::RunResult r = run.Finish(0, 20000);
            EXPECT_TRUE(r.finished);
            EXPECT_EQ(std::string::npos, run.Trace().find("crash"));
            if (c.listening) {
                // The peer was ready to accept, so a count of zero means that the client never
                // tried, not that it tried and failed.
                EXPECT_EQ(0, peer.Connections());
            }
        }
}

}  // namespace
