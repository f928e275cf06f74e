// The players on a fake engine, in this process with real windows and a
// temporary folder of the test's own: the one-object rule, the candidate
// loop's renames, the engine's start-up results (version gate, COM),
// repeats at the end of play, the temporary files a player leaves and
// takes away, a second open after a first, and the video service's codec
// gate and visibility test.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "k4x_environment.h"
#include "k4x_systest.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xmedia.h"
#include "k4xmedia_platform.h"
#include "k4xmedia_sniff.h"
#include "k4xsurface.h"
#include "k4xvideo.h"

using namespace k4xtest;

namespace {

// Stands in for the media engine: every call gets a fixed or steered answer, and the counters
// record what the players asked of it. A test steers through comOk, version, done and ended, then
// compares the counters. All movies share the address of one member, so the counters tell how many
// movies were opened or disposed of, but not which one a call was meant for.
class FakeEngine : public k4xMediaEngine {
public:
    bool comOk = true;
    // The lowest version the tests expect to be accepted: the version test has 0x075FFFFF, one
    // less, refused.
    u32 version = 0x07600000;
    int starts = 0, rewinds = 0, opens = 0, comStarts = 0, comStops = 0, disposes = 0;
    // What IsDone answers. It also makes IsEnded true, so a finished movie counts as ended as
    // well. It stays set until a test clears it, so the next pass looks finished at the very next
    // check.
    bool done = false;
    bool ended = false;                // the end left the engine; the output still plays
    std::vector<std::string> offered;  // paths OpenMovie was given
    std::vector<void*> ports;

