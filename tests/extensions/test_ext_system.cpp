// The extensions, vibra and camera end to end: the launcher runs the
// extensions' test application (ext_apps.cpp) in both stack modes against
// the real hosts: the main window shaken by the vibra, the X clipboard
// through xclip, the shell with the http scheme and a made-up file
// extension whose handler writes what it got (and a program it must never
// start), and the text-entry dialog typed into by xdotool. The test reads
// the lines the application left on its writable drive.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "e2e_run.h"
#include "ext_frontends.h"

using namespace k4xtest;
using e2e::InBothModes;
using e2e::SplitLines;

namespace {

typedef std::vector<std::string> Lines;


bool Has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const Lines& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

bool StartCase(e2e::AppRun& app, const std::string& which, const char* stackSwitch,
               const std::string& settings = "")
{
    return app.Start(
        "ext_app", " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + " " + settings, "extapps");
}

Lines FinishCase(e2e::AppRun& app)
{
    RunResult result = app.Finish(60000, 10000);
    EXPECT_TRUE(result.finished) << "the application did not end";
    std::string text;
    ReadFile(app.RamFile("ext.txt"), &text);
    return SplitLines(text);
}

// Waits until the application's lines hold line.
bool WaitForLine(e2e::AppRun& app, const std::string& line, DWORD timeoutMs)
{
    std::string text;
    return WaitUntil([&] { return ReadFile(app.RamFile("ext.txt"), &text) && Has(SplitLines(text), line); },
                     "\"" + line + "\" in ext.txt", timeoutMs);
}

int Shell(const e2e::AppRun& app, const std::string& script, std::string* output = nullptr)
{
    std::string ignored;
    return e2e::RunShell(script, app.Dir(), 30000, output != nullptr ? output : &ignored);
}

TEST(ExtSystemTest, EveryBuiltFrontEndFillsWholeSlotsWithWorkingThunks)
{
    const unsigned slot = (unsigned)sizeof(void*);
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        ASSERT_TRUE(StartCase(app, "tables", mode));
        Lines expected;
        for (const ExtFrontEnd& fe : kExtFrontEnds) {
            const std::string n = fe.name;
            const std::string all = std::to_string(fe.slots);
            // A table with no room is refused; part of a slot is not copied.
            expected.push_back(n + " exact r=0 slots=" + all + " beyond=0");
            expected.push_back(n + " one r=0 slots=1 beyond=0");
            expected.push_back(n + " zero r=1 slots=0 beyond=0");
            expected.push_back(n + " uneven r=0 slots=" + std::to_string(fe.slots - 1) + " beyond=0");
            expected.push_back(n + " over r=1 slots=0 beyond=0");
            char detail[96];
            snprintf(detail, sizeof detail, "size %u is too large, maximum is %u", (fe.slots + 1) * slot,
                     fe.slots * slot);
            expected.push_back(n + " over error=1 '" + detail + "'");
        }
        expected.push_back("missing r=1 error=4 'can't find extension: NoSuchThing'");
        expected.push_back("win32surface r=0");
        expected.push_back("win32uiprocessmessage r=0 slot=1");
        expected.push_back("calls code=0 vibra=1 heap=1 display=0 window=1");
        expected.push_back("done");
        EXPECT_EQ(expected, FinishCase(app));
    });
}

