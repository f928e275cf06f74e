/*
 * Implements the socket, clock, settings and input functions the remote link calls on top of two
 * global records, which a test scripts beforehand and inspects afterwards. Sent bytes are split
 * into requests, logged and answered within the send call; the replies queue up as incoming bytes
 * until the receive function hands them out. Here the clock moves only when messages are pumped,
 * so timeouts pass without real waiting. FakeReset comes before a test's first use of the link and
 * FakeEnd after its last, because they install and remove the trace callbacks.
 */
#include "remote_fakes.h"

#include <string.h>

#include <k4x/k4x_config.h>
#include <k4x/k4x_timer.h>

#include "k4xapi_unbuilt.h"
#include "k4xdevice.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "k4xkeyboard.h"
#include "k4xpointer.h"
#include "k4xremote.h"
#include "k4xremote_client.h"
#include "k4xremote_client_platform.h"
#include "k4xsurface.h"
#include "qztrace.h"

// Global because the C functions below get no context pointer; they ignore the socket argument, so
// there is one connection's worth of state.
FakeHandset g_handset;
FakeWorld g_world;

// The surface record the link reads its frames from.
k4xSurfaceGlobals g_k4xSurfaceGlobals;

namespace {

void Sink(const char* line)
{
    g_world.traces.push_back(line);
}

// Returning QZ_ASSERT_CONTINUE lets the code under test run on after an assert, so a test can
// check both the message and what follows.
int AssertBox(int, const char* text)
{
    g_world.asserts.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

int ErrorBox(int, const char* text)
{
    g_world.boxes.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

// Matches a substring of a single line; text spread over two lines is not found.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

void Answer(const remote::Request& r)
{
    FakeHandset& h = g_handset;
    // The hook runs before any reply is chosen, so it can still change answer, values or instead
    // for this very request.
    if (h.onRequest)
        h.onRequest(r);
    // A request without a reply leaves its packets in instead unused.
    if (!h.answer || !remote::ExpectsReply(r.name))
        return;
    auto in = h.instead.find(r.name);
    // Each request takes one scripted packet from the front. With two queued, the third request of
    // that name gets the normal reply again.
    if (in != h.instead.end() && !in->second.empty()) {
        h.incoming += in->second.front();
        in->second.pop_front();
        return;
    }
    // An entry in values wins; otherwise callback slot 3 yields 0xC0DE0003, so slots stay
    // distinguishable, and other procedures return 0.
    uint64_t value = 0;
    auto v = h.values.find(r.name);
    if (v != h.values.end())
        value = v->second;
    else if (r.name == "k4xRemoteGetCallbackFn" && !r.words.empty())
        value = 0xC0DE0000u + r.words[0];  // a token per slot
    h.incoming += remote::Reply(r.sequence, value);
}

}  // namespace

std::vector<std::string> FakeHandset::Names() const
{
    std::vector<std::string> out;
    for (const remote::Request& r : requests)
        out.push_back(r.name);
    return out;
}

// Returns copies in sending order, which stay valid when later requests make the list grow.
std::vector<remote::Request> FakeHandset::Named(const std::string& name) const
{
    std::vector<remote::Request> out;
    for (const remote::Request& r : requests)
        if (r.name == name)
            out.push_back(r);
    return out;
}

bool FakeWorld::Traced(const std::string& text) const
{
    return Contains(traces, text);
}
bool FakeWorld::Asserted(const std::string& text) const
{
    return Contains(asserts, text);
}
bool FakeWorld::Boxed(const std::string& text) const
{
    return Contains(boxes, text);
}

void FakeReset()
{
    // Disconnecting comes first so that a close it causes is counted on the old handset and does
    // not show up in the fresh one.
    k4xRemoteDisconnect();
    g_k4xRemoteClient.latency = 0;
    g_handset = FakeHandset();
    g_world = FakeWorld();
    // Defaults for a working link; a test changes them after the reset. Names not listed read as 0
    // or as an empty string.
    g_world.prefInts = {{"RemoteEnabled", 1},
                        {"RemoteScreenEnabled", 1},
                        {"RemoteAutoImageQuality", 1},
                        {"RemoteTargetFramerate", 15},
                        {"RemoteImageQuality", 75}};
    g_world.prefTexts["RemoteDeviceName"] = "handset";
    QzTraceStateInit();
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
}

void FakeEnd()
{
    // Runs while the sink and boxes are still installed, so its output is still captured in
    // g_world.
    k4xRemoteDisallow();
    QzTraceSetLineSink(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceStateTerminate();
}

extern "C" {

// ---------------------------------------------------------------- socket

int k4xRemoteConnect_platform(const char* host, int port, bool, int, intptr_t* socket, int* error)
{
    FakeHandset& h = g_handset;
    h.host = host;
    h.port = port;
    *error = h.connectError;
    // Only these two results hand out a socket and count as an open; otherwise *socket stays
    // untouched. The error is written in each case.
    if (h.connectResult == K4X_REMOTE_CONNECTED || h.connectResult == K4X_REMOTE_CONNECT_PENDING) {
        ++h.opens;
        *socket = 7;
    }
    return h.connectResult;
}

int k4xRemotePollConnect_platform(intptr_t)
{
    return g_handset.pollResult;
}

int k4xRemoteSend_platform(intptr_t, const void* data, int bytes)
{
    FakeHandset& h = g_handset;
    // A blocked send takes no bytes and logs nothing, so the client has to offer the same data
    // again.
    if (h.sendBlocks)
        return K4X_REMOTE_IO_WOULD_BLOCK;
    // A request may arrive over several sends; the incomplete tail waits in unparsed for the next
    // one.
    h.unparsed.append((const char*)data, (size_t)bytes);
    for (const remote::Request& r : remote::Split(&h.unparsed)) {
        // Logged before it is answered, so onRequest already finds the request in the list.
        h.requests.push_back(r);
        Answer(r);
    }
    return bytes;
}

int k4xRemoteRecv_platform(intptr_t, void* data, int bytes)
{
    FakeHandset& h = g_handset;
    // Queued bytes are delivered before a close is reported as 0.
    if (h.incoming.empty())
        return h.closed ? 0 : K4X_REMOTE_IO_WOULD_BLOCK;
    // With 20 bytes waiting and room for 8, 8 are returned and 12 stay, so replies can be read in
    // pieces.
    size_t n = h.incoming.size() < (size_t)bytes ? h.incoming.size() : (size_t)bytes;
    memcpy(data, h.incoming.data(), n);
    h.incoming.erase(0, n);
    return (int)n;
}

bool k4xRemoteReadable_platform(intptr_t)
{
    // A closed peer counts as readable, which leads the client to the recv that returns 0.
    return !g_handset.incoming.empty() || g_handset.closed;
}

void k4xRemoteClose_platform(intptr_t)
{
    ++g_handset.closes;
}

// ---------------------------------------------------------------- clock, pump

u64 k4xTimerGetMs(void)
{
    return g_world.now;
}
u64 k4xTimerGetMsInternal(void)
{
    return g_world.now;
}

void k4xDevicePumpMessages(unsigned ms)
{
    // A wait of 0 still advances 1 ms, so a loop that polls until a deadline ends.
    g_world.now += ms > 0 ? ms : 1;
    ++g_world.pumps;
    // Called last, so the hook sees the new time and can queue incoming data or close the handset.
    if (g_world.onPump)
        g_world.onPump();
}

// ---------------------------------------------------------------- settings

int k4xEmulatorPrefGetInt(const char* name)
{
    auto it = g_world.prefInts.find(name);
    return it == g_world.prefInts.end() ? 0 : it->second;
}

const char* k4xEmulatorPrefGetString(const char* name)
{
    auto it = g_world.prefTexts.find(name);
    // The pointer refers to the stored string and is valid only until that entry changes.
    return it == g_world.prefTexts.end() ? "" : it->second.c_str();
}

int k4xEmulatorConfigSet(const char* name, const char* value, bool)
{
    // Only recorded: a later read of the setting still gives the value from prefInts or prefTexts.
    g_world.configWrites.push_back({name, value});
    return 0;
}

void k4xEmulatorConfigSave(bool)
{
    ++g_world.configSaves;
}

k4xResult k4xConfigGetString(const char* group, const char* name, char* out)
{
    // Keys have the form "group:name". A missing one returns 1 and leaves out unwritten.
    auto it = g_world.commandLine.find(std::string(group) + ":" + name);
    if (it == g_world.commandLine.end())
        return 1;
    strncpy(out, it->second.c_str(), K4X_CONFIG_VALUE_SIZE - 1);
    // strncpy adds no terminator when the value fills the count, so the last byte is set by hand.
    out[K4X_CONFIG_VALUE_SIZE - 1] = 0;
    return 0;
}

void k4xInternalCallBegin(void)
{}
void k4xInternalCallEnd(void)
{}

// ---------------------------------------------------------------- input

void k4xKeyboardInjectKey(k4xKey key, u8 pressed)
{
    // Events become text in call order, so a test can compare whole sequences; pressing key 13
    // gives "key 13 1".
    g_world.input.push_back("key " + std::to_string(key) + " " + std::to_string(pressed));
}

void k4xPointerInjectButton(s32 button, u8 pressed, s32 x, s32 y)
{
    g_world.input.push_back("button " + std::to_string(button) + " " + std::to_string(pressed) + " " +
                            std::to_string(x) + " " + std::to_string(y));
}

void k4xPointerInjectTouch(s32 id, u32 pressed, s32 x, s32 y, u8)
{
    g_world.input.push_back("touch " + std::to_string(id) + " " + std::to_string(pressed) + " " +
                            std::to_string(x) + " " + std::to_string(y));
}

void k4xPointerInjectMotion(s32 x, s32 y, s32 id, u8)
{
    // The id comes last here, while touch puts it first: x 10, y 20, id 0 gives "motion 10 20 0".
    g_world.input.push_back("motion " + std::to_string(x) + " " + std::to_string(y) + " " +
                            std::to_string(id));
}

void k4xAccelerometerInjectReading(s32 x, s32 y, s32 z)
{
    g_world.input.push_back("accel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
}

}  // extern "C"
