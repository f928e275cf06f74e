// The mDNS core on a simulated clock: what it multicasts when, and what it
// replies, against packets a peer would send.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "k4xmdns_core.h"
#include "k4xmdns_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parsing failure is recorded with EXPECT and the name is returned anyway, so this can sit inside
// an expression. Text goes in here without the final dot, while k4xMdnsNameText prints one:
// "Svc._sim._tcp.local" comes back as "Svc._sim._tcp.local.".
k4xMdnsName N(const char* text)
{
    k4xMdnsName n;
    EXPECT_TRUE(k4xMdnsNameFromText(&n, text)) << text;
    return n;
}

// One parsed packet, with the simulated time at which collect() drained it from the core.
struct Sent {
    int64_t at;
    k4xMdnsMessage m;
};

// A probe is a query that also carries, in the authority section, the records the sender proposes
// to own. A browse query listing known answers has records too, but in the answer section, so it
// is not taken for a probe.
bool isProbe(const k4xMdnsMessage& m)
{
    if (m.flags & K4X_MDNS_FLAG_RESPONSE)
        return false;
    for (const auto& r : m.records)
        if (r.section == K4X_MDNS_AUTHORITY)
            return true;
    return false;
}

// Returns the first match in whichever section it stands; without a name the type alone decides.
// The pointer leads into m.records, so it is good only as long as that message stays alive and
// unchanged.
const k4xMdnsRecord* find(const k4xMdnsMessage& m, uint16_t type, const char* name = nullptr)
{
    for (const auto& r : m.records)
        if (r.type == type && (!name || k4xMdnsNameEqual(r.name, N(name))))
            return &r;
    return nullptr;
}

// The port means something only if the record data parses as SRV, so callers pass a record they
// have looked up by that type.
uint16_t srvPort(const k4xMdnsRecord& r)
{
    uint16_t p, w, port;
    k4xMdnsName t;
    EXPECT_TRUE(k4xMdnsSrvData(r.rdata, &p, &w, &port, &t));
    return port;
}

// One core with host "simhost" on one interface (10.0.0.5), run on a
// simulated clock; everything it sends and replies is collected.
struct Sim {
    k4xMdnsCore* core;
    // Milliseconds. The core is handed this value on each call that needs the time, so a test
    // decides exactly when a deadline falls due.
    int64_t now = 1000000;
    // Grows until take() empties it. The events below are not emptied, so their indexes count from
    // the start of the test.
    std::vector<Sent> sent;
    std::vector<k4xMdnsEvent> events;

    Sim() : core(k4xMdnsCoreCreate("simhost", 7))
    {
        k4xMdnsInterface i{1, {10, 0, 0, 5}};
        k4xMdnsCoreSetInterfaces(core, now, {i});
    }
    ~Sim() { k4xMdnsCoreDestroy(core); }

    // Drains both queues of the core. Packets are stamped with the current clock, so this has to
    // run before the clock moves on. Each packet must also parse and fit the send limit, which
    // makes every test using Sim a check of those two rules.
    void collect()
    {
        k4xMdnsPacket p;
        while (k4xMdnsCorePopPacket(core, &p)) {
            Sent s;
            s.at = now;
            EXPECT_TRUE(k4xMdnsParse(p.bytes.data(), p.bytes.size(), &s.m));
            EXPECT_LE(p.bytes.size(), (size_t)K4X_MDNS_SEND_MAX);
            sent.push_back(s);
        }
        k4xMdnsEvent e;
        while (k4xMdnsCorePopEvent(core, &e))
            events.push_back(e);
    }
    // Runs every deadline up to t, then sets the clock to t.
    void advance(int64_t ms)
    {
        // With 0 ms the end is the present moment: work already due is run and the clock stays
        // put.
        int64_t end = now + ms;
        for (;;) {
            int64_t next = k4xMdnsCoreNextTime(core);
            // An idle core reports INT64_MAX, which also ends the loop here.
            if (next > end)
                break;
            // A deadline may already lie in the past; the clock then stays where it is rather than
            // going backwards. The loop ends because running the core moves its next deadline
            // onwards.
            if (next > now)
                now = next;
            k4xMdnsCoreRun(core, now);
            collect();
        }
        now = end;
        k4xMdnsCoreRun(core, now);
        collect();
    }
    // Runs the core on the same tick, so an immediate reply is in sent when this returns. A
    // delayed reply shows up only after advance().
    void receive(const Bytes& b)
    {
        k4xMdnsCoreReceive(core, now, b.data(), b.size());
        k4xMdnsCoreRun(core, now);
        collect();
    }
    // Swapping leaves sent empty, so the next call returns only what was sent since this one.
    std::vector<Sent> take()
    {
        std::vector<Sent> v;
        v.swap(sent);
        return v;
    }
    // The default TXT data is one string in wire form: the length byte 3, then the three bytes
    // "k=v". The null domain ends up as "local.". The returned op is the handle for a later update
    // or cancel.
    uint32_t registerService(const char* name, uint16_t port, Bytes txt = {3, 'k', '=', 'v'})
    {
        uint32_t op = 0;
        EXPECT_EQ(K4X_MDNS_OK, k4xMdnsCoreRegister(core, now, name, "_sim._tcp", nullptr, port, txt.data(),
                                                   txt.size(), &op));
        k4xMdnsCoreRun(core, now);
        collect();
        return op;
    }
};

