// The socket test application, run by the launcher. [test] case picks what
// it does (the test passes --test:case=... and the peers' ports); it
// leaves what it saw as lines in ram://socket.txt.
//   local:   the pool, create's refusals, properties, options, a group
//            joined and dropped
//   refused: connect to a closed port; connect to a listener whose
//            backlog is full, then close while it is pending
//   echo:    TCP and UDP echo peers (socat) with 1 byte, 64 KiB, 1 MiB
//   http:    GET of [test] path from an HTTP server
//   peers:   three peers connecting to it; echo, reset, half-close and
//            delayed peers it connects to
//   loss:    network loss switched through the device configuration
//   bind:    Bind(NULL) and its local port
//   lookup:  synchronous, asynchronous, cancelled, repeated and failing
//            lookups
//   end:     ends with open sockets and a lookup running, queueing
//            itself with [test] after=1: the application run after it
//   port:    echo through a port written as the application's version
//            keeps it (SOCKET_APP_PORT_HOST_ORDER: a 2.3 application)
#include "k4x.h"
#include "../support/k4x_testapp.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

template <class... Args>
void Line(const char* fmt, Args... args)
{
    // The RAM file is the case's only output, so every case reports through here.
    k4xtestapp::AppendLine("ram://socket.txt", fmt, args...);
}

// The detail of the socket device's last error text, "" without one.
const char* Detail()
{
    const char* text = k4xSocketGetErrorString();
    // The cut is at the first " - ", and 3 is its length: "a - b" gives "b". The result points
    // into the device's own text and is no copy, so use it before the next socket call.
    const char* dash = strstr(text, " - ");
    return dash != NULL ? dash + 3 : "";
}

int Param(const char* name)
{
    // The call's result is ignored, so 0 stays when the lookup writes nothing. k4xAppMain counts
    // on that to tell an ordinary run from the queued one.
    int v = 0;
    k4xConfigGetInt("test", name, &v);
    return v;
}

k4xInetAddress Loopback(int port)
{
    k4xInetAddress a;
    // Clears whatever else the structure holds; only the address and port are set below.
    memset(&a, 0, sizeof a);
    k4xInetAton(&a.address, "127.0.0.1");
#if defined(SOCKET_APP_PORT_HOST_ORDER)
    // Stored unswapped: port 80 stays 0x0050.
    a.port = (u16)port;
#else
    // Stored in network order: on a little-endian machine port 80 (0x0050) becomes 0x5000.
    a.port = k4xInetHtons((u16)port);
#endif
    return a;
}

// Yields until done() holds or ms have passed.
template <class Done>
bool YieldUntil(Done done, int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    // done() is tested before the clock, so a condition that already holds succeeds even with ms
    // 0, and one that came true during the last yield still counts after the deadline.
    while (!done()) {
        if (k4xTimerGetMs() >= end)
            return false;
        // Socket and lookup callbacks get to run while the application yields; the 10 ms step also
        // bounds how far the deadline can be overrun when nothing else delays the yield.
        k4xDeviceYield(10);
    }
    return true;
}

void YieldFor(int ms)
{
    // The condition never holds, so the whole time passes while callbacks go on being counted.
    YieldUntil([] { return false; }, ms);
}

// ---- callbacks: they count, and keep what they were given

struct Seen {
    int count;
    s32 value;
};

// user must be a Seen that lives as long as the registration. A callback without data leaves -1,
// so it can't be mistaken for the 0 that Connect takes as success.
s32 Count(k4xSocket*, void* data, void* user)
{
    Seen* seen = (Seen*)user;
    seen->count++;
    seen->value = data != NULL ? *(s32*)data : -1;
    return 0;
}

// Keeps the address as it is stored, in network order; 0 stands for a callback that came without
// an address.
s32 CountLookup(void* data, void* user)
{
    Seen* seen = (Seen*)user;
    seen->count++;
    seen->value = data != NULL ? (s32)((k4xInetAddress*)data)->address : 0;
    return 0;
}

