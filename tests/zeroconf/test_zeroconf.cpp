// The service-discovery extension under Wine on its real Windows half,
// against the recording dnssd.dll (dnssd_double.cpp), which lies beside
// this test in place of the real one. The test thread plays the device
// thread: it calls the extension and dispatches the queued notifications;
// the double answers only what each test scripts.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dnssd_double.h"
#include "k4x_wait.h"
#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "k4xtimer.h"
#include "k4xzeroconf.h"
#include "qztrace.h"

// The services' clock, the extension's sleeps and the device thread's
// message waits, wrapped at link time: while fast-forwarding, a sleep or a
// wait costs no real time and moves the clock on by its length, so that a
// wait of seconds passes at once and exactly.
extern "C" {
u64 __real_k4xTimerGetMsInternal(void);
void __real_k4xZeroConfSleep_platform(u32 ms);
void __real_k4xDevicePumpMessages(unsigned ms);
}

namespace {

// Both are atomic because the clock and the sleeps are called from the extension's side while the
// test thread switches the mode.
std::atomic<bool> g_fastForward{false};
std::atomic<u64> g_fakeNow{0};

// Fast-forwards the clock from now while the object lives.
class FastForward {
public:
    FastForward()
    {
        // The clock is set before the flag goes up, so a thread that sees the flag finds a current
        // time and not zero or one left from an earlier object.
        g_fakeNow = __real_k4xTimerGetMsInternal();
        g_fastForward = true;
    }
    // The clock falls back to real time here: after a skipped wait of 15 s it reads about 15 s
    // less than just before. Compare two readings only while the same object lives.
    ~FastForward() { g_fastForward = false; }
};

}  // namespace

extern "C" u64 __wrap_k4xTimerGetMsInternal(void)
{
    // The linker's wrap option sends calls of the plain name here and keeps the original reachable
    // under the __real_ name, so tests and services read the same clock.
    return g_fastForward ? g_fakeNow.load() : __real_k4xTimerGetMsInternal();
}

extern "C" void __wrap_k4xZeroConfSleep_platform(u32 ms)
{
    if (!g_fastForward)
        return __real_k4xZeroConfSleep_platform(ms);
    // There is one clock for all threads, so a sleep on any of them moves it. A test that compares
    // an exact length depends on a single wait advancing it meanwhile.
    g_fakeNow += ms;
    __real_k4xZeroConfSleep_platform(0);  // others still get their turn
}

extern "C" void __wrap_k4xDevicePumpMessages(unsigned ms)
{
    if (!g_fastForward)
        return __real_k4xDevicePumpMessages(ms);
    g_fakeNow += ms;
    // The length is passed as 0 but the call is still made, because what ends a wait may arrive as
    // a message of this thread.
    __real_k4xDevicePumpMessages(0);  // the messages still move
}

using k4xtest::WaitUntil;

