// The socket service over a scripted host: the error map, the pool,
// refused handles and arguments, bind, connect by polling, accept, the
// update loop and network loss.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xmetrics.h"
#include "socket_fakes.h"

namespace {

using SocketTest = SocketWorldTest;

// The address is stored as given, already in network byte order, and just the port is converted.
// On a little-endian machine 0x0100007F lies in memory as 7F 00 00 01, which is 127.0.0.1. The
// memset clears whatever fields are not assigned here.
k4xInetAddress At(u32 address, u16 portHostOrder)
{
    k4xInetAddress a;
    memset(&a, 0, sizeof a);
    a.address = address;
    a.port = k4xInetHtons(portHostOrder);
    return a;
}

// What the callbacks saw, in order.
std::vector<std::string> g_seen;

// A callback that logs its own call. The user pointer must be a C string, since it is read without
// a check. Data is optional: "connect" with data pointing to 1 gives "connect 1", while a NULL
// data leaves the bare word.
s32 Note(k4xSocket* s, void* data, void* user)
{
    std::string line = (const char*)user;
    if (data != NULL)
        line += " " + std::to_string(*(s32*)data);
    g_seen.push_back(line);
    (void)s;
    return 0;
}

// Filled in by the test before the update that runs CloseTwoWhenWritable.
k4xSocket* g_closeInWritable[2];

// Closes two sockets while the update loop is still dispatching. The test puts the socket whose
// callback is running in the first place and another one in the second.
s32 CloseTwoWhenWritable(k4xSocket*, void*, void*)
{
    g_seen.push_back("writable");
    k4xSocketClose(g_closeInWritable[0]);
    k4xSocketClose(g_closeInWritable[1]);
    return 0;
}

// One socket serves all the cases: the fake host fails the next receive with the chosen error, and
// the recorded code and priority are compared. Would-block is the one case expected at priority 0,
// as it is a normal answer from a non-blocking socket.
TEST_F(SocketTest, HostErrorsMapToTheDeviceCodesWithTheirPriorities)
{
    struct Case {
        int host;
        s32 code;
        s32 priority;
    };
    const Case cases[] = {
        {K4X_HOST_EINVAL, K4X_SOCKET_ERR_PARAM, 1},
        {K4X_HOST_WSAEBADF, K4X_SOCKET_ERR_PARAM, 1},
        {K4X_HOST_WSAEINVAL, K4X_SOCKET_ERR_PARAM, 1},
        {K4X_HOST_WSAEADDRNOTAVAIL, K4X_SOCKET_ERR_PARAM, 1},
        {K4X_HOST_WSAEACCES, K4X_SOCKET_ERR_UNAVAIL, 1},
        {K4X_HOST_WSAEPFNOSUPPORT, K4X_SOCKET_ERR_UNSUPPORTED, 1},
        {K4X_HOST_WSAEAFNOSUPPORT, K4X_SOCKET_ERR_UNSUPPORTED, 1},
        {K4X_HOST_EPIPE, K4X_SOCKET_ERR_SHUTDOWN, 1},
        {K4X_HOST_WSAEWOULDBLOCK, K4X_SOCKET_ERR_WOULDBLOCK, 0},
        {K4X_HOST_WSAEINPROGRESS, K4X_SOCKET_ERR_INPROGRESS, 1},
        {K4X_HOST_WSAEALREADY, K4X_SOCKET_ERR_ALREADY, 1},
        {K4X_HOST_WSAENOTSOCK, K4X_SOCKET_ERR_NOTSOCK, 1},
        {K4X_HOST_WSAEMSGSIZE, K4X_SOCKET_ERR_MSGSIZE, 1},
        {K4X_HOST_WSAEADDRINUSE, K4X_SOCKET_ERR_ADDRINUSE, 1},
        {K4X_HOST_WSAENETUNREACH, K4X_SOCKET_ERR_NETDOWN, 1},
        {K4X_HOST_WSAEHOSTUNREACH, K4X_SOCKET_ERR_NETDOWN, 1},
        {K4X_HOST_WSAECONNABORTED, K4X_SOCKET_ERR_CONNRESET, 1},
        {K4X_HOST_WSAECONNRESET, K4X_SOCKET_ERR_CONNRESET, 1},
        {K4X_HOST_WSAEISCONN, K4X_SOCKET_ERR_ISCONN, 1},
        {K4X_HOST_WSAENOTCONN, K4X_SOCKET_ERR_NOTCONN, 1},
        {K4X_HOST_WSAETIMEDOUT, K4X_SOCKET_ERR_TIMEDOUT, 1},
        {K4X_HOST_WSAECONNREFUSED, K4X_SOCKET_ERR_CONNREFUSED, 1},
        // Not in the map: asserted, and never reported as no error.
        {10004, K4X_SOCKET_ERR_GENERIC, 1},
    };
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    ASSERT_NE(nullptr, s);
    char buffer[4];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        host().dataError = c.host;
        EXPECT_EQ(-1, k4xSocketRecv(s, buffer, sizeof buffer, 0));
        SocketError e = TakeError();
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.priority, e.priority);
    }
    // Of the 23 cases just the last is unknown, so exactly one assert must have piled up over the
    // whole loop. A second one would mean that a listed error had dropped out of the map.
    EXPECT_TRUE(world().Asserted("got unknown socket error: 10004"));
    EXPECT_EQ(1u, world().asserts.size());
    // Zero is no error and must not fall into the generic code used for unknown values.
    EXPECT_EQ(0, k4xSocketErrorCode(0));
}

