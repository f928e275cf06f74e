// Socket throughput and round-trip latency through the k4x API against
// plain WinSock, measured by the benchmark application (socket_bench_app)
// in one run of the launcher:
//   scripts/headless scripts/wine-run build/x86_64/tests/socket/bench_socket.exe [settings]
#include <stdio.h>

#include <string>

#include "e2e_run.h"

using namespace k4xtest;

int main(int argc, char** argv)
{
    // Both paths with Nagle off, as the plain one sets it; further settings
    // from the command line.
    std::string settings = "--k4x:SO_NODELAY=1";
    for (int i = 1; i < argc; ++i)
        settings += std::string(" ") + argv[i];
    e2e::AppRun run;
    if (!run.Start("sock_bench", settings, "sockapps")) {
        printf("could not start the benchmark application\n");
        return 1;
    }
    RunResult r = run.Finish(300000, 20000);
    std::string text;
    ReadFile(run.RamFile("bench.txt"), &text);
    double k4xRate = 0, plainRate = 0, k4xTrip = 0, plainTrip = 0;
    if (!r.finished ||
        sscanf(text.c_str(), "throughput k4x %lf MiB/s plain %lf MiB/s\nroundtrip k4x %lf us plain %lf us",
               &k4xRate, &plainRate, &k4xTrip, &plainTrip) != 4) {
        printf("no result (finished %d): %s\n", (int)r.finished, text.c_str());
        return 1;
    }
    printf(
        "TCP loopback, 64 MiB to a sink thread: k4x %.1f MiB/s, plain WinSock %.1f MiB/s (plain/k4x %.2f)\n",
        k4xRate, plainRate, plainRate / k4xRate);
    printf(
        "Round trip, median of 10000 one-byte ping-pongs: k4x %.1f us, plain WinSock %.1f us (k4x/plain "
        "%.2f)\n",
        k4xTrip, plainTrip, k4xTrip / plainTrip);
    return 0;
}