namespace {

std::vector<std::string> g_lines;
std::vector<std::string> g_boxes;
// What the application's callbacks were told, in order.
std::vector<std::string> g_told;
// TXT and removal notifications carry only the key, so Found keeps the name for them. A key that
// was never found yields an empty name, which shows up as "removed " with nothing after it.
std::map<void*, std::string> g_found;  // key -> name

void Sink(const char* line)
{
    g_lines.push_back(line);
}

int Box(int, const char* text)
{
    g_boxes.push_back(text != NULL ? text : "");
    // Continuing lets the test run to its end, where Stop fails it and prints the first text
    // gathered here.
    return QZ_ASSERT_CONTINUE;
}

bool Traced(const std::string& text)
{
    // Matches part of a line, over everything traced since Start or since the test last cleared
    // g_lines. A test that expects a text to be absent must clear first if an earlier step may
    // have written it.
    for (const std::string& l : g_lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

std::string Address(u32 networkOrder)
{
    const u8* b = reinterpret_cast<const u8*>(&networkOrder);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::string Joined(const char* const* strings, int count)
{
    std::string s;
    // Two strings give "k=v|a=1". None gives an empty text, so a service without TXT strings shows
    // two spaces in a row in its "found" line.
    for (int i = 0; i < count; ++i)
        s += (i ? "|" : "") + std::string(strings[i]);
    return s;
}

s32 Found(k4xZeroConfSearch*, void* data, void*)
{
    const k4xZeroConfFoundService* f = static_cast<const k4xZeroConfFoundService*>(data);
    g_found[f->key] = f->name;
    // All fields are copied into one text during the callback, so the tests can compare them later
    // without relying on how long the service's pointers stay valid.
    g_told.push_back(std::string("found ") + f->name + " " + f->type + " " + f->domain + " " + f->host + " " +
                     std::to_string(f->port) + " " + Joined(f->txt, f->txtCount) + " " + Address(f->address));
    return 0;
}

s32 TxtChanged(k4xZeroConfSearch*, void* data, void*)
{
    const k4xZeroConfTxtRecord* t = static_cast<const k4xZeroConfTxtRecord*>(data);
    g_told.push_back("txt " + g_found[t->key] + " " + Joined(t->strings, t->count));
    return 0;
}

s32 Removed(k4xZeroConfSearch*, void* key, void*)
{
    g_told.push_back("removed " + g_found[key]);
    return 0;
}

DoubleRef Ref(int id)
{
    // Returns a snapshot, so call it again to see later changes. An unknown id fails the test but
    // still returns a zeroed record, and the caller goes on.
    DoubleRef r{};
    EXPECT_EQ(1, DoubleGetRef(id, &r)) << id;
    return r;
}

bool Gone(int id)
{
    DoubleRef r{};
    // False for an unknown id as well as for a live one, so waiting on a wrong id runs into the
    // timeout instead of passing.
    return DoubleGetRef(id, &r) && !r.live;
}

DoubleStats Stats()
{
    DoubleStats s{};
    DoubleGetStats(&s);
    return s;
}

const u8 kLoopback[4] = {127, 0, 0, 1};
// Errors and callbacks are both looked up under this hash of the extension's name.
const u32 kId = k4xExtHashName(K4X_ZEROCONF_EXT_NAME);

k4xResult ExtInit(void)
{
    return k4xExtRegisterAll();
}

// Start brings the services up with a fresh double and Stop takes them down and checks the balance
// of references. Between them a test queues replies with the double, waits until the extension has
// acted on them, and calls Dispatch to have the callbacks fill g_told. Nothing reaches g_told
// without Dispatch.
class ZeroConfTest : public ::testing::Test {
protected:
    void Start(unsigned behaviour)
    {
        // A function-local static runs its initialiser once per process, while Start runs for
        // every test and several times in some. The memory and metrics set-up must not be repeated
        // with it.
        static bool once = [] {
            k4xMemoryBootstrap();
            k4xMetricsCreateStore();
            return true;
        }();
        (void)once;
        QzTraceStateInit();
        QzTraceSetBoxes(Box, Box);
        QzTraceSetLineSink(Sink);
        g_lines.clear();
        g_boxes.clear();
        g_told.clear();
        g_found.clear();
        DoubleReset(behaviour);
        // The entries are hooked up before k4xDeviceInit is asked for these services below.
        k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->init = k4xCallbacksInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->terminate = k4xCallbacksTerminate;
        k4xDeviceFindService(K4X_DEVICE_INIT_EXT)->init = ExtInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_EXT)->terminate = k4xExtTerminateAll;
        k4xExtSetFrontEnd(K4X_ZEROCONF_EXT_NAME, k4xExtGet_ZeroConf, k4xZeroConfInit, k4xZeroConfTerminate);
        // A failing ASSERT returns from Start alone, not from the test, and leaves started false,
        // so Stop then has nothing to end.
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_CALLBACKS | K4X_DEVICE_INIT_ERROR | K4X_DEVICE_INIT_EXT));
        // Filled outside an application run: the plain functions.
        ASSERT_EQ(0, k4xExtGet(K4X_EXT_ZEROCONF, &t, sizeof t));
        ASSERT_EQ((void*)t.startSearch, (void*)&k4xZeroConfStartSearch);
        g_k4xDeviceGlobals.appRunning = 1;
        k4xErrorEnable();
        started = true;
    }
    // Ends the run as the loader does: the extension terminates.
    void Stop()
    {
        // Makes a second call harmless: some tests call Stop themselves to look at the double
        // afterwards or to restart, and TearDown calls it again.
        if (!started)
            return;
        started = false;
        k4xErrorDisable();
        g_k4xDeviceGlobals.appRunning = 0;
        // Has to precede the checks below, since ending the extension releases whatever the test
        // left open, and those releases are to be counted too.
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
        // Whatever a test did, nothing was released twice or used after.
        EXPECT_EQ(0, Stats().badCalls);
        // Kind 0 counts references of every kind, here the live ones only. The double is reset in
        // Start and not here, so its records can still be read after Stop.
        EXPECT_EQ(0, DoubleCount(0, 1)) << "references left when the extension ended";
        QzTraceSetBoxes(NULL, NULL);
        QzTraceSetLineSink(NULL);
        QzTraceStateTerminate();
    }
    void TearDown() override { Stop(); }

    k4xZeroConfSearch* Search(const char* type = "_t._tcp", const char* domain = NULL)
    {
        return t.startSearch(type, domain, Found, TxtChanged, Removed, NULL);
    }
    void Dispatch() { k4xCallbacksProcessQueue(); }
    // The browse of the nth search, answered with a service; the id of the
    // service's resolve.
    int Add(int browse, const char* name)
    {
        // The reply is only queued here; the extension takes it up by itself, hence the wait. The
        // search for the resolve takes the first of that name, live or not, so a name used twice
        // in one run would give the earlier id.
        DoubleBrowse(browse, K4X_DNSSD_FLAG_ADD, name);
        int resolve = 0;
        EXPECT_TRUE(WaitUntil([&] { return (resolve = DoubleFind(DOUBLE_RESOLVE, name, 0)) != 0; },
                              "a resolve of " + std::string(name), 5000))
            << name;
        return resolve;
    }
    // A resolve answered; the id of the address query it starts.
    int Resolve(int resolve, const char* host, u16 port, const std::string& txt)
    {
        // Counted before the reply is queued, because the query may exist before DoubleResolve
        // returns. Ended queries count too, so one that ends meanwhile cannot hide the new one.
        int before = DoubleCount(DOUBLE_QUERY, 0);
        DoubleResolve(resolve, host, port, txt.data(), (u16)txt.size());
        EXPECT_TRUE(
            WaitUntil([&] { return DoubleCount(DOUBLE_QUERY, 0) > before; }, "a new address query", 5000));
        int last = 0;
        // A query is recorded under the host it asks for. Several services may share a host, so
        // the loop walks all matches and keeps the last; 0 means there was none.
        for (int id, nth = 0; (id = DoubleFind(DOUBLE_QUERY, host, nth)) != 0; ++nth)
            last = id;
        return last;
    }
    void Answer(int query, const u8 address[4])
    {
        DoubleQuery(query, K4X_DNSSD_FLAG_ADD, address, 4);
        // Tests dispatch straight after this helper, so they rely on the notification being queued
        // by the time the query is gone.
        EXPECT_TRUE(WaitUntil([&] { return Gone(query); }, "the query to end", 5000))
            << "the query ends after its answer";
    }
    k4xErrorCode TakeError() { return k4xErrorGet(kId); }

    k4xExtZeroConfTable t{};
    bool started = false;
};

TEST_F(ZeroConfTest, AFoundServiceIsResolvedAddressedThenChangedAndRemoved)
{
    Start(0);
    k4xZeroConfSearch* s = Search();
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(Traced("k4xZeroConfStartSearch: _t._tcp (null)"));
    int browse = DoubleFind(DOUBLE_BROWSE, "_t._tcp", 0);
    ASSERT_NE(0, browse);
    EXPECT_STREQ("local.", Ref(browse).domain);

    int resolve = Add(browse, "Svc One");
    DoubleRef r = Ref(resolve);
    EXPECT_STREQ("_t._tcp", r.type);
    EXPECT_STREQ("local.", r.domain);
    // Each TXT string follows a byte with its length: 1 + 3 + 1 + 3 = 8 bytes. The length is given
    // explicitly because the data is binary.
    int query = Resolve(resolve, "peer.local.", 9090, std::string("\3k=v\3a=1", 8));
    DoubleRef q = Ref(query);
    // In DNS, type 1 with class 1 asks for an IPv4 address, which is why the answer below has four
    // bytes.
    EXPECT_EQ(1, q.rrtype);
    EXPECT_EQ(1, q.rrclass);
    Dispatch();
    EXPECT_TRUE(g_told.empty()) << "found only with its address";
    Answer(query, kLoopback);
    Dispatch();
    ASSERT_EQ(std::vector<std::string>{"found Svc One _t._tcp local. peer.local. 9090 k=v|a=1 127.0.0.1"},
              g_told);

    // Further replies of the resolve are TXT changes.
    DoubleResolve(resolve, "peer.local.", 9090, "\3k=w", 4);
    // The resolve stays open after its first answer, so its end cannot be waited for. The first
    // reply came from Resolve above and this one makes two.
    ASSERT_TRUE(WaitUntil([&] { return Ref(resolve).replies == 2; }, "two replies to the resolve", 5000));
    Dispatch();
    EXPECT_EQ("txt Svc One k=w", g_told.back());

    // Without the add flag a browse reply withdraws the service.
    DoubleBrowse(browse, 0, "Svc One");
    ASSERT_TRUE(WaitUntil([&] { return Gone(resolve); }, "the resolve to end", 5000));
    Dispatch();
    EXPECT_EQ("removed Svc One", g_told.back());
    EXPECT_EQ(3u, g_told.size());

    EXPECT_EQ(0, t.stopSearch(s));
    // Checked without waiting: stopSearch must have released the browse before it returns.
    EXPECT_TRUE(Gone(browse));
    EXPECT_FALSE(k4xCallbacksIsRegistered((s32)kId, K4X_ZEROCONF_NOTIFY_FOUND, s));
}

TEST_F(ZeroConfTest, AServiceRemovedBeforeDispatchStillHasItsNamesThenIsRemoved)
{
    Start(0);
    ASSERT_NE(nullptr, Search());
    int browse = DoubleFind(DOUBLE_BROWSE, NULL, 0);
    int resolve = Add(browse, "Brief");
    Answer(Resolve(resolve, "brief.local.", 7, std::string("\3x=1", 4)), kLoopback);
    DoubleBrowse(browse, 0, "Brief");
    ASSERT_TRUE(WaitUntil([&] { return Gone(resolve); }, "the resolve to end", 5000));
    // Someone else's memory now holds what the names once pointed at.
    std::vector<std::string> scribble(64, std::string(40, '#'));
    // The first dispatch of this test, so both notifications are still in the queue although the
    // service's operations have ended. They must come out in the order they happened.
    Dispatch();
    EXPECT_EQ((std::vector<std::string>{"found Brief _t._tcp local. brief.local. 7 x=1 127.0.0.1",
                                        "removed Brief"}),
              g_told);
}

TEST_F(ZeroConfTest, WithoutAnAddressOrAQueryTheServiceIsFoundWithAddressZero)
{
    struct Case {
        const char* name;
        unsigned behaviour;
        bool answerQuery;  // with a record that is no address
    };
    for (const Case& c :
         {Case{"query fails", DOUBLE_FAIL_QUERY, false}, Case{"answer not 4 bytes", 0, true}}) {
        SCOPED_TRACE(c.name);
        // Each case needs its own behaviour from the start. On the first pass nothing runs yet and
        // this does nothing; TearDown ends the last one.
        Stop();
        Start(c.behaviour);
        ASSERT_NE(nullptr, Search());
        int resolve = Add(DoubleFind(DOUBLE_BROWSE, NULL, 0), "NoAddr");
        // Queued directly and not through Resolve, which waits for a new address query and would
        // fail the case where the query call answers an error.
        DoubleResolve(resolve, "n.local.", 1, "", 0);
        if (c.answerQuery) {
            int query = 0;
            ASSERT_TRUE(WaitUntil([&] { return (query = DoubleFind(DOUBLE_QUERY, NULL, 0)) != 0; },
                                  "an address query", 5000));
            DoubleQuery(query, K4X_DNSSD_FLAG_ADD, "\1\2", 2);
            ASSERT_TRUE(WaitUntil([&] { return Gone(query); }, "the query to end", 5000));
        }
        // Dispatching is part of the condition, because with a failed query there is no reference
        // whose end would tell that the notification is queued.
        ASSERT_TRUE(WaitUntil(
            [&] {
                Dispatch();
                return !g_told.empty();
            },
            "a notification", 5000));
        EXPECT_EQ((std::vector<std::string>{"found NoAddr _t._tcp local. n.local. 1  0.0.0.0"}), g_told);
    }
}

TEST_F(ZeroConfTest, OnlyReferencesWithRepliesAreProcessedSoIdleOnesNeverBlock)
{
    // The double blocks a ProcessResult that has nothing to read, as the
    // real library does; the extension holds its lock meanwhile.
    Start(DOUBLE_BLOCK_WHEN_IDLE);
    k4xZeroConfSearch* searches[3];
    for (auto& s : searches)
        ASSERT_NE(nullptr, s = Search());
    k4xZeroConfService* a = t.publish(1000, "A", "_t._tcp", NULL, 0, NULL);
    k4xZeroConfService* b = t.publish(1001, "B", "_t._tcp", NULL, 0, NULL);
    ASSERT_TRUE(a && b);
    // The second of three searches is the busy one, so there are idle references on both sides of
    // it.
    int resolve = Add(DoubleFind(DOUBLE_BROWSE, NULL, 1), "Busy");
    Answer(Resolve(resolve, "busy.local.", 5, ""), kLoopback);
    Dispatch();
    EXPECT_EQ(1u, g_told.size());
    // Gives the extension time to touch an idle reference if it were going to, before the calls
    // below are timed.
    Sleep(200);
    DWORD start = GetTickCount();
    EXPECT_EQ(0, t.unpublish(a));
    for (auto& s : searches)
        EXPECT_EQ(0, t.stopSearch(s));
    // One blocked call can hold the extension's lock for up to 3 s, which would show here as more
    // than 1 s for four calls. The unsigned difference stays right when the tick count wraps.
    EXPECT_LT(GetTickCount() - start, (DWORD)k4xtest::Scaled(1000));
    EXPECT_EQ(0, Stats().blockedCalls);
    (void)b;  // ended by terminate
}

TEST_F(ZeroConfTest, TwoHundredRecordsInUseRefuseTheNextUntilOneIsFree)
{
    Start(0);
    std::vector<k4xZeroConfService*> services;
    // Searches and publishes draw on the same records, so filling all of them with publishes also
    // has to refuse a search.
    for (int i = 0; i < K4X_ZEROCONF_RECORDS; ++i) {
        k4xZeroConfService* p =
            t.publish((u16)(2000 + i), ("S" + std::to_string(i)).c_str(), "_t._tcp", NULL, 0, NULL);
        ASSERT_NE(nullptr, p) << i;
        services.push_back(p);
    }
    EXPECT_EQ(nullptr, t.publish(1, "Over", "_t._tcp", NULL, 0, NULL));
    EXPECT_EQ(nullptr, Search());
    EXPECT_EQ(K4X_ZEROCONF_RECORDS, DoubleCount(DOUBLE_REGISTER, 1));
    // Frees one from the middle, so the next search must find a gap and not just the end. From
    // here each success takes the only free record, and the search after it is refused until that
    // one is stopped.
    EXPECT_EQ(0, t.unpublish(services[77]));
    k4xZeroConfSearch* s = Search();
    EXPECT_NE(nullptr, s);
    EXPECT_EQ(nullptr, Search());
    EXPECT_EQ(0, t.stopSearch(s));
    EXPECT_NE(nullptr, Search());
}

TEST_F(ZeroConfTest, TxtRecordsOfPublishAndUpdate)
{
    Start(0);
    const std::string s254(254, 'a'), s255(255, 'b');
    // A string of 254 takes 255 bytes with its length byte, so 257 of them make 257 * 255 = 65535,
    // the most a 16-bit length can hold. One more makes 65790.
    std::vector<const char*> full(257, s254.c_str()), over(258, s254.c_str());
    const char* pair[] = {"k=v", "a=1"};
    const char* withNull[] = {"k=v", NULL};
    const char* long254[] = {s254.c_str()};
    const char* long255[] = {"k=v", s255.c_str()};
    struct Case {
        const char* name;
        s32 count;
        const char** strings;
        u32 length;
        std::string start;  // the first bytes
    };
    // A list that cannot be encoded does not fail the call; the service gets an empty record,
    // without even the strings that were good. The text after \xfe is a separate literal because a
    // hex escape would take the letters a as further digits.
    const Case cases[] = {
        {"none", 0, NULL, 0, ""},
        {"negative count", -1, pair, 0, ""},
        {"two strings", 2, pair, 8, std::string("\3k=v\3a=1", 8)},
        {"a string of 254", 1, long254, 255, std::string("\xfe") + "aaa"},
        {"a string of 255 empties the list", 2, long255, 0, ""},
        {"a NULL string empties the list", 2, withNull, 0, ""},
        {"65535 bytes", 257, full.data(), 65535, "\xfe"},
        {"more than 65535 bytes empties the list", 258, over.data(), 0, ""},
    };
    // One service goes through all cases by update, so an empty list must also replace a longer
    // record set before it.
    k4xZeroConfService* updated = t.publish(1, "U", "_t._tcp", NULL, 0, NULL);
    int updatedRef = DoubleFind(DOUBLE_REGISTER, "U", 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "T" + std::to_string(n++);
        ASSERT_NE(nullptr, t.publish(8080, name.c_str(), "_t._tcp", NULL, c.count, c.strings));
        DoubleRef r = Ref(DoubleFind(DOUBLE_REGISTER, name.c_str(), 0));
        EXPECT_EQ(8080, r.port);
        EXPECT_STREQ("local.", r.domain);
        EXPECT_EQ(c.length, r.txtLength);
        // Only the first bytes are compared, since the double keeps 1024 of them. Where start is
        // empty this line proves nothing and the length above carries the check.
        EXPECT_EQ(c.start, std::string((const char*)r.txt, c.start.size()));

        ASSERT_EQ(0, t.updateTxtRecord(updated, c.count, c.strings));
        DoubleRef u = Ref(updatedRef);
        // n was already raised when this case got its name, so the first case expects one update,
        // the second two.
        EXPECT_EQ(n, u.updates);
        EXPECT_EQ(c.length, u.txtLength);
        EXPECT_EQ(c.start, std::string((const char*)u.txt, c.start.size()));
    }
}

TEST_F(ZeroConfTest, BadArgumentsAreParamAndNothingIsReleasedTwice)
{
    Start(0);
    k4xZeroConfSearch* search = Search();
    k4xZeroConfService* service = t.publish(2, "Kept", "_t._tcp", NULL, 0, NULL);
    ASSERT_TRUE(search && service);
    // Ended ones (their records free: nothing is taken after them).
    k4xZeroConfSearch* stopped = Search();
    ASSERT_EQ(0, t.stopSearch(stopped));
    // Taken after the first one was ended and ended in turn, so whichever record it gets, both
    // pointers name free records when the cases run.
    k4xZeroConfService* gone = t.publish(1, "Gone", "_t._tcp", NULL, 0, NULL);
    ASSERT_EQ(0, t.unpublish(gone));
    int local = 0;
    // The casts go through void* so that a case can pass a pointer of the wrong kind.
    auto asSearch = [](void* p) { return static_cast<k4xZeroConfSearch*>(p); };
    auto asService = [](void* p) { return static_cast<k4xZeroConfService*>(p); };
    struct Case {
        const char* name;
        std::function<k4xResult()> call;
    };
    const char* txt[] = {"k=v"};
    // Calls that return a pointer are turned into 1 for NULL and 0 otherwise, so one check below
    // fits every case.
    const Case cases[] = {
        {"stop NULL", [&] { return t.stopSearch(NULL); }},
        {"stop a stopped search", [&] { return t.stopSearch(stopped); }},
        {"stop a publish", [&] { return t.stopSearch(asSearch(service)); }},
        {"stop a foreign pointer", [&] { return t.stopSearch(asSearch(&local)); }},
        {"stop inside a record", [&] { return t.stopSearch(asSearch((char*)search + 1)); }},
        {"update NULL", [&] { return t.updateTxtRecord(NULL, 1, txt); }},
        {"update a search", [&] { return t.updateTxtRecord(asService(search), 1, txt); }},
        {"update an unpublished one", [&] { return t.updateTxtRecord(gone, 1, txt); }},
        {"unpublish NULL", [&] { return t.unpublish(NULL); }},
        {"unpublish a search", [&] { return t.unpublish(asService(search)); }},
        {"unpublish again", [&] { return t.unpublish(gone); }},
        {"search without a type", [&] { return Search(NULL) == NULL ? 1 : 0; }},
        {"publish without a name",
         [&] { return t.publish(1, NULL, "_t._tcp", NULL, 0, NULL) == NULL ? 1 : 0; }},
        {"publish without a type", [&] { return t.publish(1, "X", NULL, NULL, 0, NULL) == NULL ? 1 : 0; }},
    };
    const int refs = DoubleCount(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1, c.call());
        EXPECT_EQ(K4X_ZEROCONF_ERR_PARAM, TakeError());
        const char* text = NULL;
        // Read after TakeError on purpose: the text must still be there once the code was fetched.
        k4xErrorPeek(kId, &text);
        EXPECT_NE(std::string::npos, std::string(text).find("K4X_ZEROCONF_ERR_PARAM")) << text;
    }
    EXPECT_EQ(refs, DoubleCount(0, 0)) << "no DNS-SD call for a bad argument";
    // The good ones still work.
    EXPECT_EQ(0, t.updateTxtRecord(service, 1, txt));
    EXPECT_EQ(0, t.unpublish(service));
    EXPECT_EQ(0, t.stopSearch(search));
    // Ids run from 1 in creation order, so the total count is also the highest id and the loop
    // reaches every reference.
    for (int id = 1; id <= DoubleCount(0, 0); ++id)
        EXPECT_EQ(1, Ref(id).deallocations) << id;
}