// A connected TCP socket to the port, or NULL.
k4xSocket* Connect(int port)
{
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xInetAddress a = Loopback(port);
    // Static because the connect call keeps a pointer to it that may outlive this function. All
    // calls share it, so the count is cleared each time and only one Connect may wait at once.
    static Seen seen;
    seen.count = 0;
    // A result of 0 means connected already, so no callback is waited for.
    if (k4xSocketConnect(s, &a, Count, &seen) == 0)
        return s;
    // Two ways to fail: no callback within 5 seconds, or one whose value is not 0. The socket is
    // closed in both, so the caller owns one only when the result is not NULL.
    if (!YieldUntil([] { return seen.count > 0; }, 5000) || seen.value != 0) {
        k4xSocketClose(s);
        return NULL;
    }
    return s;
}

// Receives up to length bytes, waiting for the readable callback while
// nothing can be read: bytes, 0 (peer closed), -1 (error, code in *error),
// -2 (nothing within ms).
s32 Receive(k4xSocket* s, void* buffer, s32 length, int ms, s32* error = NULL)
{
    for (;;) {
        s32 n = k4xSocketRecv(s, buffer, length, 0);
        if (n >= 0)
            return n;
        // The code is read before any other socket call can replace it.
        s32 code = k4xSocketGetError();
        if (error != NULL)
            *error = code;
        // Only "would block" is worth waiting for; any other code ends the call with -1.
        if (code != K4X_SOCKET_ERR_WOULDBLOCK)
            return -1;
        Seen seen = {0, 0};
        k4xSocketReadable(s, Count, &seen);
        bool got = YieldUntil([&] { return seen.count > 0; }, ms);
        // seen lives on this round's stack, so the callback must be taken off before the round
        // ends, also after a timeout. Otherwise a late one would write to memory that is gone.
        k4xSocketReadable(s, NULL, NULL);
        // ms bounds each wait, not the whole call: if the callback came but the next receive would
        // block again, a new wait starts with the full time.
        if (!got)
            return -2;
    }
}

// Sends everything or returns false. A send may take only part: if 65536 of 1048576 bytes go, the
// next one starts at 65536 and offers the remaining 983040.
bool SendAll(k4xSocket* s, const u8* data, s32 length)
{
    s32 done = 0;
    while (done < length) {
        s32 n = k4xSocketSend(s, data + done, length - done, 0);
        if (n > 0) {
            done += n;
            continue;
        }
        // A result of 0 is handled like "would block": both wait for the writable callback below.
        // The error code is looked at only for negative results.
        if (n < 0 && k4xSocketGetError() != K4X_SOCKET_ERR_WOULDBLOCK)
            return false;
        Seen seen = {0, 0};
        k4xSocketWritable(s, Count, &seen);
        bool got = YieldUntil([&] { return seen.count > 0; }, 5000);
        // Taken off for the same reason as in Receive: seen ends with this round.
        k4xSocketWritable(s, NULL, NULL);
        if (!got)
            return false;
    }
    return true;
}

// The byte expected at index i of a run of the given size. With size 65536, index 37 gives (259 +
// 65536) & 0xFF = 3, so a byte lost or shifted in the stream shows up in the comparison.
u8 Pattern(s32 i, int size)
{
    return (u8)((i * 7 + size) & 0xFF);
}

// 1 MiB each, the largest size Echo uses; a larger size there needs larger buffers here. Http
// collects its response in g_in as well.
static u8 g_out[1 << 20], g_in[1 << 20];

// ---- the cases

