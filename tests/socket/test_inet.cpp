// Internet addresses (the record, texts, the port rule of old
// applications), the device's properties and the host-name lookup with its
// generations, over the scripted host.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "socket_fakes.h"

namespace {

using InetTest = SocketWorldTest;

k4xInetAddress Record(u32 address, u16 port)
{
    k4xInetAddress a;
    memset(&a, 0, sizeof a);
    a.address = address;
    a.port = port;
    return a;
}

// The offsets are part of the interface with applications, so a field may not move or grow. The
// name takes 128 bytes (1 to 128), the address starts at 132, the next multiple of four after
// isShortName, and 130 bytes remain from text to the end.
TEST(InetRecord, HasTheApplicationsLayout)
{
    EXPECT_EQ(268u, sizeof(k4xInetAddress));
    EXPECT_EQ(0u, offsetof(k4xInetAddress, isName));
    EXPECT_EQ(1u, offsetof(k4xInetAddress, name));
    EXPECT_EQ(129u, offsetof(k4xInetAddress, isShortName));
    EXPECT_EQ(132u, offsetof(k4xInetAddress, address));
    EXPECT_EQ(136u, offsetof(k4xInetAddress, port));
    EXPECT_EQ(138u, offsetof(k4xInetAddress, text));
}

TEST_F(InetTest, AtonTakesTheFormsOfInetAddrAndTheBroadcastAddress)
{
    struct Case {
        const char* text;
        k4xResult result;
        u32 address;
    };
    const Case cases[] = {
        {"127.0.0.1", 0, 0x0100007F},
        {"255.255.255.255", 0, 0xFFFFFFFF},
        {"0.0.0.0", 0, 0},
        {"10.1.2.3", 0, 0x0302010A},
        {"1.2.3", 0, 0x03000201},
        {"1.2.65535", 0, 0xFFFF0201},
        {"127.1", 0, 0x0100007F},
        {"2130706433", 0, 0x0100007F},
        {"0x7f.0.0.1", 0, 0x0100007F},
        {"0X7F.0xA.0.1", 0, 0x01000A7F},
        {"010.0.0.1", 0, 0x01000008},
        {"0001.1.1.1", 0, 0x01010101},
        {"0xffffffff", 0, 0xFFFFFFFF},
        {"0", 0, 0},
        {"256.1.1.1", 1, 0xFFFFFFFF},
        {"1.2.65536", 1, 0xFFFFFFFF},
        {"1.256.0", 1, 0xFFFFFFFF},
        {"4294967296", 1, 0xFFFFFFFF},
        {"0x100000000", 1, 0xFFFFFFFF},
        {"08.1.1.1", 1, 0xFFFFFFFF},
        {"0x.1.1.1", 1, 0xFFFFFFFF},
        {"", 1, 0xFFFFFFFF},
        {"1.2.3.4.5", 1, 0xFFFFFFFF},
        {"1..2.3", 1, 0xFFFFFFFF},
        {"1.2.3.", 1, 0xFFFFFFFF},
        {" 1.2.3.4", 1, 0xFFFFFFFF},
        {"1.2.3.4x", 1, 0xFFFFFFFF},
        {"-1.2.3.4", 1, 0xFFFFFFFF},
        {"0x7g.0.0.1", 1, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // No case expects this value, so a call that leaves the output unwritten fails the test.
        u32 out = 0x12345678;
        EXPECT_EQ(c.result, k4xInetAton(&out, c.text)) << c.text;
        EXPECT_EQ(c.address, out) << c.text;
    }
    EXPECT_TRUE(world().Traced("k4xInetAton: '1.2.3'"));
}

TEST_F(InetTest, NtoaNeedsRoomForTheTerminator)
{
    char b[16];
    memset(b, 'x', sizeof b);
    EXPECT_EQ(nullptr, k4xInetNtoa(0x0100007F, b, 9));
    EXPECT_EQ('x', b[0]);
    EXPECT_TRUE(world().Traced("k4xInetNtoa: buffer to short"));
    EXPECT_EQ(b, k4xInetNtoa(0x0100007F, b, 10));
    EXPECT_STREQ("127.0.0.1", b);
    EXPECT_EQ(nullptr, k4xInetNtoa(0xFFFFFFFF, b, 15));
    EXPECT_STREQ("255.255.255.255", k4xInetNtoa(0xFFFFFFFF, b, 16));
    EXPECT_EQ(nullptr, k4xInetNtoa(0x0100007F, NULL, 16));
    EXPECT_EQ(K4X_SOCKET_ERR_PARAM, TakeError().code);
}

TEST_F(InetTest, SwapsAreTheirOwnInverse)
{
    EXPECT_EQ(0x78563412u, k4xInetHtonl(0x12345678));
    EXPECT_EQ(0x12345678u, k4xInetNtohl(k4xInetHtonl(0x12345678)));
    // 80 is 0x0050, so swapped it is 0x5000, the form in which the tests below write port 80 in
    // network order.
    EXPECT_EQ(0x5000, k4xInetHtons(80));
    EXPECT_EQ(80, k4xInetNtohs(0x5000));
}

// Not a fixture test, because each case starts its own world with the version that decides the
// port's byte order. For 2.5 the port is taken as network order, so a plain 80 (0x0050) shows as
// 0x5000, which is 20480. A name wins over the address and port also present in the record, and a
// short name shows as "@" and its first six characters.
TEST(InetText, ShowsNamesShortNamesAndAddressesWithThePortForTheVersion)
{
    struct Case {
        const char* name;
        u8 major, minor;
        k4xInetAddress record;
        const char* text;
    };
    k4xInetAddress name = Record(0x0100007F, 80), shortName, longName;
    name.isName = 1;
    strcpy(name.name, "example.org");
    shortName = name;
    shortName.isShortName = 1;
    longName = name;
    // All 128 bytes are filled, so the text has to stop at 127 characters by the field's size
    // alone.
    memset(longName.name, 'n', sizeof longName.name);  // no terminator
    const Case cases[] = {
        {"3.0 network order", 3, 0, Record(0x0100007F, 0x5000), "127.0.0.1:80"},
        {"2.3 host order", 2, 3, Record(0x0100007F, 80), "127.0.0.1:80"},
        {"2.0 host order", 2, 0, Record(0x0100007F, 80), "127.0.0.1:80"},
        {"2.5 network order", 2, 5, Record(0x0100007F, 80), "127.0.0.1:20480"},
        {"name", 4, 25, name, "example.org"},
        {"short name", 4, 25, shortName, "@exampl"},
        {"unterminated name", 4, 25, longName, nullptr},
    };
    // A copy, since k4xInetToString writes into the record's own text field and returns a pointer
    // to it.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        WorldReset(c.major, c.minor);
        char* text = k4xInetToString(&c.record);
        EXPECT_EQ(c.record.text, text);
        if (c.text != nullptr)
            EXPECT_STREQ(c.text, text);
        else
            EXPECT_EQ(std::string(127, 'n'), text);
        WorldEnd();
    }
}

TEST(InetPortRule, OldApplicationsKeepThePortInHostOrderEverywhere)
{
    struct Case {
        u8 major, minor;
        u16 written;  // what the application puts in the record
        u16 onWire;   // network order, as the host gets it
    };
    // 2.3 and 2.4 write 80 and the host gets 0x5000. For 3.0 the number passes unchanged, even the
    // 80 that was never swapped.
    const Case cases[] = {{2, 3, 80, 0x5000}, {3, 0, 0x5000, 0x5000}, {3, 0, 80, 80}, {2, 4, 80, 0x5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        WorldReset(c.major, c.minor);
        k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
        k4xInetAddress a = Record(0x0100007F, c.written);
        k4xSocketConnect(s, &a, NULL, NULL);
        // An assertion that ends the test, because the next line reads the first element.
        ASSERT_EQ(1u, world().host.connectedTo.size());
        EXPECT_EQ(c.onWire, world().host.connectedTo[0].second);
        // Filled from the host, the record keeps the port the same way.
        k4xInetAddress peer;
        ASSERT_EQ(0, k4xSocketGetPeerName(s, &peer));
        EXPECT_EQ(c.written, peer.port);
        WorldEnd();
    }
}

// An unknown property, or one of the other type, gives -1 or an empty string together with the
// parameter error: 2 is an integer property, so it fails when asked for as a string. TakeError
// clears the error after each case, so none carries over into the next.
TEST_F(InetTest, PropertiesReadTheDeviceSettingsAndTheHost)
{
    struct Case {
        s32 property;
        s32 value;
    };
    const Case ints[] = {{0, 32}, {1, 1}, {2, 4}, {6, 1}, {7, -1}, {-1, -1}, {3, -1}};
    for (const Case& c : ints) {
        EXPECT_EQ(c.value, k4xSocketGetInt(c.property)) << c.property;
        EXPECT_EQ(c.value == -1 ? K4X_SOCKET_ERR_PARAM : 0, TakeError().code) << c.property;
    }
    EXPECT_STREQ("example.org", k4xSocketGetString(K4X_SOCKET_DOMAIN_NAME));
    EXPECT_STREQ("fakehost", k4xSocketGetString(K4X_SOCKET_HOST_NAME));
    // Settings changed while the services run show at the next query. A host name of 80 characters
    // comes back cut to 63.
    SetConfig("SocketHostName", std::string(80, 'h').c_str());
    EXPECT_EQ(std::string(63, 'h'), k4xSocketGetString(K4X_SOCKET_HOST_NAME));
    SetConfig("SocketHTTPProxy", "proxy:8080");
    EXPECT_STREQ("proxy:8080", k4xSocketGetString(K4X_SOCKET_HTTP_PROXY));
    EXPECT_EQ(0, TakeError().code);
    EXPECT_STREQ("", k4xSocketGetString(2));
    EXPECT_EQ(K4X_SOCKET_ERR_PARAM, TakeError().code);
}

// The lookup callbacks' calls: the address found, or 0 for none.
std::vector<u32> g_found;
// The record the pending lookup was given; Found checks that it gets this very pointer back.
k4xInetAddress* g_record;

// Pushing 0 for a call without data lets a test tell a lookup that failed from a callback that
// never came, which leaves g_found empty.
s32 Found(void* data, void* user)
{
    EXPECT_EQ((void*)&g_found, user);
    if (data != NULL) {
        EXPECT_EQ(g_record, data);
    }
    g_found.push_back(data != NULL ? ((k4xInetAddress*)data)->address : 0);
    return 0;
}

class LookupTest : public InetTest {
protected:
    void SetUp() override
    {
        // The base class comes first: it makes a new host, which would lose names set before it.
        InetTest::SetUp();
        g_found.clear();
        host().names = {{"localhost", 0x0100007F}, {"other", 0x0200000A}};
        memset(&record, 0, sizeof record);
        g_record = &record;
    }
    // Threads still waiting end (and free their jobs).
    void TearDown() override
    {
        // Must come before the world ends, since the list of started threads belongs to the host
        // and the next reset replaces it.
        host().RunThreads();
        InetTest::TearDown();
    }
    // Passing a callback makes the lookup asynchronous; NULL in its place, as in the direct calls
    // below, makes it wait for the answer. A 0 from here means only that the lookup was taken on,
    // not that the name was found.
    k4xResult Async(const char* name) { return k4xInetLookup(name, &record, Found, &g_found); }
    k4xInetAddress record;
};

TEST_F(LookupTest, SynchronousLookupWaitsTheDelayAndAnswersAtOnce)
{
    SetConfig("SocketDNSDelay", "50");
    EXPECT_EQ(0, k4xInetLookup("localhost", &record, NULL, NULL));
    EXPECT_EQ(0x0100007Fu, record.address);
    // The message pump has to run during the delay, so the wait may not be one plain sleep.
    EXPECT_GT(world().pumps, 0);
    EXPECT_TRUE(world().Traced("k4xInetLookup (synchronous): done DNS: '127.0.0.1:0'"));
    EXPECT_EQ(1, k4xInetLookup("nowhere", &record, NULL, NULL));
    SocketError e = TakeError();
    EXPECT_EQ(K4X_SOCKET_ERR_UNKNOWN_HOST, e.code);
    EXPECT_EQ(0u, record.address);
    EXPECT_TRUE(world().Traced("k4xInetLookup (synchronous) failed on: 'nowhere'"));
}

// The scripted host runs a thread only when told to, which keeps three steps apart: the call
// starts the thread, RunThreads lets it resolve the name, and the following k4xSocketUpdate fills
// the record and calls Found. An update before the thread has finished delivers nothing.
TEST_F(LookupTest, AsynchronousLookupCompletesAtTheUpdate)
{
    EXPECT_EQ(0, Async("localhost"));
    EXPECT_EQ(1u, host().threads.size());
    k4xSocketUpdate();
    EXPECT_TRUE(g_found.empty());
    host().RunThreads();
    EXPECT_EQ(0u, record.address);  // only the device thread writes it
    k4xSocketUpdate();
    EXPECT_EQ(std::vector<u32>({0x0100007F}), g_found);
    EXPECT_EQ(0x0100007Fu, record.address);
    // A failing one delivers no data and records nothing.
    EXPECT_EQ(0, Async("nowhere"));
    host().RunThreads();
    k4xSocketUpdate();
    EXPECT_EQ(std::vector<u32>({0x0100007F, 0}), g_found);
    EXPECT_EQ(0, TakeError().code);
}

TEST_F(LookupTest, OneLookupAtATime)
{
    EXPECT_EQ(0, Async("localhost"));
    k4xInetAddress other;
    // The user pointer is NULL, so Found's own check would fail if this refused lookup ever called
    // it.
    EXPECT_EQ(1, k4xInetLookup("other", &other, Found, NULL));
    SocketError e = TakeError();
    EXPECT_EQ(K4X_SOCKET_ERR_ALREADY, e.code);
    EXPECT_NE(std::string::npos, e.text.find("DNS lookup already in progress"));
    // A synchronous lookup is refused as well while an asynchronous one is pending.
    EXPECT_EQ(1, k4xInetLookup("other", &other, NULL, NULL));
    EXPECT_EQ(K4X_SOCKET_ERR_ALREADY, TakeError().code);
}

TEST_F(LookupTest, ACancelledOrSupersededLookupWritesNothing)
{
    EXPECT_EQ(0, Async("other"));
    // A pattern no answer contains, so any write to the address after the cancel would show.
    memset(&record, 0x5A, sizeof record);
    k4xInetLookupCancel();
    EXPECT_TRUE(world().Traced("k4xInetLookupCancel: reg=1"));
    host().RunThreads();  // the cancelled thread ends now
    k4xSocketUpdate();
    EXPECT_TRUE(g_found.empty());
    EXPECT_EQ(0x5A5A5A5Au, record.address);

    // The next lookup works, and a thread of an older one finishing after
    // it started changes nothing.
    EXPECT_EQ(0, Async("other"));
    // Taken off the host's list so that RunThreads passes it by; it is run by hand after the newer
    // lookup's thread. Its answer would be 0x0200000A, and finding only 0x0100007F shows that the
    // older result was dropped.
    FakeThread stale = host().threads[0];
    host().threads.clear();
    k4xInetLookupCancel();
    EXPECT_EQ(0, Async("localhost"));
    host().RunThreads();
    stale.body(stale.argument);
    k4xSocketUpdate();
    EXPECT_EQ(std::vector<u32>({0x0100007F}), g_found);
    EXPECT_EQ(0x0100007Fu, record.address);
    // The lookup has been delivered, so nothing is left to cancel: the trace says reg=0, and no
    // error is recorded.
    k4xInetLookupCancel();
    EXPECT_TRUE(world().Traced("k4xInetLookupCancel: reg=0"));
    EXPECT_EQ(0, TakeError().code);
}

TEST_F(LookupTest, ALookupThatOutlivesTheApplicationTouchesNothing)
{
    k4xInetAddress* owned = new k4xInetAddress;
    EXPECT_EQ(0, k4xInetLookup("localhost", owned, Found, &g_found));
    // Copied before the reset, which replaces the host and its thread list.
    std::vector<FakeThread> old = host().threads;
    WorldEnd();
    delete owned;  // the application's memory is gone with it
    WorldReset();
    host().names = {{"localhost", 0x0100007F}};
    // A new lookup is pending when the old thread ends, so the update must not take that end for
    // its own: g_found stays empty until the new thread has run.
    EXPECT_EQ(0, Async("localhost"));
    // The old run's thread ends during the new run.
    for (const FakeThread& t : old)
        t.body(t.argument);
    k4xSocketUpdate();
    EXPECT_TRUE(g_found.empty());
    host().RunThreads();
    k4xSocketUpdate();
    EXPECT_EQ(std::vector<u32>({0x0100007F}), g_found);
}

// The limits are 63 characters a label and a terminator within the 128 bytes of the name buffer.
// The two ways of calling differ: the synchronous lookup fails at once with an error, while the
// asynchronous one returns 0, starts no thread and reports the failure through the callback at the
// next update.
TEST_F(LookupTest, NamesNoServerTakesAreRefusedWithoutAQuery)
{
    std::string longName(200, 'a');
    std::string longLabel = std::string(64, 'b') + ".example.org";
    std::vector<char> unterminated(128, 'c');  // a buffer with no terminator
    const char* names[] = {longName.c_str(), longLabel.c_str(), unterminated.data()};
    for (const char* name : names) {
        // Bounded, because the third name has no terminator to stop at.
        SCOPED_TRACE(strnlen(name, 128));
        g_found.clear();
        EXPECT_EQ(1, k4xInetLookup(name, &record, NULL, NULL));
        EXPECT_EQ(K4X_SOCKET_ERR_UNKNOWN_HOST, TakeError().code);
        EXPECT_EQ(0, Async(name));
        EXPECT_TRUE(host().threads.empty());
        k4xSocketUpdate();
        EXPECT_EQ(std::vector<u32>({0}), g_found);
    }
    EXPECT_TRUE(host().resolved.empty());
    // 63 characters a label is still asked for, and so is the empty name
    // (the host answers it with the local host).
    EXPECT_EQ(1, k4xInetLookup((std::string(63, 'b') + ".example.org").c_str(), &record, NULL, NULL));
    host().names[""] = 0x0500000A;
    EXPECT_EQ(0, k4xInetLookup("", &record, NULL, NULL));
    EXPECT_EQ(0x0500000Au, record.address);
    EXPECT_EQ((std::vector<std::string>{std::string(63, 'b') + ".example.org", ""}), host().resolved);
}

TEST_F(LookupTest, NoNetworkOrNoThreadRefusesTheLookup)
{
    SetConfig("SocketNetworkLoss", "true");
    EXPECT_EQ(1, Async("localhost"));
    SocketError e = TakeError();
    EXPECT_EQ(K4X_SOCKET_ERR_NETDOWN, e.code);
    EXPECT_NE(std::string::npos, e.text.find(" - DNS lookup failed: no network"));
    SetConfig("SocketNetworkLoss", "false");

    host().threadsStart = false;
    EXPECT_EQ(1, Async("localhost"));
    EXPECT_TRUE(world().Asserted("Creating thread for async DNS failed!"));
    host().threadsStart = true;
    // Succeeds only if the failed start didn't leave a lookup marked as in progress, which would
    // refuse this one.
    EXPECT_EQ(0, Async("localhost"));
}

}  // namespace
