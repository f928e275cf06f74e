// Peers of the socket tests, written with plain WinSock on 127.0.0.1: a
// listener serving each connection on a thread of its own in one of a few
// ways, a listener that never accepts and whose backlog is full, free
// ports, and Debian's socat and python3 http.server started through the
// shell and stopped by their process ids.
#ifndef SOCKET_PEERS_H
#define SOCKET_PEERS_H

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "k4x_systest.h"

namespace sockettest {

// WSAStartup for the test process (once).
void StartWinSock();

// A port nothing listens on now (bound and released at once).
int FreePort(bool udp = false);

class Peer {
public:
    enum Kind {
        kEcho,       // sends back what it receives
        kSink,       // reads and drops everything
        kReset,      // closes each connection with linger 0 (a reset)
        kHalfClose,  // sends "bye", shuts its sending side, reads to the end
        kDelayed,    // waits for 2 bytes, sends "d" 100 ms later, reads to the end
    };
    explicit Peer(Kind kind);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    int Port() const { return port_; }
    long long Received() const { return received_; }

private:
    void Serve(SOCKET s);
    Kind kind_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long long> received_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<SOCKET> open_;  // served connections not yet closed
    std::vector<std::thread> served_;
};

// A listener that never accepts, with its backlog filled by connections of
// its own: a connect to it stays pending.
class FullBacklog {
public:
    FullBacklog();
    ~FullBacklog();
    int Port() const { return port_; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    std::vector<SOCKET> fillers_;
    int port_ = 0;
};

// A Unix program started in the background through /bin/sh in a process
// group of its own, stopped by that group's id when the object goes.
class ShellServer {
public:
    // command: the program and its arguments (no double quotes or
    // backslashes); its output goes to a log in dir.
    ShellServer(const std::string& command, const k4xtest::TempDir& dir);
    ~ShellServer();
    bool Started() const { return !pid_.empty(); }
    // What it wrote so far.
    std::string Log() const;

private:
    const k4xtest::TempDir& dir_;
    std::string name_;
    std::string pid_;
};

// Waits until a TCP connect to the port succeeds.
bool WaitForListener(int port, DWORD timeoutMs);

}  // namespace sockettest

#endif
