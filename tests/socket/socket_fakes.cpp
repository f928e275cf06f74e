/*
 * Stands in for the host's sockets and the services around them, so that the socket device can be
 * tested without a network, real threads or real time. All of it works on one global SocketWorld:
 * a test scripts results there, calls the device, and reads back what the device asked of the
 * host. WorldReset builds a fresh world and starts the device services; WorldEnd stops them and
 * must run before the world is replaced. Background work is only queued until the test calls
 * RunThreads, and the clock moves only when it is read.
 */
#include "socket_fakes.h"

#include "../support/fake_settings.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "qzstdlib.h"
#include "qztrace.h"

#include <gtest/gtest.h>

k4xExtRecord g_fakeExtension;

namespace {

SocketWorld g_world;
// Set between WorldReset and WorldEnd, so that ending twice, or before any start, does nothing.
bool g_running;

void Sink(const char* line)
{
    // The stamp is 8 characters of date, a space, 12 of time and a space, 22 in all. Lines without
    // slashes at places 2 and 5 are kept whole.
    std::string s = line;
    // "dd/mm/yy HH:MM:SS.fff " leads every stamped line.
    if (s.size() >= 22 && s[2] == '/' && s[5] == '/')
        s = s.substr(22);
    g_world.traces.push_back(s);
}

int AssertBox(int, const char* text)
{
    g_world.asserts.push_back(text != NULL ? text : "");
    // Lets the tested code run on past the assertion, so a test can check both the message and
    // what happens next.
    return QZ_ASSERT_CONTINUE;
}

// Every socket channel is on, so that the tests see the verbose lines too.
int TraceSettings(const char* group, const char* name, int* out)
{
    // 1 means not answered here and leaves *out alone; names that merely begin with SOCKET match
    // too.
    if (strcmp(group, "trace") != 0 || strncmp(name, "SOCKET", 6) != 0)
        return 1;
    *out = 1;
    return 0;
}

// A closed socket keeps its entry, so a test can still look at it, but for the host calls it no
// longer exists.
FakeHostSocket* Find(k4xHostSocket s)
{
    auto it = g_world.host.sockets.find(s);
    return it == g_world.host.sockets.end() || it->second.closed ? nullptr : &it->second;
}

// The open socket s into *f, or the error the call answers: not a socket,
// or the result the test scripted for the call.
int Refused(k4xHostSocket s, int scripted, FakeHostSocket** f)
{
    *f = Find(s);
    // A missing socket comes before the scripted result. A scripted 0 means success, so callers
    // can return early on any non-zero value.
    return *f == nullptr ? K4X_HOST_WSAENOTSOCK : scripted;
}

}  // namespace

SocketWorld& world()
{
    return g_world;
}

bool SocketWorld::Traced(const std::string& text) const
{
    return FakeLinesHave(traces, text);
}
bool SocketWorld::Asserted(const std::string& text) const
{
    return FakeLinesHave(asserts, text);
}

// Counts the entries not marked closed, as closing doesn't remove them.
int FakeHost::OpenSockets() const
{
    int n = 0;
    for (const auto& s : sockets)
        n += s.second.closed ? 0 : 1;
    return n;
}

void FakeHost::RunThreads()
{
    std::vector<FakeThread> run;
    // The list is emptied before the bodies run, here on the caller's thread. A body that starts
    // another thread adds it to the fresh list, for the next call, instead of changing the one
    // being walked.
    run.swap(threads);
    for (const FakeThread& t : run)
        t.body(t.argument);
}

void WorldReset(u8 major, u8 minor, bool startSockets)
{
    // Stops the services of the previous world while its data still exists.
    WorldEnd();
    g_world = SocketWorld();
    // The settings must be there before k4xDeviceInit, as a service may read them while it starts.
    g_world.config = {{"SocketNetworkLoss", "false"}, {"SocketNetworkAvailable", "true"},
                      {"SocketNetworkType", "4"},     {"SocketDNSDelay", "0"},
                      {"SocketHostName", ""},         {"SocketHTTPProxy", ""}};
    QzTraceStateInit();
    QzTraceSetConfigReader(TraceSettings);
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, AssertBox);
    // The metrics store is made once for the whole process; later resets keep using it.
    static bool s_store;
    if (!s_store) {
        s_store = true;
        k4xMetricsCreateStore();
    }
    // The device starts and stops services through these pointers, so they have to be set before
    // k4xDeviceInit.
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->init = k4xCallbacksInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->terminate = k4xCallbacksTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_SOCKET)->init = k4xSocketInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_SOCKET)->terminate = k4xSocketTerminate;
    // With startSockets false the socket service stays down, and the test can start it itself.
    k4xDeviceInit(K4X_DEVICE_INIT_CALLBACKS | K4X_DEVICE_INIT_ERROR |
                  (startSockets ? K4X_DEVICE_INIT_SOCKET : 0));
    memset(&g_fakeExtension, 0, sizeof g_fakeExtension);
    // Drops what was recorded during the start, so that a test sees only its own wraps.
    g_world.wraps.clear();
    g_k4xDeviceGlobals.appVersionMajor = major;
    g_k4xDeviceGlobals.appVersionMinor = minor;
    g_k4xDeviceGlobals.appRunning = 1;
    k4xErrorSetDetail(NULL);
    k4xErrorEnable();
    g_running = true;
}

