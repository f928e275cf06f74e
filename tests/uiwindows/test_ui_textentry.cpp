// The text-entry dialog in this process, answered by the driver's thread:
// answers cut to whole UTF-8 characters within outSize - 1 bytes and always
// terminated, nothing written past outSize, Cancel and closing, an empty
// or missing caption.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "k4x_dlgdriver.h"
#include "k4xsurface.h"
#include "k4xui_platform.h"

// The dialog's owner, the main window: none here.
k4xSurfaceGlobals g_k4xSurfaceGlobals;

namespace {

const int kPlain = 1119, kMasked = 1121;

enum Answer { kOk, kCancel, kClose };

struct Case {
    const char* caption;
    const wchar_t* shown;  // the title it gets
    unsigned flags;
    unsigned outSize;
    const wchar_t* typed;
    Answer answer;
    int result;
    std::string out;  // the bytes before the terminator
};

TEST(TextEntry, AnswersFitTheBufferAsWholeCharactersAndAreAlwaysTerminated)
{
    const Case cases[] = {
        {"one byte", L"one byte", 0, 1, L"abc", kOk, 0, ""},
        {"cut", L"cut", 0, 4, L"abcdef", kOk, 0, "abc"},
        // Whole in outSize bytes but for its terminator.
        {"full", L"full", 0, 4, L"ab\x00e9", kOk, 0, "ab"},
        {"euro", L"euro", 0, 4, L"a\x00e9\x20ac", kOk, 0, "a\xc3\xa9"},
        {"e acute", L"e acute", 1, 3, L"a\x00e9", kOk, 0, "a"},
        {"fits", L"fits", 1, 7, L"a\x00e9\x20ac", kOk, 0, "a\xc3\xa9\xe2\x82\xac"},
        {"", L"", 0, 16, L"x", kOk, 0, "x"},
        {nullptr, L"", 0, 16, L"y", kOk, 0, "y"},
        {"cancelled", L"cancelled", 0, 8, L"typed", kCancel, 1, ""},
        {"closed", L"closed", 2, 8, L"typed", kClose, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption != nullptr ? c.caption : "(null)");
        // Guard bytes after the buffer stay as they were.
        std::vector<char> buffer(c.outSize + 8, (char)0xAA);
        k4xdriver::Thread driver;
        std::wstring seenTitle;
        bool found = false;
        driver.Start([&] {
            HWND d = k4xdriver::WaitForDialogW(c.shown, 10000);
            if (d == NULL)
                return;
            found = true;
            wchar_t title[64] = L"";
            GetWindowTextW(d, title, 64);
            seenTitle = title;
            SetDlgItemTextW(d, (c.flags & 1) ? kMasked : kPlain, c.typed);
            if (c.answer == kClose)
                PostMessageW(d, WM_CLOSE, 0, 0);
            else
                k4xdriver::Post(d, c.answer == kOk ? IDOK : IDCANCEL);
        });
        const int result = k4xWin32TextEntryDialog(c.caption, c.flags, buffer.data(), c.outSize);
        ASSERT_TRUE(driver.Join(10000));
        ASSERT_TRUE(found);
        EXPECT_EQ(c.shown, seenTitle);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.out, std::string(buffer.data()));
        // Zeroed to outSize, then the answer: nothing beyond.
        for (unsigned i = (unsigned)c.out.size(); i < c.outSize; ++i)
            EXPECT_EQ(0, buffer[i]) << i;
        for (unsigned i = c.outSize; i < buffer.size(); ++i)
            EXPECT_EQ((char)0xAA, buffer[i]) << i;
    }
}

}  // namespace
