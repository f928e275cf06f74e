// The Metrics Display's tick over 1,000 unchanged metrics of the selected
// folder against a walk of the same metrics comparing each with a copy,
// and the graph's redraw of 16 full traces against the copy of its back
// buffer to the window alone, in one run: a program to run on the display
// (scripts/headless scripts/wine-run build/x86_64/tests/uiwindows/bench_metrics.exe),
// not a test.
#include <windows.h>

#include <commctrl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "k4xmetrics.h"
#include "k4xui_platform.h"
#include "k4xwin32_metrics.h"

namespace {

const int kMetrics = 1000;

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// What the display compares: the values, the text and the name.
struct Copy {
    s64 current, previous, peak;
    std::string text, name;
};

__attribute__((noinline)) int Walk(const std::vector<Copy>& copies)
{
    int differ = 0;
    size_t i = 0;
    for (const k4xMetric* m = k4xMetricsGetList()->head; m != NULL; m = m->listNext, ++i) {
        const Copy& c = copies[i];
        if (c.current != m->current || c.previous != m->previous || c.peak != m->peak || c.text != m->text ||
            c.name != m->name)
            ++differ;
    }
    return differ;
}

HTREEITEM Folder(HWND tree, const char* text)
{
    for (HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); item != NULL;
         item = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item)) {
        char name[64] = "";
        TVITEMA tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = name;
        tv.cchTextMax = sizeof name;
        SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv);
        if (strcmp(name, text) == 0)
            return item;
    }
    return NULL;
}

// Medians over rounds of f and g in turn (each round the mean of calls of
// one, in microseconds), so that a change of the machine's load weighs on
// both alike.
template <typename F, typename G>
std::pair<double, double> Medians(int rounds, int calls, F f, G g)
{
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        double start = Now();
        for (int i = 0; i < calls; ++i)
            f();
        a.push_back((Now() - start) * 1e6 / calls);
        start = Now();
        for (int i = 0; i < calls; ++i)
            g();
        b.push_back((Now() - start) * 1e6 / calls);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

}  // namespace

int main()
{
    k4xMetricsCreateStore();
    std::vector<Copy> copies;
    char name[64];
    for (int i = 0; i < kMetrics; ++i) {
        snprintf(name, sizeof name, "Bench/metric %04d", i);
        k4xMetricsSetInt(name, i);
        const k4xMetric* m = k4xMetricsFind(name);
        copies.push_back({m->current, m->previous, m->peak, m->text, m->name});
    }

    k4xWin32ShowMetricsDialog(NULL);
    HWND display = k4xWin32MetricsDialogWindow();
    if (display == NULL) {
        printf("no Metrics Display\n");
        return 1;
    }
    HWND tree = GetDlgItem(display, 1039), list = GetDlgItem(display, 1041);
    HTREEITEM bench = Folder(tree, "Bench");
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)bench);
    Pump();
    k4xMetricsCheckChanged();
    k4xWin32MetricsDialogTick();
    if (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != kMetrics) {
        printf("the folder shows %d rows\n", (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        return 1;
    }
    int differ = 0;
    const auto [tick, walk] = Medians(
        15, 200, [] { k4xWin32MetricsDialogTick(); }, [&] { differ += Walk(copies); });
    printf("tick over %d unchanged metrics %.2f us, walk comparing copies %.2f us: %.2fx%s\n", kMetrics, tick,
           walk, tick / walk, differ != 0 ? " (copies differ)" : "");

    // Sixteen traces of 200 samples each, sampled every 50 ms.
    std::vector<std::string> names;
    for (int t = 0; t < 16; ++t) {
        names.push_back("Graph/trace " + std::to_string(t));
        k4xMetricsSetInt(names.back().c_str(), 0);
        k4xWin32GraphAddMetric(&k4xMetricsFind(names.back().c_str())->current, names.back().c_str());
    }
    HWND graph = k4xWin32GraphWindow();
    if (graph == NULL) {
        printf("no graph window\n");
        return 1;
    }
    SetWindowPos(graph, HWND_TOP, 0, 0, 800, 600, SWP_NOMOVE);
    // Busy metrics: waves of different periods over most of the range.
    for (int s = 0; s < 205; ++s) {
        for (int t = 0; t < 16; ++t)
            k4xMetricsSetInt(names[t].c_str(),
                             (s64)(200 + 150 * sin(6.2831853 * (s + 13 * t) / (40 + 5 * t)) + 10 * t));
        Sleep(52);
        k4xWin32MetricsGraphUpdate();
        Pump();
    }
    const auto [redraw, copy] = Medians(
        15, 100, [] { k4xWin32GraphRedraw(); }, [] { k4xWin32GraphCopyToWindow(); });
    GdiFlush();
    printf("redraw of 16 traces of 200 samples %.2f us, back buffer copy %.2f us: %.2fx\n", redraw, copy,
           redraw / copy);
    k4xWin32CloseMetricsDialog();
    k4xMetricsDestroyStore();
    return 0;
}