TEST_F(ZeroConfTest, FailedDnssdCallsFailTheCallAndKeepNothing)
{
    struct Case {
        const char* name;
        unsigned behaviour;
        bool search;
    };
    for (const Case& c :
         {Case{"browse", DOUBLE_FAIL_BROWSE, true}, Case{"register", DOUBLE_FAIL_REGISTER, false}}) {
        SCOPED_TRACE(c.name);
        Stop();
        Start(c.behaviour);
        // More rounds than there are records, so a record lost by each failure would use them all
        // up. An exhausted pool also answers NULL, so this loop cannot tell the difference; the
        // search after the behaviour is reset does.
        for (int i = 0; i < K4X_ZEROCONF_RECORDS + 5; ++i) {
            if (c.search)
                ASSERT_EQ(nullptr, Search());
            else
                ASSERT_EQ(nullptr, t.publish(1, "F", "_t._tcp", NULL, 0, NULL));
        }
        EXPECT_FALSE(k4xCallbacksIsRegistered((s32)kId, K4X_ZEROCONF_NOTIFY_FOUND, NULL));
        DoubleSetBehaviour(0);
        EXPECT_NE(nullptr, Search()) << "every record went back";
    }
}

TEST_F(ZeroConfTest, AWithheldRegistrationHoldsANewSearchUntilTheReplyQuitOr15s)
{
    Start(DOUBLE_WITHHOLD_REGISTER);
    ASSERT_NE(nullptr, t.publish(9, "Slow", "_t._tcp", NULL, 0, NULL));
    int reg = DoubleFind(DOUBLE_REGISTER, "Slow", 0);

    // A quit request ends the wait.
    g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_PLATFORM;
    std::thread quit([] {
        Sleep(300);
        g_k4xDeviceGlobals.quitRequest = 1;
    });
    DWORD start = GetTickCount();
    // The search succeeds however its wait ends, whether by quit, timeout or reply. Only the time
    // taken and the trace tell the three apart.
    EXPECT_NE(nullptr, Search());
    DWORD took = GetTickCount() - start;
    quit.join();
    // Must be cleared before the next part, where a pending quit would end the wait long before
    // its 15 s.
    g_k4xDeviceGlobals.quitRequest = 0;
    g_k4xDeviceGlobals.initialised &= ~K4X_DEVICE_INIT_PLATFORM;
    // A little under the 300 ms of the thread, which was started before the clock was read and may
    // have slept some of it already; the tick count is coarse as well.
    EXPECT_GE(took, 280u);
    EXPECT_LT(took, (DWORD)k4xtest::Scaled(2000));

    // Without one it gives up after 15 s of the services' clock.
    {
        FastForward clock;
        const u64 from = k4xTimerGetMsInternal();
        EXPECT_NE(nullptr, Search());
        // An exact comparison is possible because only the length of each wait moves the clock,
        // not the time the code takes.
        EXPECT_EQ((u64)K4X_ZEROCONF_REGISTRATION_WAIT_MS, k4xTimerGetMsInternal() - from);
    }
    EXPECT_TRUE(Traced("Timeout waiting for service registration to finish!"));

    // The reply ends it at once.
    g_lines.clear();
    std::thread reply([reg] {
        Sleep(300);
        DoubleRegistered(reg, "Slow");
    });
    start = GetTickCount();
    EXPECT_NE(nullptr, Search());
    took = GetTickCount() - start;
    reply.join();
    EXPECT_GE(took, 280u);
    EXPECT_LT(took, (DWORD)k4xtest::Scaled(2000));
    // Holds only because g_lines was cleared above; the timeout of the previous part left this
    // very text there.
    EXPECT_FALSE(Traced("Timeout waiting"));
    // Registered now: no wait at all.
    {
        FastForward clock;
        const u64 from = k4xTimerGetMsInternal();
        EXPECT_NE(nullptr, Search());
        EXPECT_EQ(0u, k4xTimerGetMsInternal() - from);
    }
}