// A peer's message.
struct Peer {
    // Built up by chained calls, which the tests make in the order of a DNS message: questions,
    // answers, authority, additional. bytes() comes last, since it finishes the message.
    k4xMdnsWriter w;
    explicit Peer(uint16_t flags) { k4xMdnsWriterInit(&w, 0, flags); }
    Peer& q(const char* name, uint16_t type)
    {
        EXPECT_TRUE(k4xMdnsWriteQuestion(&w, N(name), type, K4X_MDNS_CLASS_IN));
        return *this;
    }
    // The flush flag says that the sender owns the whole record set, so a receiver drops older
    // data for that name and type. It is on by default, as it suits SRV, TXT and address records.
    Peer& rr(int section, const char* name, uint16_t type, uint32_t ttl, Bytes rdata, bool flush = true)
    {
        k4xMdnsRecord r;
        r.name = N(name);
        r.type = type;
        r.klass = K4X_MDNS_CLASS_IN;
        r.ttl = ttl;
        r.flush = flush;
        r.rdata = std::move(rdata);
        EXPECT_TRUE(k4xMdnsWriteRecord(&w, section, r));
        return *this;
    }
    Peer& srv(int section, const char* name, uint16_t port, uint32_t ttl = 120)
    {
        return rr(section, name, K4X_MDNS_TYPE_SRV, ttl, k4xMdnsSrvRdata(0, 0, port, N("peer.local")));
    }
    // Several peers may each have an instance of one service type, so the PTR set is shared and
    // must not carry the flush flag.
    Peer& ptr(int section, const char* name, const char* target, uint32_t ttl = 4500)
    {
        return rr(section, name, K4X_MDNS_TYPE_PTR, ttl, k4xMdnsPtrRdata(N(target)), false);
    }
    Bytes bytes()
    {
        k4xMdnsWriterFinish(&w);
        return Bytes(w.buf, w.buf + w.len);
    }
};

const uint16_t kResponse = K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE;

