// GL end to end: the launcher runs test applications whose GL calls go
// through the API table, the entry thunks and the trampoline to the
// recording double, installed beside the executable (or in qualcomm\ below
// the working folder) or left out. Each run is checked by what it left:
// the double's log, the trace, the application's ram://gl.txt, crash logs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gl_modes.h"
#include "k4x_systest.h"
#include "resource.h"

using namespace k4xtest;

namespace {

// InstallNow goes through these three names whatever the mode under test. The same names open the
// double's log lines, as in "libEGL.dll: attach", which is how the tests tell the library a call
// reached.
const char* const kLibraries[] = {"libgles_cm.dll", "libGLESv2.dll", "libEGL.dll"};

// A variant is a folder holding the double's libraries under the same file names, so a test picks
// the library's behaviour by the folder InstallNow copies from.
std::string DoubleDir(const std::string& variant)
{
    return JoinPath(JoinPath(BinDir(), "doubles"), variant);
}

// A line counts once its newline is there: "a\nb" gives just "a", so a last line cut short by the
// end of a process is left out. Empty lines are kept, which keeps the indexes in step with the
// text.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The bounds are half-open: limit is the lowest address of the stack and base the first one above
// it, so base - limit is its size.
struct Stack {
    unsigned long long sp = 0, limit = 0, base = 0;
};

// The stack part of a logged call: "sp=0x... stack=0x...-0x...".
bool ParseStack(const std::string& line, Stack* s)
{
    // The search for " sp=" skips the call's name and arguments, whatever they contain. A line
    // without the stack part, such as "libEGL.dll: attach", gives false, and the caller must then
    // leave s alone, as it may be unset or half filled.
    size_t at = line.find(" sp=");
    return at != std::string::npos &&
           sscanf(line.c_str() + at, " sp=%llx stack=%llx-%llx", &s->sp, &s->limit, &s->base) == 3;
}

// The runtime's error boxes of a run, read and answered "Continue" as a
// user would: the GL device's load reports its problems this way (it runs
// while traces are held back).
class BoxWatcher {
public:
    // The process id has to be stored before the thread starts, because Loop reads pid_ without a
    // lock.
    void Start(DWORD pid)
    {
        pid_ = pid;
        thread_ = std::thread([this] { Loop(); });
    }
    std::vector<std::string> Stop()
    {
        // Loop looks at the flag before it looks for a box, so a box still open now would go
        // unanswered: call this after the process has ended. Joining first lets texts_ be read
        // without a lock, as the thread is its sole writer.
        stop_ = true;
        thread_.join();
        return texts_;
    }

private:
    struct Search {
        DWORD pid;
        HWND found;
    };
    // Called by EnumWindows for one top-level window after another; TRUE goes on to the next and
    // FALSE ends the search with the box in found. The process id is compared as well as the
    // title, so a box of another launcher running at the same time is not answered by mistake.
    static BOOL CALLBACK Match(HWND w, LPARAM param)
    {
        Search* s = (Search*)param;
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        char title[64] = "";
        GetWindowTextA(w, title, sizeof title);
        if (pid != s->pid || !IsWindowVisible(w) || strcmp(title, "Quorvex v4.3.7 [257366]") != 0)
            return TRUE;
        s->found = w;
        return FALSE;
    }
    void Loop()
    {
        for (;;) {
            // A fresh Search on each pass, so found starts as NULL; otherwise the box just closed
            // would pass for a new one.
            Search s{pid_, NULL};
            // The next box, or the end of the run: its own bounds end it well
            // within this one.
            WaitUntil(
                [&] {
                    if (stop_)
                        return true;
                    EnumWindows(Match, (LPARAM)&s);
                    return s.found != NULL;
                },
                "an error box of the run or its end", 300000);
            // No window means that Stop was called or the wait ran out, and either way the thread
            // ends.
            if (s.found == NULL)
                return;
            char text[2048] = "";
            DWORD_PTR n = 0;
            // The text belongs to a control of another process, which GetWindowText cannot read,
            // so WM_GETTEXT is sent to it. The time limit keeps a hung launcher from blocking this
            // thread, and with it the join in Stop. A box that does not answer is still counted,
            // with an empty text.
            SendMessageTimeoutA(GetDlgItem(s.found, IDC_K4X_DEBUG_TEXT), WM_GETTEXT, sizeof text,
                                (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &n);
            // Carriage returns are dropped so that a text of several lines can be compared with
            // plain "\n" strings.
            std::string t;
            for (const char* p = text; *p; ++p)
                if (*p != '\r')
                    t += *p;
            texts_.push_back(t);
            // This is the message a click on the button sends to its dialog. It is posted, not
            // sent, so the watcher does not wait inside the launcher's handling of it.
            PostMessageA(s.found, WM_COMMAND, MAKEWPARAM(IDC_K4X_DEBUG_CONTINUE, BN_CLICKED),
                         (LPARAM)GetDlgItem(s.found, IDC_K4X_DEBUG_CONTINUE));
            // Without this wait the next pass could find the same box again and record its text
            // twice, and the tests that expect exactly one box would fail. A hidden box counts as
            // closed because Match passes over invisible windows too.
            WaitUntil([&] { return !IsWindow(s.found) || !IsWindowVisible(s.found); },
                      "the error box to close after Continue", 5000);
        }
    }
    DWORD pid_ = 0;
    // Set by the test's thread while Loop polls it on the watcher's, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::string> texts_;
};

// One launcher run in a folder of its own. A test first fills in what the run needs (Install,
// copies, script, during), then calls Start, which lays out the files, runs the process to its end
// and collects trace, log, ram and boxes. The checking methods work on those collected texts, so
// they mean nothing before Start.
struct GLRun {
    TempDir dir;
    RunResult result;
    std::string trace;
    std::string log;
    std::string ram;
    std::vector<std::string> boxes;