void Local()
{
    k4xSocket* bad = k4xSocketCreate(2, 0);
    // Each error is fetched straight after the call it belongs to, before Line or another socket
    // call runs.
    s32 error = k4xSocketGetError();
    Line("create2 %s err=%d", bad ? "handle" : "null", (int)error);
    bad = k4xSocketCreate(0, 6);
    error = k4xSocketGetError();
    Line("create06 %s err=%d", bad ? "handle" : "null", (int)error);
    k4xSocket* s[K4X_SOCKET_MAX];
    int made = 0;
    // i % 2 alternates between the two socket types, so the limit is tested with both types
    // drawing on it together.
    for (int i = 0; i < K4X_SOCKET_MAX; ++i)
        made += (s[i] = k4xSocketCreate(i % 2, 0)) != NULL ? 1 : 0;
    // One more than the maximum, asked for while all the others are still open.
    k4xSocket* extra = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    error = k4xSocketGetError();
    Line("made %d 33rd %s err=%d", made, extra ? "handle" : "null", (int)error);
    // Giving back one socket should make room for exactly one new one, which goes into the same
    // array place so that the loop below closes it too.
    k4xSocketClose(s[3]);
    s[3] = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    Line("after close %s", s[3] ? "handle" : "null");
    // Without this the sockets created further down would meet a full table.
    for (k4xSocket* each : s)
        k4xSocketClose(each);

    s32 most = k4xSocketGetInt(0);
    s32 unknown = k4xSocketGetInt(7);
    error = k4xSocketGetError();
    Line("getint0 %d getint7 %d err=%d", (int)most, (int)unknown, (int)error);

    k4xExtSocketOptTable opt;
    // Fills the table of functions through which all the option calls below go.
    Line("ext %d", (int)k4xExtGet(K4X_EXT_SOCKET_OPT, &opt, sizeof opt));
    k4xSocket* tcp = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xSocket* udp = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    struct Option {
        const char* name;
        k4xSocket* socket;
        s32 option;
    };
    const Option options[] = {{"nodelay", tcp, K4X_SOCKET_OPT_TCP_NODELAY},
                              {"keepalive", tcp, K4X_SOCKET_OPT_KEEPALIVE},
                              {"broadcast", udp, K4X_SOCKET_OPT_BROADCAST}};
    for (const Option& o : options) {
        int before = 0, on = 1, after = 0;  // the host may write fewer bytes
        s32 n = sizeof before;
        // n carries the buffer size in and the written size out. before starts at 0, so bytes that
        // are not written don't disturb the value.
        k4xResult r0 = opt.getOption(o.socket, o.option, &before, &n);
        k4xResult r1 = opt.setOption(o.socket, o.option, &on, sizeof on);
        // Set again, since the first read may have lowered it.
        n = sizeof after;
        k4xResult r2 = opt.getOption(o.socket, o.option, &after, &n);
        // The second value is reduced to 0 or 1, as a host may report any non-zero number for an
        // option that is on.
        Line("option %s get=%d:%d set=%d get=%d:%d", o.name, (int)r0, before, (int)r1, (int)r2,
             after != 0 ? 1 : 0);
    }
    k4xSocketBind(udp, NULL, 1);
    k4xSocketOptMembership m;
    k4xInetAton(&m.group, "224.0.0.251");
    k4xInetAton(&m.local, "127.0.0.1");
    k4xResult join = opt.setOption(udp, K4X_SOCKET_OPT_ADD_MEMBERSHIP, &m, sizeof m);
    k4xResult drop = opt.setOption(udp, K4X_SOCKET_OPT_DROP_MEMBERSHIP, &m, sizeof m);
    // The group has already been left, so this records the answer to dropping a membership that
    // isn't there.
    k4xResult again = opt.setOption(udp, K4X_SOCKET_OPT_DROP_MEMBERSHIP, &m, sizeof m);
    Line("membership join=%d drop=%d again=%d", (int)join, (int)drop, (int)again);
    int v = 1;
    k4xResult zero = opt.setOption(tcp, 0, &v, sizeof v);
    // Kept in a variable before Detail() asks the device for its text.
    error = k4xSocketGetError();
    Line("option0 %d err=%d detail=%s", (int)zero, (int)error, Detail());
}