TEST(ExtSystemTest, VibraRefusalsAndTheCameraThatNeverStarts)
{
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        ASSERT_TRUE(StartCase(app, "devices", mode));
        Lines lines = FinishCase(app);
        const Lines expected = {"vibra available=1 enabled=1 threshold=0",
                                "vibra bad property=-1 error=1",
                                "vibra level 10 r=1 error=1000 'Vibra threshold too high for level 10'",
                                "vibra disabled r=1 'Vibra is set to disabled'",
                                "vibra off set=1 error=5 'Vibra is unavailable on this platform' vibrate=1",
                                "vibra on again set=0",
                                "camera get=0,0 bad=-1 error=1",
                                "camera start 0 r=1 error=0",
                                "camera start 1 r=1 error=0",
                                "camera start 2 r=1 error=0",
                                "camera start 5 r=1 error=1",
                                "camera start -1 r=1 error=1",
                                "camera stop r=0",
                                "done"};
        EXPECT_EQ(expected, lines);
    });
    // With the service switched off the vibra reads as absent and the
    // camera as not running.
    e2e::AppRun app;
    ASSERT_TRUE(StartCase(app, "devices", "0", "--k4x:DisableVibra=1 --k4x:DisableCamera=1"));
    Lines lines = FinishCase(app);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("vibra available=0 enabled=0 threshold=0", lines[0]) << Joined(lines);
    EXPECT_TRUE(Has(lines, "camera start 1 r=1 error=5")) << Joined(lines);
}

TEST(ExtSystemTest, AVibrationShakesTheWindowOnePixelAtATimeUntilItEnds)
{
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        ASSERT_TRUE(StartCase(app, "shake", mode));
        HWND window = app.Window(20000);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(WaitForLine(app, "vibrate r=0", 20000));
        // Polled from outside while the vibration lasts (1 s) and after.
        std::vector<RECT> seen;
        RECT r;
        GetWindowRect(window, &r);
        seen.push_back(r);
        bool still = false;
        DWORD stillAt = 0;
        std::string text;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 5000;) {
            if (GetWindowRect(window, &r) && (r.left != seen.back().left || r.top != seen.back().top))
                seen.push_back(r);
            if (!still && ReadFile(app.RamFile("ext.txt"), &text) && Has(SplitLines(text), "still")) {
                still = true;
                stillAt = (DWORD)seen.size();
            }
            if (still && GetTickCount() - start > 2500)
                break;
            Sleep(2);
        }
        Lines lines = FinishCase(app);
        ASSERT_TRUE(still) << Joined(lines);
        const LONG x0 = seen.front().left;
        std::string path;
        for (const RECT& p : seen)
            path += std::to_string(p.left - x0) + " ";
        SCOPED_TRACE("left edges seen: " + path);
        int moves = 0, singles = 0;
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(seen.front().top, seen[i].top);
            // A poll that a loaded machine delays sees two steps at once.
            const LONG step = std::abs(seen[i].left - seen[i - 1].left);
            EXPECT_LE(step, 2) << "step " << i;
            singles += step == 1;
            EXPECT_GE(seen[i].left, x0);
            EXPECT_LE(seen[i].left, x0 + 2);
            ++moves;
        }
        // About 33 steps of 30 ms: a whole pattern (17 moves, net +1) and
        // part of the next. A late yield catches up at most four steps and
        // a right-left pair within one update is not seen from outside, so
        // a loaded machine shows fewer; the first update after the request
        // can start its steps up to 150 ms back, so at most 39 steps (25
        // moves), and a place the window system reports for a moment
        // shows as one move there and back.
        EXPECT_GE(singles, 8);
        EXPECT_LE(moves, 27);
        // Nothing moved once the vibration was over.
        EXPECT_EQ(stillAt, (DWORD)seen.size());
    });
}

TEST(ExtSystemTest, LocationAnswersTheConfiguredPlaceOnlyWhileStarted)
{
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        ASSERT_TRUE(StartCase(app, "location", mode,
                              "--LocationLatitude=48.8566 --LocationLongitude=2.3522 "
                              "--LocationAltitude=35 --LocationHorizontalAccuracy=4 "
                              "--LocationVerticalAccuracy=8"));
        const Lines expected = {"get before start=1",
                                "stop before start=1",
                                "start=0",
                                "get null=1",
                                "get=0 48.8566 2.3522 35.0 4.0 8.0",
                                "start again=1",
                                "stop=0 get=1",
                                "done"};
        EXPECT_EQ(expected, FinishCase(app));
    });
    e2e::AppRun off;
    ASSERT_TRUE(StartCase(off, "location", "0", "--LocationAvailable=false"));
    Lines lines = FinishCase(off);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].find("location not found")) << Joined(lines);
}