    std::string Work() const { return dir / "work"; }

    // Installs the double's libraries of a variant beside the executable
    // (or below folder), leaving out one library (or putting a text file
    // in its place). Done when the run starts, over the deliverables'
    // copy, whose own GL libraries it replaces or removes.
    void Install(const std::string& variant, const std::string& folder = "", const std::string& leaveOut = "",
                 bool textInstead = false)
    {
        installs.push_back({variant, folder, leaveOut, textInstead});
    }
    struct Installation {
        std::string variant, folder, leaveOut;
        bool textInstead;
    };
    // Start applies these in order, so of two installations into the same folder the later one
    // overwrites the files of the earlier.
    std::vector<Installation> installs;
    // Files copied in after the installations: {from, to}.
    std::vector<std::pair<std::string, std::string>> copies;
    // The double's answers of this run, after the common ones.
    std::string script;
    // Runs while the launcher does.
    std::function<void(Process&)> during;

    void InstallNow(const Installation& i)
    {
        std::string to = i.folder.empty() ? dir.Path() : i.folder;
        ASSERT_TRUE(MakeFolders(to));
        for (const char* lib : kLibraries) {
            // An empty leaveOut equals none of the names, so all three libraries are copied. The
            // deletion's result is not checked, since the file need not be there.
            if (i.leaveOut == lib) {
                DeleteFileA(JoinPath(to, lib).c_str());
                // A file that exists but is no library makes the load fail in another way than a
                // missing file does; the missing-library test expects the same report for both.
                if (i.textInstead) {
                    ASSERT_TRUE(WriteFile(JoinPath(to, lib), "not a library\n"));
                }
                continue;
            }
            ASSERT_TRUE(CopyFileTo(JoinPath(DoubleDir(i.variant), lib), JoinPath(to, lib))) << lib;
        }
    }