void Refused()
{
    Seen seen = {0, 0};
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xInetAddress closed = Loopback(Param("closed"));
    k4xResult r = k4xSocketConnect(s, &closed, Count, &seen);
    s32 error = k4xSocketGetError();
    Line("refused connect=%d err=%d", (int)r, (int)error);
    YieldUntil([&] { return seen.count > 0; }, 5000);
    // Goes on waiting after the first notification, so that a second one would show in the count.
    YieldFor(500);
    Line("refused notified=%d value=%d", seen.count, (int)seen.value);
    k4xSocketClose(s);

    // A Seen of its own, so that nothing from the first socket can be counted for this one.
    Seen pending = {0, 0};
    k4xSocket* b = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xInetAddress full = Loopback(Param("full"));
    r = k4xSocketConnect(b, &full, Count, &pending);
    error = k4xSocketGetError();
    Line("backlog connect=%d err=%d", (int)r, (int)error);
    char c = 'x';
    // Sends while the connection is still pending, to record how the API answers.
    s32 n = k4xSocketSend(b, &c, 1, 0);
    error = k4xSocketGetError();
    Line("backlog send=%d err=%d", (int)n, (int)error);
    YieldFor(300);
    Line("backlog before close notified=%d", pending.count);
    k4xSocketClose(b);
    // pending stays alive during this second, so a notification arriving after the close is
    // counted in it; the line below shows whether one did.
    YieldFor(1000);
    Line("backlog after close notified=%d", pending.count);
}

void Echo()
{
    const int sizes[] = {1, 65536, 1 << 20};
    k4xSocket* t = Connect(Param("tcp"));
    Line("tcp connected %d", t != NULL ? 1 : 0);
    for (int size : sizes) {
        for (s32 i = 0; i < size; ++i)
            g_out[i] = Pattern(i, size);
        // Without a connection ok is false from the start, and each size reports "wrong" instead
        // of the case stopping.
        bool ok = t != NULL && SendAll(t, g_out, size);
        s32 got = 0;
        // TCP keeps no message boundaries, so the echo may come back in pieces; each is stored
        // behind the one before until size bytes are there.
        while (ok && got < size) {
            s32 n = Receive(t, g_in + got, size - got, 5000);
            ok = n > 0;
            got += n > 0 ? n : 0;
        }
        Line("tcp %d %s", size, ok && memcmp(g_in, g_out, (size_t)size) == 0 ? "exact" : "wrong");
    }
    k4xSocketClose(t);

    // Datagrams of 4096 bytes, each echoed before the next goes.
    k4xSocket* u = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    k4xSocketBind(u, NULL, 0);
    k4xInetAddress peer = Loopback(Param("udp"));
    for (int size : sizes) {
        for (s32 i = 0; i < size; ++i)
            g_out[i] = Pattern(i, size);
        bool ok = true, fromPeer = true;
        // 1 byte makes one datagram, 65536 make 16 and 1 MiB makes 256. UDP promises neither order
        // nor delivery; with only one under way, each reply belongs at the offset just sent, and a
        // lost one ends the loop after 3 seconds.
        for (s32 at = 0; ok && at < size; at += 4096) {
            s32 chunk = size - at < 4096 ? size - at : 4096;
            ok = k4xSocketSendTo(u, g_out + at, chunk, 0, &peer) == chunk;
            Seen seen = {0, 0};
            k4xSocketReadable(u, Count, &seen);
            ok = ok && YieldUntil([&] { return seen.count > 0; }, 3000);
            k4xInetAddress from;
            ok = ok && k4xSocketRecvFrom(u, g_in + at, 4096, 0, &from) == chunk;
            fromPeer = fromPeer && from.address == peer.address && from.port == peer.port;
        }
        k4xInetAddress from = peer;
        Line("udp %d %s from %s", size, ok && memcmp(g_in, g_out, (size_t)size) == 0 ? "exact" : "wrong",
             fromPeer ? k4xInetToString(&from) : "elsewhere");
    }
    k4xSocketClose(u);
}