// Counted on the device thread and read by the replying thread.
std::atomic<int> g_ticks;

void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_ticks;
}

// The device thread's timers fire while a search waits for a contested
// registration: the reply comes once the thread has answered a few.
TEST_F(ZeroConfTest, TheDeviceThreadKeepsAnsweringWhileASearchWaitsForARegistration)
{
    Start(DOUBLE_WITHHOLD_REGISTER);
    ASSERT_NE(nullptr, t.publish(9, "Slow", "_t._tcp", NULL, 0, NULL));
    int reg = DoubleFind(DOUBLE_REGISTER, "Slow", 0);
    g_ticks = 0;
    // A timer without a window belongs to the thread that sets it and fires only when that thread
    // dispatches messages, so each tick proves that the waiting search pumps them. No FastForward
    // here, since the timer needs real time.
    UINT_PTR timer = SetTimer(NULL, 0, 20, CountTick);
    std::thread reply([reg] {
        // Five ticks of 20 ms take about 100 ms. The 10 s limit sends the reply even if no tick
        // ever comes, so the test then fails on its checks instead of running into the extension's
        // own timeout.
        for (DWORD start = GetTickCount(); g_ticks < 5 && GetTickCount() - start < 10000;)
            Sleep(10);
        DoubleRegistered(reg, "Slow");
    });
    DWORD start = GetTickCount();
    EXPECT_NE(nullptr, Search());
    DWORD took = GetTickCount() - start;
    reply.join();
    KillTimer(NULL, timer);
    EXPECT_GE(g_ticks, 5);
    EXPECT_LT(took, 10000u);
    EXPECT_FALSE(Traced("Timeout waiting"));
}