    // Runs an application with GLAPI set to mode (its name) and StackSwitch.
    void Start(const std::string& app, const std::string& mode, int stackSwitch,
               const std::string& extra = "", bool blockDump = false)
    {
        ASSERT_TRUE(MakeFolders(Work()));
        // A folder that already has this name keeps a file of the same name from being created
        // beside the executable.
        if (blockDump) {
            ASSERT_TRUE(MakeFolders(dir / "MiniDump.dmp"));
        }
        // The order matters, as each step overwrites the one before: the launcher's own files,
        // then the double's libraries, then single files. The i686 case relies on it: the
        // installation removes libEGL.dll and the copy then puts the foreign one in its place.
        ASSERT_TRUE(InstallLauncher(dir));
        for (const Installation& i : installs)
            InstallNow(i);
        for (const auto& c : copies)
            ASSERT_TRUE(CopyFileTo(c.first, c.second)) << c.first;
        std::string data = dir / "data";
        ASSERT_TRUE(MakeFolders(data));
        // Every test application: a run may queue another.
        const std::string apps = JoinPath(BinDir(), "glapps");
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA(JoinPath(apps, "*.k86").c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << apps;
        // FindFirstFile has already delivered the first name, so the copy comes before the step to
        // the next.
        do {
            ASSERT_TRUE(CopyFileTo(JoinPath(apps, found.cFileName), JoinPath(data, found.cFileName)));
        } while (FindNextFileA(h, &found));
        FindClose(h);
        ASSERT_TRUE(WriteFile(JoinPath(data, "app.vfg"), "[k4x]\n"));
        // One "function=answer" line per function, which the tests meet again in gl.txt:
        // glGetError=1282 comes back as "error=1282", and the glGetString line as "version=OpenGL
        // ES-CM 1.1".
        ASSERT_TRUE(WriteFile(dir / "script.txt",
                              "glGetError=1282\neglChooseConfig=1\neglBindAPI=1\n"
                              "glGetString=OpenGL ES-CM 1.1\n" +
                                  script));
        // A child process takes its environment from its parent when it is created, so both
        // variables must be set before p.Start. They are removed after the run so that processes
        // started later do not inherit them.
        SetEnvironmentVariableA("K4X_GL_DOUBLE_LOG", (dir / "double.log").c_str());
        SetEnvironmentVariableA("K4X_GL_DOUBLE_SCRIPT", (dir / "script.txt").c_str());
        std::string args = "--dll=" + JoinPath(data, app + ".k86") + " --data=" + data +
                           " --k4x:AssertDontStop=1 --Assert:K4X=2"
                           " --Assert:K4X_INTERNAL=2 --k4x:StackSwitch=" +
                           std::to_string(stackSwitch) + " --GLAPI=\"" + mode + "\" " + extra;
        Process p;
        ASSERT_TRUE(p.Start(JoinPath(dir.Path(), "QuorvexSystem.exe"), args, Work()));
        // The watcher has to run from the start, since an unanswered box would hold the launcher
        // up until the wait runs out. during works on this thread while the watcher answers boxes
        // on its own; Stop comes after the wait, so boxes are answered right up to the end of the
        // process.
        BoxWatcher watcher;
        watcher.Start(p.Id());
        if (during)
            during(p);
        result = p.Wait(60000);
        boxes = watcher.Stop();
        SetEnvironmentVariableA("K4X_GL_DOUBLE_LOG", NULL);
        SetEnvironmentVariableA("K4X_GL_DOUBLE_SCRIPT", NULL);
        // These reads are not asserted, because a file may rightly be absent: a run that loads no
        // GL library is expected to end with an empty log. A missing text shows up in the test's
        // own comparison instead.
        ReadFile(JoinPath(Work(), "qztrace.txt"), &trace);
        ReadFile(dir / "double.log", &log);
        ReadFile(JoinPath(dir / "data-ram", "gl.txt"), &ram);
    }

    // The logged call lines that contain text.
    std::vector<std::string> Logged(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& l : Lines(log))
            if (l.find(text) != std::string::npos)
                found.push_back(l);
        return found;
    }