void Http()
{
    k4xSocket* s = Connect(Param("port"));
    char path[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "path", path);
    char request[512];
    // With HTTP/1.0 and no keep-alive the server closes the connection after its answer. That
    // close is what ends the receive loop below, as no content length is looked at.
    snprintf(request, sizeof request, "GET /%s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", path);
    bool sent = s != NULL && SendAll(s, (const u8*)request, (s32)strlen(request));
    s32 got = 0;
    for (;;) {
        // One byte of g_in is held back for the terminator.
        s32 n = sent ? Receive(s, g_in + got, (s32)sizeof g_in - got - 1, 5000) : -1;
        if (n <= 0)
            break;
        got += n;
    }
    // The string functions below need the end marked, since g_in holds raw bytes.
    g_in[got] = 0;
    // The headers end at the first empty line; body + 4 skips its four characters. The body is
    // measured with strlen, so this works for text without zero bytes.
    const char* body = strstr((const char*)g_in, "\r\n\r\n");
    k4xFile* f = k4xFileOpen("ram://http.txt", "wb");
    if (f != NULL && body != NULL) {
        k4xFileWrite(body + 4, 1, (u32)strlen(body + 4), f);
    }
    if (f != NULL)
        k4xFileClose(f);
    char status[64] = "";
    // Skips the protocol word and takes the next: "HTTP/1.0 200 OK" gives "200". Without an answer
    // status stays empty.
    sscanf((const char*)g_in, "%*s %63s", status);
    Line("http status=%s", status);
    k4xSocketClose(s);
}

struct Listener {
    k4xSocket* socket;
    int notifications;
    k4xSocket* accepted[8];
    int count;
};

// Runs for the listening socket and takes all connections that are waiting, as one notification
// may stand for several. Each accept passes the callback again, including the last one, which
// finds nothing, so the listener stays registered for later peers.
s32 AcceptAll(k4xSocket* l, void*, void* user)
{
    Listener* listener = (Listener*)user;
    listener->notifications++;
    while (k4xSocket* s = k4xSocketAccept(l, NULL, AcceptAll, listener))
        if (listener->count < 8)
            listener->accepted[listener->count++] = s;
    return 0;
}

void Peers()
{
    // Static because the accept callback keeps its address and the lambda below uses it without a
    // capture; it starts zeroed.
    static Listener l;
    l.socket = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    // Port 0 lets the system choose a free one, which is read back with k4xSocketGetLocalName
    // after the bind.
    k4xInetAddress any = Loopback(0);
    k4xSocketBind(l.socket, &any, 0);
    k4xSocketListen(l.socket, 8);
    k4xInetAddress local;
    k4xSocketGetLocalName(l.socket, &local);
    char port[32];
    snprintf(port, sizeof port, "%d\n", (int)k4xInetNtohs(local.port));
    // Nobody knows the port yet, so this call finds no connection and serves to register the
    // callback. The port file is written only afterwards, so a peer that reads it meets a listener
    // that is ready.
    k4xSocketAccept(l.socket, NULL, AcceptAll, &l);
    k4xFile* f = k4xFileOpen("ram://port.txt", "wb");
    k4xFileWrite(port, 1, (u32)strlen(port), f);
    k4xFileClose(f);
    YieldUntil([] { return l.count >= 3; }, 15000);
    // Time for connections beyond the three to show up in the counts.
    YieldFor(200);
    Line("accept notified=%d accepted=%d", l.notifications, l.count);
    for (int i = 0; i < l.count; ++i) {
        char b[8];
        s32 n = Receive(l.accepted[i], b, sizeof b, 3000);
        // After data, one more read tells how the peer ended: 0 for a close, -2 for a connection
        // still open and silent. Without data the first result is simply repeated.
        s32 end = n > 0 ? Receive(l.accepted[i], b + n, 1, 3000) : n;
        Line("peer got %d '%.*s' then %d", (int)n, n > 0 ? (int)n : 0, b, (int)end);
    }

    k4xSocket* h = Connect(Param("halfclose"));
    char b[16] = "";
    // -9 marks a connection that was never made, apart from Receive's own 0, -1 and -2.
    s32 n = h ? Receive(h, b, sizeof b, 3000) : -9;
    s32 end = n > 0 ? Receive(h, b + n, 1, 3000) : n;
    Line("halfclose %d '%.*s' then %d", (int)n, n > 0 ? (int)n : 0, b, (int)end);

    // Wine's recv reads a reset connection as closed (0); send tells.
    k4xSocket* r = Connect(Param("reset"));
    n = r ? Receive(r, b, sizeof b, 3000) : -9;
    s32 sent = r ? k4xSocketSend(r, "x", 1, 0) : -9;
    s32 error = k4xSocketGetError();
    Line("reset recv=%s send=%d err=%d", n <= 0 ? "none" : "data", (int)sent, (int)error);

    k4xSocket* d = Connect(Param("delayed"));
    // Static because the callback is a lambda without captures, the only kind that converts to a
    // plain function pointer.
    static u64 start, fired;
    fired = 0;
    SendAll(d, (const u8*)"go", 2);
    start = k4xTimerGetMs();
    k4xSocketReadable(
        d,
        [](k4xSocket*, void*, void*) -> s32 {
            fired = k4xTimerGetMs();
            return 0;
        },
        NULL);
    // The returned time is compared with start on the same millisecond clock. yield= close to
    // after= means the callback ended the yield early; close to 2000 means it ran its full length.
    u64 ended = k4xDeviceYield(2000);
    Line("delayed fired=%d after=%d yield=%d", fired != 0 ? 1 : 0, (int)(fired - start),
         (int)(ended - start));
}