TEST(MdnsCoreRegister, ProbesThreeTimesThenAnnouncesTwiceAndReplies)
{
    Sim sim;
    int64_t start = sim.now;
    sim.registerService("Svc", 8080);
    // Long enough for the whole sequence: if the first probe leaves after 250 ms, the others
    // follow at 500 and 750, and the announcements at 1000 and 2000.
    sim.advance(5000);
    std::vector<Sent> s = sim.take();
    // Has to be an ASSERT, because the loops below index five packets.
    ASSERT_EQ(5u, s.size());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(isProbe(s[i].m)) << i;
        EXPECT_EQ(K4X_MDNS_TYPE_ANY, s[i].m.questions[0].type);
        EXPECT_EQ("Svc._sim._tcp.local.", k4xMdnsNameText(s[i].m.questions[0].name));
        const k4xMdnsRecord* srv = find(s[i].m, K4X_MDNS_TYPE_SRV);
        ASSERT_TRUE(srv);
        EXPECT_EQ(8080, srvPort(*srv));
        EXPECT_TRUE(find(s[i].m, K4X_MDNS_TYPE_A, "simhost.local"));  // the host name too
        if (i > 0) {
            EXPECT_EQ(250, s[i].at - s[i - 1].at);
        }
    }
    EXPECT_LE(s[0].at - start, 250);
    EXPECT_EQ(250, s[3].at - s[2].at);
    EXPECT_EQ(1000, s[4].at - s[3].at);
    for (int i = 3; i < 5; ++i) {
        const k4xMdnsMessage& m = s[i].m;
        EXPECT_TRUE(m.flags & K4X_MDNS_FLAG_RESPONSE);
        const k4xMdnsRecord* ptr = find(m, K4X_MDNS_TYPE_PTR, "_sim._tcp.local");
        ASSERT_TRUE(ptr);
        // Shared PTR records go out without the flush flag, while the TXT record, which only this
        // service owns, has it set.
        EXPECT_FALSE(ptr->flush);
        const k4xMdnsRecord* txt = find(m, K4X_MDNS_TYPE_TXT);
        ASSERT_TRUE(txt);
        EXPECT_TRUE(txt->flush);
        EXPECT_EQ((Bytes{3, 'k', '=', 'v'}), txt->rdata);
        const k4xMdnsRecord* a = find(m, K4X_MDNS_TYPE_A, "simhost.local");
        ASSERT_TRUE(a);
        EXPECT_EQ((Bytes{10, 0, 0, 5}), a->rdata);
        // The well-known name under which DNS-SD lists service types, so that peers can discover
        // that _sim._tcp exists.
        EXPECT_TRUE(find(m, K4X_MDNS_TYPE_PTR, "_services._dns-sd._udp.local"));
    }
    ASSERT_EQ(1u, sim.events.size());
    EXPECT_EQ(K4X_MDNS_EVENT_REGISTERED, sim.events[0].kind);
    EXPECT_EQ("Svc", sim.events[0].name);
    EXPECT_EQ("_sim._tcp.", sim.events[0].type);
    EXPECT_EQ("local.", sim.events[0].domain);
    EXPECT_EQ(k4xMdnsCoreNextTime(sim.core), INT64_MAX);  // quiet once established
}

TEST(MdnsCoreRegister, ConflictingAnswerWhileProbingRenames)
{
    Sim sim;
    sim.registerService("Svc", 8080);
    // The first probe leaves within 250 ms and the third 500 ms after it, so at 300 ms probing has
    // begun but cannot be over.
    sim.advance(300);  // first probe out
    // Port 9999 against our 8080: same name and type with different data, which is what makes it a
    // conflict.
    sim.receive(Peer(kResponse).srv(K4X_MDNS_ANSWER, "Svc._sim._tcp.local", 9999).bytes());
    sim.advance(3000);
    // The lost name leaves no event of its own; only the name that finally holds is reported.
    ASSERT_EQ(1u, sim.events.size());
    EXPECT_EQ("Svc (2)", sim.events[0].name);
    // A second conflict on the new name goes on to (3).
    Sim again;
    // The number already in the name is counted up, so the result is "Svc (3)" and not "Svc (2)
    // (2)".
    again.registerService("Svc (2)", 8080);
    again.advance(300);
    again.receive(Peer(kResponse).srv(K4X_MDNS_ANSWER, "Svc (2)._sim._tcp.local", 1).bytes());
    again.advance(3000);
    ASSERT_EQ(1u, again.events.size());
    EXPECT_EQ("Svc (3)", again.events[0].name);
    // The same records as ours (our own packets looped back) are no conflict.
    Sim echo;
    echo.registerService("Svc", 8080);
    echo.advance(300);
    std::vector<Sent> probes = echo.take();
    ASSERT_FALSE(probes.empty());
    // Sent keeps the parsed message and not the raw bytes, so the probe is written anew from its
    // own records.
    k4xMdnsWriter w;
    k4xMdnsWriterInit(&w, 0, 0);
    k4xMdnsWriteQuestion(&w, N("Svc._sim._tcp.local"), K4X_MDNS_TYPE_ANY, 1);
    for (const auto& r : probes[0].m.records)
        k4xMdnsWriteRecord(&w, K4X_MDNS_AUTHORITY, r);
    k4xMdnsWriterFinish(&w);
    echo.receive(Bytes(w.buf, w.buf + w.len));
    echo.advance(3000);
    ASSERT_EQ(1u, echo.events.size());
    EXPECT_EQ("Svc", echo.events[0].name);
}