// Fills the pool to its limit, checks that one more is refused, and then that a single close makes
// room for a single create.
TEST_F(SocketTest, ThePoolHoldsThirtyTwoAndACloseMakesRoom)
{
    std::vector<k4xSocket*> open;
    for (int i = 0; i < K4X_SOCKET_MAX; ++i) {
        // Alternates the two valid types, 0 and 1, so the limit is shown to be shared by both and
        // not kept per type.
        open.push_back(k4xSocketCreate(i % 2, 0));
        ASSERT_NE(nullptr, open.back()) << i;
    }
    EXPECT_EQ(32, k4xSocketGetInt(K4X_SOCKET_MAX_SOCKETS));
    EXPECT_EQ(nullptr, k4xSocketCreate(K4X_SOCKET_TCP, 0));
    EXPECT_EQ(K4X_SOCKET_ERR_TOO_MANY, TakeError().code);
    // The refused create asked the host for nothing.
    EXPECT_EQ(32, host().OpenSockets());
    // A record from the middle is freed, so the pool has to find a gap and cannot just count
    // upwards.
    EXPECT_EQ(0, k4xSocketClose(open[5]));
    EXPECT_NE(nullptr, k4xSocketCreate(K4X_SOCKET_UDP, 0));
    EXPECT_EQ(32, host().OpenSockets());
    // The fake keeps closed sockets in its map, so they are skipped. Each one still open must have
    // been made non-blocking and selected for events, the replacement included.
    for (const auto& h : host().sockets)
        if (!h.second.closed) {
            EXPECT_TRUE(h.second.nonBlocking);
            EXPECT_TRUE(h.second.selected);
        }
}

// When several things are wrong at once, the first check in the order decides the code. Type -1
// with protocol 6 reports the type (PARAM), while type 0 with protocol 6 reports the protocol
// (UNSUPPORTED).
TEST_F(SocketTest, CreateRefusesTypeBeforeCountBeforeProtocol)
{
    struct Case {
        s32 type, protocol, code;
    };
    const Case cases[] = {{2, 0, K4X_SOCKET_ERR_PARAM},
                          {-1, 6, K4X_SOCKET_ERR_PARAM},
                          {0, 6, K4X_SOCKET_ERR_UNSUPPORTED},
                          {1, 17, K4X_SOCKET_ERR_UNSUPPORTED}};
    for (const Case& c : cases) {
        EXPECT_EQ(nullptr, k4xSocketCreate(c.type, c.protocol));
        EXPECT_EQ(c.code, TakeError().code) << c.type << " " << c.protocol;
    }
    // With the pool full the count check comes into play: a bad type still wins over it, but
    // protocol 6, UNSUPPORTED a moment ago, now gives TOO_MANY.
    for (int i = 0; i < K4X_SOCKET_MAX; ++i)
        k4xSocketCreate(K4X_SOCKET_TCP, 0);
    EXPECT_EQ(nullptr, k4xSocketCreate(2, 0));
    EXPECT_EQ(K4X_SOCKET_ERR_PARAM, TakeError().code);
    EXPECT_EQ(nullptr, k4xSocketCreate(0, 6));
    EXPECT_EQ(K4X_SOCKET_ERR_TOO_MANY, TakeError().code);
    EXPECT_EQ(0, host().openResult);
}