TEST(ExtSystemTest, SmsTakesNotificationsZeroAndOneAndIsAbsentWhenDisabled)
{
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        ASSERT_TRUE(StartCase(app, "sms", mode));
        const Lines expected = {
            "register 0=0 1=0 2=1", "unregister 1=0", "send null=1", "send=0", "receive start=0", "done"};
        Lines lines = FinishCase(app);
        EXPECT_EQ(expected, lines) << app.Trace();
        EXPECT_NE(std::string::npos,
                  app.Trace().find("k4xSMSSendMessage: Dest:+441234 Body:hi Result: Success"));
    });
    e2e::AppRun off;
    ASSERT_TRUE(StartCase(off, "sms", "0", "--SMSEnabled=false"));
    Lines lines = FinishCase(off);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].find("sms not found error=")) << Joined(lines);
}

// The http URL scheme and a file extension whose handler is the helper,
// under HKCU\Software\Classes, where Windows looks for a user's own, and
// under HKLM\Software\Classes, the only place Wine's class root reads; put
// back as they were at the end. The helper writes what it got to Output().
class ShellHandlers {
public:
    ShellHandlers()
    {
        // Short, the helper's path included (a build deep in a tree has a
        // long one): the shell reads a class's command into a buffer of
        // MAX_PATH characters and takes a longer one as no handler.
        const std::string helper = shallow_ / "helper.exe";
        output_ = shallow_ / "opened.txt";
        if (!CopyFileTo(JoinPath(BinDir(), "ext_shell_helper.exe"), helper))
            return;
        const std::string command = "\"" + helper + "\" \"" + output_ + "\" %1";
        ok_ = true;
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            Saved saved{root, KeyExists(root, kHttp), ""};
            Get(root, kHttpCommand, &saved.command);
            saved_.push_back(saved);
            ok_ = ok_ && Set(root, kHttpCommand, "", command) &&
                  Set(root, "Software\\Classes\\.k4xtestdoc", "", "k4xtestdoc_file") &&
                  Set(root, "Software\\Classes\\k4xtestdoc_file\\shell\\open\\command", "", command);
        }
    }
    ~ShellHandlers()
    {
        for (const Saved& s : saved_) {
            if (!s.hadHttp)
                RegDeleteTreeA(s.root, kHttp);
            else
                Set(s.root, kHttpCommand, "", s.command);
            for (const char* key : {"Software\\Classes\\.k4xtestdoc", "Software\\Classes\\k4xtestdoc_file"})
                RegDeleteTreeA(s.root, key);
        }
    }
    bool ok() const { return ok_; }
    const std::string& Output() const { return output_; }

private:
    static constexpr const char* kHttp = "Software\\Classes\\http";
    static constexpr const char* kHttpCommand = "Software\\Classes\\http\\shell\\open\\command";
    struct Saved {
        HKEY root;
        bool hadHttp;
        std::string command;
    };
    static bool KeyExists(HKEY root, const char* key)
    {
        HKEY k;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != 0)
            return false;
        RegCloseKey(k);
        return true;
    }
    static void Get(HKEY root, const char* key, std::string* value)
    {
        char data[2048];
        DWORD size = sizeof data - 1;
        if (RegGetValueA(root, key, NULL, RRF_RT_REG_SZ, NULL, data, &size) == 0)
            value->assign(data);
    }
    static bool Set(HKEY root, const char* key, const char* name, const std::string& value)
    {
        HKEY k;
        if (RegCreateKeyExA(root, key, 0, NULL, 0, KEY_WRITE, NULL, &k, NULL) != 0)
            return false;
        LONG r = RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
        RegCloseKey(k);
        return r == 0;
    }
    TempDir shallow_{true};
    std::string output_;
    bool ok_ = false;
    std::vector<Saved> saved_;
};