TEST(MdnsCoreRegister, SimultaneousProbeTieBreakByRecordData)
{
    // The sorted record sets are compared; with the same TXT their SRV data
    // (same priority and weight: the port bytes) decides.
    struct Case {
        uint16_t theirPort;
        const char* expected;
    } cases[] = {{9000, "Svc (2)"}, {7000, "Svc"}};
    // The higher data wins. 8080 is 0x1F90: against 9000 (0x2328) the first port byte 0x23 beats
    // 0x1F, so we rename; against 7000 (0x1B58) our 0x1F beats 0x1B and the name stays. The
    // differing SRV targets come after the port and are never reached.
    for (const auto& c : cases) {
        Sim sim;
        sim.registerService("Svc", 8080);
        sim.advance(300);
        sim.receive(
            Peer(0)
                .q("Svc._sim._tcp.local", K4X_MDNS_TYPE_ANY)
                .srv(K4X_MDNS_AUTHORITY, "Svc._sim._tcp.local", c.theirPort)
                .rr(K4X_MDNS_AUTHORITY, "Svc._sim._tcp.local", K4X_MDNS_TYPE_TXT, 4500, {3, 'k', '=', 'v'})
                .bytes());
        sim.advance(3000);
        ASSERT_EQ(1u, sim.events.size()) << c.theirPort;
        EXPECT_EQ(c.expected, sim.events[0].name) << c.theirPort;
    }
}

TEST(MdnsCoreRegister, DefendsItsNameAgainstAProbeAtOnce)
{
    Sim sim;
    sim.registerService("Svc", 8080);
    sim.advance(5000);
    // Drops the probes and announcements, so that the next take() holds only the defence.
    sim.take();
    sim.receive(Peer(0)
                    .q("Svc._sim._tcp.local", K4X_MDNS_TYPE_ANY)
                    .srv(K4X_MDNS_AUTHORITY, "Svc._sim._tcp.local", 9000)
                    .bytes());
    std::vector<Sent> s = sim.take();  // no delay: sent on the same tick
    ASSERT_EQ(1u, s.size());
    EXPECT_TRUE(s[0].m.flags & K4X_MDNS_FLAG_RESPONSE);
    const k4xMdnsRecord* srv = find(s[0].m, K4X_MDNS_TYPE_SRV);
    ASSERT_TRUE(srv);
    EXPECT_EQ(8080, srvPort(*srv));
    EXPECT_TRUE(find(s[0].m, K4X_MDNS_TYPE_TXT));
    // Probes again 250 ms later are answered again; a plain query within
    // the second is not.
    sim.advance(250);
    sim.receive(Peer(0)
                    .q("Svc._sim._tcp.local", K4X_MDNS_TYPE_ANY)
                    .srv(K4X_MDNS_AUTHORITY, "Svc._sim._tcp.local", 9000)
                    .bytes());
    EXPECT_EQ(1u, sim.take().size());
    sim.advance(100);
    // Without authority records this is a plain query, and the SRV record was last multicast only
    // 100 ms ago.
    sim.receive(Peer(0).q("Svc._sim._tcp.local", K4X_MDNS_TYPE_SRV).bytes());
    // Longer than the 120 ms a shared answer may wait, so an empty result means that no reply was
    // scheduled, not that it is still to come.
    sim.advance(200);
    EXPECT_EQ(0u, sim.take().size());
}

TEST(MdnsCoreRegister, KnownAnswersAreSuppressed)
{
    Sim sim;
    sim.registerService("Svc", 8080);
    sim.advance(5000);
    sim.take();
    Bytes ptr = k4xMdnsPtrRdata(N("Svc._sim._tcp.local"));
    // The two lowest lifetimes bracket the cut-off: 2250 s still suppresses our answer and 2000 s
    // no longer does. That fits half of a 4500 s lifetime, below which the asker's copy needs
    // refreshing.
    struct Case {
        uint32_t knownTtl;  // 0: no known answer
        bool answered;
    } cases[] = {{0, true}, {4000, false}, {2250, false}, {2000, true}};
    for (const auto& c : cases) {
        sim.advance(1500);  // past the one-second limit
        Peer p(0);
        p.q("_sim._tcp.local", K4X_MDNS_TYPE_PTR);
        if (c.knownTtl)
            p.rr(K4X_MDNS_ANSWER, "_sim._tcp.local", K4X_MDNS_TYPE_PTR, c.knownTtl, ptr, false);
        sim.receive(p.bytes());
        EXPECT_EQ(0u, sim.take().size()) << "shared answers wait 20-120 ms";
        sim.advance(120);
        std::vector<Sent> s = sim.take();
        ASSERT_EQ(c.answered ? 1u : 0u, s.size()) << c.knownTtl;
        if (c.answered) {
            EXPECT_TRUE(find(s[0].m, K4X_MDNS_TYPE_PTR, "_sim._tcp.local"));
            EXPECT_TRUE(find(s[0].m, K4X_MDNS_TYPE_SRV));  // as additional records
            EXPECT_TRUE(find(s[0].m, K4X_MDNS_TYPE_A));
        }
    }
}

