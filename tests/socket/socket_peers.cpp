/*
 * Gives tests real loopback TCP endpoints, plus servers started through the shell. A Peer listens
 * in its constructor, and its acceptor thread then hands each connection to a thread of its own
 * running Serve. Those threads share the socket list under a mutex, along with an atomic stop flag
 * and byte count. Destruction has a fixed order: the acceptor is joined first, so that no
 * connection is added while the others are shut down and joined. The helpers in the unnamed
 * namespace rely on their caller having started WinSock.
 */
#include "socket_peers.h"

#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "e2e_run.h"

namespace sockettest {
namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((u_short)port);
    return a;
}

int LocalPort(SOCKET s)
{
    sockaddr_in a;
    int n = sizeof a;
    getsockname(s, (sockaddr*)&a, &n);
    return ntohs(a.sin_port);
}

// A listening socket on 127.0.0.1 and a free port.
SOCKET Listen(int backlog, int* port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose the number, which LocalPort reads back after the bind.
    sockaddr_in a = Loopback(0);
    bind(s, (sockaddr*)&a, sizeof a);
    listen(s, backlog);
    *port = LocalPort(s);
    return s;
}

void ReadToEnd(SOCKET s, std::atomic<long long>* count)
{
    char b[65536];
    int n;
    while ((n = recv(s, b, sizeof b, 0)) > 0)
        *count += n;
}

}  // namespace

void StartWinSock()
{
    static bool started = [] {
        WSADATA d;
        return WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    (void)started;
}

int FreePort(bool udp)
{
    StartWinSock();
    SOCKET s = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(s, (sockaddr*)&a, sizeof a);
    int port = LocalPort(s);
    closesocket(s);
    return port;
}

Peer::Peer(Kind kind) : kind_(kind)
{
    StartWinSock();
    listener_ = Listen(8, &port_);
    acceptor_ = std::thread([this] {
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listener_, &set);
            // 50,000 microseconds: the loop looks at stop_ about 20 times a second, where a bare
            // accept could block the destructor's join for good.
            timeval wait = {0, 50000};
            if (select(0, &set, NULL, NULL, &wait) != 1)
                continue;
            SOCKET s = accept(listener_, NULL, NULL);
            if (s == INVALID_SOCKET)
                continue;
            // The socket is listed before its thread starts, so even a connection that ends at
            // once, as with kReset, finds its entry to clear.
            std::lock_guard<std::mutex> hold(lock_);
            open_.push_back(s);
            served_.emplace_back([this, s] { Serve(s); });
        }
    });
}

Peer::~Peer()
{
    stop_ = true;
    acceptor_.join();
    closesocket(listener_);
    {
        // Connections still open end now: their readers return.
        std::lock_guard<std::mutex> hold(lock_);
        // shutdown wakes a blocked recv but leaves the handle to Serve, which closes it. Finished
        // entries hold INVALID_SOCKET, on which the call merely fails.
        for (SOCKET s : open_)
            shutdown(s, SD_BOTH);
    }
    // Joined without the lock, because each Serve needs it to finish.
    for (std::thread& t : served_)
        t.join();
}

void Peer::Serve(SOCKET s)
{
    // Every served connection ends within a few seconds of the test's end.
    DWORD limit = 10000;
    // The limit counts for each recv: 10 seconds of silence make it fail, which ends the read
    // loops.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&limit, sizeof limit);
    char b[65536];
    int n;
    switch (kind_) {
    case kEcho:
        while ((n = recv(s, b, sizeof b, 0)) > 0) {
            received_ += n;
            for (int at = 0; at < n;) {
                // send may take fewer bytes than offered, so the rest goes out from at onwards.
                int sent = send(s, b + at, n - at, 0);
                if (sent <= 0)
                    break;
                at += sent;
            }
        }
        break;
    case kSink: ReadToEnd(s, &received_); break;
    case kReset: {
        // Takes effect at the closesocket below, which then drops the connection instead of
        // closing it in order.
        linger now = {1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, (const char*)&now, sizeof now);
        break;
    }
    case kHalfClose:
        send(s, "bye", 3, 0);
        shutdown(s, SD_SEND);
        ReadToEnd(s, &received_);
        break;
    case kDelayed:
        // The two bytes may arrive separately, so each recv asks only for what is missing. They
        // are not added to received_: of 5 bytes sent, 3 are counted.
        for (int got = 0; got < 2 && (n = recv(s, b, 2 - got, 0)) > 0;)
            got += n;
        Sleep(100);
        send(s, "d", 1, 0);
        ReadToEnd(s, &received_);
        break;
    }
    // Held through closesocket, so the destructor can't shut down a handle number the system has
    // already given to another socket.
    std::lock_guard<std::mutex> hold(lock_);
    for (SOCKET& o : open_)
        if (o == s)
            o = INVALID_SOCKET;
    closesocket(s);
}

FullBacklog::FullBacklog()
{
    StartWinSock();
    listener_ = Listen(0, &port_);
    for (int i = 0; i < 4; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        u_long on = 1;
        // Non-blocking, since a connect that finds the queue full would hold up the constructor.
        ioctlsocket(s, FIONBIO, &on);
        sockaddr_in a = Loopback(port_);
        connect(s, (sockaddr*)&a, sizeof a);
        fillers_.push_back(s);
    }
    Sleep(200);
}

FullBacklog::~FullBacklog()
{
    for (SOCKET s : fillers_)
        closesocket(s);
    closesocket(listener_);
}

bool WaitForListener(int port, DWORD timeoutMs)
{
    StartWinSock();
    return k4xtest::WaitUntil(
        [&] {
            // Each try takes a new socket, and the one that succeeds is a real connection that the
            // server sees open and close.
            SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(port);
            bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
            closesocket(s);
            return ok;
        },
        "a listener on port " + std::to_string(port), timeoutMs);
}

ShellServer::ShellServer(const std::string& command, const k4xtest::TempDir& dir) : dir_(dir)
{
    std::string unixDir = e2e::UnixPath(dir.Path());
    static int counter;
    name_ = "server-" + std::to_string(++counter);
    // A process group of its own (whose id is its pid), bounded in time
    // should the test never stop it.
    std::string script =
        "setsid timeout 300 " + command + " >'" + unixDir + "/" + name_ + ".log' 2>&1 </dev/null & echo $!";
    std::string out;
    if (e2e::RunShell(script, dir, 20000, &out) != 0)
        return;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // Only digits are accepted, since the text becomes part of the destructor's kill command.
    // Otherwise pid_ stays empty and Started() is false.
    if (!out.empty() && out.find_first_not_of("0123456789") == std::string::npos)
        pid_ = out;
}

std::string ShellServer::Log() const
{
    std::string text;
    k4xtest::ReadFile(dir_ / (name_ + ".log"), &text);
    return text;
}

ShellServer::~ShellServer()
{
    // Its whole group: socat forks a child per peer.
    if (!pid_.empty())
        e2e::RunShell("kill -- -" + pid_, dir_, 10000, NULL);
}

}  // namespace sockettest
