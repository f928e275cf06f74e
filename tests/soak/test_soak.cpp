// The soak: the services in a loop for a minute (K4X_SOAK_SECONDS: longer,
// as scripts/soak runs it), and 100 queued applications in one process
// (K4X_SOAK_QUEUED: 1000 in scripts/soak).
// What must stay flat after the first run: the process's private bytes
// and handles, the loader heap after each run, the application heap each
// run starts with, and the files, sockets and decompression streams a run
// can open. K4X_SOAK_REPORT names a file that gets the samples and the
// figures.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "k4x_systest.h"

#include <psapi.h>  // after windows.h

#include "soak_handles.h"

using namespace k4xtest;

namespace {

struct Sample {
    double seconds;
    double privateBytes;
    double handles;
};

struct RunLine {
    long free = -1, handles = -1, files = -1, sockets = -1, streams = -1;
    long iterations = -1, timers = -1, errors = -1;
    std::string firstError;
};

struct SoakRun {
    TempDir dir;
    RunResult result;
    std::string trace, runs;
    std::vector<Sample> samples;
    std::map<int, RunLine> lines;
    std::vector<unsigned long> loaderUsed, loaderFree;  // after each run but the last

    // The soak application from a data folder of its own, sampled every
    // sampleMs until it ends.
    void Run(const std::string& settings, DWORD timeoutMs, DWORD sampleMs = 1000)
    {
        std::string data = dir / "data";
        CreateDirectoryA((dir / "work").c_str(), NULL);
        CreateDirectoryA((dir / "MiniDump.dmp").c_str(), NULL);  // a fault's dump takes a minute under Wine
        ASSERT_TRUE(InstallLauncher(dir));
        CreateDirectoryA(data.c_str(), NULL);
        ASSERT_TRUE(CopyFileTo(JoinPath(JoinPath(BinDir(), "soakapps"), "soak_app.k86"),
                               JoinPath(data, "soak_app.k86")));
        ASSERT_TRUE(WriteFile(JoinPath(data, "app.vfg"), "[k4x]\n"));
        std::string args = "--dll=" + JoinPath(data, "soak_app.k86") + " --data=" + data +
                           " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1 " + settings;
        Process p;
        ASSERT_TRUE(p.Start(JoinPath(dir.Path(), "QuorvexSystem.exe"), args, dir / "work"));
        DWORD start = GetTickCount();
        while (WaitForSingleObject(p.Handle(), sampleMs) == WAIT_TIMEOUT &&
               GetTickCount() - start < timeoutMs) {
            // Private bytes are the commit charge (PagefileUsage, which is
            // what Wine fills in; PrivateUsage is the same on Windows).
            PROCESS_MEMORY_COUNTERS m{};
            long handles = SoakHandleCount(p.Id());
            if (GetProcessMemoryInfo(p.Handle(), &m, sizeof m) && handles >= 0)
                samples.push_back(
                    {(GetTickCount() - start) / 1000.0, (double)m.PagefileUsage, (double)handles});
        }
        // The last samples may fall into the shutdown, which frees much.
        double ended = (GetTickCount() - start) / 1000.0;
        while (!samples.empty() && samples.back().seconds > ended - 2.0)
            samples.pop_back();
        result = p.Wait(5000);
        ReadFile(JoinPath(dir / "work", "qztrace.txt"), &trace);
        ReadFile(JoinPath(JoinPath(dir / "data-ram", "soak"), "runs.txt"), &runs);
        Parse();
    }

    void Parse()
    {
        std::istringstream in(runs);
        std::string line;
        while (std::getline(in, line)) {
            int run = -1;
            long a, b, c, d, e;
            char first[160] = "";
            if (sscanf(line.c_str(), "start %d free=%ld handles=%ld files=%ld sockets=%ld streams=%ld", &run,
                       &a, &b, &c, &d, &e) == 6) {
                lines[run].free = a, lines[run].handles = b, lines[run].files = c;
                lines[run].sockets = d, lines[run].streams = e;
            } else if (sscanf(line.c_str(), "end %d iterations=%ld timers=%ld errors=%ld %159[^\n]", &run, &a,
                              &b, &c, first) >= 4) {
                lines[run].iterations = a, lines[run].timers = b, lines[run].errors = c;
                lines[run].firstError = first;
            }
        }
        const std::string mark = "loader heap after the last run: ";
        for (size_t at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1)) {
            unsigned long used = 0, spare = 0;
            sscanf(trace.c_str() + at + mark.size(), "%lu bytes used, %lu free", &used, &spare);
            loaderUsed.push_back(used);
            loaderFree.push_back(spare);
        }
    }
};

