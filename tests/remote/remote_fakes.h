// The remote-control tests' surroundings, without a network: a scripted
// handset behind the client's socket seam (it answers each request as the
// agent would, or as a script says), a clock that the message pump moves
// on, the real trace core with its boxes captured, and stand-ins for the
// settings and input services the link calls.
#ifndef REMOTE_FAKES_H
#define REMOTE_FAKES_H

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "remote_wire.h"

struct FakeHandset {
    int connectResult = 0;  // K4X_REMOTE_CONNECTED
    int connectError = 0;
    int pollResult = 1;
    bool sendBlocks = false;
    std::string host;
    int port = 0;
    int opens = 0, closes = 0;
    std::string unparsed;                                    // sent, not yet a whole request
    std::vector<remote::Request> requests;                   // every request the client sent
    std::string incoming;                                    // waiting for the client to read
    bool closed = false;                                     // recv gives 0 once incoming is read
    bool answer = true;                                      // reply to every request that expects one
    std::map<std::string, uint64_t> values;                  // result per procedure
    std::map<std::string, std::deque<std::string>> instead;  // raw packets sent in place of a reply
    std::function<void(const remote::Request&)> onRequest;

    // The names of the requests, in order.
    std::vector<std::string> Names() const;
    std::vector<remote::Request> Named(const std::string& name) const;
};

struct FakeWorld {
    uint64_t now = 1000;
    int pumps = 0;
    std::function<void()> onPump;
    std::vector<std::string> traces, asserts, boxes;
    // Link surroundings.
    std::map<std::string, int> prefInts;
    std::map<std::string, std::string> prefTexts;
    std::map<std::string, std::string> commandLine;
    std::vector<std::pair<std::string, std::string>> configWrites;
    int configSaves = 0;
    std::vector<std::string> input;  // injected events, as text

    bool Traced(const std::string& text) const;
    bool Asserted(const std::string& text) const;
    bool Boxed(const std::string& text) const;
};

extern FakeHandset g_handset;
extern FakeWorld g_world;

// Fresh handset, world and client (disconnected).
void FakeReset();
void FakeEnd();

#endif