TEST(MdnsCoreRegister, TxtUpdateIsAnnouncedAndCancelSaysGoodbye)
{
    Sim sim;
    uint32_t op = sim.registerService("Svc", 8080);
    sim.advance(5000);
    sim.take();
    Bytes txt = {3, 'a', '=', '2'};
    ASSERT_EQ(K4X_MDNS_OK, k4xMdnsCoreUpdateTxt(sim.core, sim.now, op, txt.data(), txt.size(), 0));
    sim.advance(3000);
    std::vector<Sent> s = sim.take();
    // An update is announced twice like a new service, but without probing again, since the name
    // is already ours.
    ASSERT_EQ(2u, s.size());
    EXPECT_EQ(1000, s[1].at - s[0].at);
    for (const auto& x : s) {
        const k4xMdnsRecord* r = find(x.m, K4X_MDNS_TYPE_TXT);
        ASSERT_TRUE(r);
        EXPECT_EQ(txt, r->rdata);
        EXPECT_TRUE(r->flush);
    }
    k4xMdnsCoreCancel(sim.core, sim.now, op);
    // The core is not run in between, so the goodbye must already be queued when the cancel
    // returns.
    sim.collect();
    s = sim.take();
    ASSERT_EQ(1u, s.size());
    // A TTL of 0 tells peers to forget the record. The three records of the service are withdrawn
    // this way.
    for (uint16_t type : {K4X_MDNS_TYPE_PTR, K4X_MDNS_TYPE_SRV, K4X_MDNS_TYPE_TXT}) {
        const k4xMdnsRecord* r = find(s[0].m, type);
        ASSERT_TRUE(r) << type;
        EXPECT_EQ(0u, r->ttl) << type;
    }
    // The address belongs to the host name, which outlives the service, so it must not be
    // withdrawn along with it.
    EXPECT_FALSE(find(s[0].m, K4X_MDNS_TYPE_A));
    sim.advance(10000);
    EXPECT_EQ(0u, sim.take().size());
    // The cancel ended the operation, so its handle is no longer accepted.
    EXPECT_EQ(K4X_MDNS_NO_OP, k4xMdnsCoreUpdateTxt(sim.core, sim.now, op, txt.data(), 4, 0));
}

// A peer's full answer for instance "Peer Svc" of _sim._tcp.
Bytes peerService(uint32_t ptrTtl = 4500, Bytes txt = {3, 'k', '=', 'v'}, uint32_t srvTtl = 120)
{
    // Only the PTR is the answer proper; the rest travels as additional records, so one packet is
    // enough to resolve the instance and its address.
    return Peer(kResponse)
        .ptr(K4X_MDNS_ANSWER, "_sim._tcp.local", "Peer Svc._sim._tcp.local", ptrTtl)
        .srv(K4X_MDNS_ADDITIONAL, "Peer Svc._sim._tcp.local", 9090, srvTtl)
        .rr(K4X_MDNS_ADDITIONAL, "Peer Svc._sim._tcp.local", K4X_MDNS_TYPE_TXT, 4500, txt)
        .rr(K4X_MDNS_ADDITIONAL, "peer.local", K4X_MDNS_TYPE_A, 120, {10, 0, 0, 9})
        .bytes();
}