TEST(ExtSystemTest, OsExecHandsTheTargetToTheShellAsItIsAndEndsTheApplication)
{
    InBothModes([&](const char* mode) {
        struct Target {
            std::string target;
            std::string expected;  // what the handler's %1 became
        };
        const Target targets[] = {{"http://example.invalid/run?a=1&b=x|y \"quoted words\" & echo pwned",
                                   "http://example.invalid/run?a=1&b=x|y \"quoted words\" & echo pwned"},
                                  {"doc one & two.k4xtestdoc", "doc one & two.k4xtestdoc"}};
        for (const Target& t : targets) {
            SCOPED_TRACE(t.target);
            e2e::AppRun app;
            ShellHandlers handlers;
            ASSERT_TRUE(handlers.ok());
            const std::string& output = handlers.Output();
            MakeFolders(app.Dir() / "data-ram");
            MakeFolders(app.Dir() / "work");
            ASSERT_TRUE(WriteFile(app.RamFile("target.txt"), t.target));
            ASSERT_TRUE(WriteFile(JoinPath(app.Dir() / "work", "doc one & two.k4xtestdoc"), "x"));
            ASSERT_TRUE(StartCase(app, "exec", mode));
            Lines lines = FinishCase(app);
            // The run ended inside the call; the next one read its code.
            const Lines expected = {"missing=1", "null=1 empty=1", "previous exit=0"};
            EXPECT_EQ(expected, lines) << app.Trace();
            std::string got;
            WaitUntil([&] { return ReadFile(output, &got); }, "the shell's output", 5000);
            // The shell gives a document its full path.
            EXPECT_GE(got.size(), t.expected.size()) << got;
            if (got.size() >= t.expected.size()) {
                EXPECT_EQ(t.expected, got.substr(got.size() - t.expected.size())) << got;
            }
            EXPECT_EQ(std::string::npos, got.find("pwned\n"));
        }
    });
}

// Every form in which the shell would start a program is refused before it
// sees it: the marker program never runs. A document opened afterwards shows
// that the shell was there to do it.
TEST(ExtSystemTest, OsExecNeverStartsAProgram)
{
    InBothModes([&](const char* mode) {
        ShellHandlers handlers;
        ASSERT_TRUE(handlers.ok());
        const std::string& output = handlers.Output();
        e2e::AppRun app;
        const std::string work = app.Dir() / "work";
        const std::string spaced = JoinPath(work, "dir x");
        MakeFolders(app.Dir() / "data-ram");
        MakeFolders(spaced);
        const std::string marker = JoinPath(BinDir(), "ext_marker.exe");
        std::vector<std::string> ranFiles;
        for (const std::string& dir : {work, spaced}) {
            ASSERT_TRUE(CopyFileTo(marker, JoinPath(dir, "runme.exe")));
            ranFiles.push_back(JoinPath(dir, "ran.txt"));
        }
        ASSERT_TRUE(WriteFile(JoinPath(work, "runme.bat"), "@\"%~dp0runme.exe\"\r\n"));
        ASSERT_TRUE(WriteFile(JoinPath(work, "doc.k4xtestdoc"), "x"));
        std::string fileUrl = "file:///" + JoinPath(work, "runme.exe");
        std::replace(fileUrl.begin(), fileUrl.end(), '\\', '/');
        const std::string targets[] = {"runme.exe",
                                       JoinPath(work, "runme.exe"),
                                       "dir x\\runme.exe",
                                       "runme.exe doc.k4xtestdoc",
                                       "runme.bat",
                                       "runme",
                                       fileUrl,
                                       "k4xmadeup:runme.exe"};
        for (const std::string& target : targets) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(WriteFile(app.RamFile("target.txt"), target));
            DeleteFileA(app.RamFile("ext.txt").c_str());
            ASSERT_TRUE(StartCase(app, "exectry", mode));
            EXPECT_EQ((Lines{"open=1", "done"}), FinishCase(app));
            EXPECT_NE(std::string::npos, app.Trace().find("k4xExt_OSExecExecute refused: ")) << app.Trace();
        }
        ASSERT_TRUE(WriteFile(app.RamFile("target.txt"), "doc.k4xtestdoc"));
        DeleteFileA(app.RamFile("ext.txt").c_str());
        ASSERT_TRUE(StartCase(app, "exectry", mode));
        EXPECT_EQ((Lines{"open=0", "done"}), FinishCase(app));
        std::string got;
        for (int i = 0; i < 200 && !ReadFile(output, &got); ++i)
            Sleep(50);
        EXPECT_NE(std::string::npos, got.find("doc.k4xtestdoc")) << got;
        for (const std::string& ran : ranFiles)
            EXPECT_FALSE(FileExists(ran)) << ran;
    });
}

