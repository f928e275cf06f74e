// Start-up time: from launching the simulator to the application's first
// k4xSurfaceShow, against a bare Win32 program that opens a window, in
// alternating runs of the same session. Then where the simulator's time
// goes: the largest gaps between consecutive lines of each run's trace,
// and the time from the launch to its first line.
//   scripts/headless wine64 build/x86_64/tests/system/bench_startup.exe [runs]
// (K4X_SOURCE_DIR set to the source tree, as for the tests).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "k4x_systest.h"

using namespace k4xtest;

namespace {

// Sub-millisecond: the start-up times measured are a few hundred ms.
double PreciseMs()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// Local time of day in ms, as the trace's time stamps have it.
double LocalMsOfDay()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return ((t.wHour * 60.0 + t.wMinute) * 60.0 + t.wSecond) * 1000.0 + t.wMilliseconds;
}

// Waits until path exists; the ms from start, or -1 at the time-out.
double WaitForFile(const std::string& path, double start, HANDLE process, double timeoutMs)
{
    for (;;) {
        if (FileExists(path))
            return PreciseMs() - start;
        if (PreciseMs() - start > timeoutMs)
            return -1;
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && !FileExists(path))
            return -1;
        Sleep(1);
    }
}

struct TraceLine {
    double ms;         // local time of day
    std::string text;  // without the time stamp
};

// "dd/mm/yy hh:mm:ss.mmm CHANNEL: text" lines; others are continuations.
std::vector<TraceLine> ReadTraceLines(const std::string& trace)
{
    std::vector<TraceLine> lines;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        int d, mo, y, h, mi, s, ms;
        if (sscanf(line.c_str(), "%2d/%2d/%2d %2d:%2d:%2d.%3d", &d, &mo, &y, &h, &mi, &s, &ms) != 7 ||
            line.size() < 22)
            continue;
        lines.push_back({((h * 60.0 + mi) * 60.0 + s) * 1000.0 + ms, line.substr(22)});
    }
    return lines;
}

// A step's name: its two lines with numbers and addresses taken out, so
// that the same step of different runs adds up.
std::string Shape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < 70; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (out.empty() || out.back() != '#')
                out += '#';
        } else {
            out += c;
        }
    }
    return out;
}

struct Step {
    double totalMs = 0;
    int runs = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs <= 0)
        runs = 5;
    std::vector<double> bare, sim, toFirstLine;
    std::map<std::string, Step> steps;
    for (int run = 0; run < runs; ++run) {
        // The bare program.
        {
            TempDir dir;
            std::string marker = dir / "shown.txt";
            Process p;
            double start = PreciseMs();
            if (!p.Start(JoinPath(BinDir(), "bench_bare_window.exe"), marker, dir.Path())) {
                printf("bare program did not start\n");
                return 1;
            }
            double shown = WaitForFile(marker, start, p.Handle(), 30000);
            p.Wait(30000);
            bare.push_back(shown);
        }
        // The simulator with an application that shows one frame.
        {
            TempDir dir;
            CreateDirectoryA((dir / "work").c_str(), NULL);
            CreateDirectoryA((dir / "data").c_str(), NULL);
            if (!InstallLauncher(dir) ||
                !CopyFileTo(JoinPath(JoinPath(BinDir(), "sysapps"), "sys_firstshow.k86"),
                            JoinPath(dir / "data", "sys_firstshow.k86")) ||
                !WriteFile(JoinPath(dir / "data", "app.vfg"), "[k4x]\n")) {
                printf("could not set up the simulator's folder\n");
                return 1;
            }
            std::string args = "--dll=" + JoinPath(dir / "data", "sys_firstshow.k86") +
                               " --data=" + (dir / "data") + " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1";
            Process p;
            double startLocal = LocalMsOfDay();
            double start = PreciseMs();
            if (!p.Start(dir / "QuorvexSystem.exe", args, dir / "work")) {
                printf("simulator did not start\n");
                return 1;
            }
            double shown = WaitForFile(JoinPath(dir / "data-ram", "shown.txt"), start, p.Handle(), 60000);
            p.Wait(60000);
            sim.push_back(shown);
            std::string trace;
            ReadFile(JoinPath(dir / "work", "qztrace.txt"), &trace);
            std::vector<TraceLine> lines = ReadTraceLines(trace);
            if (lines.empty() || shown < 0)
                continue;
            toFirstLine.push_back(lines[0].ms - startLocal);
            // Gaps up to the first frame, each named by the lines around it.
            double end = startLocal + shown;
            for (size_t i = 1; i < lines.size() && lines[i].ms <= end + 1; ++i) {
                std::string name = Shape(lines[i - 1].text) + "  ->  " + Shape(lines[i].text);
                steps[name].totalMs += lines[i].ms - lines[i - 1].ms;
                steps[name].runs++;
            }
        }
        printf("run %d: bare window %.0f ms, simulator to first show %.0f ms\n", run + 1, bare.back(),
               sim.back());
        fflush(stdout);
    }
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        int n = 0;
        for (double x : v)
            if (x >= 0) {
                s += x;
                ++n;
            }
        return n ? s / n : -1.0;
    };
    auto median = [](std::vector<double> v) {
        v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
        if (v.empty())
            return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    printf(
        "\n%d runs: bare window mean %.0f ms (median %.0f), simulator to first show mean %.0f ms "
        "(median %.0f)\n",
        runs, mean(bare), median(bare), mean(sim), median(sim));
    printf("launch to the trace's first line: mean %.0f ms\n", mean(toFirstLine));
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto& s : steps)
        ranked.push_back({s.second.totalMs / runs, s.first});
    std::sort(ranked.rbegin(), ranked.rend());
    printf("largest gaps between trace lines (mean ms per run):\n");
    for (size_t i = 0; i < ranked.size() && i < 12; ++i)
        printf("  %6.1f  %s\n", ranked[i].first, ranked[i].second.c_str());
    return 0;
}