TEST(MdnsCoreBrowse, QueriesAtDoublingIntervalsWithKnownAnswers)
{
    Sim sim;
    uint32_t op = 0;
    ASSERT_EQ(K4X_MDNS_OK, k4xMdnsCoreBrowse(sim.core, sim.now, "_sim._tcp", "local.", &op));
    int64_t start = sim.now;
    // Sends the first query, so that the answer below arrives after the question but at the same
    // simulated time.
    sim.advance(0);
    sim.receive(peerService());
    sim.advance(16000);
    std::vector<Sent> s = sim.take();
    std::vector<int64_t> at;
    // Keeps only the PTR queries. The waits of 1, 2, 4 and 8 s add up to the offsets 1000, 3000,
    // 7000 and 15000; the next would come at 31000, beyond the 16 s run.
    for (const auto& x : s)
        if (!(x.m.flags & K4X_MDNS_FLAG_RESPONSE) && !x.m.questions.empty() &&
            x.m.questions[0].type == K4X_MDNS_TYPE_PTR)
            at.push_back(x.at - start);
    EXPECT_EQ((std::vector<int64_t>{0, 1000, 3000, 7000, 15000}), at);
    // After the answer the queries list it as known.
    EXPECT_FALSE(find(s[0].m, K4X_MDNS_TYPE_PTR));
    EXPECT_TRUE(find(s[1].m, K4X_MDNS_TYPE_PTR, "_sim._tcp.local"));
    ASSERT_EQ(1u, sim.events.size());
    EXPECT_EQ(K4X_MDNS_EVENT_BROWSE, sim.events[0].kind);
    EXPECT_TRUE(sim.events[0].add);
    EXPECT_EQ("Peer Svc", sim.events[0].name);
    EXPECT_EQ("_sim._tcp.", sim.events[0].type);
    // The same answer again is no new event.
    sim.receive(peerService());
    EXPECT_EQ(1u, sim.events.size());
}

TEST(MdnsCoreBrowse, GoodbyeAndExpiryBecomeRemovals)
{
    struct Case {
        const char* what;
        bool goodbye;
        uint32_t ttl;
        int64_t removedAfter;  // ms after the answer (goodbye at 5000)
    } cases[] = {{"goodbye", true, 4500, 6000}, {"expiry", false, 10, 10000}};
    // A goodbye does not remove the instance at once but a second later: sent at 5000, it takes
    // effect at 6000. Plain expiry follows the TTL, so 10 s gives 10000.
    for (const auto& c : cases) {
        Sim sim;
        uint32_t op = 0;
        k4xMdnsCoreBrowse(sim.core, sim.now, "_sim._tcp", nullptr, &op);
        sim.advance(0);
        int64_t answered = sim.now;
        sim.receive(peerService(c.ttl));
        if (c.goodbye) {
            sim.advance(5000);
            sim.receive(Peer(kResponse)
                            .ptr(K4X_MDNS_ANSWER, "_sim._tcp.local", "Peer Svc._sim._tcp.local", 0)
                            .bytes());
        }
        int64_t removedAt = 0;
        // Polls in 100 ms steps for at most 20 s, which is why the time is compared with a
        // tolerance of 100. The first event is the addition, so a count of two means the removal
        // has arrived.
        for (int i = 0; i < 200 && !removedAt; ++i) {
            sim.advance(100);
            if (sim.events.size() == 2)
                removedAt = sim.now - answered;
        }
        ASSERT_EQ(2u, sim.events.size()) << c.what;
        EXPECT_FALSE(sim.events[1].add) << c.what;
        EXPECT_EQ("Peer Svc", sim.events[1].name) << c.what;
        EXPECT_NEAR((double)c.removedAfter, (double)removedAt, 100) << c.what;
        if (!c.goodbye) {
            // Refresh queries went out at 80-97% of the lifetime.
            int refreshes = 0;
            // The regular browse queries fall at 0, 1000, 3000, 7000 and 15000, so none lands
            // between 8000 and 10000, and whatever query is found there is a refresh.
            for (const auto& x : sim.sent)
                if (!(x.m.flags & K4X_MDNS_FLAG_RESPONSE) && x.at - answered >= 8000 &&
                    x.at - answered < 10000)
                    ++refreshes;
            EXPECT_GE(refreshes, 3) << c.what;
        }
    }
}

