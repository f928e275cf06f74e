// The mDNS core against a hostile network: with a full cache, every record
// of a flood costs about the same as with an empty one, and a peer that
// claims every name we probe for slows our probing down to the rate limit
// instead of renaming us without end.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "k4xmdns_core.h"
#include "k4xmdns_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

k4xMdnsName N(const std::string& text)
{
    k4xMdnsName n;
    EXPECT_TRUE(k4xMdnsNameFromText(&n, text.c_str())) << text;
    return n;
}

void Add(k4xMdnsWriter* w, int section, const std::string& name, uint16_t type, Bytes rdata, bool flush)
{
    k4xMdnsRecord r;
    r.name = N(name);
    r.type = type;
    r.klass = K4X_MDNS_CLASS_IN;
    r.ttl = 4500;
    r.flush = flush;
    r.rdata = std::move(rdata);
    ASSERT_TRUE(k4xMdnsWriteRecord(w, section, r));
}

TEST(MdnsCoreFlood, ABurstOfAddressRecordsCostsLittleWithAFullCache)
{
    k4xMdnsCore* core = k4xMdnsCoreCreate("simhost", 7);
    int64_t now = 1000000;
    const k4xMdnsInterface iface{1, {10, 0, 0, 5}};
    k4xMdnsCoreSetInterfaces(core, now, {iface});
    uint32_t op = 0;
    ASSERT_EQ(K4X_MDNS_OK, k4xMdnsCoreBrowse(core, now, "_sim._tcp", nullptr, &op));
    k4xMdnsCoreRun(core, now);
    // 32 instances, each with 32 service records: the cache is full.
    for (int i = 0; i < 32; ++i) {
        k4xMdnsWriter w;
        k4xMdnsWriterInit(&w, 0, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
        const std::string instance = "Svc " + std::to_string(i) + "._sim._tcp.local";
        Add(&w, K4X_MDNS_ANSWER, "_sim._tcp.local", K4X_MDNS_TYPE_PTR, k4xMdnsPtrRdata(N(instance)), false);
        k4xMdnsWriterFinish(&w);
        k4xMdnsCoreReceive(core, now, w.buf, w.len);
        for (int part = 0; part < 2; ++part) {
            k4xMdnsWriterInit(&w, 0, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
            for (int j = 0; j < 16; ++j) {
                const std::string host =
                    "host-" + std::to_string(i) + "-" + std::to_string(part * 16 + j) + ".local";
                Add(&w, K4X_MDNS_ANSWER, instance, K4X_MDNS_TYPE_SRV, k4xMdnsSrvRdata(0, 0, 80, N(host)),
                    false);
            }
            k4xMdnsWriterFinish(&w);
            k4xMdnsCoreReceive(core, now, w.buf, w.len);
        }
    }
    k4xMdnsCoreRun(core, now);
    // Packets as large as are read, full of address records for hosts
    // nobody asked about.
    std::vector<Bytes> flood;
    for (int p = 0; p < 40; ++p) {
        k4xMdnsWriter w;
        k4xMdnsWriterInit(&w, 0, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
        w.limit = K4X_MDNS_PACKET_MAX;
        k4xMdnsRecord r;
        r.type = K4X_MDNS_TYPE_A;
        r.klass = K4X_MDNS_CLASS_IN;
        r.ttl = 120;
        r.rdata = {10, 0, 1, 1};
        for (int i = 0;; ++i) {
            r.name = N("flood-" + std::to_string(p) + "-" + std::to_string(i) + ".local");
            if (!k4xMdnsWriteRecord(&w, K4X_MDNS_ANSWER, r))
                break;
        }
        k4xMdnsWriterFinish(&w);
        flood.emplace_back(w.buf, w.buf + w.len);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Bytes& b : flood)
        k4xMdnsCoreReceive(core, now, b.data(), b.size());
    const double msPerPacket =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        flood.size();
    printf("%.3f ms per packet of %zu bytes\n", msPerPacket, flood[0].size());
    EXPECT_LT(msPerPacket, 5.0);
    k4xMdnsCoreDestroy(core);
}

}  // namespace

// A peer that claims every name we probe for: the core's probes as they
// went out, and the names it ended up with.
struct Claimed {
    std::vector<int64_t> attempts;  // times of the first probe for each name
    int64_t registeredAt = -1;
    std::string host;
};

Claimed ProbeAgainstAClaimingPeer(bool claimHost, int64_t claimForMs)
{
    Claimed out;
    k4xMdnsCore* core = k4xMdnsCoreCreate("victim", 7);
    const int64_t start = 1000000;
    int64_t now = start;
    const k4xMdnsInterface iface{1, {10, 0, 0, 5}};
    k4xMdnsCoreSetInterfaces(core, now, {iface});
    const Bytes txt = {3, 'k', '=', 'v'};
    uint32_t op = 0;
    EXPECT_EQ(K4X_MDNS_OK,
              k4xMdnsCoreRegister(core, now, "Svc", "_sim._tcp", nullptr, 80, txt.data(), txt.size(), &op));
    std::string lastProbed;
    while (now < start + 60000) {
        k4xMdnsCoreRun(core, now);
        k4xMdnsPacket p;
        std::vector<Bytes> answers;
        while (k4xMdnsCorePopPacket(core, &p)) {
            k4xMdnsMessage m;
            EXPECT_TRUE(k4xMdnsParse(p.bytes.data(), p.bytes.size(), &m));
            if ((m.flags & K4X_MDNS_FLAG_RESPONSE) || m.questions.empty())
                continue;
            const std::string probed = k4xMdnsNameText(m.questions[0].name) + k4xMdnsCoreHostName(core);
            if (probed != lastProbed)
                out.attempts.push_back(now);
            lastProbed = probed;
            if (now - start >= claimForMs)
                continue;
            k4xMdnsWriter w;
            k4xMdnsWriterInit(&w, 0, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
            k4xMdnsRecord r;
            r.klass = K4X_MDNS_CLASS_IN;
            r.ttl = 120;
            r.flush = true;
            if (claimHost) {
                r.type = K4X_MDNS_TYPE_A;
                r.name = N(k4xMdnsCoreHostName(core));
                r.rdata = {10, 0, 0, 66};
            } else {
                r.type = K4X_MDNS_TYPE_SRV;
                r.name = m.questions[0].name;
                r.rdata = k4xMdnsSrvRdata(0, 0, 1, N("thief.local"));
            }
            EXPECT_TRUE(k4xMdnsWriteRecord(&w, K4X_MDNS_ANSWER, r));
            k4xMdnsWriterFinish(&w);
            answers.emplace_back(w.buf, w.buf + w.len);
        }
        for (const Bytes& b : answers)
            k4xMdnsCoreReceive(core, now, b.data(), b.size());
        k4xMdnsEvent e;
        while (k4xMdnsCorePopEvent(core, &e))
            if (e.kind == K4X_MDNS_EVENT_REGISTERED && out.registeredAt < 0)
                out.registeredAt = now;
        now = std::min(k4xMdnsCoreNextTime(core), now + 100);
    }
    out.host = k4xMdnsCoreHostName(core);
    k4xMdnsCoreDestroy(core);
    return out;
}

TEST(MdnsCoreFlood, APeerClaimingEveryNameSlowsProbingAndRegistrationConverges)
{
    for (bool claimHost : {false, true}) {
        SCOPED_TRACE(claimHost ? "host name claimed" : "service name claimed");
        // The peer claims for 30 s, then stops.
        const Claimed c = ProbeAgainstAClaimingPeer(claimHost, 30000);
        ASSERT_GT(c.attempts.size(), 15u);
        // Past the first fifteen conflicts within ten seconds, an attempt
        // every five seconds at most.
        for (size_t i = 16; i < c.attempts.size(); ++i)
            EXPECT_GE(c.attempts[i] - c.attempts[i - 1], 5000) << "attempt " << i;
        EXPECT_LE(c.attempts.size(), 16u + 30000 / 5000 + 1);
        // Once the peer stops, the next attempt holds.
        EXPECT_GT(c.registeredAt, 1000000 + 30000);
        EXPECT_LT(c.registeredAt, 1000000 + 30000 + 5000 + 2000);
        if (claimHost) {
            EXPECT_NE("victim.local.", c.host);
        }
    }
}
