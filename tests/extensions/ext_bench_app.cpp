// The clipboard benchmark application: sets 1 KB of text and reads it back
// through the Clipboard extension's table, and with the same Win32 calls
// made directly, alternating rounds in one run; the medians of the round
// times go to ram://bench.txt.
#include "k4x.h"
#include "k4x/k4x_ext_tables.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "../support/k4x_testapp.h"

namespace {

const int kRounds = 400;
const size_t kBytes = 1024;

double Now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1e6 / (double)frequency.QuadPart;
}

// What the extension does, without it: open with the main window as
// owner, empty, hand over CF_TEXT; then open, read within the block, close.
bool Direct(HWND owner, const char* text, char* back, size_t size)
{
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    const size_t n = strlen(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n + 1);
    char* p = block != NULL ? (char*)GlobalLock(block) : NULL;
    if (p == NULL) {
        CloseClipboard();
        return false;
    }
    memcpy(p, text, n + 1);
    GlobalUnlock(block);
    if (SetClipboardData(CF_TEXT, block) == NULL)
        GlobalFree(block);
    CloseClipboard();
    if (!OpenClipboard(owner))
        return false;
    HGLOBAL got = GetClipboardData(CF_TEXT);
    const char* q = got != NULL ? (const char*)GlobalLock(got) : NULL;
    if (q != NULL) {
        size_t m = strnlen(q, GlobalSize(got));
        m = std::min(m, size - 1);
        memcpy(back, q, m);
        back[m] = 0;
        GlobalUnlock(got);
    }
    CloseClipboard();
    return q != NULL;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

void k4xAppMain(void)
{
    k4xExtClipboardTable clip;
    if (k4xExtGet(K4X_EXT_CLIPBOARD, &clip, sizeof clip) != 0) {
        k4xtestapp::Append("ram://bench.txt", "no clipboard\n");
        return;
    }
    // The main window, as the extension opens the clipboard with it.
    HWND owner = FindWindowA("MainWndClass", NULL);
    static char text[kBytes + 1];
    for (size_t i = 0; i < kBytes; ++i)
        text[i] = (char)('a' + i % 26);
    static char back[kBytes + 16];
    std::vector<double> table, direct;
    bool ok = true;
    for (int i = 0; i < kRounds; ++i) {
        double t0 = Now();
        ok = ok && clip.setText(text) == 0 && clip.getText(back, sizeof back) == (s32)kBytes + 1;
        double t1 = Now();
        ok = ok && strcmp(back, text) == 0;
        back[0] = 0;
        double t2 = Now();
        ok = ok && Direct(owner, text, back, sizeof back);
        double t3 = Now();
        ok = ok && strcmp(back, text) == 0;
        table.push_back(t1 - t0);
        direct.push_back(t3 - t2);
        if (i % 50 == 0)
            k4xDeviceYield(0);
    }
    char line[160];
    snprintf(line, sizeof line, "clipboard %s table %.1f us direct %.1f us\n", ok ? "ok" : "failed",
             Median(table), Median(direct));
    k4xtestapp::Append("ram://bench.txt", line);
}