    // The boxes with this text.
    size_t Boxes(const std::string& text) const
    {
        // Counts boxes, not occurrences within one. Tests compare boxes.size() as well, so that a
        // box with some other text does not go unnoticed.
        size_t n = 0;
        for (const std::string& b : boxes)
            n += b.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    // Every call the application made ran on the private 2 MB stack
    // (StackSwitch 0) or on the runtime's own stack (1), inside the bounds
    // of the thread. (The service's start looks up the control-window
    // function before the setting is read: not counted.)
    void ExpectCallStacks(int stackSwitch) const
    {
        int calls = 0;
        for (const std::string& l : Lines(log)) {
            Stack s;
            // Lines without a stack part, such as attach and detach, are not calls and are skipped
            // here too.
            if (!ParseStack(l, &s) || l.find(": eglGetProcAddress(") != std::string::npos)
                continue;
            ++calls;
            EXPECT_TRUE(s.limit <= s.sp && s.sp < s.base) << l;
            // Both sides are truth values: with StackSwitch 0 the size must be exactly 0x200000 (2
            // MB), and with 1 it must be something else. The check therefore needs a runtime stack
            // of a different size.
            EXPECT_EQ(stackSwitch == 0, s.base - s.limit == 0x200000) << l;
        }
        // Without a counted call the loop would check nothing and still pass, so an empty log has
        // to fail here.
        EXPECT_GT(calls, 0);
    }
};

// The name stands between fixed words, so a report for glColor4f cannot be taken for one about a
// longer name that begins the same way. The newlines are part of the text, which makes a count
// cover whole messages.
std::string Unsupported(const std::string& name, int mode)
{
    return "Message: GL function " + name +
           " is unsupported under GL configuration: " + gltest::kGLAPINames[mode] +
           "\nUse Configuration->GL... to change GL configuration\n";
}

TEST(GLSystem, CallsReachTheModesLibraryIntactOrTheirReport)
{
    struct Case {
        int mode;
        const char* gl;  // the GL library's log name
        bool qualcomm;   // installed in qualcomm\ below the working folder
        // Calls that must arrive once with exactly these arguments. Floats are compared as the
        // double prints them: 0.001 passed as a float appears as 0.00100000005, so a value altered
        // on the way would show.
        std::vector<std::string> logged;
        // Functions the mode does not offer: each must stay out of the log and leave one report in
        // the trace. glUniform4f is refused in mode 4 and reaches libGLESv2.dll in mode 5, while
        // glFrustumf does the reverse.
        std::vector<std::string> unsupported;
        const char* result;
    } const kCases[] = {
        {4,
         "libgles_cm.dll",
         false,
         {"glClear(16384)", "glFlush()", "glTexImage2D(1,2,3,4,5,6,7,8,0x1234)",
          "glFrustumf(-1.5,1.5,-2.25,2.25,0.5,100)", "glColor4x(65536,-65536,32768,2147483647)",
          "glClearColor(0.125,0.25,0.5,1)", "glGetError()", "glGetString(7938)", "glHint(3152,4354)",
          "glTexEnvi(8960,8704,8448)", "glColor4f(0.5,0.25,0.125,1)"},
         {"glUniform4f", "eglBindAPI"},
         "chose=1 error=1282 version=OpenGL ES-CM 1.1 bound=0 gles=0x101 egl=0x104\n"},
        {2,
         "libgles_cm.dll",
         false,
         {"glClear(16384)", "glTexImage2D(1,2,3,4,5,6,7,8,0x1234)", "glTexEnvi(8960,8704,8448)"},
         {"glColor4f", "glFrustumf", "glUniform4f", "eglBindAPI"},
         // Common-Lite: the library's version string as the profile's.
         "chose=1 error=1282 version=OpenGL ES-CL 1.1 bound=0 gles=0x101 egl=0x104\n"},
        {5,
         "libGLESv2.dll",
         false,
         {"glClear(16384)", "glTexImage2D(1,2,3,4,5,6,7,8,0x1234)",
          "glUniform4f(7,0.25,-0.5,0.00100000005,300000)", "glClearColor(0.125,0.25,0.5,1)",
          "glHint(3152,4354)"},
         {"glFrustumf", "glColor4x", "glTexEnvi", "glColor4f"},
         "chose=1 error=1282 version=OpenGL ES-CM 1.1 bound=1 gles=0x200 egl=0x104\n"},
        {7,
         "libgles_cm.dll",
         true,
         {"glClear(16384)", "glFrustumf(-1.5,1.5,-2.25,2.25,0.5,100)"},
         {"glUniform4f"},
         "chose=1 error=1282 version=OpenGL ES-CM 1.1 bound=0 gles=0x101 egl=0x101\n"},
    };
    for (const Case& c : kCases) {
        for (int stackSwitch : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " StackSwitch " << stackSwitch);
            GLRun r;
            r.Install("base", c.qualcomm ? JoinPath(r.Work(), "qualcomm") : "");
            r.Start("gl_calls", gltest::kGLAPINames[c.mode], stackSwitch);
            ASSERT_TRUE(r.result.finished);
            // The whole text is compared, so an extra line fails as surely as a missing one, and
            // reaching "end" shows that the refused calls returned to the application.
            EXPECT_EQ("start\n" + std::string(c.result) + "canary kept\nend\n", r.ram) << r.trace;
            EXPECT_TRUE(r.boxes.empty()) << testing::PrintToString(r.boxes);
            // The " sp=" after the closing bracket ties the match to the end of the argument list,
            // so a call logged with further arguments would not count.
            for (const std::string& call : c.logged)
                EXPECT_EQ(1u, r.Logged(std::string(c.gl) + ": " + call + " sp=").size()) << call << "\n"
                                                                                         << r.log;
            EXPECT_EQ(1u, r.Logged("libEGL.dll: eglChooseConfig(0x10,0x20,0x30,7,0x40) sp=").size()) << r.log;
            for (const std::string& name : c.unsupported) {
                // The colon before and the bracket after make this match the exact function name.
                EXPECT_EQ(0u, r.Logged(": " + name + "(").size()) << name;
                EXPECT_EQ(1u, Count(r.trace, Unsupported(name, c.mode))) << name << "\n" << r.trace;
            }
            // A slot the loader does not know reports, with GL present too.
            EXPECT_EQ(1u, Count(r.trace, "Message: Unavailable GLES function called\n")) << r.trace;
            // One load, at the service's start.
            EXPECT_EQ(1u, r.Logged(std::string(c.gl) + ": attach").size()) << r.log;
            EXPECT_EQ(1u, r.Logged("libEGL.dll: attach").size()) << r.log;
            r.ExpectCallStacks(stackSwitch);
        }
    }
}

TEST(GLSystem, AFunctionUsingOneAndAHalfMegabytesOfStackRunsOnThePrivateStack)
{
    GLRun r;
    r.Install("bigstack");
    r.Start("gl_bigstack", gltest::kGLAPINames[4], 0);
    ASSERT_TRUE(r.result.finished);
    EXPECT_EQ("finished\ncanary kept\nend\n", r.ram) << r.trace;
    // 1572864 bytes are 0x180000, one and a half of the 2 MB the private stack has, which leaves
    // 0x80000 bytes for the frames around it.
    std::vector<std::string> used = r.Logged("libgles_cm.dll: glFinish used 1572864 bytes down to ");
    ASSERT_EQ(1u, used.size()) << r.log;
    unsigned long long deepest = 0, limit = 0, base = 0;
    ASSERT_EQ(3, sscanf(used[0].c_str() + used[0].find("down to "), "down to %llx stack=%llx-%llx", &deepest,
                        &limit, &base));
    EXPECT_EQ(0x200000ull, base - limit);
    // The deepest address the function reached must lie on the same stack, not just its size fit
    // in it.
    EXPECT_TRUE(limit <= deepest && deepest < base);
}

TEST(GLSystem, MissingSymbolIsReportedAtTheLoadAndItsCallReturns)
{
    for (int stackSwitch : {0, 1}) {
        SCOPED_TRACE(stackSwitch);
        GLRun r;
        r.Install("missing");
        r.Start("gl_calls", gltest::kGLAPINames[4], stackSwitch);
        ASSERT_TRUE(r.result.finished);
        // The load names the symbol in a box; the later call to it leaves a separate report in the
        // trace, the same one as for a function the mode does not offer.
        EXPECT_EQ(1u, r.Boxes("Could not find function glHint in GL libraries libgles_cm.dll or "
                              "libEGL.dll: "))
            << testing::PrintToString(r.boxes);
        EXPECT_EQ(1u, r.boxes.size()) << testing::PrintToString(r.boxes);
        EXPECT_EQ(1u, Count(r.trace, Unsupported("glHint", 4))) << r.trace;
        EXPECT_EQ(0u, r.Logged("glHint(").size());
        // One absent symbol does not take the others away: glTexEnvi still reaches the library,
        // and the single attach shows that the call to glHint caused no second load.
        EXPECT_EQ(1u, r.Logged("libgles_cm.dll: glTexEnvi(").size()) << r.log;
        EXPECT_EQ(1u, r.Logged("libgles_cm.dll: attach").size()) << r.log;
        EXPECT_NE(std::string::npos, r.ram.find("canary kept\nend\n")) << r.ram;
    }
}

TEST(GLSystem, MissingLibraryIsReportedOnceAndTheFirstGLCallEndsTheProcess)
{
    struct Case {
        const char* what;
        std::string variant;
        bool textInstead;
    } const kCases[] = {
        {"missing", "base", false},
        {"not a library", "base", true},
        {"an i686 library", "", false},
    };
    const std::string i686 = JoinPath(BinDir(), "..\\..\\..\\i686\\tests\\gl\\doubles\\base");
    for (const Case& c : kCases) {
        for (int stackSwitch : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", StackSwitch " << stackSwitch);
            GLRun r;
            if (c.variant.empty()) {
                if (!FileExists(JoinPath(i686, "libEGL.dll")))
                    GTEST_SKIP() << "the i686 build's double is not there: " << i686;
                r.Install("base", "", "libEGL.dll");
                r.copies.push_back({JoinPath(i686, "libEGL.dll"), r.dir / "libEGL.dll"});
            } else {
                r.Install(c.variant, "", "libEGL.dll", c.textInstead);
            }
            r.Start("gl_calls", gltest::kGLAPINames[4], stackSwitch);
            ASSERT_TRUE(r.result.finished);
            // This is -1 read as an unsigned 32-bit exit code, the value the trace line names.
            EXPECT_EQ(0xFFFFFFFFu, r.result.exitCode);
            EXPECT_EQ("start\n", r.ram) << r.trace;
            EXPECT_EQ(1u, r.Boxes("Couldn't load GL dll libEGL.dll. Please place this dll next to the "
                                  "k4x executable"))
                << testing::PrintToString(r.boxes);
            // The libraries are tried twice in this run, at the start and at the first call, yet
            // the problem may be shown just once.
            EXPECT_EQ(1u, r.boxes.size()) << testing::PrintToString(r.boxes);
            EXPECT_NE(std::string::npos, r.trace.find("GL libraries could not be loaded: exiting with -1"))
                << r.trace;
            // Loaded at the start and again at the first call, never called.
            EXPECT_EQ(2u, r.Logged("libgles_cm.dll: attach").size()) << r.log;
            EXPECT_EQ(0u, r.Logged("glClear(").size()) << r.log;
        }
    }
}

TEST(GLSystem, WithoutGLEverySlotReportsAndNothingIsLoaded)
{
    struct Case {
        const char* what;
        int mode;
        const char* extra;
    } const kCases[] = {{"GLAPI None", 0, ""}, {"DisableGL", 4, "--k4x:DisableGL=1"}};
    for (const Case& c : kCases) {
        for (int stackSwitch : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", StackSwitch " << stackSwitch);
            GLRun r;
            // The double is installed although it must not be used: the empty log then shows that
            // nothing was loaded, and not merely that there was nothing to load.
            r.Install("base");
            r.Start("gl_calls", gltest::kGLAPINames[c.mode], stackSwitch, c.extra);
            ASSERT_TRUE(r.result.finished);
            // An unavailable function returns zero or a null pointer, so the application's whole
            // result line is zeros and it still runs to its end.
            EXPECT_EQ("start\nchose=0 error=0 version=(null) bound=0 gles=0 egl=0\ncanary kept\nend\n", r.ram)
                << r.trace;
            EXPECT_NE(std::string::npos,
                      r.trace.find("GL not present, resolving all GL symbols to unavailable"))
                << r.trace;
            // The 15 GL calls of the application, each reported.
            EXPECT_EQ(15u, Count(r.trace, "Message: Unavailable GLES function called\n")) << r.trace;
            EXPECT_EQ("", r.log);
            EXPECT_TRUE(r.boxes.empty()) << testing::PrintToString(r.boxes);
        }
    }
}

