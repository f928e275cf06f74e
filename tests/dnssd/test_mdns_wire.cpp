// The mDNS message code: names, building and parsing, and what a parser
// does with broken packets (every packet is copied into a buffer of its
// exact size, so the sanitizer build catches any read outside it).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "k4xmdns_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

k4xMdnsName N(const char* text)
{
    k4xMdnsName n;
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function. A
    // bad text marks the test as failed and the caller goes on with n as the call left it.
    EXPECT_TRUE(k4xMdnsNameFromText(&n, text)) << text;
    return n;
}

// The packet's heap copy is freed before returning, so what the tests read from m afterwards must
// be held by the message itself. A view into the packet would be a use after free, which the
// sanitizer build reports.
bool parse(const Bytes& packet, k4xMdnsMessage* m)
{
    // Exactly sized heap copy: nothing past the end is addressable.
    uint8_t* copy = new uint8_t[packet.size() ? packet.size() : 1];
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!packet.empty())
        memcpy(copy, packet.data(), packet.size());
    bool ok = k4xMdnsParse(copy, packet.size(), m);
    delete[] copy;
    return ok;
}

// Each text is turned into a name, back into text and into a name again, so parsing and printing
// must undo each other. wireLen counts one length byte per label plus the root byte: "a.b.local."
// is 2 + 2 + 6 + 1 = 11, while an escape counts as the single byte it stands for.
TEST(MdnsNames, TextFormsRoundTripWithEscapes)
{
    struct Case {
        const char* text;
        const char* back;
        size_t wireLen;
    } cases[] = {
        {"local", "local.", 7},
        {"a.b.local.", "a.b.local.", 11},
        {"My\\.Svc._http._tcp.local", "My\\.Svc._http._tcp.local.", 25},
        {"back\\\\slash.local", "back\\\\slash.local.", 18},
        {"sp ace\\009tab.local", "sp ace\\009tab.local.", 18},
        {".", ".", 1},
    };
    for (const auto& c : cases) {
        k4xMdnsName n = N(c.text);
        EXPECT_EQ(c.wireLen, n.len) << c.text;
        EXPECT_EQ(c.back, k4xMdnsNameText(n)) << c.text;
        k4xMdnsName again = N(k4xMdnsNameText(n).c_str());
        EXPECT_TRUE(k4xMdnsNameEqual(n, again)) << c.text;
    }
    // Equality ignores ASCII case, and the closing dot is optional in the text form.
    EXPECT_TRUE(k4xMdnsNameEqual(N("Host.LOCAL."), N("host.local")));
    EXPECT_FALSE(k4xMdnsNameEqual(N("host.local"), N("hosts.local")));
}

// A label holds 1 to 63 bytes and a name at most 255 octets, counting length bytes and the root.
// Both limits are tried on each side of the edge, and an empty label is refused wherever it comes
// from.
TEST(MdnsNames, LimitsOfLabelsAndNamesAreKept)
{
    k4xMdnsName n;
    std::string label63(63, 'x');
    EXPECT_TRUE(k4xMdnsNameFromText(&n, (label63 + ".local").c_str()));
    EXPECT_FALSE(k4xMdnsNameFromText(&n, (label63 + "y.local").c_str()));
    EXPECT_FALSE(k4xMdnsNameFromText(&n, "a..local"));
    EXPECT_FALSE(k4xMdnsNameFromText(&n, ""));
    EXPECT_FALSE(k4xMdnsNameFromText(&n, "bad\\"));
    // 4 labels of 62 bytes: 4 * 63 + root = 253 octets fit; one more does not.
    std::string l62(62, 'z');
    std::string fits = l62 + "." + l62 + "." + l62 + "." + l62;
    EXPECT_TRUE(k4xMdnsNameFromText(&n, fits.c_str()));
    EXPECT_EQ(253, n.len);
    // ".ab" adds a length byte and two letters, 253 + 3 = 256, one too many. ".a" below adds 2 and
    // lands exactly on 255.
    EXPECT_FALSE(k4xMdnsNameFromText(&n, (fits + ".ab").c_str()));
    EXPECT_TRUE(k4xMdnsNameFromText(&n, (fits + ".a").c_str()));
    EXPECT_EQ(255, n.len);

    k4xMdnsName joined;
    // Join takes its label raw, not as escaped text: the dot in "Svc.With Dots" is part of the one
    // label, and Split must hand it back unchanged.
    EXPECT_TRUE(k4xMdnsNameJoin(&joined, "Svc.With Dots", N("_x._tcp.local")));
    std::string label;
    k4xMdnsName rest;
    ASSERT_TRUE(k4xMdnsNameSplit(joined, &label, &rest));
    EXPECT_EQ("Svc.With Dots", label);
    EXPECT_EQ("_x._tcp.local.", k4xMdnsNameText(rest));
    // append changes label63 itself, which is 64 bytes long from here on.
    EXPECT_FALSE(k4xMdnsNameJoin(&joined, label63.append("q").c_str(), N("local")));
    EXPECT_FALSE(k4xMdnsNameJoin(&joined, "", N("local")));
}

