// The video service end to end: the launcher runs the video test
// application (media_apps.cpp) in both stack modes on media made at build
// time; the test reads the lines it left, finds the "QTVideo" window over
// the main window, reads the picture from the screen and the sound from
// the headless sink.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "e2e_run.h"
#include "k4x_environment.h"
#include "k4x_sound_capture.h"

using namespace k4xtest;
using e2e::AppRun;

namespace {

// What the application wrote into video.txt, one entry per line and in its order.
typedef std::vector<std::string> Lines;
typedef std::vector<uint8_t> Bytes;

std::string MediaDir()
{
    return JoinPath(BinDir(), "media");
}

void Put32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((uint8_t)(v >> s));
}

// A nonzero size goes into the header as given, whatever the body holds; beyond.mp4 uses this to
// claim 5000 bytes for an empty trak. Otherwise the size is the body's length plus the 8 byte
// header.
Bytes Box(const char* type, const Bytes& body, uint32_t size = 0)
{
    Bytes b;
    Put32(b, size != 0 ? size : (uint32_t)(8 + body.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes Brands()
{
    Bytes body = {'i', 's', 'o', 'm', 0, 0, 0, 0, 'i', 's', 'o', 'm', 'a', 'v', 'c', '1'};
    return Box("ftyp", body);
}

// A trak of 64 bytes with a single 16 byte avc1 entry in its stsd. It has what the sniffer looks
// for but no data to play.
Bytes AvcTrack()
{
    Bytes stsd = {0, 0, 0, 0, 0, 0, 0, 1};
    Bytes entry;
    Put32(entry, 16);
    entry.insert(entry.end(), {'a', 'v', 'c', '1', 0, 0, 0, 0, 0, 0, 0, 0});
    stsd.insert(stsd.end(), entry.begin(), entry.end());
    return Box("trak", Box("mdia", Box("minf", Box("stbl", Box("stsd", stsd)))));
}

// Built from the range and not from a pointer, so zero bytes in the middle are kept.
std::string Str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// The crafted files of the refusal case, written into the data folder.
bool WriteCrafted(const std::string& data)
{
    Bytes empty100k = Brands();
    for (int i = 0; i < 100000; ++i)
        Put32(empty100k, 8), empty100k.insert(empty100k.end(), {'f', 'r', 'e', 'e'});
    // Recognised as H.264 in MP4 because its boxes are whole, though it holds no media. It is the
    // base for cut.mp4, which loses the last 20 bytes of the moov, and for broken.mp4, which gains
    // an mdat of garbage.
    Bytes good = Cat({Brands(), Box("moov", AvcTrack())});
    // Computed rather than random, so each run refuses the same bytes: 11, 48, 85 and so on,
    // modulo 256.
    Bytes garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (uint8_t)(i * 37 + 11);
    // The files fail at different depths. Most are refused by the sniffer. corrupt.jpg begins like
    // a picture and fails when it is decoded, and broken.mp4 passes the sniffer and is refused
    // later. The refusal test tells these apart by their error texts.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"text.txt", "not a medium at all, just some text\n"},
        {"size0.mp4", Str(Cat({Brands(), Box("moov", Box("trak", Bytes(8, 0), 0))}))},
        {"size1.mp4", Str(Cat({Brands(), Bytes{0, 0, 0, 1, 'm', 'o', 'o', 'v', 0xFF, 0, 0, 0, 0, 0, 0, 0}}))},
        {"size7.mp4", Str(Cat({Brands(), Bytes{0, 0, 0, 7, 'm', 'o', 'o', 'v'}, Bytes(32, 0)}))},
        {"beyond.mp4", Str(Cat({Brands(), Box("moov", Cat({Box("trak", Bytes(), 5000), Bytes(16, 0)}))}))},
        {"cut.mp4", Str(good).substr(0, good.size() - 20)},
        {"empty100k.mp4", Str(empty100k)},
        {"corrupt.jpg", Str(Cat({Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1}, garbage}))},
        {"broken.mp4", Str(Cat({good, Box("mdat", garbage)}))},
    };
    for (const auto& f : files)
        if (!WriteFile(JoinPath(data, f.name), f.bytes))
            return false;
    for (const char* m : {"clip.mp4", "clip.3gp", "quad.jpg"})
        if (!CopyFileTo(JoinPath(MediaDir(), m), JoinPath(data, m)))
            return false;
    return true;
}

// One run of the application with its own temporary folder.
class MediaRun {
public:
    // The temporary folder is in place before the application starts, because tmpDir_ and
    // tmpFolder_ are initialised ahead of the body. The lambda fills the application's data folder
    // as part of the start. Whether it all worked is kept for Started, since a constructor can't
    // return it.
    MediaRun(const std::string& which, const std::string& settings, const char* stackSwitch)
        : tmpFolder_(tmpDir_.Path())
    {
        started_ = run_.Start(
            "media_app", " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + " " + settings,
            "mediaapps", [](const std::string& folder) { return WriteCrafted(JoinPath(folder, "data")); });
    }
    bool Started() const { return started_; }
    AppRun& Run() { return run_; }
    // Waits for ram://<name> (written by the application).
    bool WaitFor(const std::string& name)
    {
        // The text read is dropped: that the file has appeared is the whole message.
        std::string text;
        return run_.WaitForRamFile(name, 60000, &text);
    }
    // The other direction of WaitFor. The test writes go1, go2 and so on to let the application
    // take its next step, so each check between two of them sees a known state.
    void Go(const std::string& name) { WriteFile(run_.RamFile(name), "1"); }
    Lines Finish()
    {
        // A run that doesn't end is reported without leaving the method, so the lines written so
        // far still reach the caller's messages. If video.txt is missing, the text stays empty and
        // the caller's checks on lines fail.
        RunResult r = run_.Finish(60000, 20000);
        EXPECT_TRUE(r.finished) << "the application did not end";
        std::string text;
        ReadFile(run_.RamFile("video.txt"), &text);
        return SplitLines(text);
    }
    // The temporary files the run left.
    int TempFiles()
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA(JoinPath(tmpDir_.Path(), "k4xMediaBuffer.*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return 0;
        int n = 0;
        // A do loop, because FindFirstFileA has already delivered the first match by the time it
        // starts.
        do
            ++n;
        while (FindNextFileA(h, &found));
        FindClose(h);
        return n;
    }

private:
    // The order of these members matters. The folder must exist before the redirection that names
    // it, and both before the run. They are destroyed the other way round, so the run goes first
    // and the folder last.
    TempDir tmpDir_;
    k4xtest::ScopedTempFolder tmpFolder_;
    AppRun run_;
    bool started_ = false;
};

// Turns a list into one string, so a whole run can be compared at once and a failure shows the
// lines that differ.
std::string Joined(const Lines& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// The whole line has to match, so "volume=25" would not be found in "volume=256".
bool Has(const Lines& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// Gives the first line with the prefix, or an empty string. With an empty string sscanf converts
// nothing, so the callers' check for five values fails instead of going on with the starting
// values.
std::string Find(const Lines& lines, const std::string& prefix)
{
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            return l;
    return "";
}

// Waits until the window exists and is visible. The lambda may leave a hidden window in w when the
// time runs out, so the result of the wait decides what is returned, not w.
HWND VideoWindow(HWND main, DWORD timeoutMs)
{
    HWND w = NULL;
    const bool shown = WaitUntil(
        [&] {
            w = FindWindowExA(main, NULL, "WindowMediaWndClass", "QTVideo");
            return w != NULL && IsWindowVisible(w);
        },
        "the video window", timeoutMs);
    return shown ? w : NULL;
}

// A zoom of 2 turns the 240 by 320 surface into a client area of 480 by 640.
const char kSurface[] =
    "--SurfaceWidth=240 --SurfaceHeight=320 --SurfaceZoomX=2 --SurfaceZoomY=2 "
    "--SurfaceUseDirectDraw=false";
// In surface pixels. With the zoom of 2 the video window is expected at (20, 40), 200 by 100 in
// size.
const char kRect[] = "--test:x=10 --test:y=20 --test:w=100 --test:h=50";

// Where the video's picture is read: the window is 200x100 and shows the
// 176x144 frame stretched.
int ToX(int sourceX)
{
    // Maps a column of the source picture to one of the window, rounded down: 22 gives 25, and 32
    // gives 36.
    return sourceX * 200 / 176;
}
int ToY(int sourceY)
{
    // The same for rows, where the picture is made smaller: 72 gives 50.
    return sourceY * 100 / 144;
}

int Channel(uint32_t c, int shift)
{
    return (int)((c >> shift) & 0xFF);
}

// Compares the three colour channels one by one, so a large error in one can't be evened out by
// the others. The top byte is ignored.
bool Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int s : {0, 8, 16})
        if (abs(Channel(got, s) - Channel(want, s)) > tolerance)
            return false;
    return true;
}

// The frame number the squares show, -1 when a square is neither black
// nor white.
int FrameNumber(const Image& img)
{
    // Eight squares in source row 72, 16 pixels apart from column 32 on, are the bits of the
    // number, the lowest on the left. The first and third white and the rest black give 1 + 4 = 5.
    // An average above 128 counts as white, and a wholly black picture reads as 0.
    int n = 0;
    for (int b = 0; b < 8; ++b) {
        uint32_t c = img.At(ToX(32 + 16 * b), ToY(72));
        int level = (Channel(c, 0) + Channel(c, 8) + Channel(c, 16)) / 3;
        if (level > 128)
            n |= 1 << b;
    }
    return n;
}

std::string BarsMismatch(const Image& img)
{
    // Four bars of 44 source pixels each, read at their centres 22, 66, 110 and 154. The rows 20,
    // 40, 110 and 130 keep clear of row 72, where the number squares lie. The first wrong pixel is
    // described; an empty string means that all sixteen fit.
    const uint32_t bars[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (int i = 0; i < 4; ++i) {
        int x = ToX(22 + 44 * i);
        for (int sy : {20, 40, 110, 130}) {
            uint32_t got = img.At(x, ToY(sy));
            if (!Near(got, bars[i], 8))
                return e2e::PixelMismatch(x, ToY(sy), got, bars[i]);
        }
    }
    return "";
}

// The clip's clock is its sound's: a run whose sound the sink ran short of
// plays slow, says so and runs once more.
TEST(VideoSystem, TheVideoPlaysInItsWindowWithItsBarsAndFramesAndEndsOnce)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    for (const char* clip : {"clip.mp4", "clip.3gp"}) {
        SCOPED_TRACE(clip);
        e2e::InBothModes([&](const char* mode) {
            RetriedOnceOnUnderrun(capture, [&] {
                // Recording starts before the application, so the beginning of the clip's sound is
                // in it.
                ASSERT_TRUE(capture.Start());
                MediaRun m("play", std::string(kSurface) + " " + kRect + " --test:file=rom://" + clip, mode);
                ASSERT_TRUE(m.Started());
                HWND main = m.Run().Window(30000);
                ASSERT_NE((HWND)NULL, main);
                ASSERT_TRUE(m.WaitFor("playing"));
                HWND video = VideoWindow(main, 10000);
                ASSERT_NE((HWND)NULL, video) << m.Run().Trace();
                RECT client;
                GetClientRect(main, &client);
                EXPECT_EQ(480, client.right);
                EXPECT_EQ(640, client.bottom);
                RECT r;
                GetWindowRect(video, &r);
                // From screen to the main window's client coordinates, both corners of the
                // rectangle at once.
                MapWindowPoints(NULL, main, (POINT*)&r, 2);
                EXPECT_EQ(20, r.left);
                EXPECT_EQ(40, r.top);
                EXPECT_EQ(200, r.right - r.left);
                EXPECT_EQ(100, r.bottom - r.top);

                // The picture: the bars, and the frame number rising with time,
                // read from the pictures that show the bars (not the window's
                // first paint).
                std::string bars = "no capture";
                std::vector<std::pair<DWORD, int>> frames;
                const DWORD start = GetTickCount();
                // 2.2 of the clip's 3 seconds, which leaves the window open during the captures
                // and still gives the rate a long base.
                while (GetTickCount() - start < 2200) {
                    Image img;
                    if (CaptureClient(video, &img) && img.width == 200 && img.height == 100) {
                        std::string mismatch = BarsMismatch(img);
                        if (mismatch.empty())
                            frames.push_back({GetTickCount(), FrameNumber(img)});
                        // Once a picture has shown the right bars, bars stays empty and later
                        // mismatches are not recorded. Up to then it holds the latest mismatch for
                        // the message.
                        if (!bars.empty())
                            bars = mismatch;
                    }
                    Sleep(40);
                }
                EXPECT_EQ("", bars);
                ASSERT_GE(frames.size(), 4u);
                const auto& first = frames.front();
                const auto& last = frames.back();
                // Keeps the base of the rate above one second, so that one frame more or less
                // weighs little and the division below can't be by zero.
                ASSERT_GT(last.first, first.first + 1000);
                // Frames per second from the first and last good picture: frame 5 and then frame
                // 35 two seconds later give 30 * 1000 / 2000 = 15.
                const double rate = (last.second - first.second) * 1000.0 / (last.first - first.first);
                EXPECT_NEAR(15.0, rate, 3.0) << "frames " << first.second << " to " << last.second;

                Lines lines = m.Finish();
                capture.Stop();
                EXPECT_EQ("play r=0 err=0 detail=", lines.at(0)) << Joined(lines);
                EXPECT_TRUE(Has(lines, "notified started=1 stopped=1")) << Joined(lines);
                // The end came when the clip, by its own clock, had played its
                // 3 s: the last position it reported before the notification.
                int ms = 0, lastPos = 0, lastAt = 0, maxPos = 0, restarts = -1;
                // All five numbers must be found, or the checks below would judge the starting
                // values.
                ASSERT_EQ(5, sscanf(Find(lines, "end ").c_str(),
                                    "end ms=%d lastpos=%d lastat=%d maxpos=%d restarts=%d", &ms, &lastPos,
                                    &lastAt, &maxPos, &restarts))
                    << Joined(lines);
                EXPECT_NEAR(3000, lastPos, 300);
                EXPECT_EQ(0, restarts);
                EXPECT_TRUE(Has(lines, "after playing=0 status=0")) << Joined(lines);
                // Asked while m is alive, since its temporary folder goes with it.
                EXPECT_EQ(0, m.TempFiles()) << "temporary files left";
                EXPECT_EQ(NULL, FindWindowExA(main, NULL, "WindowMediaWndClass", "QTVideo"));
            });
        });
    }
}

// Two passes count as one restart, and the application hears of one stop, at the end of the
// second.
TEST(VideoSystem, RepeatTwoPlaysTwiceWithOneStopNotification)
{
    e2e::InBothModes([&](const char* mode) {
        MediaRun m("play",
                   std::string(kSurface) + " " + kRect + " --test:file=rom://clip.mp4 --test:repeats=2",
                   mode);
        ASSERT_TRUE(m.Started());
        Lines lines = m.Finish();
        EXPECT_TRUE(Has(lines, "notified started=1 stopped=1")) << Joined(lines);
        int ms = 0, lastPos = 0, lastAt = 0, maxPos = 0, restarts = -1;
        ASSERT_EQ(5,
                  sscanf(Find(lines, "end ").c_str(), "end ms=%d lastpos=%d lastat=%d maxpos=%d restarts=%d",
                         &ms, &lastPos, &lastAt, &maxPos, &restarts))
            << Joined(lines);
        EXPECT_EQ(1, restarts);
        // The position starts again with each pass, so the largest one seen is the length of one
        // pass, about 3000 ms, and not 6000.
        EXPECT_NEAR(3000, maxPos, 300);
    });
}

TEST(VideoSystem, PauseHoldsTheFrameAndStopRemovesTheWindow)
{
    e2e::InBothModes([&](const char* mode) {
        MediaRun m("pause", std::string(kSurface) + " " + kRect + " --test:file=rom://clip.mp4", mode);
        ASSERT_TRUE(m.Started());
        HWND main = m.Run().Window(30000);
        ASSERT_NE((HWND)NULL, main);
        HWND video = VideoWindow(main, 30000);
        ASSERT_NE((HWND)NULL, video) << m.Run().Trace();
        // Lets the clip run on before the pause, so that the held picture is past frame 0.
        Sleep(800);
        m.Go("go1");
        ASSERT_TRUE(m.WaitFor("paused"));
        // Gives the last picture drawn before the pause time to reach the screen, so both captures
        // are of the held frame.
        Sleep(300);
        Image a, b;
        ASSERT_TRUE(CaptureClient(video, &a));
        Sleep(1000);
        ASSERT_TRUE(CaptureClient(video, &b));
        EXPECT_EQ(FrameNumber(a), FrameNumber(b)) << "the paused picture moved";
        // A window that had remained black would read 0 twice and pass the comparison above, so
        // the held frame must not be 0.
        EXPECT_GT(FrameNumber(a), 0);
        m.Go("go2");
        ASSERT_TRUE(m.WaitFor("resumed"));
        // About 15 frames at the clip's rate, more than enough for the number to change if the
        // clip runs again.
        Sleep(1000);
        Image c;
        ASSERT_TRUE(CaptureClient(video, &c));
        EXPECT_NE(FrameNumber(a), FrameNumber(c)) << "the resumed picture stands";
        m.Go("go3");
        ASSERT_TRUE(m.WaitFor("stopped"));
        EXPECT_EQ(NULL, FindWindowExA(main, NULL, "WindowMediaWndClass", "QTVideo"));
        // Sent after the look for the window. Until then the application is held in its stopped
        // state, so the missing window is the result of the stop and not of the application's end.
        m.Go("go4");
        Lines lines = m.Finish();
        // Compared as a whole, order and error texts included, so the texts must match letter by
        // letter. A second pause is refused with error 1001 and must leave the video paused, since
        // the resume after it succeeds.
        const Lines want = {"play r=0 err=0 detail=",
                            "pause r=0 err=0 detail=",
                            "paused status=2",
                            "pause again r=1 err=1001 detail=Attempt to pause while no video is palying.",
                            "resume r=0 err=0 detail=",
                            "resumed status=1",
                            "stopped status=0 playing=0 notified=1",
                            "done pause"};
        EXPECT_EQ(Joined(want), Joined(lines));
    });
}

TEST(VideoSystem, AClickOnTheVideoReachesThePointerInSurfacePixels)
{
    e2e::InBothModes([&](const char* mode) {
        MediaRun m("click", std::string(kSurface) + " " + kRect + " --test:file=rom://clip.mp4", mode);
        ASSERT_TRUE(m.Started());
        HWND main = m.Run().Window(30000);
        ASSERT_NE((HWND)NULL, main);
        ASSERT_TRUE(m.WaitFor("playing"));
        HWND video = VideoWindow(main, 10000);
        ASSERT_NE((HWND)NULL, video);
        // The top left corner of the video window on the screen. In the main window it is at (20,
        // 40), which the zoom of 2 turns into the surface point (10, 20) expected in the button
        // lines.
        POINT at = e2e::ClientToScreenPoint(video, 0, 0);
        std::string out;
        // A click a loaded X server drops is clicked again.
        std::string seen;
        // At most three clicks, ending as soon as the line "button 0 0 10 20" is in the file. The
        // lines are looked for one by one at the end, so those of an extra click do no harm.
        for (int attempt = 0; attempt < 3 && seen.find("button 0 0 10 20") == std::string::npos; ++attempt) {
            // The pause before the click lets the move arrive, and the one after it gives the
            // application time to write its lines before they are read.
            EXPECT_EQ(0, e2e::Drive(m.Run(),
                                    "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                        " && sleep 0.2 && xdotool click 1 && sleep 0.5",
                                    &out))
                << out;
            ReadFile(m.Run().RamFile("video.txt"), &seen);
        }
        m.Go("go1");
        Lines lines = m.Finish();
        EXPECT_TRUE(Has(lines, "button 0 1 10 20")) << Joined(lines);
        EXPECT_TRUE(Has(lines, "button 0 0 10 20")) << Joined(lines);
    });
}

// The tone's level in dB (full scale): the median of the levels of its
// 10 ms pieces, so that silence a loaded sink inserts does not count.
double ToneLevel(const std::vector<int16_t>& stereo)
{
    std::vector<double> pieces;
    const size_t piece = 441;
    // The samples alternate between left and right, so frame f starts at index 2 * f, and the
    // limit is checked in samples. An incomplete piece at the end is dropped.
    for (size_t f = 0; 2 * (f + piece) <= stereo.size(); f += piece) {
        double sum = 0;
        // Sums the squares of the left channel alone.
        for (size_t i = f; i < f + piece; ++i)
            sum += (double)stereo[2 * i] * stereo[2 * i];
        // A piece of pure silence is left out, as its logarithm would be minus infinity and it
        // would pull the median down.
        if (sum > 0)
            pieces.push_back(10 * log10(sum / piece / (32768.0 * 32768.0)));
    }
    // Fewer than 20 sounding pieces, 200 ms, are too few to judge. The -200 returned is far below
    // the -40 the volume test asks for, so such a run fails there.
    if (pieces.size() < 20)
        return -200;
    std::sort(pieces.begin(), pieces.end());
    return pieces[pieces.size() / 2];
}

// Half the amplitude is 20 * log10(128 / 256) = -6.02 dB. The clip is played at both volumes
// within one mode and only the difference is judged, so the level of the tone itself needn't be
// known.
TEST(VideoSystem, Volume128LowersTheSoundBySixDecibels)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    e2e::InBothModes([&](const char* mode) {
        RetriedOnceOnUnderrun(capture, [&] {
            double level[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                const int volume = i == 0 ? 256 : 128;
                ASSERT_TRUE(capture.Start());
                MediaRun m("volume",
                           std::string(kSurface) + " " + kRect +
                               " --test:file=rom://clip.mp4 --test:volume=" + std::to_string(volume),
                           mode);
                ASSERT_TRUE(m.Started());
                Lines lines = m.Finish();
                std::vector<int16_t> got = capture.Stop();
                EXPECT_TRUE(Has(lines, "volume=" + std::to_string(volume))) << Joined(lines);
                EXPECT_TRUE(Has(lines, "notified stopped=1")) << Joined(lines);
                level[i] = ToneLevel(got);
            }
            // Makes sure that the first run was heard at all, so a silent sink is reported as such
            // and not just as a wrong difference.
            EXPECT_GT(level[0], -40) << "no tone was heard";
            EXPECT_NEAR(-6.02, level[1] - level[0], 1.0);
        });
    });
}

// The screen size stands here twice, in the settings for the application and as numbers for the
// checks, and the two must agree.
struct JpegCase {
    const char* name;
    std::string settings;
    int x, y;
    int screenW, screenH;
};

// The row comes first in the table: the point (40, 10) is in q[0][1], the green quarter. Both
// arguments must be from 0 to 63, which the caller ensures by skipping pixels outside the picture.
uint32_t Quadrant(int px, int py)
{
    const uint32_t q[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
    return q[py / 32][px / 32];
}

TEST(VideoSystem, APictureIsDrawnIntoTheScreenClippedToIt)
{
    const JpegCase cases[] = {
        {"at (0, 0)", "--SurfaceWidth=240 --SurfaceHeight=320", 0, 0, 240, 320},
        {"at (-32, -32)", "--SurfaceWidth=240 --SurfaceHeight=320", -32, -32, 240, 320},
        {"larger than the screen", "--SurfaceWidth=48 --SurfaceHeight=40", 0, 0, 48, 40},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No zoom is given here, and the checks expect one window pixel for each surface pixel.
        e2e::InBothModes([&](const char* mode) {
            MediaRun m(
                "jpeg",
                c.settings +
                    " --SurfacePixelType=RGB888 --SurfaceUseDirectDraw=false --test:file=rom://quad.jpg "
                    "--test:x=" +
                    std::to_string(c.x) + " --test:y=" + std::to_string(c.y) + " --test:w=64 --test:h=64",
                mode);
            ASSERT_TRUE(m.Started());
            HWND main = m.Run().Window(30000);
            ASSERT_NE((HWND)NULL, main);
            ASSERT_TRUE(m.WaitFor("drawn"));
            Image img;
            ASSERT_TRUE(CaptureClient(main, &img));
            ASSERT_EQ(c.screenW, img.width);
            ASSERT_EQ(c.screenH, img.height);
            std::string diff;
            for (int y = 0; y < c.screenH && diff.empty(); ++y)
                for (int x = 0; x < c.screenW && diff.empty(); ++x) {
                    // From screen to picture coordinates. With the picture at (-32, -32) the
                    // screen pixel (5, 5) is picture pixel (37, 37), in the white quarter, so a
                    // picture moved to the corner instead of being clipped would show red there.
                    int px = x - c.x, py = y - c.y;
                    if (px < 0 || py < 0 || px >= 64 || py >= 64)
                        continue;
                    // JPEG rings next to a colour edge.
                    if (abs(px - 32) < 3 || abs(py - 32) < 3)
                        continue;
                    // A tolerance of 8 a channel takes up what the JPEG compression changes within
                    // a flat colour. Both loops stop at the first mismatch.
                    if (!Near(img.At(x, y), Quadrant(px, py), 8))
                        diff = e2e::PixelMismatch(x, y, img.At(x, y), Quadrant(px, py));
                }
            EXPECT_EQ("", diff);
            m.Go("go1");
            Lines lines = m.Finish();
            EXPECT_TRUE(Has(lines, "jpeg r=0 err=0 detail=")) << Joined(lines);
            // A still picture is drawn and done: it doesn't count as playing and sends neither a
            // start nor a stop.
            EXPECT_TRUE(Has(lines, "jpeg notified started=0 stopped=0 playing=0")) << Joined(lines);
        });
    }
}

TEST(VideoSystem, BadInputIsRefusedWithItsTextAndLeavesNothingPlaying)
{
    const std::string fmt = "r=1 err=1000 detail=unable to determine file format";
    // One run goes through all the cases, so each line also shows that the failures before it left
    // nothing behind. After each refused file, playing and status must be 0. An offscreen video is
    // no error: the call succeeds and its notification still comes. Setting the volume to 300
    // succeeds too, but the volume stays 256.
    const Lines want = {
        "null r=1 err=1 detail=",
        "buffer null r=1 err=1 detail=",
        "buffer empty r=1 err=1 detail=",
        "missing r=1 err=4 detail=Path rom://missing.mp4 not found",
        "offscreen r=0 err=0 detail=",
        "offscreen notified=1",
        "text.txt " + fmt,
        "text.txt playing=0 status=0 slow=0",
        "size0.mp4 " + fmt,
        "size0.mp4 playing=0 status=0 slow=0",
        "size1.mp4 " + fmt,
        "size1.mp4 playing=0 status=0 slow=0",
        "size7.mp4 " + fmt,
        "size7.mp4 playing=0 status=0 slow=0",
        "beyond.mp4 " + fmt,
        "beyond.mp4 playing=0 status=0 slow=0",
        "cut.mp4 " + fmt,
        "cut.mp4 playing=0 status=0 slow=0",
        "empty100k.mp4 " + fmt,
        "empty100k.mp4 playing=0 status=0 slow=0",
        "corrupt.jpg r=1 err=6 detail=Couldn't create IPicture object",
        "corrupt.jpg playing=0 status=0 slow=0",
        "broken.mp4 r=1 err=1000 detail=Failed to recognise the video file format.",
        "broken.mp4 playing=0 status=0 slow=0",
        "clip.3gp r=1 err=1000 detail=platform does not support this file format",
        "clip.3gp playing=0 status=0 slow=0",
        "recursive r=1 err=1001 detail=media play called recursively",
        "first r=0 err=0 detail=",
        "codec mp4=1 3gp=0 jpeg=1 h263=0 none=0",
        "getint 4 r=-1 err=1 detail=",
        "setint 1 r=1 err=1 detail=",
        "volume default=256 volume=256",
        "setint 0 300 r=0 err=0 detail=",
        "volume now=256",
        "pause idle r=1 err=1001 detail=Attempt to pause while no video is palying.",
        "resume idle r=1 err=1001 detail=Attempt to resume while video isn't paused.",
        "done errors",
    };
    e2e::InBothModes([&](const char* mode) {
        // Video3GPP is turned off for this run, so the otherwise good clip.3gp is refused as not
        // supported, and the codec line reports 3gp and h263 as 0.
        MediaRun m("errors", std::string(kSurface) + " --Video3GPP=false", mode);
        ASSERT_TRUE(m.Started());
        Lines lines = m.Finish();
        EXPECT_EQ(Joined(want), Joined(lines)) << m.Run().Trace();
        // The refused files must not leave their temporary copies either, and neither must the one
        // video that was accepted.
        EXPECT_EQ(0, m.TempFiles()) << "temporary files left";
    });
}

}  // namespace