TEST(MdnsCoreResolve, TxtChangeGivesAnotherReply)
{
    Sim sim;
    uint32_t browse = 0, resolve = 0, query = 0;
    k4xMdnsCoreBrowse(sim.core, sim.now, "_sim._tcp", nullptr, &browse);
    sim.advance(0);
    sim.receive(peerService());
    // The browse answer's extra records complete the service: the resolve
    // and the address query are answered from the cache at once.
    ASSERT_EQ(K4X_MDNS_OK,
              k4xMdnsCoreResolve(sim.core, sim.now, "Peer Svc", "_sim._tcp.", "local", &resolve));
    // Collects without running the core or moving the clock, so the reply must have been queued by
    // the resolve call itself.
    sim.collect();
    ASSERT_EQ(2u, sim.events.size());
    // Refers into sim.events, which may move its elements when it grows. Its last use therefore
    // stands before the collect() that appends the next event.
    const k4xMdnsEvent& r = sim.events[1];
    EXPECT_EQ(K4X_MDNS_EVENT_RESOLVE, r.kind);
    EXPECT_EQ("Peer Svc._sim._tcp.local.", r.fullName);
    EXPECT_EQ("peer.local.", r.host);
    EXPECT_EQ(9090, r.port);
    EXPECT_EQ((Bytes{3, 'k', '=', 'v'}), r.data);
    ASSERT_EQ(K4X_MDNS_OK, k4xMdnsCoreQuery(sim.core, sim.now, r.host.c_str(), K4X_MDNS_TYPE_A,
                                            K4X_MDNS_CLASS_IN, &query));
    sim.collect();
    ASSERT_EQ(3u, sim.events.size());
    EXPECT_EQ(K4X_MDNS_EVENT_RECORD, sim.events[2].kind);
    EXPECT_EQ((Bytes{10, 0, 0, 9}), sim.events[2].data);

    // The same data again: nothing; a new TXT (cache-flush) a while later:
    // one more reply with it.
    sim.advance(2000);
    sim.receive(peerService());
    EXPECT_EQ(3u, sim.events.size());
    Bytes txt2 = {3, 'k', '=', 'w', 3, 'a', '=', '1'};
    // Only the TXT is sent: the reply has to combine it with the SRV data still in the cache.
    sim.receive(Peer(kResponse)
                    .rr(K4X_MDNS_ANSWER, "Peer Svc._sim._tcp.local", K4X_MDNS_TYPE_TXT, 4500, txt2)
                    .bytes());
    ASSERT_EQ(4u, sim.events.size());
    EXPECT_EQ(K4X_MDNS_EVENT_RESOLVE, sim.events[3].kind);
    EXPECT_EQ(txt2, sim.events[3].data);
    // The second reply comes under the same handle, as a resolve stays active until it is
    // cancelled.
    EXPECT_EQ(resolve, sim.events[3].op);
    // The old TXT is flushed a second later without a reply of its own.
    sim.advance(2000);
    EXPECT_EQ(4u, sim.events.size());
}

TEST(MdnsCoreCache, KeepsOnlyWhatWasAskedForAndStaysBounded)
{
    Sim sim;
    // Answers for a type nobody browses are not kept: a later browse
    // starts without known answers and gets no event from them.
    sim.receive(peerService());
    uint32_t op = 0;
    k4xMdnsCoreBrowse(sim.core, sim.now, "_sim._tcp", nullptr, &op);
    sim.advance(0);
    EXPECT_EQ(0u, sim.events.size());
    std::vector<Sent> s = sim.take();
    ASSERT_EQ(1u, s.size());
    // A kept PTR would be listed here as a known answer, so an empty record list shows that
    // nothing was stored.
    EXPECT_TRUE(s[0].m.records.empty());
    // A flood of instances for the browsed type: only a bounded number is
    // taken in.
    for (int i = 0; i < 3000; ++i) {
        char name[64];
        snprintf(name, sizeof name, "Flood %d._sim._tcp.local", i);
        // Each packet names another instance, so each PTR would be a new member of the same record
        // set.
        sim.receive(Peer(kResponse).ptr(K4X_MDNS_ANSWER, "_sim._tcp.local", name).bytes());
    }
    // The clock stands still during the flood, so nothing expires and the number of events is the
    // number of instances taken in.
    EXPECT_LE(sim.events.size(), (size_t)K4X_MDNS_MAX_RRSET);
    EXPECT_GT(sim.events.size(), 0u);
    // Queries stay within a packet even with all those known answers.
    sim.advance(1000);
    // collect() has already held these packets to the send limit; here each must still carry its
    // question and not known answers alone.
    for (const auto& x : sim.take())
        EXPECT_FALSE(x.m.questions.empty());
}