TEST(GLSystem, PowerVRControlWindowIsSwitchedOnWithTheSetting)
{
    for (int stackSwitch : {0, 1}) {
        SCOPED_TRACE(stackSwitch);
        GLRun r;
        r.Install("base");
        r.Start("gl_calls", gltest::kGLAPINames[4], stackSwitch, "--GLUsePVRVFrame=true");
        ASSERT_TRUE(r.result.finished);
        EXPECT_EQ(1u, r.Logged("libgles_cm.dll: PVRVFrameEnableControlWindow(1)").size()) << r.log;
        EXPECT_TRUE(r.boxes.empty()) << testing::PrintToString(r.boxes);
        EXPECT_NE(std::string::npos, r.ram.find("canary kept\nend\n")) << r.ram;
    }
}

TEST(GLSystem, NestedCallFromALibraryCallBackIsReportedAndBothReturn)
{
    for (int stackSwitch : {0, 1}) {
        SCOPED_TRACE(stackSwitch);
        GLRun r;
        r.Install("callback");
        r.Start("gl_nested", gltest::kGLAPINames[4], stackSwitch);
        ASSERT_TRUE(r.result.finished);
        // The inner call gets its scripted answer although another GL call is in progress, and the
        // glGetError made after the outer one returns works as well.
        EXPECT_EQ("callback count=6 inner=1282\nouter returned\nafter error=1282\ncanary kept\nend\n", r.ram)
            << r.trace;
        // 1288 is the 1282 and the 6 of the callback's line added together, so the callback's own
        // result got back to the library unharmed.
        EXPECT_EQ(1u, r.Logged("libgles_cm.dll: glDrawElements callback returned 1288").size()) << r.log;
        EXPECT_EQ(2u, r.Logged("libgles_cm.dll: glGetError()").size()) << r.log;
        EXPECT_EQ(1u, r.Boxes("egl cdecl->stdcall wrapping has gone wrong - multithreaded calls to egl?"))
            << testing::PrintToString(r.boxes);
        EXPECT_EQ(1u, r.boxes.size()) << testing::PrintToString(r.boxes);
        r.ExpectCallStacks(stackSwitch);
    }
}