// Builds a record of class IN. The flush bit is a field of its own, so klass stays the bare class
// and can be compared as such after parsing.
k4xMdnsRecord R(const char* name, uint16_t type, uint32_t ttl, Bytes rdata, bool flush = false)
{
    k4xMdnsRecord r;
    r.name = N(name);
    r.type = type;
    r.klass = K4X_MDNS_CLASS_IN;
    r.ttl = ttl;
    r.flush = flush;
    r.rdata = std::move(rdata);
    return r;
}

TEST(MdnsMessages, BuiltMessageParsesBackCompressed)
{
    k4xMdnsWriter w;
    k4xMdnsWriterInit(&w, 0x1234, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
    // The top bit of a question's class asks for a unicast answer. The parser has to move it into
    // the unicast field and leave klass as plain IN, which is checked below.
    ASSERT_TRUE(k4xMdnsWriteQuestion(&w, N("_k4x._tcp.local"), K4X_MDNS_TYPE_PTR,
                                     K4X_MDNS_CLASS_IN | K4X_MDNS_CLASS_TOP));
    k4xMdnsRecord recs[] = {
        R("_k4x._tcp.local", K4X_MDNS_TYPE_PTR, 4500, k4xMdnsPtrRdata(N("My Svc._k4x._tcp.local"))),
        R("My Svc._k4x._tcp.local", K4X_MDNS_TYPE_SRV, 120, k4xMdnsSrvRdata(1, 2, 8080, N("host.local")),
          true),
        R("My Svc._k4x._tcp.local", K4X_MDNS_TYPE_TXT, 4500, {3, 'k', '=', 'v', 0}, true),
        R("host.local", K4X_MDNS_TYPE_A, 120, {127, 0, 0, 1}, true),
    };
    // Sections must not go backwards, as the records of a message lie in section order and the
    // header only holds a count for each.
    int sections[] = {K4X_MDNS_ANSWER, K4X_MDNS_ANSWER, K4X_MDNS_ADDITIONAL, K4X_MDNS_ADDITIONAL};
    // The size without compression: 12 bytes of header, then for each record its name, 10 fixed
    // bytes (type 2, class 2, TTL 4, data length 2) and its data. That makes 180 here. The
    // question's 21 bytes are left out, so compression has to save more than those to pass.
    size_t plain = 12;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(k4xMdnsWriteRecord(&w, sections[i], recs[i]));
        plain += recs[i].name.len + 10 + recs[i].rdata.size();
    }
    // A question after records, or an answer after additional records, is refused.
    EXPECT_FALSE(k4xMdnsWriteQuestion(&w, N("x.local"), 1, 1));
    EXPECT_FALSE(k4xMdnsWriteRecord(&w, K4X_MDNS_ANSWER, recs[0]));
    k4xMdnsWriterFinish(&w);
    EXPECT_LT(w.len, plain);  // names were compressed

    k4xMdnsMessage m;
    ASSERT_TRUE(parse(Bytes(w.buf, w.buf + w.len), &m));
    EXPECT_EQ(0x1234, m.id);
    EXPECT_EQ(K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE, m.flags);
    // One question and four records also show that the two refused writes above were not counted
    // in the header.
    ASSERT_EQ(1u, m.questions.size());
    EXPECT_TRUE(m.questions[0].unicast);
    EXPECT_EQ(K4X_MDNS_CLASS_IN, m.questions[0].klass);
    ASSERT_EQ(4u, m.records.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(k4xMdnsNameEqual(recs[i].name, m.records[i].name)) << i;
        EXPECT_EQ(recs[i].type, m.records[i].type) << i;
        EXPECT_EQ(recs[i].ttl, m.records[i].ttl) << i;
        EXPECT_EQ(recs[i].flush, m.records[i].flush) << i;
        EXPECT_EQ(recs[i].rdata, m.records[i].rdata) << i;  // names in data uncompressed again
        EXPECT_EQ(sections[i], m.records[i].section) << i;
    }
    uint16_t prio, weight, port;
    k4xMdnsName target;
    ASSERT_TRUE(k4xMdnsSrvData(m.records[1].rdata, &prio, &weight, &port, &target));
    EXPECT_EQ(8080, port);
    EXPECT_EQ("host.local.", k4xMdnsNameText(target));
}