TEST_F(ZeroConfTest, MoreRecordsThanOneWaitTakesAreAllServed)
{
    Start(0);
    ASSERT_NE(nullptr, Search());
    int browse = DoubleFind(DOUBLE_BROWSE, NULL, 0);
    // Windows lets one wait take at most 64 handles, and 90 resolves with the browse make 91
    // references.
    const int services = 90;  // with the search, more than 63 events
    for (int i = 0; i < services; ++i)
        DoubleBrowse(browse, K4X_DNSSD_FLAG_ADD | K4X_DNSSD_FLAG_MORE_COMING,
                     ("S" + std::to_string(i)).c_str());
    ASSERT_TRUE(WaitUntil([&] { return DoubleCount(DOUBLE_RESOLVE, 1) == services; },
                          "a resolve of every service", 5000));
    // A reply for the last one alone, far outside one wait's 63 events.
    int last = DoubleFind(DOUBLE_RESOLVE, ("S" + std::to_string(services - 1)).c_str(), 0);
    DoubleResolve(last, "last.local.", 1, "", 0);
    ASSERT_TRUE(
        WaitUntil([&] { return DoubleCount(DOUBLE_QUERY, 1) == 1; }, "the last one's address query", 2000));
    // Idle records are not processed over and over.
    int calls = Stats().processCalls;
    // The count was taken just before; with nothing queued, any further call in this time would be
    // a reference processed without need.
    Sleep(300);
    EXPECT_EQ(calls, Stats().processCalls);
    // Every one answered at once: all found, with addresses.
    for (int i = 0; i < services - 1; ++i) {
        std::string name = "S" + std::to_string(i);
        DoubleResolve(DoubleFind(DOUBLE_RESOLVE, name.c_str(), 0), (name + ".local.").c_str(), (u16)i, "", 0);
    }
    ASSERT_TRUE(
        WaitUntil([&] { return DoubleCount(DOUBLE_QUERY, 0) == services; }, "every address query", 5000));
    // The query of the last service, open since the lone reply above, is answered here with the
    // other 89.
    for (int id = 1; id <= DoubleCount(0, 0); ++id)
        if (Ref(id).kind == DOUBLE_QUERY)
            DoubleQuery(id, K4X_DNSSD_FLAG_ADD, kLoopback, 4);
    ASSERT_TRUE(
        WaitUntil([&] { return DoubleCount(DOUBLE_QUERY, 1) == 0; }, "every address query to end", 5000));
    Dispatch();
    EXPECT_EQ((size_t)services, g_told.size());
}

TEST_F(ZeroConfTest, TerminateEndsEveryOperation)
{
    Start(0);
    ASSERT_NE(nullptr, Search());
    int resolve = Add(DoubleFind(DOUBLE_BROWSE, NULL, 0), "Open");
    Resolve(resolve, "open.local.", 3, "");  // its address query stays open
    ASSERT_NE(nullptr, t.publish(2, "Done", "_t._tcp", NULL, 0, NULL));
    // Changed only after "Done" was confirmed, so that one registration is complete and the other
    // still pending when the extension ends.
    DoubleSetBehaviour(DOUBLE_WITHHOLD_REGISTER);
    ASSERT_NE(nullptr, t.publish(1, "Waiting", "_t._tcp", NULL, 0, NULL));
    // The browse, the resolve, its address query and the two registrations, all live.
    ASSERT_EQ(5, DoubleCount(0, 1));
    // Called here and not left to TearDown, so that the releases can be checked for each reference
    // afterwards.
    Stop();
    for (int id = 1; id <= DoubleCount(0, 0); ++id)
        EXPECT_EQ(1, Ref(id).deallocations) << id;
}

}  // namespace