    // The comma counts the call before giving the answer, so comStarts includes starts that
    // failed. comStops is compared with the successful starts, not with this counter.
    bool StartCom() override { return ++comStarts, comOk; }
    void StopCom() override { comStops++; }
    bool Initialise() override { return true; }
    void Terminate() override {}
    bool EnterMovies() override { return true; }
    void ExitMovies() override {}
    bool Version(u32* v) override { return *v = version, true; }
    bool FindAudioDevice(char text[40]) override { return strcpy(text, "{device}"), true; }
    void* NewAudioContext(const char*) override { return &context_; }
    void ReleaseAudioContext(void*) override {}
    bool TestAudioDevice(const char*) override { return true; }
    // Ports are added here and not taken out by DissociatePort, so the size of the vector is the
    // number of associations made, not the number still standing.
    bool AssociatePort(void* w) override { return ports.push_back(w), true; }
    void DissociatePort(void*) override {}
    bool HasPort(void*) override { return false; }
    void SetCurrentPort(void*) override {}
    // Takes what an importer of the path's extension takes.
    k4xMediaMovie* OpenMovie(const char* path, void*, void*) override
    {
        // Counted and recorded before any check, so a refused path shows in opens and offered too.
        // The rename test depends on this to see the first candidate fail.
        opens++;
        offered.push_back(path);
        std::string data;
        // The last dot of the whole path starts the extension, so "k4xMediaBuffer.mp3" is checked
        // as "mp3".
        const char* dot = strrchr(path, '.');
        // The order of the three conditions matters: the data must be read before its size is
        // used, and dot must be known not to be null before dot + 1 is formed. The content then
        // has to fit the extension, so the kAdts bytes are refused under .mp3 and taken under
        // .aac.
        if (!ReadFile(path, &data) || dot == nullptr ||
            !k4xMediaExtensionTakes(dot + 1, (const u8*)data.data(), (u32)data.size()))
            return nullptr;
        // The handle is just a non-null address. The fake doesn't look behind it, and nothing else
        // may either, since an int lies there.
        return reinterpret_cast<k4xMediaMovie*>(&movie_);
    }
    s32 MovieStatus(k4xMediaMovie*) override { return 0; }
    void DisposeMovie(k4xMediaMovie*) override { disposes++; }
    void Start(k4xMediaMovie*) override { starts++; }
    void Stop(k4xMediaMovie*) override {}
    void Rewind(k4xMediaMovie*) override { rewinds++; }
    bool IsDone(k4xMediaMovie*) override { return done; }
    bool IsEnded(k4xMediaMovie*) override { return ended || done; }
    void SetVolume(k4xMediaMovie*, s32) override {}
    void Time(k4xMediaMovie*, u64* value, u32* scale) override
    {
        // Past the 32-bit product: 200 s at 44100.
        *value = 200ull * 44100;
        *scale = 44100;
    }
    void Box(k4xMediaMovie*, s32* w, s32* h) override { *w = 176, *h = 144; }
    void SetBox(k4xMediaMovie*, s32, s32) override {}
    void ClearGraphicsWorld(k4xMediaMovie*) override {}
    void Task(k4xMediaMovie*, s32) override {}
    k4xMediaController* NewController(k4xMediaMovie*, u32) override
    {
        return reinterpret_cast<k4xMediaController*>(&controller_);
    }
    void DisposeController(k4xMediaController*) override {}
    // Echoes the value, so a caller that reads the answer back finds what it asked for.
    u32 ControllerAction(k4xMediaController*, s32, u32 value) override { return value; }
    void SetControllerClip(k4xMediaController*, s32, s32) override {}
    void SetControllerBounds(k4xMediaController*, s32, s32) override {}
    void ControllerEvent(k4xMediaController*, const k4xMediaEvent&) override {}

private:
    // Three members instead of one, so that the context, movie and controller handles are non-null
    // and differ from one another.
    int context_ = 0, movie_ = 0, controller_ = 0;
};

// Taken under aac and refused under mp3, which forces the candidate loop to go past its first
// extension.
const unsigned char kAdts[] = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0};
// Taken under mp3, the first candidate offered, so a test that plays it needs one open and no
// rename.
const unsigned char kMp3[] = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Puts the fake engine, the settings, a main window and a private temporary folder in place around
// each test. The media and surface globals outlive a test, so TearDown has to undo everything
// SetUp put into them.
class MediaPlayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        k4xMediaResetGlobals();
        // The engine in use before is kept, because the fake is a member of this fixture and must
        // not stay installed once the fixture is gone.
        previous_ = k4xMediaSetEngine(&engine);
        // The device settings from the kit's schema, not saved.
        k4xEmulatorConfigInit();
        k4xEmulatorConfigDisableSave(true);
        // A failure here leaves SetUp at once and skips the test body, but TearDown still runs,
        // with main_ still NULL.
        ASSERT_EQ(0, k4xEmulatorConfigLoadSchema(JoinPath(KitDir(), "emulator\\profiles").c_str()));
        // The starting set for each test. Two of the four are sound formats, which is why a sound
        // player offers a medium that nobody takes exactly twice, as .mp3 and then as .aac.
        Settings({"AudioMP3", "AudioAAC", "VideoMPEG4", "Video3GPP"});
        // Created without WS_VISIBLE, so it stays hidden. IsWindowVisible would therefore be false
        // for a child of it as well, and the video test looks at the child's own style bit
        // instead.
        main_ = CreateWindowExA(0, "STATIC", "media test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, NULL, NULL,
                                NULL, NULL);
        g_k4xSurfaceGlobals.mainWindow = main_;
    }
    void TearDown() override
    {
        // Handles a test that ended with a player still alive, or stopped early at a failed
        // ASSERT. The player goes first, while the fake engine, the main window and the settings
        // it may use are still there.
        if (g_k4xMediaGlobals.current != nullptr) {
            g_k4xMediaGlobals.current->Close();
            CK4XSingletonDevice::DestroyInstance(&g_k4xMediaGlobals.current);
        }
        k4xMediaShutdown();
        // Has to come after the shutdown, which still belongs to the fake engine, and before the
        // fixture with the fake in it is destroyed.
        k4xMediaSetEngine(previous_);
        // Cleared before the window is destroyed, so the global doesn't hold a dead handle in
        // between.
        g_k4xSurfaceGlobals.mainWindow = NULL;
        DestroyWindow(main_);
        k4xEmulatorConfigTerminate();
    }
    // These candidate settings on, the others off.
    static void Settings(std::initializer_list<const char*> on)
    {
        // Goes through all eight names, not just those asked for, so that what an earlier call
        // turned on goes off again. Settings({"VideoMPEG4"}) sets that one to "true" and the other
        // seven to "false". A name in the argument that is missing from this list has no effect.
        for (const char* name : {"AudioMP3", "AudioAAC", "AudioMIDI", "AudioAACPlus", "AudioQCP", "Video3GPP",
                                 "VideoMPEG4", "VideoJPEG"}) {
            // Stays false for an empty list, so Settings({}) turns every candidate off.
            bool set = false;
            for (const char* o : on)
                set = set || strcmp(o, name) == 0;
            k4xEmulatorConfigSet(name, set ? "true" : "false", true);
        }
    }
    std::string Temp(const std::string& name) { return tmp / name; }
    // Creates a sound player and makes it the current one, which is where k4xMediaCheckEndOfPlay
    // and TearDown find it. The pointer is stored whatever the result, because a player whose open
    // failed still exists and has to be destroyed.
    CK4XWinMedia* Audio(s32* result, u32 repeats = 1)
    {
        CK4XWinMedia* m = k4xMediaCreateAudio("", repeats, result);
        g_k4xMediaGlobals.current = m;
        return m;
    }

    TempDir tmp;
    // Must be declared after tmp, whose path it takes. Members are destroyed in reverse order, so
    // the redirection also ends before the folder it points to goes.
    ScopedTempFolder tmpFolder{tmp.Path()};
    FakeEngine engine;

