// The socket benchmark application, run by the launcher: in one process
// and run, TCP loopback throughput (64 MiB to a sink thread) and
// round-trip latency (median of 10,000 one-byte ping-pongs with an echo
// thread), each through the k4x API (callbacks, yields) and through plain
// non-blocking WinSock with select. The figures go to ram://bench.txt.
#include <winsock2.h>
#include <windows.h>

#include "k4x.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// 67,108,864 bytes. k4xAppMain divides a literal 64 by the seconds taken, so the two must change
// together.
const long long kBytes = 64ll << 20;
const int kChunk = 65536;
const int kPings = 10000;

double Now()
{
    // Asked for once, at the first call; the counter's frequency is fixed while the system runs.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)frequency.QuadPart;
}

// A blocking peer thread on 127.0.0.1: sink (counts what it reads) or
// echo (sends back what it reads).
struct Peer {
    SOCKET listener;
    int port;
    // Atomic because the peer's thread adds to it while the measuring thread polls it. It grows
    // over both rounds and is not reset.
    std::atomic<long long> received{0};
    std::thread thread;

    explicit Peer(bool echo)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in a is 0, so the system picks one, and getsockname reads it back.
        bind(listener, (sockaddr*)&a, sizeof a);
        listen(listener, 4);
        int n = sizeof a;
        getsockname(listener, (sockaddr*)&a, &n);
        port = ntohs(a.sin_port);
        // Started last, when the listener is ready and port is set, so a connection can be made as
        // soon as the constructor returns.
        thread = std::thread([this, echo] {
            // One connection per measurement: the k4x one, then the plain one.
            for (int round = 0; round < 2; ++round) {
                SOCKET s = accept(listener, NULL, NULL);
                if (s == INVALID_SOCKET)
                    return;
                BOOL on = TRUE;
                setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&on, sizeof on);
                // Static to keep 64 KiB off the thread's stack. Only one Peer exists at a time, so
                // no two threads share it.
                static char b[1 << 16];
                int got;
                // Ends when the measuring side closes its socket, which lets the thread go on to
                // the next accept.
                while ((got = recv(s, b, sizeof b, 0)) > 0) {
                    received += got;
                    if (echo)
                        send(s, b, got, 0);
                }
                closesocket(s);
            }
        });
    }
    ~Peer()
    {
        // Closed before the join so that a thread still waiting in accept gets an error and ends;
        // the other way round the join could wait forever.
        closesocket(listener);
        thread.join();
    }
};

// Sorts its own copy. With an even count it takes the upper of the two middle values: index 5000
// of 10000. The list must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- through the k4x API

bool g_ready;

s32 Ready(k4xSocket*, void*, void*)
{
    g_ready = true;
    return 0;
}

// Yields until a callback has run.
void WaitReady()
{
    while (!g_ready)
        k4xDeviceYieldUntilEvent(1000);
}

k4xSocket* K4xConnect(int port)
{
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xInetAddress a;
    memset(&a, 0, sizeof a);
    a.address = k4xInetHtonl(INADDR_LOOPBACK);
    a.port = k4xInetHtons((u16)port);
    // Cleared before the connect, so that a callback that comes early isn't wiped out afterwards.
    g_ready = false;
    if (k4xSocketConnect(s, &a, Ready, NULL) != 0)
        WaitReady();
    return s;
}

double K4xThroughput(Peer& sink)
{
    static char chunk[kChunk];
    k4xSocket* s = K4xConnect(sink.port);
    // The sink counts on from the round before, so progress is measured from here.
    const long long base = sink.received;
    const double start = Now();
    for (long long sent = 0; sent < kBytes;) {
        s32 n = k4xSocketSend(s, chunk, kChunk, 0);
        if (n > 0) {
            // A partial send moves on by what was taken, and the next one still offers a full
            // chunk, so slightly more than kBytes may be sent in the end.
            sent += n;
            continue;
        }
        g_ready = false;
        k4xSocketWritable(s, Ready, NULL);
        WaitReady();
    }
    // The clock stops when the sink has read everything, not when the last send was accepted, as
    // data may still sit in buffers then.
    while (sink.received - base < kBytes)
        k4xDeviceYield(1);
    const double took = Now() - start;
    k4xSocketClose(s);
    return took;
}