// The text-entry dialog with this caption, waited for.
HWND WaitForDialog(const wchar_t* caption, DWORD timeoutMs)
{
    HWND d = NULL;
    WaitUntil([&] { return (d = FindWindowW(L"#32770", caption)) != NULL && IsWindowVisible(d); },
              "the text-entry dialog", timeoutMs);
    return d != NULL && IsWindowVisible(d) ? d : NULL;
}

std::string Utf8(const std::wstring& text)
{
    char out[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof out, NULL, NULL);
    return out;
}

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[128] = L"";
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

// The characters the read-string test types beyond Latin-1 (and the one it
// primes with), on keys of their own for the test's duration. Without them
// xdotool maps each onto a spare key just before pressing it, and a loaded
// Wine can miss the new mapping and drop the character; a mapping made
// before the application starts is read by Wine when it starts.
class TypedKeys {
public:
    TypedKeys()
    {
        keys_ = "'" + e2e::UnixPath(dir_ / "keys.txt") + "'";
        ok_ = e2e::RunShell(
                  "xmodmap -pke | awk -v syms='ssharp EuroSign Greek_OMEGA ae' "
                  "'NF == 3 && $2 > 8 && n < 4 { split(syms, s); print $1, $2, $3, s[++n] } "
                  "END { exit n < 4 }' >" +
                      keys_ + " && xmodmap " + keys_,
                  dir_, 30000, &output_) == 0;
    }
    ~TypedKeys()
    {
        std::string ignored;
        e2e::RunShell("awk '{ print $1, $2, $3 }' " + keys_ + " | xmodmap -", dir_, 30000, &ignored);
    }
    bool ok() const { return ok_; }
    const std::string& output() const { return output_; }

private:
    k4xtest::TempDir dir_;
    std::string keys_;
    std::string output_;
    bool ok_ = false;
};