private:
    k4xMediaEngine* previous_ = nullptr;
    HWND main_ = NULL;
};

// The second create asks for a video with other data and a rectangle, yet gets the sound player
// back. The unchanged count of COM starts and the audio tag show that nothing was opened or
// converted on the way.
TEST_F(MediaPlayers, ACreateWhileAnObjectExistsGivesThatObjectWithoutOpening)
{
    s32 result = -1;
    CK4XWinMedia* first = Audio(&result);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(K4X_MEDIA_OK, result);
    const int comStarts = engine.comStarts;
    // Reset so that the success checked below must have been written by the second call and is not
    // left over from the first.
    result = -1;
    CK4XWinMedia* second = k4xMediaCreateVideo("", kMp3, sizeof kMp3, 1, 0, 0, 10, 10, &result);
    EXPECT_EQ(first, second);
    EXPECT_EQ(K4X_MEDIA_OK, result);
    EXPECT_EQ(comStarts, engine.comStarts);
    EXPECT_EQ(K4X_MEDIA_TAG_AUDIO, second->tag);
}

// The bytes are first written under .mp3, which the fake refuses, and then offered under .aac. The
// .mp3 file is gone afterwards, so the file was renamed rather than written a second time beside
// the first.
TEST_F(MediaPlayers, AFileTheFirstImporterRefusesIsRenamedForTheNext)
{
    s32 result = -1;
    CK4XWinMedia* m = Audio(&result);
    ASSERT_EQ(K4X_MEDIA_OK, result);
    ASSERT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer(kAdts, sizeof kAdts));
    ASSERT_EQ(2u, engine.offered.size());
    EXPECT_EQ(Temp("k4xMediaBuffer.mp3"), engine.offered[0]);
    EXPECT_EQ(Temp("k4xMediaBuffer.aac"), engine.offered[1]);
    EXPECT_FALSE(FileExists(Temp("k4xMediaBuffer.mp3")));
    EXPECT_TRUE(FileExists(Temp("k4xMediaBuffer.aac")));
    EXPECT_EQ(1, engine.starts);
    // A medium no importer takes.
    engine.offered.clear();
    const unsigned char text[32] = "plain text, no medium at all";
    EXPECT_EQ(K4X_MEDIA_FORMAT, m->PlayFromBuffer(text, sizeof text));
    // Both candidates are tried before the format error is given. The list was cleared above, so
    // these two belong to the second play alone.
    EXPECT_EQ(2u, engine.offered.size());
}

// With every setting off the candidate list is empty. Both ways to play then end in the format
// error without a single call to OpenMovie.
TEST_F(MediaPlayers, WithNoCandidateExtensionNothingIsOffered)
{
    Settings({});
    s32 result = -1;
    CK4XWinMedia* m = Audio(&result);
    ASSERT_EQ(K4X_MEDIA_OK, result);
    EXPECT_EQ(K4X_MEDIA_FORMAT, m->PlayFromFile());
    EXPECT_EQ(K4X_MEDIA_FORMAT, m->PlayFromBuffer(kMp3, sizeof kMp3));
    EXPECT_TRUE(engine.offered.empty());
}