// The slope per minute of the samples' upper envelope from `from` seconds
// on: the highest sample of each window of `windowS` seconds (one run's
// length), then the median of the slopes between every two of those. A
// sample caught while one run is unloaded and the next loaded (megabytes
// lower for a moment) or while the host's threads hold a passing buffer
// moves a window's peak little, where raw samples tilt any line; growth
// lifts every peak.
double SlopePerMinute(const std::vector<Sample>& s, double from, double Sample::*field, double windowS)
{
    std::map<long, Sample> peaks;
    for (const Sample& x : s) {
        if (x.seconds < from)
            continue;
        long w = (long)((x.seconds - from) / windowS);
        auto it = peaks.find(w);
        if (it == peaks.end() || x.*field > it->second.*field)
            peaks[w] = x;
    }
    std::vector<Sample> p;
    for (const auto& kv : peaks)
        p.push_back(kv.second);
    std::vector<double> slopes;
    for (size_t i = 0; i < p.size(); ++i) {
        for (size_t j = i + 1; j < p.size(); ++j) {
            double dt = p[j].seconds - p[i].seconds;
            if (dt > 0)
                slopes.push_back((p[j].*field - p[i].*field) / dt);
        }
    }
    if (slopes.empty())
        return 0;
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    return slopes[slopes.size() / 2] * 60.0;
}

int Setting(const char* name, int fallback)
{
    const char* v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

void Report(const std::string& what, const SoakRun& r, double privateSlope, double handleSlope)
{
    const char* path = getenv("K4X_SOAK_REPORT");
    if (!path || !*path)
        return;
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "== %s\nseconds,private_bytes,handles\n", what.c_str());
    for (const Sample& s : r.samples)
        fprintf(f, "%.1f,%.0f,%.0f\n", s.seconds, s.privateBytes, s.handles);
    fprintf(f, "private bytes slope after the first minute: %.0f bytes/min\n", privateSlope);
    fprintf(f, "handle count slope after the first minute: %.3f handles/min\n", handleSlope);
    fprintf(f, "loader heap after each run (bytes used/free):");
    for (size_t i = 0; i < r.loaderUsed.size(); ++i)
        fprintf(f, " %lu/%lu", r.loaderUsed[i], r.loaderFree[i]);
    fprintf(f, "\napplication heap free at each start:");
    for (const auto& kv : r.lines)
        fprintf(f, " %ld", kv.second.free);
    fprintf(f, "\n");
    fclose(f);
}

// Every run ran to its end without an error, and each started as the
// first did: the same application heap, the same files, sockets and
// streams to open.
void CheckRuns(const SoakRun& r, int runs)
{
    ASSERT_EQ((size_t)runs, r.lines.size())
        << r.runs << r.trace.substr(r.trace.size() > 4000 ? r.trace.size() - 4000 : 0);
    const RunLine& first = r.lines.begin()->second;
    for (const auto& kv : r.lines) {
        SCOPED_TRACE("run " + std::to_string(kv.first));
        const RunLine& l = kv.second;
        EXPECT_GT(l.iterations, 0);
        EXPECT_EQ(0, l.errors) << l.firstError;
        EXPECT_EQ(first.free, l.free);
        EXPECT_EQ(first.files, l.files);
        EXPECT_EQ(first.sockets, l.sockets);
        EXPECT_EQ(first.streams, l.streams);
    }
    EXPECT_EQ(32, first.files);
    EXPECT_EQ(32, first.sockets);
    EXPECT_EQ(4, first.streams);
    // One line per run after the first; the heap the loader keeps for
    // itself is back to what it was after the first.
    ASSERT_EQ((size_t)runs - 1, r.loaderUsed.size());
    for (size_t i = 1; i < r.loaderUsed.size(); ++i) {
        EXPECT_EQ(r.loaderUsed[0], r.loaderUsed[i]) << "after run " << i;
        EXPECT_EQ(r.loaderFree[0], r.loaderFree[i]) << "after run " << i;
    }
}