// A failing event selection has its own error map, apart from the one for data calls: WSAEINVAL
// becomes CONNREFUSED here, where a receive reports PARAM. A value outside this map, such as
// 10099, gives UNSUPPORTED and is written into the text.
TEST_F(SocketTest, AFailedAsyncSelectClosesTheHostSocketAndFreesTheRecord)
{
    struct Case {
        int host;
        s32 code;
        const char* detail;
    };
    const Case cases[] = {
        {K4X_HOST_WSAEINVAL, K4X_SOCKET_ERR_CONNREFUSED, "Socket initialisation failed."},
        {K4X_HOST_WSAEINPROGRESS, K4X_SOCKET_ERR_INPROGRESS, "Socket initialisation failed."},
        {K4X_HOST_WSAENOTSOCK, K4X_SOCKET_ERR_NOTSOCK, "Socket initialisation failed."},
        {K4X_HOST_WSAENETDOWN, K4X_SOCKET_ERR_NETDOWN, "Socket initialisation failed."},
        {K4X_HOST_WSANOTINITIALISED, K4X_SOCKET_ERR_UNAVAIL, "Socket initialisation failed."},
        {10099, K4X_SOCKET_ERR_UNSUPPORTED, "Socket initialisation failed with error code 10099."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        host().asyncSelectResult = c.host;
        EXPECT_EQ(nullptr, k4xSocketCreate(K4X_SOCKET_TCP, 0));
        SocketError e = TakeError();
        EXPECT_EQ(c.code, e.code);
        EXPECT_NE(std::string::npos, e.text.find(std::string(" - ") + c.detail)) << e.text;
        // The host socket was opened before the selection failed, so create has to close it again
        // or it would leak.
        EXPECT_EQ(0, host().OpenSockets());
    }
    // No record stayed taken.
    host().asyncSelectResult = 0;
    // Six creates failed above. Had one of them kept its record, fewer than K4X_SOCKET_MAX would
    // be left and the last creates would fail.
    for (int i = 0; i < K4X_SOCKET_MAX; ++i)
        EXPECT_NE(nullptr, k4xSocketCreate(K4X_SOCKET_TCP, 0)) << i;
}

// Runs each handle-taking call of the list against four bad handles. All of them must fail in the
// same way, before the arguments matter and before the host is asked to send or connect.
TEST_F(SocketTest, ClosedForeignAndNullHandlesAreRefusedAtPriorityTwo)
{
    k4xSocket* closed = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    k4xSocket* live = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    ASSERT_EQ(0, k4xSocketClose(closed));
    // Throws away anything recorded so far, so that the loop sees its own errors.
    TakeError();
    k4xSocket foreign;
    memset(&foreign, 0, sizeof foreign);
    // Points one byte into a live record. A check that the pointer merely lies within the pool
    // would let it through; the handle has to be the exact start of a record.
    k4xSocket* inside = (k4xSocket*)((char*)live + 1);
    k4xInetAddress a = At(0x0100007F, 9);
    char b[4] = {};
    s32 n = 4;
    typedef std::function<s32(k4xSocket*)> Call;
    // The calls are wrapped to share one signature in which non-zero means refused. Accept returns
    // a pointer, so its wrapper turns NULL into 1.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"Close", [](k4xSocket* s) { return k4xSocketClose(s); }},
        {"Connect", [&](k4xSocket* s) { return k4xSocketConnect(s, &a, NULL, NULL); }},
        {"Bind", [](k4xSocket* s) { return k4xSocketBind(s, NULL, 0); }},
        {"Listen", [](k4xSocket* s) { return k4xSocketListen(s, 1); }},
        {"Accept", [](k4xSocket* s) { return k4xSocketAccept(s, NULL, NULL, NULL) == NULL ? 1 : 0; }},
        {"Send", [&](k4xSocket* s) { return k4xSocketSend(s, b, 4, 0); }},
        {"Recv", [&](k4xSocket* s) { return k4xSocketRecv(s, b, 4, 0); }},
        {"SendTo", [&](k4xSocket* s) { return k4xSocketSendTo(s, b, 4, 0, &a); }},
        {"RecvFrom", [&](k4xSocket* s) { return k4xSocketRecvFrom(s, b, 4, 0, &a); }},
        {"Readable", [](k4xSocket* s) { return k4xSocketReadable(s, Note, (void*)"r"); }},
        {"Writable", [](k4xSocket* s) { return k4xSocketWritable(s, Note, (void*)"w"); }},
        {"GetPeerName", [&](k4xSocket* s) { return k4xSocketGetPeerName(s, &a); }},
        {"GetLocalName", [&](k4xSocket* s) { return k4xSocketGetLocalName(s, &a); }},
        {"OptSet", [&](k4xSocket* s) { return k4xSocketOptSet(s, 1, &n, 4); }},
        {"OptGet", [&](k4xSocket* s) { return k4xSocketOptGet(s, 1, b, &n); }},
    };
    const int before = host().sends + (int)host().connectedTo.size();
    for (k4xSocket* bad : {(k4xSocket*)NULL, closed, &foreign, inside}) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(c.first) + (bad == NULL     ? " NULL"
                                                 : bad == closed ? " closed"
                                                                 : " foreign"));
            // Some calls fail with 1 and others with -1, hence the test for anything but 0.
            EXPECT_NE(0, c.second(bad));
            SocketError e = TakeError();
            EXPECT_EQ(K4X_SOCKET_ERR_PARAM, e.code);
            EXPECT_EQ(K4X_ERROR_PRIORITY_MAJOR, e.priority);
            EXPECT_NE(std::string::npos, e.text.find("Invalid k4xSocket handle")) << e.text;
        }
    }
    EXPECT_EQ(before, host().sends + (int)host().connectedTo.size());
    // The live socket is still open: the pointer into its record did not close it.
    EXPECT_EQ(1, host().OpenSockets());
}