// Three opens, each from a fresh start: a version one below the limit, the limit itself, and a COM
// start that fails. Each failure has its own result code.
TEST_F(MediaPlayers, TheEngineVersionAndCOMDecideTheOpen)
{
    const struct {
        u32 version;
        bool com;
        s32 result;
    } cases[] = {
        {0x075FFFFF, true, K4X_MEDIA_ENGINE},
        {0x07600000, true, K4X_MEDIA_OK},
        {0x07600000, false, K4X_MEDIA_COM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.com ? " com" : " no com"));
        engine.version = c.version;
        engine.comOk = c.com;
        s32 result = -1;
        CK4XWinMedia* m = Audio(&result);
        // A failed open still returns an object. Without the destroy at the end of the loop, the
        // next turn would get this same object back and its open would not be tested.
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(c.result, result);
        if (result == K4X_MEDIA_OK) {
            EXPECT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer(kMp3, sizeof kMp3));
        }
        m->Close();
        CK4XSingletonDevice::DestroyInstance(&g_k4xMediaGlobals.current);
        // Ends the media service between the turns, so that the next create meets the engine's new
        // version and COM answer.
        k4xMediaShutdown();
    }
    // COM is stopped as often as it was started: never after it failed.
    EXPECT_EQ(2, engine.comStops);
}

// The count is of passes, not of extra ones: with 2 the movie is rewound once, and the second end
// removes the player. Here IsDone is already true when the end is noticed, and the same movie is
// rewound instead of a second one being opened.
TEST_F(MediaPlayers, RepeatTwoRewindsOnceThenTheObjectGoes)
{
    s32 result = -1;
    CK4XWinMedia* m = Audio(&result, 2);
    ASSERT_EQ(K4X_MEDIA_OK, result);
    ASSERT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer(kMp3, sizeof kMp3));
    m->SetPlaying();
    k4xMediaCheckEndOfPlay();
    EXPECT_EQ(0, engine.rewinds) << "not done yet";
    // Left set for both checks that follow: the first sees the end of pass one and rewinds, the
    // second sees the end of pass two.
    engine.done = true;
    k4xMediaCheckEndOfPlay();
    EXPECT_EQ(1, engine.rewinds);
    EXPECT_EQ(m, g_k4xMediaGlobals.current);
    k4xMediaCheckEndOfPlay();
    EXPECT_EQ(1, engine.rewinds);
    // The check destroyed the player itself, so m is dangling from here on and must not be used.
    // TearDown finds no current player and skips its own destroy.
    EXPECT_EQ(nullptr, g_k4xMediaGlobals.current);
    EXPECT_EQ(nullptr, CK4XSingletonDevice::Instance());
    EXPECT_EQ(K4X_MEDIA_STATE_STOPPED, g_k4xMediaGlobals.audioState);
}

// With ended set and done still false, the data has run out but the output is still sounding. The
// next pass then begins as a second movie beside the first, which avoids a gap. That explains one
// more open and start, no rewind, and no dispose yet.
TEST_F(MediaPlayers, ARepeatsNextPassStartsAsTheLastEndsAndTheLastPlaysOut)
{
    s32 result = -1;
    CK4XWinMedia* m = Audio(&result, 2);
    ASSERT_EQ(K4X_MEDIA_OK, result);
    ASSERT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer(kMp3, sizeof kMp3));
    m->SetPlaying();
    // Taken after the first play, which opens and starts a movie itself, so the checks below count
    // the next pass alone.
    const int opens = engine.opens, starts = engine.starts;
    engine.ended = true;
    k4xMediaCheckEndOfPlay();
    EXPECT_EQ(opens + 1, engine.opens) << "the next pass opens at once";
    EXPECT_EQ(starts + 1, engine.starts);
    EXPECT_EQ(0, engine.rewinds);
    EXPECT_EQ(0, engine.disposes) << "the last pass still plays out";
    k4xMediaCheckEndOfPlay();
    EXPECT_EQ(opens + 1, engine.opens) << "one pass at a time";
    // Both played out: the last pass goes, and the player with it.
    engine.done = true;
    k4xMediaCheckEndOfPlay();
    // One for each pass: the movie that was playing out and the one opened beside it.
    EXPECT_EQ(2, engine.disposes);
    EXPECT_EQ(nullptr, g_k4xMediaGlobals.current);
    EXPECT_EQ(K4X_MEDIA_STATE_STOPPED, g_k4xMediaGlobals.audioState);
}

