// Fuzz input handlers for the mDNS parser and core. Any crash, sanitizer
// report or failed invariant (abort) is a finding.
#include "k4xmdns_fuzz.h"

#include <stdlib.h>

#include "k4xmdns_core.h"
#include "k4xmdns_wire.h"

void k4xFuzzMdnsParse(const uint8_t* data, size_t size)
{
    k4xMdnsMessage m;
    if (!k4xMdnsParse(data, size, &m))
        return;
    k4xMdnsWriter w;
    k4xMdnsWriterInit(&w, m.id, m.flags);
    w.limit = K4X_MDNS_PACKET_MAX;
    for (const auto& q : m.questions) {
        (void)k4xMdnsNameText(q.name);
        k4xMdnsWriteQuestion(&w, q.name, q.type, q.klass);
    }
    for (const auto& r : m.records) {
        k4xMdnsName target;
        uint16_t a, b, port;
        if (r.type == K4X_MDNS_TYPE_PTR && !k4xMdnsPtrTarget(r.rdata, &target))
            abort();  // the parser keeps only well-formed PTR data
        if (r.type == K4X_MDNS_TYPE_SRV && !k4xMdnsSrvData(r.rdata, &a, &b, &port, &target))
            abort();
        if (r.type == K4X_MDNS_TYPE_TXT && !k4xMdnsTxtValid(r.rdata.data(), r.rdata.size()))
            abort();
        std::string label;
        k4xMdnsName rest;
        k4xMdnsNameSplit(r.name, &label, &rest);
        k4xMdnsWriteRecord(&w, r.section, r);
    }
    k4xMdnsWriterFinish(&w);
    k4xMdnsMessage again;
    if (!k4xMdnsParse(w.buf, w.len, &again))
        abort();  // what we write, we read
}

void k4xFuzzMdnsCore(const uint8_t* data, size_t size)
{
    k4xMdnsCore* core = k4xMdnsCoreCreate("fuzzhost", 1);
    int64_t now = 1000000;
    k4xMdnsInterface i{1, {10, 0, 0, 5}};
    k4xMdnsCoreSetInterfaces(core, now, {i});
    uint32_t op;
    const uint8_t txt[] = {3, 'k', '=', 'v'};
    // The names of the seed packets (captured from a real peer).
    k4xMdnsCoreRegister(core, now, "AvahiSvc", "_k4xtest._tcp", nullptr, 80, txt, sizeof txt, &op);
    k4xMdnsCoreBrowse(core, now, "_k4xtest._tcp", nullptr, &op);
    k4xMdnsCoreResolve(core, now, "Other Svc", "_k4xtest._tcp", nullptr, &op);
    k4xMdnsCoreQuery(core, now, "avahipeer.local.", K4X_MDNS_TYPE_A, K4X_MDNS_CLASS_IN, &op);
    size_t p = 0;
    k4xMdnsPacket out;
    k4xMdnsEvent ev;
    while (p + 3 <= size) {
        now += (int64_t)data[p] * 10;
        size_t n = ((size_t)data[p + 1] << 8) | data[p + 2];
        p += 3;
        if (n > size - p)
            n = size - p;
        k4xMdnsCoreRun(core, now);
        k4xMdnsCoreReceive(core, now, data + p, n);
        p += n;
        while (k4xMdnsCorePopPacket(core, &out)) {
            k4xMdnsMessage m;
            if (out.bytes.size() > K4X_MDNS_PACKET_MAX ||
                !k4xMdnsParse(out.bytes.data(), out.bytes.size(), &m))
                abort();  // every packet we send parses
        }
        while (k4xMdnsCorePopEvent(core, &ev)) {
        }
    }
    // Run on to the end of every record's life.
    for (int step = 0; step < 64; ++step) {
        int64_t next = k4xMdnsCoreNextTime(core);
        if (next == INT64_MAX)
            break;
        now = next > now ? next : now + 1;
        k4xMdnsCoreRun(core, now);
        while (k4xMdnsCorePopPacket(core, &out)) {
        }
        while (k4xMdnsCorePopEvent(core, &ev)) {
        }
    }
    k4xMdnsCoreDestroy(core);
}