// Twenty records carry 6000 bytes of data alone, so the writer must run full part way. A refused
// record may leave neither bytes nor a count behind, or the finished packet would not parse to
// exactly the number of records written.
TEST(MdnsMessages, FullWriterRefusesRecordsWithoutDamage)
{
    k4xMdnsWriter w;
    k4xMdnsWriterInit(&w, 0, K4X_MDNS_FLAG_RESPONSE);
    Bytes big(300, 'a');  // two strings: 255 and 43 bytes
    big[0] = 255;
    big[256] = 43;
    int written = 0;
    char name[32];
    for (int i = 0; i < 20; ++i) {
        snprintf(name, sizeof name, "n%d.local", i);
        if (k4xMdnsWriteRecord(&w, K4X_MDNS_ANSWER, R(name, K4X_MDNS_TYPE_TXT, 1, big)))
            ++written;
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 20);
    EXPECT_LE(w.len, (size_t)K4X_MDNS_SEND_MAX);
    k4xMdnsWriterFinish(&w);
    k4xMdnsMessage m;
    ASSERT_TRUE(parse(Bytes(w.buf, w.buf + w.len), &m));
    EXPECT_EQ((size_t)written, m.records.size());
}

// ---- broken packets ----

void put16(Bytes* b, uint16_t v)
{
    // High byte first, the order of all numbers in a DNS message.
    b->push_back((uint8_t)(v >> 8));
    b->push_back((uint8_t)v);
}

// The counts are written as given and not tied to what a case appends later, so a case can promise
// more than the packet holds.
Bytes header(uint16_t qd, uint16_t an, uint16_t ns = 0, uint16_t ar = 0, uint16_t flags = 0x8400)
{
    Bytes b;
    put16(&b, 0);
    put16(&b, flags);
    put16(&b, qd);
    put16(&b, an);
    put16(&b, ns);
    put16(&b, ar);
    return b;
}

// Appends the name in full, never compressed, so that the only pointers in these packets are those
// a case writes by hand.
void name(Bytes* b, const char* text)
{
    k4xMdnsName n = N(text);
    b->insert(b->end(), n.wire, n.wire + n.len);
}

// The 10 fixed bytes between a record's name and its data. rdlen is the caller's claim and may
// differ from the data that follows.
void rrFixed(Bytes* b, uint16_t type, uint16_t rdlen, uint32_t ttl = 120)
{
    put16(b, type);
    put16(b, 1);
    put16(b, (uint16_t)(ttl >> 16));
    put16(b, (uint16_t)ttl);
    put16(b, rdlen);
}