// The fake reports 200 * 44100 = 8820000 units at 44100 a second. Multiplying by 1000 gives
// 8820000000, above the 4294967295 a u32 holds, so a 32-bit product would wrap and give a wrong
// position. The right answer is 200000 ms.
TEST_F(MediaPlayers, ThePositionIsComputedIn64Bits)
{
    s32 result = -1;
    CK4XWinMedia* m = Audio(&result);
    ASSERT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer(kMp3, sizeof kMp3));
    EXPECT_EQ(200000u, m->GetPositionMs());
}

// The codec gate asks only the settings of what the sniffer found, and a
// video is drawn unless its rectangle lies wholly outside the screen: a
// rectangle touching an edge from outside still counts.
TEST_F(MediaPlayers, TheGateAsksTheFoundCodecsSettingsAndVisibilityIncludesTheEdges)
{
    const u32 wasUp = g_k4xDeviceGlobals.initialised;
    // Added with OR so that the other flags stay. The old value is put back at the end because
    // these globals are shared by the tests of this process.
    g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_VIDEO;
    struct Gate {
        const char* name;
        s32 container, video, audio;
        const char* setting;  // the one setting the file needs
    } const kGates[] = {
        {"isom + avc1 + mp4a", K4X_VIDEO_TYPE_MPEG4, K4X_VIDEO_TYPE_H264_MPEG4, K4X_VIDEO_TYPE_AAC_MPEG4,
         "VideoMPEG4"},
        {"isom + avc1, no sound", K4X_VIDEO_TYPE_MPEG4, K4X_VIDEO_TYPE_H264_MPEG4, 0, "VideoMPEG4"},
        {"3gp4 + s263 + samr", K4X_VIDEO_TYPE_3GPP, K4X_VIDEO_TYPE_H263, K4X_VIDEO_TYPE_AMR, "Video3GPP"},
    };
    for (const Gate& g : kGates) {
        SCOPED_TRACE(g.name);
        // Each file is tried with one video setting on and everything else off, the sound settings
        // included. The H.264 file with AAC sound must still pass on VideoMPEG4 alone, so its
        // sound asks for no setting of its own.
        for (const char* other : {"VideoMPEG4", "Video3GPP"}) {
            Settings({other});
            EXPECT_EQ(strcmp(other, g.setting) == 0, k4xVideoTypesSupported(g.container, g.video, g.audio))
                << "with only " << other;
        }
        Settings({});
        EXPECT_FALSE(k4xVideoTypesSupported(g.container, g.video, g.audio));
    }

    k4xSurfaceBuffer& screen = g_k4xSurfaceGlobals.userSurface;
    // A copy, since screen is a reference into the globals and the next lines change its size. The
    // copy goes back after the last case.
    const k4xSurfaceBuffer was = screen;
    screen.width = 240;
    screen.height = 320;
    // The edges are inclusive. At x = -100 and width 100 the right edge is 0 and still counts; at
    // -101 it is -1 and doesn't. On the far side of a 240 wide screen x = 240 counts and 241
    // doesn't.
    struct Place {
        s32 x, y, w, h;
        bool visible;
    } const kPlaces[] = {
        {0, 0, 100, 50, true},           {-100, 0, 100, 50, true},
        {-101, 0, 100, 50, false},       {0, -50, 100, 50, true},
        {0, -51, 100, 50, false},        {240, 0, 100, 50, true},
        {241, 0, 100, 50, false},        {0, 320, 100, 50, true},
        {0, 321, 100, 50, false},        {-500, -500, 2000, 2000, true},
        {0x7FFFFFF0, 0, 100, 50, false}, {-0x7FFFFFF0, 0, 0x7FFFFFFF, 50, true},
        {10, 0, 0x7FFFFFFF, 50, true},   {0, 10, 100, 0x7FFFFFFF, true},
    };
    // The last rows would overflow a 32-bit sum: 10 + 0x7FFFFFFF wraps to a negative right edge,
    // which would make a visible video look as if it lay left of the screen.
    for (const Place& p : kPlaces)
        EXPECT_EQ(p.visible, k4xVideoIsVisible(p.x, p.y, p.w, p.h))
            << p.x << "," << p.y << " " << p.w << "x" << p.h;
    screen = was;
    g_k4xDeviceGlobals.initialised = wasUp;
}