TEST(GLSystem, FaultInsideAGLCallLeavesACrashLogAndTheNextApplicationsGLWorks)
{
    for (int stackSwitch : {0, 1}) {
        SCOPED_TRACE(stackSwitch);
        GLRun r;
        r.Install("reader");
        r.Start("gl_fault", gltest::kGLAPINames[4], stackSwitch, "", true);
        ASSERT_TRUE(r.result.finished);
        EXPECT_EQ("fault start\nafter ok\ncanary kept\nend\n", r.ram) << r.trace;
        std::string crash;
        ASSERT_TRUE(ReadCrashLog(r.dir / "data-ram", &crash)) << r.trace;
        EXPECT_NE(std::string::npos, crash.find("Memory exception (11) attempting to access")) << crash;
        // The next application's calls: no nested-call report, the usual stacks.
        EXPECT_EQ(1u, r.Logged("libgles_cm.dll: glTexImage2D read 64 bytes sum 10").size()) << r.log;
        EXPECT_EQ(1u, r.Logged("libgles_cm.dll: glClear(16384) sp=").size()) << r.log;
        // The faulting call never returned to clear its state. If that state outlived the
        // application, the next one's first call would be taken for a nested one and reported.
        EXPECT_EQ(0u, r.Boxes("egl cdecl->stdcall wrapping has gone wrong"))
            << testing::PrintToString(r.boxes);
        r.ExpectCallStacks(stackSwitch);
    }
}