// The readable callback takes the echoed byte.
s32 TakeByte(k4xSocket* s, void*, void*)
{
    char b;
    // Only a byte really taken ends the wait; a callback that finds nothing leaves WaitReady
    // yielding.
    g_ready = k4xSocketRecv(s, &b, 1, 0) == 1;
    return 0;
}

double K4xRoundTrip(Peer& echo)
{
    k4xSocket* s = K4xConnect(echo.port);
    std::vector<double> times;
    times.reserve(kPings);
    char b = 'p';
    for (int i = 0; i < kPings; ++i) {
        const double start = Now();
        g_ready = false;
        // Registered before the byte goes out, so that the callback is in place whenever the echo
        // returns. Its cost is part of the measured trip.
        k4xSocketReadable(s, TakeByte, NULL);
        k4xSocketSend(s, &b, 1, 0);
        WaitReady();
        times.push_back(Now() - start);
    }
    k4xSocketClose(s);
    return Median(times);
}

// ---- plain non-blocking WinSock with select

SOCKET PlainConnect(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof noDelay);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((u_short)port);
    // The socket is non-blocking, so this returns before the connection stands; select then waits
    // until the socket is writable, which means connected.
    connect(s, (sockaddr*)&a, sizeof a);
    fd_set w;
    FD_ZERO(&w);
    FD_SET(s, &w);
    select(0, NULL, &w, NULL, NULL);
    return s;
}

void WaitFor(SOCKET s, bool write)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    select(0, write ? NULL : &set, write ? &set : NULL, NULL, NULL);
}

double PlainThroughput(Peer& sink)
{
    static char chunk[kChunk];
    SOCKET s = PlainConnect(sink.port);
    const long long base = sink.received;
    const double start = Now();
    for (long long sent = 0; sent < kBytes;) {
        int n = send(s, chunk, kChunk, 0);
        if (n > 0)
            sent += n;
        else
            WaitFor(s, true);
    }
    // Waits for the sink as K4xThroughput does, so that both times cover the same work.
    while (sink.received - base < kBytes)
        Sleep(1);
    const double took = Now() - start;
    closesocket(s);
    return took;
}

double PlainRoundTrip(Peer& echo)
{
    SOCKET s = PlainConnect(echo.port);
    std::vector<double> times;
    times.reserve(kPings);
    char b = 'p';
    for (int i = 0; i < kPings; ++i) {
        const double start = Now();
        send(s, &b, 1, 0);
        // Tries to receive first and goes into select only when the echo isn't there yet.
        while (recv(s, &b, 1, 0) != 1)
            WaitFor(s, false);
        times.push_back(Now() - start);
    }
    closesocket(s);
    return Median(times);
}

void Write(const char* text)
{
    // Appends, since the two result lines are written one at a time.
    k4xFile* f = k4xFileOpen("ram://bench.txt", "ab");
    if (f != NULL) {
        k4xFileWrite(text, 1, (u32)strlen(text), f);
        k4xFileClose(f);
    }
}

}  // namespace

void k4xAppMain(void)
{
    WSADATA data;
    // Peer calls WinSock directly, so this must come before the first one is made.
    WSAStartup(MAKEWORD(2, 2), &data);
    char line[256];
    {
        Peer sink(false);
        // Each peer serves exactly two connections, one after the other, so the k4x socket has to
        // be closed before the plain one can be served.
        double k4x = K4xThroughput(sink);
        double plain = PlainThroughput(sink);
        // MiB over seconds: 0.5 s gives 128.0.
        snprintf(line, sizeof line, "throughput k4x %.1f MiB/s plain %.1f MiB/s\n", 64 / k4x, 64 / plain);
        Write(line);
    }
    {
        Peer echo(true);
        double k4x = K4xRoundTrip(echo);
        double plain = PlainRoundTrip(echo);
        // Seconds to microseconds: 0.000025 s prints as 25.0.
        snprintf(line, sizeof line, "roundtrip k4x %.1f us plain %.1f us\n", k4x * 1e6, plain * 1e6);
        Write(line);
    }
    WSACleanup();
}