// The clean-up goes by the name up to the dot: k4xMediaBuffer with any extension is removed, even
// files the player did not write. k4xMediaBufferX.txt stays, because its name goes on before the
// dot.
TEST_F(MediaPlayers, DestroyingAPlayerRemovesEveryTemporaryFileOfItsName)
{
    s32 result = -1;
    CK4XWinMedia* m = Audio(&result);
    ASSERT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer(kMp3, sizeof kMp3));
    for (const char* name :
         {"k4xMediaBuffer.aac", "k4xMediaBuffer.xyz.tmp", "k4xMediaBufferX.txt", "other.mp3"})
        ASSERT_TRUE(WriteFile(Temp(name), "x"));
    m->Close();
    CK4XSingletonDevice::DestroyInstance(&g_k4xMediaGlobals.current);
    for (const char* name : {"k4xMediaBuffer.mp3", "k4xMediaBuffer.aac", "k4xMediaBuffer.xyz.tmp"})
        EXPECT_FALSE(FileExists(Temp(name))) << name;
    EXPECT_TRUE(FileExists(Temp("k4xMediaBufferX.txt")));
    EXPECT_TRUE(FileExists(Temp("other.mp3")));

    // A second player opens and plays as the first did.
    m = Audio(&result);
    EXPECT_EQ(K4X_MEDIA_OK, result);
    EXPECT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer(kMp3, sizeof kMp3));
    // Counted over both players, one start each, as the fake engine lives through the whole test.
    EXPECT_EQ(2, engine.starts);
}

TEST_F(MediaPlayers, AVideoPlayerReadsTheSizeThenPlaysInItsOwnWindow)
{
    s32 result = -1;
    // The literal is split after \x18 because a hex escape takes every hex digit that follows, and
    // the f of ftyp would become part of it.
    CK4XWinMedia* m = k4xMediaCreateVideo(nullptr,
                                          "\0\0\0\x18"
                                          "ftypisom\0\0\0\0isom",
                                          24, 1, 10, 20, 100, 50, &result);
    g_k4xMediaGlobals.current = m;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(K4X_MEDIA_OK, result);
    CK4XWinMediaVideo* v = static_cast<CK4XWinMediaVideo*>(m);
    // The natural size is what the fake's Box reports, 176 by 144, and is kept apart from the 100
    // by 50 rectangle asked for in the create.
    EXPECT_EQ(176, v->naturalWidth);
    EXPECT_EQ(144, v->naturalHeight);
    ASSERT_NE(nullptr, v->window);
    // The open alone makes the window and ties one port to it, before anything is played.
    EXPECT_EQ(1u, engine.ports.size());
    EXPECT_EQ(v->window, engine.ports.back());
    EXPECT_EQ(K4X_MEDIA_OK, m->PlayFromBuffer("\0\0\0\x18"
                                              "ftypisom\0\0\0\0isom",
                                              24));
    // Shown (its parent is not), where the rectangle asks.
    EXPECT_TRUE(GetWindowLongA((HWND)v->window, GWL_STYLE) & WS_VISIBLE);
    RECT r;
    GetWindowRect((HWND)v->window, &r);
    // GetWindowRect gives screen coordinates, so both corners are mapped into the parent's client
    // area. A RECT has the layout of two POINTs, hence the count of 2.
    MapWindowPoints(NULL, GetParent((HWND)v->window), (POINT*)&r, 2);
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(20, r.top);
    EXPECT_EQ(100, r.right - r.left);
    EXPECT_EQ(50, r.bottom - r.top);
    m->Close();
    // Close takes the window away but not the object, so v may still be read here. The player is
    // still the current one, and TearDown closes it a second time before destroying it.
    EXPECT_EQ(nullptr, v->window);
}

}  // namespace