// The hidden GL window's probe at the first eglMakeCurrent, on the
// double's scripted pixels: yellow at once, yellow at the second swap
// (every frame then swaps twice), or never (the framebuffer-object
// fallback, which has no desktop context here: the warning). Frames go on
// each way, read back and shown; with GLUseOffscreenBuffer off the library
// draws on the main window and nothing is read back; after a failed
// eglMakeCurrent there is no probe. A function from eglGetProcAddress works
// in both stack modes.
TEST(GLSystem, HiddenWindowProbeSetsTheSwapsAndFramesAreReadBackAndShown)
{
    const char* const kWarning = "Warning: rendering via a hidden GL window does not appear to work,";
    struct Case {
        const char* what;
        // The answers are used up in turn, first by the probe and then by the frames, and the last
        // one repeats. With "000000ff,ffff00ff,00ff00ff" the probe takes two and the three frames
        // read 00ff00ff, which appears on the window as 0x00FF00.
        const char* pixels;  // the double's glReadPixels answers
        bool offscreen;
        size_t probeReads;
        size_t swapsPerFrame;
        bool warned;
        uint32_t shown;  // the picture's colour (read back)
        int made;        // what the library's eglMakeCurrent answers
    } const kCases[] = {
        {"yellow at once", "ffff00ff,0000ffff", true, 1, 1, false, 0x0000FF, 1},
        {"black, then yellow", "000000ff,ffff00ff,00ff00ff", true, 2, 2, false, 0x00FF00, 1},
        {"black twice", "000000ff,000000ff,ff0000ff", true, 2, 1, true, 0xFF0000, 1},
        {"GLUseOffscreenBuffer off", "ffff00ff", false, 0, 1, false, 0, 1},
        // No set-up after a failed eglMakeCurrent: no probe, one swap.
        {"eglMakeCurrent fails", "00ff00ff", true, 0, 1, false, 0x00FF00, 0},
    };
    // The size is repeated as text in the options passed to Start below, so the two must be
    // changed together.
    const int kFrames = 3, kWidth = 240, kHeight = 320;
    for (const Case& c : kCases) {
        for (int stackSwitch : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", StackSwitch " << stackSwitch);
            GLRun r;
            r.Install("base");
            // The handles are made-up numbers that can be recognised in the log: display 0x10 and
            // surface 0x20 return as eglSwapBuffers(0x10,0x20).
            r.script = std::string(
                           "eglGetDisplay=0x10\neglInitialize=1\neglCreateWindowSurface=0x20\n"
                           "eglCreateContext=0x30\neglSwapBuffers=1\neglMakeCurrent=") +
                       std::to_string(c.made) + "\nglReadPixels=" + c.pixels + "\n";
            // Holds the state of the picture check and ends up empty on success. Otherwise it
            // tells how far the check got: no look at all, no capture, a wrong size or the first
            // wrong pixel.
            std::string picture = "not looked at";
            r.during = [&](Process& p) {
                const std::string ram = JoinPath(r.dir / "data-ram", "gl.txt");
                std::string text;
                WaitUntil(
                    [&] { return ReadFile(ram, &text) && text.find("frames done\n") != std::string::npos; },
                    "\"frames done\" in gl.txt", 30000);
                HWND main = FindProcessWindow(p.Id(), "MainWndClass", 10000);
                if (c.offscreen) {
                    picture = "no capture";
                    Image img;
                    // The window may be painted some time after the application reports its
                    // frames, so the capture is repeated until the picture is right or the time is
                    // up.
                    WaitUntil(
                        [&] {
                            if (!CaptureClient(main, &img))
                                return false;
                            picture = img.width == kWidth && img.height == kHeight
                                          ? ""
                                          : "client " + std::to_string(img.width) + "x" +
                                                std::to_string(img.height);
                            // The loop stops at the first wrong pixel, and does not begin if the
                            // size was already wrong.
                            for (size_t i = 0; picture.empty() && i < img.pixels.size(); ++i)
                                if (img.pixels[i] != c.shown)
                                    picture =
                                        "pixel " + std::to_string(i) + " is " + std::to_string(img.pixels[i]);
                            return picture.empty();
                        },
                        "the window to show the frames' colour", 5000);
                }
                PostMessageA(main, WM_CLOSE, 0, 0);
            };
            r.Start("gl_frames", gltest::kGLAPINames[4], stackSwitch,
                    std::string("--SurfaceUseDirectDraw=false --DisplaySkin=false --SurfaceWidth=240 "
                                "--SurfaceHeight=320 --SurfacePixelType=RGB888 --GLUseOffscreenBuffer=") +
                        (c.offscreen ? "true" : "false"));
            ASSERT_TRUE(r.result.finished);
            EXPECT_EQ("initialised=1 made=" + std::to_string(c.made) +
                          "\nframe 0 swap=1\nframe 1 swap=1\nframe 2 swap=1\n"
                          "proc same=1 unknown=null\nframes done\ncanary kept\nend\n",
                      r.ram)
                << r.trace;
            EXPECT_TRUE(r.boxes.empty()) << testing::PrintToString(r.boxes);
            EXPECT_EQ(c.probeReads, r.Logged("libgles_cm.dll: glReadPixels(0,0,1,1,6408,5121,").size())
                << r.log;
            // The probe swaps once for each of its reads and the three frames follow: 1 + 3 * 1 =
            // 4 for yellow at once, 2 + 3 * 2 = 8 for black then yellow, 2 + 3 * 1 = 5 for black
            // twice.
            EXPECT_EQ(c.probeReads + kFrames * c.swapsPerFrame,
                      r.Logged("libEGL.dll: eglSwapBuffers(0x10,0x20)").size())
                << r.log;
            const std::string readBack = "libgles_cm.dll: glReadPixels(0,0," + std::to_string(kWidth) + "," +
                                         std::to_string(kHeight) + ",6408,5121,";
            EXPECT_EQ(c.offscreen ? (size_t)kFrames : 0u, r.Logged(readBack).size()) << r.log;
            // Reads of one pixel and reads of the full window are separate parts of all reads, so
            // nothing may be left over once both are taken away.
            EXPECT_EQ(0u, r.Logged("glReadPixels(").size() - r.Logged(readBack).size() -
                              r.Logged("glReadPixels(0,0,1,1,6408,5121,").size())
                << r.log;
            EXPECT_EQ(c.warned, r.trace.find(kWarning) != std::string::npos) << r.trace;
            // The wrapped procedure address reached the library once.
            EXPECT_EQ(1u, r.Logged("libgles_cm.dll: glFlush() sp=").size()) << r.log;
            if (c.offscreen) {
                EXPECT_EQ("", picture);
            }
        }
    }
}

