// The assert and error dialog on the display: its buttons per type, the
// Abort label without a debugger, the close box that does not end it, the
// answers, and the links it opens.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "debug_fakes.h"
#include "k4x_wait.h"
#include "k4xdebug.h"
#include "k4xdebug_windows.h"
#include "k4xsurface.h"
#include "resource.h"

k4xSurfaceGlobals g_k4xSurfaceGlobals;

// Without stack switching the dialog runs on a fibre of its own.
extern "C" bool k4xStackSwitchIsEnabled(void)
{
    return false;
}

namespace {
// Whether the dialog was still hidden when full screen was left.
std::atomic<int> g_fullScreenLeft(0), g_fullScreenLeftBeforeDialog(0);
}  // namespace

// The surface's full-screen switch, as the dialog asks it.
extern "C" void k4xSurfaceSetFullScreen(bool on)
{
    // Requests to enter full screen are ignored, so the counters show only how often it was left.
    if (on)
        return;
    ++g_fullScreenLeft;
    // FindWindowA finds hidden windows too, so this counter rises only while no window with the
    // dialog's title exists, not merely while it is invisible.
    if (FindWindowA(NULL, "Quorvex v4.3.7 [257366]") == NULL)
        ++g_fullScreenLeftBeforeDialog;
}

namespace {

// The helper thread in ShowAndPress fills this in and the tests read it after the join, so its
// plain members need no lock. The defaults remain when no dialog is found.
struct Seen {
    bool breakVisible = false;
    bool continueVisible = false;
    bool ignoreVisible = false;
    std::string breakText;
    bool aliveAfterClose = false;
    int width = 0;
    int height = 0;
    int scrollBar = 0;
};

// Polls until a window with the title exists and is visible. The lambda stores each look-up in w
// by reference, so success returns the handle that met both conditions, and a timeout gives NULL
// even if a hidden window was found.
HWND FindDialog(DWORD timeoutMs)
{
    HWND w = NULL;
    return k4xtest::WaitUntil(
               [&] {
                   return (w = FindWindowA(NULL, "Quorvex v4.3.7 [257366]")) != NULL && IsWindowVisible(w);
               },
               "the debug dialog", timeoutMs)
               ? w
               : NULL;
}

std::string TextOf(HWND w)
{
    // Zero-filled so that a failed read gives an empty string; text beyond 63 characters is cut.
    char buf[64] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

// Shows a box and, from a helper thread, looks at the dialog, tries to
// close it, then presses the button.
s32 ShowAndPress(s32 type, const char* text, bool isAssert, int button, Seen* seen)
{
    std::atomic<bool> found(false);
    std::thread helper([&] {
        HWND dlg = FindDialog(20000);
        if (dlg == NULL)
            return;
        found = true;
        Sleep(100);
        seen->breakVisible = IsWindowVisible(GetDlgItem(dlg, IDC_K4X_DEBUG_BREAK)) != FALSE;
        seen->continueVisible = IsWindowVisible(GetDlgItem(dlg, IDC_K4X_DEBUG_CONTINUE)) != FALSE;
        seen->ignoreVisible = IsWindowVisible(GetDlgItem(dlg, IDC_K4X_DEBUG_IGNORE)) != FALSE;
        seen->breakText = TextOf(GetDlgItem(dlg, IDC_K4X_DEBUG_BREAK));
        RECT rc;
        GetWindowRect(dlg, &rc);
        seen->width = rc.right - rc.left;
        seen->height = rc.bottom - rc.top;
        // SendMessageA returns after the dialog has handled the message, so both attempts, the
        // close box and the command that Escape sends, are over before aliveAfterClose is taken.
        SendMessageA(dlg, WM_CLOSE, 0, 0);
        SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        Sleep(100);
        seen->aliveAfterClose = IsWindow(dlg) && IsWindowVisible(dlg);
        // Built like a real click: the button's id in the low word, BN_CLICKED in the high word,
        // the button's handle in lParam. Posting it means the helper does not wait for the dialog
        // to act.
        PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(dlg, button));
    });
    // Blocks this thread until the box is answered, so the helper has to be started first.
    s32 r = k4xDebugShowBox(type, text, isAssert);
    // Joined before found is checked and goes out of scope, because the helper uses it by
    // reference.
    helper.join();
    EXPECT_TRUE(found.load());
    return r;
}

TEST(DebugDialog, AnAssertOffersAbortContinueAndIgnoreAll)
{
    Seen seen;
    const char* report =
        "QzAssert failure:\nChannel: K4X\nFile: k4xfile.cpp\nLine: 12\nExpression: false\n"
        "Message: see https://example.invalid/help\n";
    EXPECT_EQ(ShowAndPress(2, report, true, IDC_K4X_DEBUG_IGNORE, &seen), 2);
    EXPECT_TRUE(seen.breakVisible);
    EXPECT_TRUE(seen.continueVisible);
    EXPECT_TRUE(seen.ignoreVisible);
    EXPECT_EQ(seen.breakText, "Abort");
    EXPECT_TRUE(seen.aliveAfterClose);
    EXPECT_GE(seen.width, 300);
    EXPECT_STREQ(g_k4xDebugGlobals.dialogText, report);
}

TEST(DebugDialog, AbortAnswersOneAndTypeOneHidesIgnoreAll)
{
    Seen seen;
    EXPECT_EQ(ShowAndPress(1, "short", true, IDC_K4X_DEBUG_BREAK, &seen), 1);
    EXPECT_TRUE(seen.breakVisible);
    EXPECT_FALSE(seen.ignoreVisible);
}

TEST(DebugDialog, FullScreenIsLeftBeforeTheDialogShows)
{
    // The counters are shared by the whole program, and boxes shown by earlier tests may have
    // raised them.
    g_fullScreenLeft = 0;
    g_fullScreenLeftBeforeDialog = 0;
    Seen seen;
    EXPECT_EQ(ShowAndPress(0, "error", false, IDC_K4X_DEBUG_CONTINUE, &seen), 0);
    EXPECT_EQ(1, g_fullScreenLeft.load());
    EXPECT_EQ(1, g_fullScreenLeftBeforeDialog.load());
}

TEST(DebugDialog, AnErrorBoxShowsOnlyContinue)
{
    Seen seen;
    EXPECT_EQ(ShowAndPress(0, "Couldn't read development.vfg", false, IDC_K4X_DEBUG_CONTINUE, &seen), 0);
    EXPECT_FALSE(seen.breakVisible);
    EXPECT_TRUE(seen.continueVisible);
    EXPECT_FALSE(seen.ignoreVisible);
    // Hidden buttons cannot answer: a click on Break is ignored, Continue ends it.
}

TEST(DebugDialog, ALongReportIsCutToPartOfTheScreen)
{
    std::string text;
    for (int i = 0; i < 200; i++)
        text += "line " + std::to_string(i) + "\n";
    Seen seen;
    EXPECT_EQ(ShowAndPress(1, text.c_str(), false, IDC_K4X_DEBUG_CONTINUE, &seen), 0);
    int screenH = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 1080 pixels high, dialogHeight may reach 432 and the whole window 432 + 110 + 80
    // = 622.
    EXPECT_LE(seen.height, screenH * 40 / 100 + 110 + 80);
    EXPECT_LE(g_k4xDebugGlobals.dialogHeight, screenH * 40 / 100);
}

TEST(DebugDialog, ANullTextShowsItsPlaceholder)
{
    Seen seen;
    EXPECT_EQ(ShowAndPress(0, nullptr, false, IDC_K4X_DEBUG_CONTINUE, &seen), 0);
    EXPECT_STREQ(g_k4xDebugGlobals.dialogText, "<null text pointer>");
}

TEST(DebugDialog, OnlyWebAndMailLinksOpen)
{
    // The start of the text decides, whatever its case: HTTPS passes like http. Local paths,
    // network shares, file: and javascript: links and an empty string are refused.
    struct {
        const char* url;
        bool open;
    } cases[] = {
        {"http://example.invalid/", true},
        {"HTTPS://example.invalid/a?b", true},
        {"mailto:someone@example.invalid", true},
        {"file:///C:/Windows/system32/calc.exe", false},
        {"C:\\data\\app.k86", false},
        {"\\\\server\\share\\run.bat", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(k4xDebugLinkAllowed(c.url), c.open) << c.url;
    EXPECT_FALSE(k4xDebugLinkAllowed(nullptr));
}

}  // namespace