TEST(MdnsCoreNames, RenamesAndBadArguments)
{
    Sim sim;
    // Names already used here are skipped before probing.
    sim.registerService("Dup", 1);
    // No time has passed, so the first "Dup" is not yet established. Its name counts as taken all
    // the same.
    sim.registerService("Dup", 2);
    sim.advance(5000);
    ASSERT_EQ(2u, sim.events.size());
    EXPECT_EQ("Dup", sim.events[0].name);
    EXPECT_EQ("Dup (2)", sim.events[1].name);
    // A 63-byte name with a two-byte UTF-8 character at the cut keeps the
    // character whole.
    std::string longName(60, 'n');
    longName += "\xC3\xA9x";  // 63 bytes
    Sim cut;
    cut.registerService(longName.c_str(), 1);
    cut.advance(300);
    cut.receive(Peer(kResponse).srv(K4X_MDNS_ANSWER, (longName + "._sim._tcp.local").c_str(), 5).bytes());
    cut.advance(3000);
    ASSERT_EQ(1u, cut.events.size());
    // A label holds at most 63 bytes and " (2)" needs four of them, so 59 bytes of the old name
    // remain.
    EXPECT_EQ(std::string(59, 'n') + " (2)", cut.events[0].name);

    uint32_t op;
    // The length byte promises five bytes but only one follows, so this is not valid TXT data.
    const uint8_t badTxt[] = {5, 'a'};
    EXPECT_EQ(K4X_MDNS_BAD_PARAM,
              k4xMdnsCoreRegister(sim.core, sim.now, "x", "_sim._tcp", nullptr, 1, badTxt, 2, &op));
    // Each of the following calls has an argument that must be refused: a type without its leading
    // underscore, a domain other than local, a null type, an unsupported transport label, an empty
    // instance name and a name with an empty label.
    EXPECT_EQ(K4X_MDNS_BAD_PARAM,
              k4xMdnsCoreRegister(sim.core, sim.now, "x", "sim._tcp", nullptr, 1, nullptr, 0, &op));
    EXPECT_EQ(K4X_MDNS_BAD_PARAM,
              k4xMdnsCoreRegister(sim.core, sim.now, "x", "_sim._tcp", "example.com", 1, nullptr, 0, &op));
    EXPECT_EQ(K4X_MDNS_BAD_PARAM,
              k4xMdnsCoreRegister(sim.core, sim.now, "x", nullptr, nullptr, 1, nullptr, 0, &op));
    EXPECT_EQ(K4X_MDNS_BAD_PARAM, k4xMdnsCoreBrowse(sim.core, sim.now, "_sim._sctp", nullptr, &op));
    EXPECT_EQ(K4X_MDNS_BAD_PARAM, k4xMdnsCoreResolve(sim.core, sim.now, "", "_sim._tcp", nullptr, &op));
    EXPECT_EQ(K4X_MDNS_BAD_PARAM, k4xMdnsCoreQuery(sim.core, sim.now, "a..b", 1, 1, &op));
}

TEST(MdnsCoreRegister, HostNameConflictRenamesTheHost)
{
    Sim sim;
    sim.registerService("Svc", 8080);
    sim.advance(300);
    // Another address for our host name, arriving while that name is still being probed along with
    // the service.
    sim.receive(
        Peer(kResponse).rr(K4X_MDNS_ANSWER, "simhost.local", K4X_MDNS_TYPE_A, 120, {10, 0, 0, 77}).bytes());
    sim.advance(5000);
    // A host name gets "-2" where a service name gets " (2)", since spaces and brackets do not
    // belong in host names.
    EXPECT_EQ("simhost-2.local.", k4xMdnsCoreHostName(sim.core));
    std::vector<Sent> s = sim.take();
    ASSERT_FALSE(s.empty());
    // Earlier packets still carry the old host name, so the last one is examined.
    const k4xMdnsRecord* a = find(s.back().m, K4X_MDNS_TYPE_A, "simhost-2.local");
    EXPECT_TRUE(a);
}

}  // namespace