typedef int (*ConfigSet)(const char* name, const char* value, bool quiet);

void Loss()
{
    void* config[12] = {};
    Line("config ext %d", (int)k4xExtGet("k4xExtEmulatorConfig", config, sizeof config));
    // Slot 2 of the table is called as the function that changes a setting while the application
    // runs.
    ConfigSet set = (ConfigSet)config[2];
    k4xSocket* s = Connect(Param("echo"));
    // Puts one echoed byte into the socket before the loss begins, so that there is something the
    // loss can hold back.
    SendAll(s, (const u8*)"x", 1);
    YieldFor(300);  // the echo is back
    set("SocketNetworkLoss", "true", false);
    Seen seen = {0, 0};
    // Registered while the loss is on and data is waiting; the count after 500 ms shows whether
    // the callback is held back.
    k4xSocketReadable(s, Count, &seen);
    YieldFor(500);
    Line("loss callbacks=%d", seen.count);
    char b[4];
    s32 n = k4xSocketRecv(s, b, sizeof b, 0);
    s32 error = k4xSocketGetError();
    Line("loss recv=%d err=%d detail=%s", (int)n, (int)error, Detail());
    k4xSocket* other = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xInetAddress a = Loopback(Param("echo"));
    k4xResult r = k4xSocketConnect(other, &a, NULL, NULL);
    error = k4xSocketGetError();
    Line("loss connect=%d err=%d", (int)r, (int)error);
    Seen lookup = {0, 0};
    k4xInetAddress found;
    r = k4xInetLookup("localhost", &found, CountLookup, &lookup);
    error = k4xSocketGetError();
    Line("loss lookup=%d err=%d detail=%s", (int)r, (int)error, Detail());
    set("SocketNetworkLoss", "false", false);
    // The registration made during the loss is still in place, so the callback must come without
    // asking again; the receive after it then looks for the byte that has been waiting.
    YieldUntil([&] { return seen.count > 0; }, 3000);
    n = k4xSocketRecv(s, b, sizeof b, 0);
    Line("restored callbacks=%d recv=%d '%.*s'", seen.count, (int)n, n > 0 ? (int)n : 0, b);
}

void Bind()
{
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    k4xResult r = k4xSocketBind(s, NULL, 0);
    k4xInetAddress local;
    k4xSocketGetLocalName(s, &local);
    Line("bind %d port=%d", (int)r, (int)k4xInetNtohs(local.port));
}

