// The mDNS core under a flood from the network: with a full cache, every
// record of a packet costs about the same as with an empty one.
#include <gtest/gtest.h>

#include <stdio.h>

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
