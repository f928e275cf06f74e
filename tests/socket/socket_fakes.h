// The socket tests' surroundings: the real trace core, errors, lifecycle,
// callbacks, metrics and extension registry, with a line sink and
// recorded asserts; stand-ins for the settings stores, the message pump
// and the clock; and a scripted host in place of WinSock, recording what
// the service asked of it.
#ifndef SOCKET_FAKES_H
#define SOCKET_FAKES_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "k4xext.h"
#include "k4xsocket.h"

// The one extension the registry's stand-in knows, "k4xExtTest".
extern k4xExtRecord g_fakeExtension;

struct FakeHostSocket {
    bool udp = false;
    bool nonBlocking = false;
    bool selected = false;  // WSAAsyncSelect
    bool listening = false;
    bool closed = false;
    u32 boundAddress = 0;
    u16 boundPort = 0;  // network order
    std::vector<std::pair<k4xHostSocketOption, int>> options;
};

struct FakeThread {
    void (*body)(void*);
    void* argument;
};

struct FakeHost {
    int startupResult = 0;
    int openResult = 0;
    int asyncSelectResult = 0;
    int bindResult = 0;
    int optionResult = 0;
    bool threadsStart = true;
    k4xHostSocket nextSocket = 100;
    std::map<k4xHostSocket, FakeHostSocket> sockets;
    // connect's answer per socket, in order; the last one repeats. None: 0.
    std::map<k4xHostSocket, std::vector<int>> connectAnswers;
    std::vector<std::pair<u32, u16>> connectedTo;  // address and port of each connect
    std::set<k4xHostSocket> readable, writable;
    int selectCalls = 0;
    std::vector<s32> selectTimeouts;
    int sends = 0;  // host calls of any data kind
    // Data calls answer this error (0: they move all bytes asked for).
    int dataError = 0;
    std::vector<k4xHostSocket> pendingAccepts;  // accept hands these out
    std::map<std::string, u32> names;           // what resolve answers
    std::vector<std::string> resolved;          // names asked for, in order
    std::vector<FakeThread> threads;            // started, not yet run
    int cleanups = 0;

    // Host sockets not closed.
    int OpenSockets() const;
    // Runs the started lookup threads (and forgets them).
    void RunThreads();
};

struct SocketWorld {
    FakeHost host;
    std::map<std::string, std::string> k4x;     // [k4x] settings
    std::map<std::string, std::string> config;  // device settings
    std::map<std::string, void (*)(const char*)> configHandlers;
    std::vector<std::string> traces, asserts;
    int pumps = 0;
    std::vector<std::pair<void**, unsigned>> wraps;  // k4xExtWrapFunctions' tables

    bool Traced(const std::string& text) const;
    bool Asserted(const std::string& text) const;
};

SocketWorld& world();

// Fresh world and host, errors on, an application of version major.minor
// running, and the services up: callbacks, errors and (unless
// startSockets is false) sockets.
void WorldReset(u8 major = 4, u8 minor = 25, bool startSockets = true);
// Stops the services and releases the trace core.
void WorldEnd();
void SetConfig(const char* name, const char* value);

// A test in a fresh world, ended after it.
class SocketWorldTest : public ::testing::Test {
protected:
    void SetUp() override { WorldReset(); }
    void TearDown() override { WorldEnd(); }
    FakeHost& host() { return world().host; }
};

// The SOCKET device's last error (cleared) and its priority and text.
struct SocketError {
    s32 code;
    s32 priority;
    std::string text;
};
SocketError TakeError();

#endif