// A reload (the next application's start) releases each library once: an
// application's own reference keeps the GL library loaded through it, and
// without one the library is unloaded and loaded again.
TEST(GLSystem, AReloadReleasesEachLibraryOnceSoAnApplicationsOwnReferenceKeepsItLoaded)
{
    for (bool hold : {true, false}) {
        for (int stackSwitch : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << (hold ? "held" : "not held") << ", StackSwitch " << stackSwitch);
            GLRun r;
            r.Install("base");
            r.Start("gl_hold", gltest::kGLAPINames[4], stackSwitch, hold ? "--test:hold=1" : "");
            ASSERT_TRUE(r.result.finished);
            EXPECT_EQ(std::string(hold ? "held\n" : "") + "canary kept\nend\nafter ok\ncanary kept\nend\n",
                      r.ram)
                << r.trace;
            EXPECT_TRUE(r.boxes.empty()) << testing::PrintToString(r.boxes);
            EXPECT_EQ(hold ? 1u : 0u, r.Logged("libgles_cm.dll: glFlush() sp=").size()) << r.log;
            // Where the GL library was attached and detached, and where the
            // second application's first call reached it.
            std::vector<size_t> attached, detached, cleared;
            const std::vector<std::string> lines = Lines(r.log);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i] == "libgles_cm.dll: attach")
                    attached.push_back(i);
                if (lines[i] == "libgles_cm.dll: detach")
                    detached.push_back(i);
                if (lines[i].find("libgles_cm.dll: glClear(16384) sp=") == 0)
                    cleared.push_back(i);
            }
            // One glClear from each of the two applications. This must stop the test on failure,
            // because cleared[1] is used below.
            ASSERT_EQ(2u, cleared.size()) << r.log;
            size_t detachedBefore = 0;
            // Just the detaches before the second application's first call count, as they belong
            // to the reload; one at the end of the process says nothing about it.
            for (size_t d : detached)
                detachedBefore += d < cleared[1] ? 1 : 0;
            EXPECT_EQ(hold ? 1u : 2u, attached.size()) << r.log;
            EXPECT_EQ(hold ? 0u : 1u, detachedBefore) << r.log;
            // The checks above do not stop the test, so the sizes are tested again before
            // indexing. Without a held reference the order must be load, unload, load.
            if (!hold && attached.size() == 2 && !detached.empty()) {
                EXPECT_TRUE(attached[0] < detached[0] && detached[0] < attached[1]) << r.log;
            }
        }
    }
}

}  // namespace