// The valid packet several cases damage: 12 bytes of header, 12 of name, 10 fixed and 4 of
// address, 38 in all. The cases rely on these offsets.
Bytes goodA()
{
    Bytes b = header(0, 1);
    name(&b, "host.local");
    rrFixed(&b, K4X_MDNS_TYPE_A, 4);
    b.insert(b.end(), {10, 0, 0, 1});
    return b;
}

// Two outcomes are told apart. When the framing is broken (header, counts, question names, data
// length) the next item cannot be found and the whole packet is refused. When only the data inside
// a well framed record is bad, that record is left out and the rest is kept.
TEST(MdnsMessages, BrokenPacketsAreRefusedAndBrokenRecordsLeftOut)
{
    struct Case {
        const char* what;
        Bytes packet;
        bool accepted;
        size_t records;  // kept, when accepted
    };
    std::vector<Case> cases;
    cases.push_back({"a good A record", goodA(), true, 1});
    {
        Bytes b = goodA();
        b.resize(11);
        cases.push_back({"header cut short", b, false, 0});
    }
    {
        Bytes b = goodA();
        b.pop_back();
        cases.push_back({"record data cut short", b, false, 0});
    }
    {
        Bytes b = header(0, 1);
        b.insert(b.end(), {4, 'h', 'o'});
        cases.push_back({"label past the end", b, false, 0});
    }
    {
        Bytes b = header(1, 0);
        // The name starts at offset 12, right after the header, and the pointer's target is 12
        // too.
        b.insert(b.end(), {0xC0, 12, 0, 1, 0, 1});
        cases.push_back({"pointer to itself", b, false, 0});
    }
    {
        Bytes b = header(2, 0);
        // question 1 at 12: "a" then pointer to 20 (forward); question 2 at 20.
        b.insert(b.end(), {1, 'a', 0xC0, 20, 0, 1, 0, 1});
        b.insert(b.end(), {1, 'b', 0xC0, 12, 0, 1, 0, 1});
        cases.push_back({"forward pointer (a loop through two names)", b, false, 0});
    }
    {
        Bytes b = header(1, 0);
        // Followed blindly, this reads "a", jumps back to 12 and reads "a" again without end.
        b.insert(b.end(), {1, 'a', 0xC0, 12, 0, 1, 0, 1});
        cases.push_back({"pointer back into its own labels", b, false, 0});
    }
    {
        Bytes b = header(1, 0);
        b.push_back(0x40);
        // All 64 bytes are there, followed by a root, type and class. A parser that took 0x40 for
        // a plain length would find a complete question, so only the check of the label's top bits
        // can refuse it.
        b.insert(b.end(), 64, 'x');
        b.insert(b.end(), {0, 0, 1, 0, 1});
        cases.push_back({"label of 64 (extended label type)", b, false, 0});
    }
    {
        Bytes b = header(1, 0);
        b.insert(b.end(), {0x80, 0, 0, 1, 0, 1});
        cases.push_back({"label type 0x80", b, false, 0});
    }
    {
        // Each question's name is one 62-byte label before a pointer to the
        // previous name: the fifth reaches 5 * 63 + 1 > 255 octets.
        Bytes b = header(5, 0);
        // Expanded, the names take 64, 127, 190, 253 and 316 octets, so the first four are valid.
        // Each pointer goes backwards, which leaves the total length as the only reason to refuse
        // the packet.
        size_t prev = 0;
        for (int i = 0; i < 5; ++i) {
            size_t at = b.size();
            b.push_back(62);
            b.insert(b.end(), 62, (uint8_t)('a' + i));
            if (i == 0) {
                b.push_back(0);
            } else {
                b.push_back((uint8_t)(0xC0 | (prev >> 8)));
                b.push_back((uint8_t)prev);
            }
            b.insert(b.end(), {0, 1, 0, 1});
            prev = at;
        }
        cases.push_back({"name over 255 through compression", b, false, 0});
    }
    {
        Bytes b = goodA();
        // Byte 7 is the low half of the answer count, which fills bytes 6 and 7 of the header.
        b[7] = 200;  // 200 answers in a packet with room for one
        cases.push_back({"counts past the end", b, false, 0});
    }
    {
        Bytes b = header(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        cases.push_back({"huge counts, no data", b, false, 0});
    }
    {
        Bytes b = goodA();
        // The data length sits just before the 4 address bytes, so its high byte is 6 from the
        // end. 0x1004 claims 4100 bytes where 4 remain.
        b[b.size() - 6] = 0x10;  // rdlength 0x1004
        cases.push_back({"record length past the end", b, false, 0});
    }
    {
        Bytes b = header(0, 2);
        name(&b, "host.local");
        // The length agrees with the 3 bytes present, so the parser can step over this record and
        // still find the next.
        rrFixed(&b, K4X_MDNS_TYPE_A, 3);
        b.insert(b.end(), {10, 0, 0});
        name(&b, "host.local");
        rrFixed(&b, K4X_MDNS_TYPE_A, 4);
        b.insert(b.end(), {10, 0, 0, 2});
        cases.push_back({"A of 3 bytes left out, the next kept", b, true, 1});
    }
    {
        Bytes b = header(0, 1);
        name(&b, "s._x._tcp.local");
        rrFixed(&b, K4X_MDNS_TYPE_SRV, 5);
        b.insert(b.end(), {0, 0, 0, 0, 0});
        cases.push_back({"SRV shorter than its fixed part", b, true, 0});
    }
    {
        Bytes b = header(0, 1);
        name(&b, "s._x._tcp.local");
        // 9 bytes cover the fixed 6 and the first 3 of the target. The rest of the name lies in
        // the packet but outside the record, so the name must be bounded by the record's data and
        // not by the packet's end.
        rrFixed(&b, K4X_MDNS_TYPE_SRV, 9);
        b.insert(b.end(), {0, 0, 0, 0, 0x1F, 0x90});
        name(&b, "h.local");  // 9 bytes of name, 3 of them past the data
        cases.push_back({"SRV target past its data", b, true, 0});
    }
    {
        Bytes b = header(0, 1);
        name(&b, "_x._tcp.local");
        rrFixed(&b, K4X_MDNS_TYPE_PTR, 4);
        // The name ends after 3 of the 4 bytes, and a PTR's name has to fill its data exactly.
        b.insert(b.end(), {1, 'a', 0, 7});
        cases.push_back({"PTR with a byte after its name", b, true, 0});
    }
    {
        Bytes b = header(0, 1);
        name(&b, "s._x._tcp.local");
        rrFixed(&b, K4X_MDNS_TYPE_TXT, 4);
        b.insert(b.end(), {3, 'k', '=', 'v'});
        b.back() = 'v';
        // Turns the string's length from 3 into 9 while only 3 bytes follow it.
        b[b.size() - 4] = 9;
        cases.push_back({"TXT string past its data", b, true, 0});
    }
    {
        Bytes b = header(0, 1);
        size_t at = b.size();
        name(&b, "_x._tcp.local");
        rrFixed(&b, K4X_MDNS_TYPE_PTR, 4);
        b.insert(b.end(), {1, 's', 0xC0, (uint8_t)at});  // compressed target: fine
        cases.push_back({"PTR with a compressed target", b, true, 1});
    }
    {
        Bytes b = header(0, 1);
        name(&b, "_x._tcp.local");
        rrFixed(&b, K4X_MDNS_TYPE_PTR, 2);
        // The pointer's target is offset 255 in a packet of 39 bytes. Being inside the record's
        // data, it costs only this record, unlike the bad pointers in question names above.
        b.insert(b.end(), {0xC0, 0xFF});
        cases.push_back({"PTR pointing outside the packet", b, true, 0});
    }
    {
        Bytes b = header(1, 0);
        b.push_back(0xC0);
        cases.push_back({"half a pointer at the end", b, false, 0});
    }
    for (const auto& c : cases) {
        k4xMdnsMessage m;
        EXPECT_EQ(c.accepted, parse(c.packet, &m)) << c.what;
        // What a refused packet leaves in m is not checked.
        if (c.accepted) {
            EXPECT_EQ(c.records, m.records.size()) << c.what;
        }
    }
}

}  // namespace