void WorldEnd()
{
    if (!g_running)
        return;
    k4xErrorDisable();
    g_k4xDeviceGlobals.appRunning = 0;
    // Done while the trace sink and boxes are still in place, so what the services print on their
    // way down still reaches g_world. The world itself is kept and can be read after the end.
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    QzTraceSetLineSink(nullptr);
    QzTraceSetConfigReader(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceStateTerminate();
    g_running = false;
}

void SetConfig(const char* name, const char* value)
{
    // Passes the handlers along with the values, so that a change can reach the code that
    // registered for the setting.
    FakeSettingSet(g_world.config, g_world.configHandlers, name, value);
}

SocketError TakeError()
{
    const k4xErrorInfo& e = g_k4xDeviceGlobals.errors[K4X_DEVICE_SOCKET];
    // Filled before the slot is cleared, since e refers to the slot itself. A second call without
    // a new error in between finds zeros.
    SocketError out = {e.code, e.priority, e.text};
    memset(&g_k4xDeviceGlobals.errors[K4X_DEVICE_SOCKET], 0, sizeof e);
    return out;
}

extern "C" {

// ---- the host

int k4xSocketStartup_platform(void)
{
    return g_world.host.startupResult;
}
void k4xSocketCleanup_platform(void)
{
    ++g_world.host.cleanups;
}

int k4xSocketOpen_platform(bool datagram, k4xHostSocket* out)
{
    FakeHost& h = g_world.host;
    if (h.openResult != 0) {
        *out = K4X_HOST_SOCKET_NONE;
        // The scripted failure leaves no entry behind, so OpenSockets doesn't count it.
        return h.openResult;
    }
    *out = h.nextSocket++;
    // Handles only count up within a world, so an old handle never comes to mean a newer socket.
    h.sockets[*out].udp = datagram;
    return 0;
}

void k4xSocketClose_platform(k4xHostSocket s)
{
    // Closing an unknown or already closed socket changes nothing. Its readiness is removed below,
    // so select can't report it any more.
    if (FakeHostSocket* f = Find(s))
        f->closed = true;
    g_world.host.readable.erase(s);
    g_world.host.writable.erase(s);
}

int k4xSocketSetNonBlocking_platform(k4xHostSocket s)
{
    FakeHostSocket* f;
    if (int r = Refused(s, 0, &f))
        return r;
    f->nonBlocking = true;
    return 0;
}

int k4xSocketAsyncSelect_platform(k4xHostSocket s)
{
    FakeHostSocket* f;
    if (int r = Refused(s, g_world.host.asyncSelectResult, &f))
        return r;
    f->selected = true;
    return 0;
}

int k4xSocketSetOption_platform(k4xHostSocket s, k4xHostSocketOption option, const void* value, s32 length)
{
    FakeHostSocket* f;
    if (int r = Refused(s, g_world.host.optionResult, &f))
        return r;
    int v = 0;
    // Records at most the first sizeof(int) bytes: an 8-byte structure keeps its first 4, and a
    // shorter value leaves the rest of v at 0.
    memcpy(&v, value, length < (s32)sizeof v ? (size_t)length : sizeof v);
    // Appended rather than replaced, so a test can see every set in order.
    f->options.push_back({option, v});
    return 0;
}

int k4xSocketGetOption_platform(k4xHostSocket s, k4xHostSocketOption option, void* value, s32* length)
{
    FakeHostSocket* f;
    if (int r = Refused(s, g_world.host.optionResult, &f))
        return r;
    int v = 0;
    // Walks the whole list, so the last value set wins; an option never set reads 0.
    for (const auto& o : f->options)
        if (o.first == option)
            v = o.second;
    // The answer is cut to the caller's buffer, and *length tells how much was written.
    s32 n = *length < (s32)sizeof v ? *length : (s32)sizeof v;
    memcpy(value, &v, (size_t)n);
    *length = n;
    return 0;
}

int k4xSocketConnect_platform(k4xHostSocket s, u32 address, u16 port)
{
    if (Find(s) == nullptr)
        return K4X_HOST_WSAENOTSOCK;
    // Recorded before the answer is chosen, so refused attempts are listed too.
    g_world.host.connectedTo.push_back({address, port});
    // Looking up a socket without a script creates an empty one, which means the connect succeeds.
    std::vector<int>& answers = g_world.host.connectAnswers[s];
    if (answers.empty())
        return 0;
    int r = answers.front();
    // Answers are used up in order but the last one stays: a script of A, B gives A, B, B and so
    // on.
    if (answers.size() > 1)
        answers.erase(answers.begin());
    return r;
}

int k4xSocketBind_platform(k4xHostSocket s, u32 address, u16 port)
{
    FakeHostSocket* f;
    if (int r = Refused(s, g_world.host.bindResult, &f))
        return r;
    f->boundAddress = address;
    f->boundPort = port;
    return 0;
}

int k4xSocketListen_platform(k4xHostSocket s, int)
{
    FakeHostSocket* f;
    if (int r = Refused(s, 0, &f))
        return r;
    f->listening = true;
    return 0;
}

int k4xSocketAccept_platform(k4xHostSocket s, k4xHostSocket* accepted, u32* address, u16* port)
{
    FakeHost& h = g_world.host;
    if (Find(s) == nullptr)
        return K4X_HOST_WSAENOTSOCK;
    // An empty queue answers "would block", like a non-blocking socket with nobody waiting.
    if (h.pendingAccepts.empty())
        return K4X_HOST_WSAEWOULDBLOCK;
    *accepted = h.pendingAccepts.front();
    h.pendingAccepts.erase(h.pendingAccepts.begin());
    // Makes an entry for the new socket, so that Find treats it as open from now on.
    h.sockets[*accepted];
    *address = 0x0100007F;
    *port = 0x3930;  // 12345 in network order
    // The listener stays readable while more connections wait and stops with the last one.
    if (h.pendingAccepts.empty())
        h.readable.erase(s);
    return 0;
}

static int Data(k4xHostSocket s, s32 length, s32* moved)
{
    // Counts every attempt in either direction, failed ones included.
    ++g_world.host.sends;
    if (Find(s) == nullptr)
        return K4X_HOST_WSAENOTSOCK;
    // One scripted error serves all sockets and both directions until it is changed. On success
    // the full length is reported moved, never a part.
    if (g_world.host.dataError != 0)
        return g_world.host.dataError;
    *moved = length;
    return 0;
}

int k4xSocketSend_platform(k4xHostSocket s, const void*, s32 length, s32* sent)
{
    return Data(s, length, sent);
}
int k4xSocketRecv_platform(k4xHostSocket s, void* data, s32 length, s32* received)
{
    int r = Data(s, length, received);
    if (r == 0)
        memset(data, 'r', (size_t)length);
    return r;
}
int k4xSocketSendTo_platform(k4xHostSocket s, const void*, s32 length, u32 address, u16 port, s32* sent)
{
    // Goes into the same list as the connects, so k4xSocketPeerName_platform reports it as well.
    g_world.host.connectedTo.push_back({address, port});
    return Data(s, length, sent);
}
int k4xSocketRecvFrom_platform(k4xHostSocket s, void* data, s32 length, u32* address, u16* port,
                               s32* received)
{
    int r = k4xSocketRecv_platform(s, data, length, received);
    *address = 0x0100007F;
    *port = 0x3930;
    return r;
}

int k4xSocketPeerName_platform(k4xHostSocket s, u32* address, u16* port)
{
    if (Find(s) == nullptr)
        return K4X_HOST_WSAENOTSOCK;
    // The list belongs to the world and not to a socket: the answer is the latest destination any
    // socket was given.
    if (g_world.host.connectedTo.empty())
        return K4X_HOST_WSAENOTCONN;
    *address = g_world.host.connectedTo.back().first;
    *port = g_world.host.connectedTo.back().second;
    return 0;
}

int k4xSocketLocalName_platform(k4xHostSocket s, u32* address, u16* port)
{
    FakeHostSocket* f;
    if (int r = Refused(s, 0, &f))
        return r;
    *address = f->boundAddress;
    *port = f->boundPort;
    return 0;
}

int k4xSocketSelect_platform(const k4xHostSocket* reads, u32 readCount, const k4xHostSocket* writes,
                             u32 writeCount, s32 timeoutMs, u8* readReady, u8* writeReady, s32* active)
{
    FakeHost& h = g_world.host;
    ++h.selectCalls;
    // Never waits; the timeout is only noted, for the test to check.
    h.selectTimeouts.push_back(timeoutMs);
    *active = 0;
    for (u32 i = 0; i < readCount; ++i) {
        // *active counts directions, not sockets: one that is both readable and writable, and
        // asked for both, adds 2.
        readReady[i] = h.readable.count(reads[i]) ? 1 : 0;
        *active += readReady[i];
    }
    for (u32 i = 0; i < writeCount; ++i) {
        writeReady[i] = h.writable.count(writes[i]) ? 1 : 0;
        *active += writeReady[i];
    }
    return 0;
}

u32 k4xSocketResolve_platform(const char* name)
{
    g_world.host.resolved.push_back(name);
    // 0 stands for a name that doesn't resolve, which is the answer for anything the test hasn't
    // listed. The request is recorded either way.
    auto it = g_world.host.names.find(name);
    return it == g_world.host.names.end() ? 0 : it->second;
}

int k4xSocketHostName_platform(char* out, u32 size)
{
    snprintf(out, size, "%s", "fakehost");
    return 0;
}

k4xSocketFullNameResult k4xSocketFullHostName_platform(char* out, u32 size)
{
    snprintf(out, size, "%s", "fakehost.example.org");
    return K4X_SOCKET_FULL_NAME_OK;
}

bool k4xSocketStartThread_platform(void (*body)(void*), void* argument)
{
    if (!g_world.host.threadsStart)
        return false;
    // Only queued: nothing runs until RunThreads, so a test decides when a background lookup
    // finishes.
    g_world.host.threads.push_back({body, argument});
    return true;
}

void k4xSocketSleep_platform(u32)
{}

// ---- the services around

int k4xEmulatorConfigGetInt(const char* name)
{
    return FakeSettingInt(FakeSettingFind(g_world.config, name));
}
const char* k4xEmulatorConfigGetString(const char* name)
{
    const char* v = FakeSettingFind(g_world.config, name);
    return v != NULL ? v : "";
}
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    // One handler for each name; a later registration replaces the earlier one.
    g_world.configHandlers[name] = handler;
}
// Preferences (the metrics store's): none set.
int k4xEmulatorPrefGetInt(const char*)
{
    return 0;
}
void k4xEmulatorPrefSetHandler(const char*, k4xEmulatorSettingHandler)
{}
int k4xConfigGetK4XIntDefault(const char* name, int defaultValue)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    // Only a name missing from the map gets the default; a value that is present is used even when
    // it reads as 0.
    return v != NULL ? FakeSettingInt(v) : defaultValue;
}