TEST(ExtSystemTest, ReadStringAsksThroughTheTextEntryDialog)
{
    TypedKeys keys;
    ASSERT_TRUE(keys.ok()) << keys.output();
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        ASSERT_TRUE(StartCase(app, "read", mode));
        HWND one = WaitForDialog(L"Frage \x03b1\x03b2 one", 20000);
        ASSERT_NE(nullptr, one);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(one, 1119)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(one, 1121)));
        EXPECT_EQ(L"", ItemText(one, 1120));
        // The text goes to xdotool in a file: a command line would pass
        // through the ANSI code page.
        ASSERT_TRUE(WriteFile(app.Dir() / "type.txt",
                              "Stra\xc3\x9f"
                              "e \xe2\x82\xac\xce\xa9 x"));
        ASSERT_TRUE(WriteFile(app.Dir() / "prime.txt", "\xc3\xa6"));
        const std::string type = "xdotool type --delay 200 --file '";
        const std::string focusOne = e2e::FocusScript("Frage .* one") + " && ";
        // A loaded Wine can miss a character xdotool maps onto a spare key
        // (most often the first of a run): the field is read back and typed
        // again until it holds the whole text, then Return sends it.
        const std::wstring typed =
            L"Stra\x00df"
            L"e \x20ac\x03a9 x";
        // The focus is taken again each time: a loaded window manager can
        // hand it elsewhere for a moment.
        for (int attempt = 0; attempt < 6 && ItemText(one, 1119) != typed; ++attempt) {
            SetDlgItemTextW(one, 1119, L"");
            EXPECT_EQ(
                0, Shell(app, focusOne + type + e2e::UnixPath(app.Dir() / "prime.txt") + "' && sleep 0.5"));
            for (int i = 0; i < 3 && !ItemText(one, 1119).empty(); ++i)
                Shell(app, "xdotool key BackSpace && sleep 0.3");
            EXPECT_EQ(0, Shell(app, type + e2e::UnixPath(app.Dir() / "type.txt") + "' && sleep 0.3"));
        }
        EXPECT_TRUE(ItemText(one, 1119) == typed) << "the field holds '" << Utf8(ItemText(one, 1119)) << "'";
        EXPECT_EQ(0, Shell(app, focusOne + "xdotool key Return"));
        HWND two = WaitForDialog(L"Frage \x03b1\x03b2 two", 20000);
        ASSERT_NE(nullptr, two);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(two, 1119)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(two, 1121)));
        EXPECT_EQ(L"Please enter a valid Email address.", ItemText(two, 1120));
        EXPECT_EQ(0, Shell(app, e2e::FocusScript("Frage .* two") +
                                    " && xdotool type 'secret' && xdotool key Escape"));
        const Lines expected = {
            "answer one text 'Stra\xc3\x9f"
            "e \xe2\x82\xac\xce\xa9 x'",
            "answer two null ''", "done"};
        EXPECT_EQ(expected, FinishCase(app));
    });
}

// Foreign data only: a private format of the test's own.
bool PutForeignData()
{
    if (!OpenClipboard(NULL))
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    UINT format = RegisterClipboardFormatA("K4xTestForeignData");
    bool ok = block != NULL && SetClipboardData(format, block) != NULL;
    CloseClipboard();
    return ok;
}

TEST(ExtSystemTest, ClipboardTextGoesToXAndBack)
{
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        ASSERT_TRUE(StartCase(app, "clipboard", mode));
        ASSERT_TRUE(WaitForLine(app, "own=6 'hello'", 20000));
        std::string out;
        EXPECT_EQ(0, Shell(app, "xclip -selection clipboard -o", &out));
        EXPECT_EQ("hello", out);
        // xclip serves the selection until someone else takes it.
        ASSERT_TRUE(WriteFile(app.Dir() / "put.txt", "world!"));
        const std::string put = e2e::UnixPath(app.Dir() / "put.txt");
        const std::string pid = e2e::UnixPath(app.Dir() / "xclip.pid");
        EXPECT_EQ(0, Shell(app, "xclip -selection clipboard -quiet -i '" + put +
                                    "' >/dev/null 2>&1 & echo $! > '" + pid + "'"));
        // The application reads once xclip has really taken the selection.
        EXPECT_EQ(0, Shell(app,
                           "for i in $(seq 100); do xclip -selection clipboard -o 2>/dev/null | "
                           "grep -qx 'world!' && exit 0; sleep 0.1; done; exit 1"));
        ASSERT_TRUE(WriteFile(app.RamFile("put"), "1"));
        ASSERT_TRUE(WaitForLine(app, "emptied", 20000));
        ASSERT_TRUE(PutForeignData());
        ASSERT_TRUE(WriteFile(app.RamFile("foreign"), "1"));
        const Lines expected = {"set null=1",           "set=0",
                                "own=6 'hello'",        "read=7 'world!'",
                                "small=3 'wo' after=x", "no buffer=0 zero=0 untouched=x",
                                "empty set=0 get=0",    "emptied",
                                "foreign get=-1",       "done"};
        EXPECT_EQ(expected, FinishCase(app));
        Shell(app, "kill $(cat '" + pid + "') 2>/dev/null; true");
    });
}

}  // namespace