// Bad arguments on good handles. The calls have to be refused by the service itself, so the fake
// must have seen no send and no connect at the end.
TEST_F(SocketTest, MissingAddressesBuffersAndNegativeLengthsNeverReachTheHost)
{
    k4xSocket* tcp = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xSocket* udp = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    // A receive on a UDP socket without a local address also reports PARAM. Binding first makes
    // sure that the RecvFrom cases fail for their arguments and not for that reason.
    ASSERT_EQ(0, k4xSocketBind(udp, NULL, 0));
    k4xInetAddress a = At(0x0100007F, 9);
    char b[4];
    const std::vector<std::pair<const char*, std::function<s32()>>> calls = {
        {"Connect NULL", [&] { return k4xSocketConnect(tcp, NULL, NULL, NULL); }},
        {"SendTo NULL address", [&] { return k4xSocketSendTo(udp, b, 4, 0, NULL); }},
        {"RecvFrom NULL address", [&] { return k4xSocketRecvFrom(udp, b, 4, 0, NULL); }},
        {"PeerName NULL", [&] { return k4xSocketGetPeerName(tcp, NULL); }},
        {"LocalName NULL", [&] { return k4xSocketGetLocalName(tcp, NULL); }},
        {"Send NULL buffer", [&] { return k4xSocketSend(tcp, NULL, 4, 0); }},
        {"Recv NULL buffer", [&] { return k4xSocketRecv(tcp, NULL, 1, 0); }},
        {"SendTo NULL buffer", [&] { return k4xSocketSendTo(udp, NULL, 4, 0, &a); }},
        {"Send negative", [&] { return k4xSocketSend(tcp, b, -1, 0); }},
        {"Recv negative", [&] { return k4xSocketRecv(tcp, b, -4, 0); }},
        {"RecvFrom negative", [&] { return k4xSocketRecvFrom(udp, b, -1, 0, &a); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.first);
        EXPECT_NE(0, c.second());
        EXPECT_EQ(K4X_SOCKET_ERR_PARAM, TakeError().code);
    }
    EXPECT_EQ(0, host().sends);
    EXPECT_TRUE(host().connectedTo.empty());
}

// Follows one UDP socket from having no local address to having one. The same receive is refused
// before the first datagram is sent and works after it.
TEST_F(SocketTest, DatagramCallsNeedUdpAndReceiveNeedsALocalAddress)
{
    k4xSocket* tcp = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xSocket* udp = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    k4xInetAddress a = At(0x0100007F, 9), from;
    char b[4] = {};
    EXPECT_EQ(-1, k4xSocketSendTo(tcp, b, 4, 0, &a));
    EXPECT_EQ(K4X_SOCKET_ERR_UNSUPPORTED, TakeError().code);
    EXPECT_EQ(-1, k4xSocketRecvFrom(tcp, b, 4, 0, &from));
    EXPECT_EQ(K4X_SOCKET_ERR_UNSUPPORTED, TakeError().code);
    // The type is right this time, so the code changes from UNSUPPORTED to PARAM: what is lacking
    // is a local address.
    EXPECT_EQ(-1, k4xSocketRecvFrom(udp, b, 4, 0, &from));
    EXPECT_EQ(K4X_SOCKET_ERR_PARAM, TakeError().code);
    // A datagram sent gives it one.
    EXPECT_EQ(4, k4xSocketSendTo(udp, b, 4, 0, &a));
    EXPECT_EQ(4, k4xSocketRecvFrom(udp, b, 4, 0, &from));
    EXPECT_EQ(0x0100007Fu, from.address);
    // The port stays in network order inside the address; k4xInetToString turns it back for the
    // text.
    EXPECT_EQ(k4xInetHtons(12345), from.port);
    EXPECT_STREQ("127.0.0.1:12345", k4xInetToString(&from));
    // Bound by the datagram: a bind now is refused.
    EXPECT_EQ(1, k4xSocketBind(udp, NULL, 0));
    EXPECT_EQ(K4X_SOCKET_ERR_PARAM, TakeError().code);
}

// The counters follow the bytes really moved, so a failed transfer must leave them alone.
TEST_F(SocketTest, TransfersCountTheirBytesInTheMetrics)
{
    const char* sent = "Quorvex System/Socket/Bytes sent";
    const char* received = "Quorvex System/Socket/Bytes received";
    // The counters may already hold bytes from earlier tests in the same process, so only the
    // differences are compared.
    s64 sent0 = k4xMetricsGetInt(sent), received0 = k4xMetricsGetInt(received);
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    char b[100];
    EXPECT_EQ(100, k4xSocketSend(s, b, 100, 0));
    EXPECT_EQ(60, k4xSocketRecv(s, b, 60, 0));
    host().dataError = K4X_HOST_WSAEWOULDBLOCK;
    // This send fails, so the total must stay at 100 and not reach 200.
    EXPECT_EQ(-1, k4xSocketSend(s, b, 100, 0));
    EXPECT_EQ(100, k4xMetricsGetInt(sent) - sent0);
    EXPECT_EQ(60, k4xMetricsGetInt(received) - received0);
    EXPECT_FALSE(k4xMetricsFind(sent)->frameReset);
    EXPECT_FALSE(k4xMetricsFind(received)->frameReset);
}

// Flag value 1 passes without an assert. Other bits are reported, yet the transfer still goes
// through with its full length.
TEST_F(SocketTest, FlagsBeyondBitZeroAssertOnceAndAreNeverPassedOn)
{
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    char b[4];
    EXPECT_EQ(4, k4xSocketSend(s, b, 4, 1));
    EXPECT_TRUE(world().asserts.empty());
    // 6 has bits 1 and 2 set, and this first offence raises the assert. The receive after it, with
    // flag 2, must not raise another, so send and receive share the one-time report.
    EXPECT_EQ(4, k4xSocketSend(s, b, 4, 6));
    EXPECT_EQ(4, k4xSocketRecv(s, b, 4, 2));
    ASSERT_EQ(1u, world().asserts.size());
    EXPECT_NE(std::string::npos, world().asserts[0].find("not all socekt flags handled: 6"));
    EXPECT_NE(std::string::npos, world().asserts[0].find("!flags"));
}

// Each case binds a new socket with no address. An unusable value falls back to port 0 and leaves
// a trace: 70000 does not fit 16 bits, "12x" has a trailing letter and "" has no digits.
TEST_F(SocketTest, BindTakesQvClientPortForPortZeroAndIgnoresABadOne)
{
    struct Case {
        const char* env;  // NULL: unset
        u16 port;         // host order, as bound
    };
    const Case cases[] = {{"5000", 5000}, {NULL, 0}, {"abc", 0}, {"70000", 0}, {"", 0}, {"12x", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env != NULL ? c.env : "unset");
        if (c.env != NULL)
            setenv("QV_CLIENT_PORT", c.env, 1);
        else
            unsetenv("QV_CLIENT_PORT");
        // Otherwise the trace of an earlier bad value would satisfy the check for a later case.
        world().traces.clear();
        k4xSocket* s = k4xSocketCreate(K4X_SOCKET_UDP, 0);
        ASSERT_EQ(0, k4xSocketBind(s, NULL, 0));
        // The last entry of the host's map is taken as the socket created just before; other tests
        // here find their host handle in the same way.
        const FakeHostSocket& h = host().sockets.rbegin()->second;
        EXPECT_EQ(0u, h.boundAddress);
        EXPECT_EQ(k4xInetHtons(c.port), h.boundPort);
        // A trace is expected when the variable is set but gave no port. Unset also binds port 0,
        // but silently.
        EXPECT_EQ(c.env != NULL && c.port == 0, world().Traced("QV_CLIENT_PORT ignored"));
        k4xSocketClose(s);
    }
    unsetenv("QV_CLIENT_PORT");
    // A port given wins over the variable.
    setenv("QV_CLIENT_PORT", "5000", 1);
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    k4xInetAddress a = At(0, 7000);
    // The last argument asks for address reuse, which must reach the host as a single option and
    // show up in the trace.
    ASSERT_EQ(0, k4xSocketBind(s, &a, 1));
    EXPECT_EQ(k4xInetHtons(7000), host().sockets.rbegin()->second.boundPort);
    ASSERT_EQ(1u, host().sockets.rbegin()->second.options.size());
    EXPECT_EQ(K4X_HOST_OPT_REUSEADDR, host().sockets.rbegin()->second.options[0].first);
    EXPECT_TRUE(world().Traced("[reuse]"));
    // The environment belongs to the whole process, so a value left here would change the binds of
    // later tests.
    unsetenv("QV_CLIENT_PORT");
}

// A refused bind returns 1 and passes the host's error on through the usual map.
TEST_F(SocketTest, ABindTheHostRefusesIsReported)
{
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    host().bindResult = K4X_HOST_WSAEADDRNOTAVAIL;
    k4xInetAddress foreign = At(0x08080808, 80);
    EXPECT_EQ(1, k4xSocketBind(s, &foreign, 0));
    EXPECT_EQ(K4X_SOCKET_ERR_PARAM, TakeError().code);
    EXPECT_TRUE(world().Traced("bind error: 10049"));
    EXPECT_TRUE(world().Traced("bind failed"));
    host().bindResult = K4X_HOST_WSAEADDRINUSE;
    // The same socket is tried again. ADDRINUSE comes from the host, which shows that the first
    // failure did not mark the socket as bound; a bound one would be refused with PARAM.
    EXPECT_EQ(1, k4xSocketBind(s, NULL, 0));
    EXPECT_EQ(K4X_SOCKET_ERR_ADDRINUSE, TakeError().code);
}

// A pending connect is polled by asking the host to connect again on later updates. In the
// "refused" case would-block starts the wait, WSAEALREADY keeps it going and WSAECONNABORTED ends
// it with 1. While pending, WSAEINVAL also means wait, and WSAEISCONN means success, reported as
// 0.
TEST_F(SocketTest, APendingConnectIsWatchedUntilItEndsAndReportsOnce)
{
    struct Case {
        const char* name;
        std::vector<int> answers;  // the host's connect answers
        s32 firstCode;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"refused",
         {K4X_HOST_WSAEWOULDBLOCK, K4X_HOST_WSAEALREADY, K4X_HOST_WSAECONNABORTED},
         K4X_SOCKET_ERR_INPROGRESS,
         {"connect 1"}},
        {"connected",
         {K4X_HOST_WSAEWOULDBLOCK, K4X_HOST_WSAEINVAL, K4X_HOST_WSAEISCONN},
         K4X_SOCKET_ERR_INPROGRESS,
         {"connect 0"}},
        {"at once", {0}, K4X_SOCKET_ERR_NONE, {"connect 0"}},
        {"failed at once", {K4X_HOST_WSAECONNREFUSED}, K4X_SOCKET_ERR_CONNREFUSED, {"connect 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh host, because the connect attempts are counted from zero below.
        WorldReset();
        g_seen.clear();
        k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
        host().connectAnswers[host().sockets.rbegin()->first] = c.answers;
        k4xInetAddress a = At(0x0100007F, 1);
        // Returns 0 just for a connection made at once; a pending one returns 1 like a failure,
        // and the recorded code tells the two apart.
        EXPECT_EQ(c.answers[0] == 0 ? 0 : 1, k4xSocketConnect(s, &a, Note, (void*)"connect"));
        EXPECT_EQ(c.firstCode, TakeError().code);
        // While it is pending no data moves.
        char b[1];
        if (c.firstCode == K4X_SOCKET_ERR_INPROGRESS) {
            EXPECT_EQ(-1, k4xSocketSend(s, b, 1, 0));
            EXPECT_EQ(K4X_SOCKET_ERR_NOTCONN, TakeError().code);
            EXPECT_EQ(-1, k4xSocketRecv(s, b, 1, 0));
            EXPECT_EQ(K4X_SOCKET_ERR_NOTCONN, TakeError().code);
            EXPECT_EQ(0, host().sends);
        }
        // Six updates are more than the longest script of three answers needs, so a result
        // reported twice would show up in g_seen.
        for (int i = 0; i < 6; ++i)
            k4xSocketUpdate();
        EXPECT_EQ(c.seen, g_seen);
        // Once it ended, nothing watches it any more.
        const size_t attempts = host().connectedTo.size();
        k4xSocketUpdate();
        EXPECT_EQ(attempts, host().connectedTo.size());
        // One attempt per scripted answer at most: the first from the connect itself, the others
        // from the updates.
        EXPECT_LE(attempts, c.answers.size());
    }
}

// The watch must not depend on a registered callback, or a caller who passes NULL would stay in
// the pending state and could never send.
TEST_F(SocketTest, APendingConnectWithoutACallbackIsWatchedToo)
{
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    host().connectAnswers[host().sockets.rbegin()->first] = {K4X_HOST_WSAEWOULDBLOCK, K4X_HOST_WSAEALREADY,
                                                             K4X_HOST_WSAEISCONN};
    k4xInetAddress a = At(0x0100007F, 1);
    EXPECT_EQ(1, k4xSocketConnect(s, &a, NULL, NULL));
    for (int i = 0; i < 4; ++i)
        k4xSocketUpdate();
    // One attempt by the connect and two by the updates. The remaining updates add none, since
    // WSAEISCONN ended the watch.
    EXPECT_EQ(3u, host().connectedTo.size());
    char b[2];
    EXPECT_EQ(2, k4xSocketSend(s, b, 2, 0));
}

// A second connect on a pending socket still returns 1, but its callback and user pointer take the
// place of the first ones.
TEST_F(SocketTest, ConnectReplacesTheSocketsConnectCallback)
{
    g_seen.clear();
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xHostSocket h = host().sockets.rbegin()->first;
    host().connectAnswers[h] = {K4X_HOST_WSAEWOULDBLOCK};
    k4xInetAddress a = At(0x0100007F, 1);
    k4xSocketConnect(s, &a, Note, (void*)"first");
    EXPECT_EQ(1, k4xSocketConnect(s, &a, Note, (void*)"second"));
    // The host now says connected, so the next update finishes the attempt. Only "second 0" may
    // appear; a "first 0" would mean that the old registration had survived.
    host().connectAnswers[h] = {K4X_HOST_WSAEISCONN};
    k4xSocketUpdate();
    EXPECT_EQ(std::vector<std::string>({"second 0"}), g_seen);
}

// Writable callbacks run before readable ones in an update. Here the writable callback of a closes
// a and b, so their readable callbacks must be dropped although the host has already reported both
// sockets as ready. The untouched c still gets its call.
TEST_F(SocketTest, ACloseInsideTheWritableCallbackDropsReadableCallbacks)
{
    g_seen.clear();
    k4xSocket* a = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xHostSocket ha = host().sockets.rbegin()->first;
    k4xSocket* b = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xHostSocket hb = host().sockets.rbegin()->first;
    k4xSocket* c = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xHostSocket hc = host().sockets.rbegin()->first;
    g_closeInWritable[0] = a;
    g_closeInWritable[1] = b;
    ASSERT_EQ(0, k4xSocketWritable(a, CloseTwoWhenWritable, NULL));
    ASSERT_EQ(0, k4xSocketReadable(a, Note, (void*)"a readable"));
    ASSERT_EQ(0, k4xSocketReadable(b, Note, (void*)"b readable"));
    ASSERT_EQ(0, k4xSocketReadable(c, Note, (void*)"c readable"));
    host().readable = {ha, hb, hc};
    host().writable = {ha};
    k4xSocketUpdate();
    EXPECT_EQ(std::vector<std::string>({"writable", "c readable"}), g_seen);
    // One-shot: c's callback is gone; nothing is asked of the host then.
    g_seen.clear();
    host().readable = {hc};
    const int selects = host().selectCalls;
    k4xSocketUpdate();
    EXPECT_TRUE(g_seen.empty());
    // With no callback left to serve, the update skips the select altogether.
    EXPECT_EQ(selects, host().selectCalls);
    // Each select was made with a timeout of 0, so an update never waits on the host.
    EXPECT_EQ(std::vector<s32>(host().selectTimeouts.size(), 0), host().selectTimeouts);
}

// Accepts every waiting connection, as an application's accept callback
// does; the last (NULL) accept registers it again.
std::vector<k4xSocket*> g_accepted;
s32 AcceptAll(k4xSocket* listener, void*, void*);
// Loops until accept returns NULL. That last call matters: leaving the loop earlier would leave no
// notification registered, and later connections would go unannounced.
s32 AcceptAll(k4xSocket* listener, void*, void*)
{
    g_seen.push_back("accept");
    while (k4xSocket* s = k4xSocketAccept(listener, NULL, AcceptAll, NULL))
        g_accepted.push_back(s);
    return 0;
}

// Three connections arrive one at a time. Each must cause one notification and one accepted
// socket, and the notification must be registered again in between.
TEST_F(SocketTest, EachArrivingConnectionFiresTheAcceptNotificationOnce)
{
    g_seen.clear();
    g_accepted.clear();
    k4xSocket* l = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xHostSocket hl = host().sockets.rbegin()->first;
    ASSERT_EQ(0, k4xSocketBind(l, NULL, 0));
    ASSERT_EQ(0, k4xSocketListen(l, 4));
    k4xInetAddress peer;
    // Nothing is waiting yet, so this returns NULL with WOULDBLOCK, and it is also what registers
    // AcceptAll for the first arrival.
    EXPECT_EQ(nullptr, k4xSocketAccept(l, &peer, AcceptAll, NULL));
    EXPECT_EQ(K4X_SOCKET_ERR_WOULDBLOCK, TakeError().code);
    for (int i = 0; i < 3; ++i) {
        // Indexing the map creates the host-side socket that the accept will hand out under this
        // number.
        host().sockets[500 + i];
        host().pendingAccepts.push_back(500 + i);
        host().readable.insert(hl);
        k4xSocketUpdate();
        k4xSocketUpdate();  // nothing more waits
    }
    EXPECT_EQ(std::vector<std::string>(3, "accept"), g_seen);
    ASSERT_EQ(3u, g_accepted.size());
    // The listener and the three accepted sockets, which take records from the same pool.
    EXPECT_EQ(4u, g_k4xSocketGlobals.openCount);
    // The accepted records are set up as created ones are.
    EXPECT_TRUE(host().sockets[501].selected);
    EXPECT_TRUE(host().sockets[501].nonBlocking);
}

// Simulated loss is switched on while a readable callback is registered. Data calls then look as
// if they would block, connect reports the network as down, and callbacks are held back rather
// than thrown away.
TEST_F(SocketTest, NetworkLossStopsDataConnectsAndCallbacks)
{
    g_seen.clear();
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xHostSocket h = host().sockets.rbegin()->first;
    ASSERT_EQ(0, k4xSocketReadable(s, Note, (void*)"readable"));
    SetConfig("SocketNetworkLoss", "true");
    char b[4];
    k4xInetAddress a = At(0x0100007F, 80);
    const std::vector<std::pair<const char*, std::function<s32()>>> data = {
        {"Send", [&] { return k4xSocketSend(s, b, 4, 0); }},
        {"Recv", [&] { return k4xSocketRecv(s, b, 4, 0); }},
        {"SendTo", [&] { return k4xSocketSendTo(s, b, 4, 0, &a); }},
        {"RecvFrom", [&] { return k4xSocketRecvFrom(s, b, 4, 0, &a); }},
    };
    // The socket is TCP, so SendTo and RecvFrom would normally answer UNSUPPORTED. Getting
    // WOULDBLOCK shows that the loss is checked before the socket type.
    for (const auto& c : data) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(-1, c.second());
        SocketError e = TakeError();
        EXPECT_EQ(K4X_SOCKET_ERR_WOULDBLOCK, e.code);
        EXPECT_EQ(K4X_ERROR_PRIORITY_MINOR, e.priority);
        EXPECT_NE(std::string::npos, e.text.find(" - Simulated network loss")) << e.text;
    }
    EXPECT_EQ(1, k4xSocketConnect(s, &a, NULL, NULL));
    EXPECT_EQ(K4X_SOCKET_ERR_NETDOWN, TakeError().code);
    // The host reports data, yet the update must not pass it on during the loss.
    host().readable = {h};
    k4xSocketUpdate();
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(0, host().sends);
    EXPECT_TRUE(host().connectedTo.empty());
    SetConfig("SocketNetworkLoss", "false");
    // The callback registered before the loss fires now, without having been registered again.
    k4xSocketUpdate();
    EXPECT_EQ(std::vector<std::string>({"readable"}), g_seen);
}

// Sockets left open by the application are closed when the service goes down, and their callbacks
// go with them.
TEST_F(SocketTest, TerminateClosesEverySocketAndTheHost)
{
    for (int i = 0; i < 3; ++i)
        k4xSocketCreate(K4X_SOCKET_TCP, 0);
    // Gives terminate a registration to remove; one left behind would refer to a closed socket.
    k4xSocketReadable(g_k4xSocketGlobals.open[1], Note, (void*)"r");
    k4xDeviceTerminate(K4X_DEVICE_INIT_SOCKET);
    EXPECT_EQ(0, host().OpenSockets());
    EXPECT_EQ(1, host().cleanups);
    EXPECT_FALSE(k4xCallbacksIsRegistered(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_READABLE, NULL));
    // Down: every call answers UNAVAIL.
    EXPECT_EQ(nullptr, k4xSocketCreate(K4X_SOCKET_TCP, 0));
    EXPECT_EQ(K4X_SOCKET_ERR_UNAVAIL, TakeError().code);
    EXPECT_EQ(-1, k4xSocketGetInt(0));
    EXPECT_EQ(K4X_SOCKET_ERR_UNAVAIL, TakeError().code);
}

// The startup answer has to be set before k4xDeviceInit, which runs the start. When the host
// refuses, the service must not count as initialised, and create answers UNAVAIL just as it does
// after a terminate.
TEST_F(SocketTest, AFailedStartLeavesTheServiceDown)
{
    WorldReset(4, 25, false);
    host().startupResult = K4X_HOST_WSASYSNOTREADY;
    k4xDeviceInit(K4X_DEVICE_INIT_SOCKET);
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOCKET));
    EXPECT_EQ(nullptr, k4xSocketCreate(K4X_SOCKET_TCP, 0));
    EXPECT_EQ(K4X_SOCKET_ERR_UNAVAIL, TakeError().code);
}

}  // namespace