void Lookup()
{
    k4xInetAddress a;
    k4xResult r = k4xInetLookup("localhost", &a, NULL, NULL);
    Line("sync localhost %d %08x", (int)r, (unsigned)a.address);
    Seen seen = {0, 0};
    r = k4xInetLookup("localhost", &a, CountLookup, &seen);
    YieldUntil([&] { return seen.count > 0; }, 5000);
    Line("async localhost %d count=%d %08x", (int)r, seen.count, (unsigned)seen.value);

    char own[64];
    strcpy(own, k4xSocketGetString(K4X_SOCKET_HOST_NAME));
    r = k4xInetLookup(own, &a, NULL, NULL);
    Line("own %d found=%d", (int)r, a.address != 0 ? 1 : 0);

    Seen first = {0, 0};
    k4xInetLookup("localhost", &a, CountLookup, &first);
    k4xInetAddress b;
    // Started while the first is still running. Both count into the same Seen, so the line after
    // the cancel covers either of them.
    r = k4xInetLookup("localhost", &b, CountLookup, &first);
    s32 error = k4xSocketGetError();
    Line("second %d err=%d", (int)r, (int)error);
    k4xInetLookupCancel();
    YieldFor(800);  // longer than the delay
    Line("cancelled count=%d", first.count);

    Seen next = {0, 0};
    // Shows whether lookups work again after a cancel.
    r = k4xInetLookup("localhost", &a, CountLookup, &next);
    YieldUntil([&] { return next.count > 0; }, 5000);
    Line("next %d count=%d %08x", (int)r, next.count, (unsigned)next.value);

    char label[80];
    // 64 letters are one more than a DNS label may have, and .invalid is reserved never to exist,
    // so the failure doesn't depend on the network. The text takes 64 + 8 + 1 = 73 of the 80
    // bytes.
    memset(label, 'a', 64);
    strcpy(label + 64, ".invalid");
    r = k4xInetLookup(label, &a, NULL, NULL);
    error = k4xSocketGetError();
    Line("failing sync %d err=%d", (int)r, (int)error);
    // Starts at 7 so that a callback without an address, which stores 0, can be told from no
    // callback at all.
    Seen failing = {0, 7};
    r = k4xInetLookup(label, &a, CountLookup, &failing);
    YieldUntil([&] { return failing.count > 0; }, 5000);
    error = k4xSocketGetError();
    Line("failing async %d count=%d data=%d err=%d", (int)r, failing.count, (int)failing.value, (int)error);
}

void End()
{
    // Neither this listener nor the connection below is closed here; leaving them to the
    // application's end is what the case is about.
    k4xSocket* l = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xSocketBind(l, NULL, 0);
    k4xSocketListen(l, 4);
    k4xSocket* c = Connect(Param("echo"));
    static Seen seen = {0, 0};
    k4xInetAddress* a = new k4xInetAddress;
    k4xResult r = k4xInetLookup("localhost", a, CountLookup, &seen);
    // The command line's case stays; the queued run is told apart by its own
    // setting.
    k4xDeviceExecPushNext("sock_app", "[test]\nafter=1\n", NULL);
    Line("end connected=%d lookup=%d", c != NULL ? 1 : 0, (int)r);
    delete a;  // gone with the application, the lookup still running
}

void After()
{
    Line("after ran");
    // Gives anything left over from the run before a second to make itself felt, before the create
    // below shows whether sockets still work.
    YieldFor(1000);
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    Line("after done create=%d", s != NULL ? 1 : 0);
}

void Port()
{
    k4xSocket* s = Connect(Param("echo"));
    bool sent = s != NULL && SendAll(s, (const u8*)"23", 2);
    char b[4] = "";
    s32 n = sent ? Receive(s, b, 2, 3000) : -1;
    // Turned back into text, this shows which byte order k4xInetToString takes the port to be in.
    k4xInetAddress a = Loopback(80);
    Line("port echo=%d '%.*s' text=%s", (int)n, n > 0 ? (int)n : 0, b, k4xInetToString(&a));
}

}  // namespace

void k4xAppMain(void)
{
    // Must come before the case is looked up: the queued run still has case=end from the command
    // line and would otherwise run End and queue itself again.
    if (Param("after") != 0) {
        After();
        return;
    }
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {{"local", Local}, {"refused", Refused}, {"echo", Echo}, {"http", Http},
                          {"peers", Peers}, {"loss", Loss},       {"bind", Bind}, {"lookup", Lookup},
                          {"end", End},     {"port", Port}};
    for (const Case& c : cases)
        if (strcmp(which, c.name) == 0) {
            c.run();
            // Written only once the case has returned, so a missing "done" tells of a case that
            // didn't get to its end.
            Line("done");
            return;
        }
    Line("no case '%s'", which);
}