// From run `from` on, every run starts with the handles that one started
// with, give or take the few the host's own threads hold for a moment.
void ExpectSameHandles(const SoakRun& r, int from)
{
    ASSERT_TRUE(r.lines.count(from));
    long base = r.lines.at(from).handles;
    ASSERT_GT(base, 0);
    for (const auto& kv : r.lines) {
        if (kv.first >= from) {
            EXPECT_LE(labs(kv.second.handles - base), 3) << "handles at the start of run " << kv.first;
        }
    }
}

TEST(Soak, TheServicesInALoopStayFlat)
{
    const int seconds = Setting("K4X_SOAK_SECONDS", 60);
    const int perRun = seconds >= 600 ? 60 : 10;
    const int runs = seconds / perRun;
    const double warmUp = seconds >= 600 ? 60.0 : perRun;
    for (const char* stackSwitch : {"0", "1"}) {
        if (getenv("K4X_SOAK_STACKSWITCH") && strcmp(getenv("K4X_SOAK_STACKSWITCH"), stackSwitch) != 0)
            continue;
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        SoakRun r;
        r.Run("--soakRuns=" + std::to_string(runs) + " --soakSeconds=" + std::to_string(perRun) +
                  " --k4x:StackSwitch=" + stackSwitch,
              (DWORD)(seconds * 2 + 300) * 1000);
        ASSERT_TRUE(r.result.finished);
        CheckRuns(r, runs);
        for (const auto& kv : r.lines)
            EXPECT_GT(kv.second.timers, 0) << "run " << kv.first;
        // Flat after the first run. A leak of 8 bytes per pass grows the
        // private bytes' peaks by 140 KB a minute; the host's heaps grow in
        // steps of 64 KB, one of which a minute of a loaded machine's
        // noise may show.
        double privateSlope = SlopePerMinute(r.samples, warmUp, &Sample::privateBytes, perRun);
        double handleSlope = SlopePerMinute(r.samples, warmUp, &Sample::handles, perRun);
        Report(std::string("soak, StackSwitch ") + stackSwitch, r, privateSlope, handleSlope);
        ASSERT_GT(r.samples.size(), (size_t)(seconds / 2));
        EXPECT_LT(privateSlope, 100000.0);
        // A handle left behind per pass shows in thousands a minute, one per
        // run in the run starts' counts (below); a loaded host's own threads
        // hold a few for a while.
        EXPECT_LT(handleSlope, 10.0);
        ExpectSameHandles(r, 0);
    }
}

// What a queued run leaves behind shows in the heaps and handles of the
// next already: a hundred runs (K4X_SOAK_QUEUED; scripts/soak runs 1000)
// show any of it.
TEST(Soak, QueuedApplicationsRunInOneProcess)
{
    const int queued = Setting("K4X_SOAK_QUEUED", 100);
    for (const char* stackSwitch : {"0", "1"}) {
        if (getenv("K4X_SOAK_STACKSWITCH") && strcmp(getenv("K4X_SOAK_STACKSWITCH"), stackSwitch) != 0)
            continue;
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        SoakRun r;
        // Every tenth faults; each leaves memory, a file, a timer and a
        // callback behind.
        r.Run("--soakRuns=" + std::to_string(queued) +
                  " --soakSeconds=0 --soakFaultEvery=10 --k4x:StackSwitch=" + stackSwitch,
              (DWORD)(queued * 900 + 120000));
        ASSERT_TRUE(r.result.finished);
        CheckRuns(r, queued);
        // The private bytes swing by megabytes with each load and unload:
        // reported, not judged; the heaps and the handles are.
        Report(std::to_string(queued) + " queued applications, StackSwitch " + stackSwitch, r,
               SlopePerMinute(r.samples, 60.0, &Sample::privateBytes, 10.0),
               SlopePerMinute(r.samples, 60.0, &Sample::handles, 10.0));
        // No handle left open: after the first fault (which loads what a
        // crash log needs once) every run starts with as many as the next.
        ExpectSameHandles(r, 10);
    }
}

}  // namespace