void k4xDevicePumpMessages(unsigned)
{
    ++g_world.pumps;
}
void k4xDevicePostWake_platform(void)
{}
u64 k4xTimerGetMsInternal(void)
{
    static u64 s_ms;
    // Each reading moves time on by 10 ms, so a one-second wait passes after about 100 readings
    // without any sleep. The count carries on across worlds.
    return s_ms += 10;
}

// Calls on the application's stack: there is no application stack here.
u64 k4xStackSwitchCallOnGameStack(void* func, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6)
{
    typedef u64 (*Fn)(void*, void*, void*, void*, void*, void*);
    return ((Fn)func)(a1, a2, a3, a4, a5, a6);
}

// The registry: one extension, "k4xExtTest"; wrapping is recorded.
u32 k4xExtHashName(const char* name)
{
    return QzHashNoCase(QZ_HASH_START, name);
}
k4xExtRecord* k4xExtFindByHash(unsigned hash)
{
    if (hash != k4xExtHashName("k4xExtTest"))
        return NULL;
    // Set at each lookup because WorldReset clears the record.
    g_fakeExtension.hash = hash;
    return &g_fakeExtension;
}
void k4xExtWrapFunctions(void** table, unsigned sizeBytes, const int* slotFlags)
{
    g_world.wraps.push_back({table, sizeBytes});
    // Fails the running test if a caller passes flags.
    EXPECT_EQ(nullptr, slotFlags);
}

// The loader heap: the C library's.
void* k4xMallocLoader(s32 size)
{
    return calloc(1, (size_t)size);
}
void k4xFreeLoader(void* p)
{
    free(p);
}

void* k4xOSCreateLock_platform(void)
{
    // A plain mutex is not recursive, so the tested code must not take the same lock twice on one
    // thread.
    return new std::mutex;
}
void k4xOSDeleteLock_platform(void* lock)
{
    delete (std::mutex*)lock;
}
void k4xOSLock_platform(void* lock)
{
    ((std::mutex*)lock)->lock();
}
void k4xOSUnlock_platform(void* lock)
{
    ((std::mutex*)lock)->unlock();
}

}  // extern "C"
