// The mDNS speaker's core. Responder: a registered service probes its
// unique records (SRV, TXT, and the host's A) three times 250 ms apart,
// renames itself on a conflict or a lost simultaneous-probe tie-break, then
// announces twice a second apart, answers queries (known answers
// suppressed, shared answers delayed 20-120 ms, no record repeated within a
// second, 250 ms for probes) and says goodbye when withdrawn. Querier:
// questions are asked at once and then at doubling intervals with the
// cached answers listed; the cache holds only records asked for (and the
// SRV, TXT and A records that complete a browsed or resolved service),
// refreshes them at 80-95% of their TTL and turns goodbyes and expiry into
// removals.
#include "k4xmdns_core.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "k4xmdns_wire.h"

namespace {

const uint32_t kTtlHostRecords = 120;  // SRV and A
const uint32_t kTtlOtherRecords = 4500;
const int64_t kProbeInterval = 250;
// The probing rate limit: after this many conflicts within the window,
// each probe attempt waits the pause first until a window passes without
// one, so that a peer claiming every name cannot make us rename as fast
// as we probe.
const int kConflictBurst = 15;
const int64_t kConflictWindow = 10000;
const int64_t kConflictPause = 5000;
const int kProbes = 3;
const int kAnnouncements = 2;
const int64_t kAnnounceInterval = 1000;
const int64_t kMaxQueryInterval = 3600 * 1000;
const int64_t kNever = INT64_MAX;

enum ServiceState { PROBING, ANNOUNCING, ESTABLISHED };
enum OpKind { OP_REGISTER, OP_BROWSE, OP_RESOLVE, OP_RECORD };
// Which of our records: the host's A, or one of a service's.
enum RecordKind { REC_A, REC_PTR, REC_TYPES_PTR, REC_SRV, REC_TXT };

struct Service {
    uint32_t op = 0;
    std::string name;  // instance label now used
    std::string typeText;
    k4xMdnsName type;  // "_x._tcp.local."
    k4xMdnsName inst;  // name + type
    uint16_t port = 0;
    std::vector<uint8_t> txt;
    uint32_t txtTtl = kTtlOtherRecords;
    std::vector<uint8_t> oldTxt;  // replaced TXT, still ours while echoes arrive
    int64_t oldTxtUntil = 0;
    int state = PROBING;
    int count = 0;
    int64_t next = 0;
    std::string reportedName;  // last name given in a register reply
    int txtAnnouncements = 0;
    int64_t txtNext = kNever;
    int64_t lastSent[5] = {INT64_MIN / 2, INT64_MIN / 2, INT64_MIN / 2, INT64_MIN / 2, INT64_MIN / 2};
};

struct Question {
    uint32_t op = 0;
    int kind = OP_BROWSE;
    k4xMdnsName name;
    uint16_t type = 0;  // record queries
    uint16_t klass = K4X_MDNS_CLASS_IN;
    std::string typeText;  // browses
    int64_t next = 0;
    int64_t interval = 1000;
    bool delivered = false;  // resolves: a reply has gone out
    std::vector<uint8_t> lastSrv, lastTxt;
};

struct Entry {
    k4xMdnsName name;
    uint16_t type = 0;
    uint16_t klass = 0;
    std::vector<uint8_t> rdata;
    uint32_t ttl = 0;
    int64_t received = 0;
    int64_t expires = 0;
    int refreshStep = 0;  // refresh queries sent at 80, 85, 90, 95%
    int64_t nextRefresh = kNever;
};

struct PendingAnswer {
    int kind;
    uint32_t op;
    bool additional;
};

// A name as an index key: its wire bytes with ASCII letters lowered, so
// that names equal without case have one key.
std::string nameKey(const k4xMdnsName& n)
{
    std::string k((const char*)n.wire, n.len);
    for (char& ch : k)
        if (ch >= 'A' && ch <= 'Z')
            ch = (char)(ch - 'A' + 'a');
    return k;
}

// Positions in the cache of the entries under each name: owned by it, or
// naming it as a PTR or SRV target. A packet's records are looked up here,
// not by a scan of the cache, which a flood would make the engine's whole
// work.
struct CacheIndex {
    std::unordered_map<std::string, std::vector<uint32_t>> owner, ptrTarget, srvTarget;
};

const std::vector<uint32_t>& indexed(const std::unordered_map<std::string, std::vector<uint32_t>>& m,
                                     const k4xMdnsName& name)
{
    static const std::vector<uint32_t> none;
    auto it = m.find(nameKey(name));
    return it == m.end() ? none : it->second;
}

bool sameRecordKey(const Entry& e, const k4xMdnsName& name, uint16_t type, uint16_t klass)
{
    return e.type == type && e.klass == klass && k4xMdnsNameEqual(e.name, name);
}

bool typeMatches(uint16_t asked, uint16_t type)
{
    return asked == K4X_MDNS_TYPE_ANY || asked == type;
}

bool classMatches(uint16_t asked, uint16_t klass)
{
    return asked == K4X_MDNS_CLASS_ANY || asked == klass;
}

// Lexicographic order of records for the probe tie-break: class, type,
// then the data bytes.
int compareRecords(const k4xMdnsRecord& a, const k4xMdnsRecord& b)
{
    if (a.klass != b.klass)
        return a.klass < b.klass ? -1 : 1;
    if (a.type != b.type)
        return a.type < b.type ? -1 : 1;
    size_t n = std::min(a.rdata.size(), b.rdata.size());
    int c = n ? memcmp(a.rdata.data(), b.rdata.data(), n) : 0;
    if (c)
        return c < 0 ? -1 : 1;
    if (a.rdata.size() != b.rdata.size())
        return a.rdata.size() < b.rdata.size() ? -1 : 1;
    return 0;
}

// <0 when set a loses to set b, 0 when equal, >0 when a wins.
int compareRecordSets(std::vector<k4xMdnsRecord> a, std::vector<k4xMdnsRecord> b)
{
    auto less = [](const k4xMdnsRecord& x, const k4xMdnsRecord& y) { return compareRecords(x, y) < 0; };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int c = compareRecords(a[i], b[i]);
        if (c)
            return c;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

// The next name after a conflict: "name" -> "name (2)", "name (2)" ->
// "name (3)", cut to fit one label without splitting a UTF-8 sequence.
std::string nextName(const std::string& name)
{
    std::string base = name;
    unsigned long n = 1;
    size_t open = name.rfind(" (");
    if (open != std::string::npos && name.size() > open + 3 && name.back() == ')') {
        std::string digits = name.substr(open + 2, name.size() - open - 3);
        bool allDigits =
            !digits.empty() && digits.size() < 9 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (allDigits) {
            n = strtoul(digits.c_str(), NULL, 10);
            base = name.substr(0, open);
        }
    }
    std::string suffix = " (" + std::to_string(n + 1) + ")";
    size_t room = K4X_MDNS_LABEL_MAX - suffix.size();
    if (base.size() > room) {
        size_t cut = room;
        while (cut > 0 && ((unsigned char)base[cut] & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    return base + suffix;
}

// The host label: letters, digits and '-', at most 63.
std::string cleanHostLabel(const char* text)
{
    std::string s;
    for (const char* p = text ? text : ""; *p && *p != '.' && s.size() < K4X_MDNS_LABEL_MAX; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        s += ok ? c : '-';
    }
    if (s.empty())
        s = "k4x";
    return s;
}

std::string nextHostLabel(const std::string& label)
{
    std::string base = label;
    unsigned long n = 1;
    size_t dash = label.rfind('-');
    if (dash != std::string::npos && dash + 1 < label.size() && label.size() - dash < 9 &&
        label.find_first_not_of("0123456789", dash + 1) == std::string::npos) {
        n = strtoul(label.c_str() + dash + 1, NULL, 10);
        base = label.substr(0, dash);
    }
    std::string suffix = "-" + std::to_string(n + 1);
    if (base.size() + suffix.size() > K4X_MDNS_LABEL_MAX)
        base.resize(K4X_MDNS_LABEL_MAX - suffix.size());
    return base + suffix;
}

bool ieq(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = (char)(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// "_name._tcp" (or "_udp", a final dot allowed) in domain NULL/""/"local"
// as a name "_name._tcp.local."; its text in *text ("_name._tcp.").
bool serviceTypeName(const char* type, const char* domain, k4xMdnsName* out, std::string* text)
{
    if (!type)
        return false;
    std::string d = domain ? domain : "";
    if (!d.empty() && d.back() == '.')
        d.pop_back();
    if (!d.empty() && !ieq(d, "local"))
        return false;
    std::string t = type;
    if (!t.empty() && t.back() == '.')
        t.pop_back();
    k4xMdnsName tn;
    if (!k4xMdnsNameFromText(&tn, t.c_str()))
        return false;
    // Exactly two labels: _name and _tcp or _udp.
    std::string first, second;
    k4xMdnsName rest, root;
    if (!k4xMdnsNameSplit(tn, &first, &rest) || !k4xMdnsNameSplit(rest, &second, &root) || root.len != 1 ||
        first.size() < 2 || first[0] != '_' || !(ieq(second, "_tcp") || ieq(second, "_udp")))
        return false;
    std::string full = t + ".local";
    if (!k4xMdnsNameFromText(out, full.c_str()))
        return false;
    *text = k4xMdnsNameText(tn);
    return true;
}

}  // namespace

struct k4xMdnsCore {
    std::string hostLabel;
    k4xMdnsName host;
    bool hostConfirmed = false;  // the host name survived a probe
    int64_t hostLastSent = INT64_MIN / 2;
    std::deque<int64_t> conflicts;  // times of the conflicts of the last window
    bool probingLimited = false;    // each probe attempt waits kConflictPause
    std::vector<k4xMdnsInterface> ifaces;
    std::vector<Service> services;
    std::vector<Question> questions;
    std::vector<Entry> cache;
    CacheIndex index;  // of cache
    std::deque<k4xMdnsPacket> out;
    std::deque<k4xMdnsEvent> events;
    std::vector<PendingAnswer> pending;
    int64_t pendingAt = kNever;
    uint32_t nextOp = 1;
    uint32_t rng = 1;

    uint32_t random()
    {
        uint32_t x = rng;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return rng = x;
    }
    int64_t randomIn(int64_t lo, int64_t hi) { return lo + (int64_t)(random() % (uint32_t)(hi - lo + 1)); }
    size_t opCount() const { return services.size() + questions.size(); }
    Service* service(uint32_t op)
    {
        for (auto& s : services)
            if (s.op == op)
                return &s;
        return nullptr;
    }
};

namespace {

// ---- our records ----------------------------------------------------------

k4xMdnsName typesName()
{
    k4xMdnsName n;
    k4xMdnsNameFromText(&n, "_services._dns-sd._udp.local.");
    return n;
}

k4xMdnsRecord makeRecord(const k4xMdnsName& name, uint16_t type, bool unique, uint32_t ttl,
                         std::vector<uint8_t> rdata)
{
    k4xMdnsRecord r;
    r.name = name;
    r.type = type;
    r.klass = K4X_MDNS_CLASS_IN;
    r.flush = unique;
    r.ttl = ttl;
    r.rdata = std::move(rdata);
    return r;
}

k4xMdnsRecord srvRecord(const k4xMdnsCore* c, const Service& s)
{
    return makeRecord(s.inst, K4X_MDNS_TYPE_SRV, true, kTtlHostRecords,
                      k4xMdnsSrvRdata(0, 0, s.port, c->host));
}

k4xMdnsRecord txtRecord(const Service& s)
{
    std::vector<uint8_t> txt = s.txt;
    if (txt.empty())
        txt.push_back(0);  // an empty TXT record holds one empty string
    return makeRecord(s.inst, K4X_MDNS_TYPE_TXT, true, s.txtTtl, txt);
}

k4xMdnsRecord aRecord(const k4xMdnsCore* c, const k4xMdnsInterface& i)
{
    return makeRecord(c->host, K4X_MDNS_TYPE_A, true, kTtlHostRecords,
                      std::vector<uint8_t>(i.addr, i.addr + 4));
}

// One of our records as sent on interface iface (for the A record).
bool ourRecord(const k4xMdnsCore* c, int kind, const Service* s, const k4xMdnsInterface* iface,
               k4xMdnsRecord* r)
{
    switch (kind) {
    case REC_A:
        if (!iface)
            return false;
        *r = aRecord(c, *iface);
        return true;
    case REC_PTR:
        *r = makeRecord(s->type, K4X_MDNS_TYPE_PTR, false, kTtlOtherRecords, k4xMdnsPtrRdata(s->inst));
        return true;
    case REC_TYPES_PTR:
        *r = makeRecord(typesName(), K4X_MDNS_TYPE_PTR, false, kTtlOtherRecords, k4xMdnsPtrRdata(s->type));
        return true;
    case REC_SRV: *r = srvRecord(c, *s); return true;
    case REC_TXT: *r = txtRecord(*s); return true;
    }
    return false;
}

// Builds messages of one kind, starting another packet when one is full.
class Builder {
public:
    Builder(k4xMdnsCore* c, uint32_t iface, uint16_t flags) : c_(c), iface_(iface), flags_(flags)
    {
        k4xMdnsWriterInit(&w_, 0, flags_);
    }
    void question(const k4xMdnsName& name, uint16_t type)
    {
        if (!k4xMdnsWriteQuestion(&w_, name, type, K4X_MDNS_CLASS_IN)) {
            flush();
            k4xMdnsWriteQuestion(&w_, name, type, K4X_MDNS_CLASS_IN);
        }
    }
    // Known answers follow the questions in the same packet or are left out.
    bool knownAnswer(const k4xMdnsRecord& r) { return k4xMdnsWriteRecord(&w_, K4X_MDNS_ANSWER, r); }
    void record(int section, const k4xMdnsRecord& r)
    {
        if (k4xMdnsWriteRecord(&w_, section, r))
            return;
        flush();
        if (k4xMdnsWriteRecord(&w_, section, r))
            return;
        w_.limit = K4X_MDNS_PACKET_MAX;  // one large record in a packet of its own
        k4xMdnsWriteRecord(&w_, section, r);
        flush();
    }
    void flush()
    {
        if (!k4xMdnsWriterEmpty(&w_)) {
            k4xMdnsWriterFinish(&w_);
            k4xMdnsPacket p;
            p.iface = iface_;
            p.bytes.assign(w_.buf, w_.buf + w_.len);
            c_->out.push_back(std::move(p));
        }
        k4xMdnsWriterInit(&w_, 0, flags_);
    }

private:
    k4xMdnsCore* c_;
    uint32_t iface_;
    uint16_t flags_;
    k4xMdnsWriter w_;
};

// The interfaces a message with A records is built for: each one, or none
// (one message without A records) when no interface is known.
std::vector<const k4xMdnsInterface*> sendInterfaces(const k4xMdnsCore* c)
{
    std::vector<const k4xMdnsInterface*> v;
    for (const auto& i : c->ifaces)
        v.push_back(&i);
    if (v.empty())
        v.push_back(nullptr);
    return v;
}

// Whether another service of s's type is announced (so the type stays
// listed when s goes).
bool typeStillPublished(const k4xMdnsCore* c, const Service& s)
{
    for (const auto& o : c->services)
        if (o.op != s.op && o.state != PROBING && k4xMdnsNameEqual(o.type, s.type))
            return true;
    return false;
}

void sendAnnouncement(k4xMdnsCore* c, Service& s, int64_t now, bool goodbye)
{
    for (const k4xMdnsInterface* i : sendInterfaces(c)) {
        Builder b(c, i ? i->id : 0, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
        for (int kind : {REC_PTR, REC_TYPES_PTR, REC_SRV, REC_TXT}) {
            if (goodbye && kind == REC_TYPES_PTR && typeStillPublished(c, s))
                continue;
            k4xMdnsRecord r;
            ourRecord(c, kind, &s, i, &r);
            if (goodbye)
                r.ttl = 0;
            b.record(K4X_MDNS_ANSWER, r);
        }
        if (!goodbye && i) {
            k4xMdnsRecord r;
            ourRecord(c, REC_A, &s, i, &r);
            b.record(K4X_MDNS_ANSWER, r);
        }
        b.flush();
    }
    for (int k = REC_PTR; k <= REC_TXT; ++k)
        s.lastSent[k] = now;
    if (!goodbye)
        c->hostLastSent = now;
}

void sendProbe(k4xMdnsCore* c, const Service& s)
{
    for (const k4xMdnsInterface* i : sendInterfaces(c)) {
        Builder b(c, i ? i->id : 0, 0);
        b.question(s.inst, K4X_MDNS_TYPE_ANY);
        if (!c->hostConfirmed)
            b.question(c->host, K4X_MDNS_TYPE_ANY);
        b.record(K4X_MDNS_AUTHORITY, srvRecord(c, s));
        b.record(K4X_MDNS_AUTHORITY, txtRecord(s));
        if (!c->hostConfirmed) {
            for (const auto& j : c->ifaces)
                b.record(K4X_MDNS_AUTHORITY, aRecord(c, j));
        }
        b.flush();
    }
}

// A conflict (ours renamed, or our name challenged) at now. The limit
// starts with a burst and holds until a window passes without conflict.
void noteConflict(k4xMdnsCore* c, int64_t now)
{
    c->conflicts.push_back(now);
    while (c->conflicts.front() <= now - kConflictWindow)
        c->conflicts.pop_front();
    // Only the last burst's times tell whether the limit starts.
    if ((int)c->conflicts.size() > kConflictBurst)
        c->conflicts.pop_front();
    if ((int)c->conflicts.size() >= kConflictBurst)
        c->probingLimited = true;
}

bool probingLimited(k4xMdnsCore* c, int64_t now)
{
    if (c->probingLimited && (c->conflicts.empty() || c->conflicts.back() <= now - kConflictWindow)) {
        c->probingLimited = false;
        c->conflicts.clear();
    }
    return c->probingLimited;
}

void startProbing(k4xMdnsCore* c, Service& s, int64_t now)
{
    s.state = PROBING;
    s.count = 0;
    s.next = now + (probingLimited(c, now) ? kConflictPause : c->randomIn(0, kProbeInterval));
    s.txtAnnouncements = 0;
    s.txtNext = kNever;
}

bool nameUsedLocally(const k4xMdnsCore* c, const Service& s, const std::string& name)
{
    for (const auto& o : c->services)
        if (o.op != s.op && k4xMdnsNameEqual(o.type, s.type) && ieq(o.name, name))
            return true;
    return false;
}

// Gives s its name (or the next free one) and the instance name.
void setServiceName(k4xMdnsCore* c, Service& s, std::string name)
{
    while (nameUsedLocally(c, s, name))
        name = nextName(name);
    s.name = name;
    k4xMdnsNameJoin(&s.inst, s.name.c_str(), s.type);
}

void renameService(k4xMdnsCore* c, Service& s, int64_t now)
{
    noteConflict(c, now);
    setServiceName(c, s, nextName(s.name));
    startProbing(c, s, now);
}

void renameHost(k4xMdnsCore* c, int64_t now)
{
    noteConflict(c, now);
    c->hostLabel = nextHostLabel(c->hostLabel);
    k4xMdnsNameJoin(&c->host, c->hostLabel.c_str(), [] {
        k4xMdnsName l;
        k4xMdnsNameFromText(&l, "local.");
        return l;
    }());
    c->hostConfirmed = false;
    for (auto& s : c->services)
        startProbing(c, s, now);
}

void reportRegistered(k4xMdnsCore* c, Service& s)
{
    if (s.reportedName == s.name)
        return;
    s.reportedName = s.name;
    k4xMdnsEvent e;
    e.op = s.op;
    e.kind = K4X_MDNS_EVENT_REGISTERED;
    e.name = s.name;
    e.type = s.typeText;
    e.domain = "local.";
    c->events.push_back(std::move(e));
}

void runService(k4xMdnsCore* c, Service& s, int64_t now)
{
    if (s.next <= now) {
        if (s.state == PROBING) {
            if (s.count < kProbes) {
                sendProbe(c, s);
                ++s.count;
                s.next = now + kProbeInterval;
            } else {
                c->hostConfirmed = true;
                s.state = ANNOUNCING;
                s.count = 0;
                s.next = now;
                reportRegistered(c, s);
            }
        }
        if (s.state == ANNOUNCING && s.next <= now) {
            sendAnnouncement(c, s, now, false);
            if (++s.count >= kAnnouncements) {
                s.state = ESTABLISHED;
                s.next = kNever;
            } else {
                s.next = now + kAnnounceInterval;
            }
        }
    }
    if (s.state != PROBING && s.txtNext <= now) {
        for (const k4xMdnsInterface* i : sendInterfaces(c)) {
            Builder b(c, i ? i->id : 0, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
            b.record(K4X_MDNS_ANSWER, txtRecord(s));
            b.flush();
        }
        s.lastSent[REC_TXT] = now;
        s.txtNext = --s.txtAnnouncements > 0 ? now + kAnnounceInterval : kNever;
    }
}

// ---- responding -----------------------------------------------------------

bool isKnownAnswer(const k4xMdnsMessage& m, const k4xMdnsRecord& ours)
{
    for (const auto& r : m.records)
        if (r.section == K4X_MDNS_ANSWER && r.type == ours.type && r.klass == ours.klass &&
            r.ttl >= ours.ttl / 2 && r.rdata == ours.rdata && k4xMdnsNameEqual(r.name, ours.name))
            return true;
    return false;
}

int64_t* lastSentOf(k4xMdnsCore* c, int kind, uint32_t op)
{
    if (kind == REC_A)
        return &c->hostLastSent;
    Service* s = c->service(op);
    return s ? &s->lastSent[kind] : nullptr;
}

void addPending(k4xMdnsCore* c, int kind, uint32_t op, bool additional, int64_t at)
{
    for (auto& p : c->pending)
        if (p.kind == kind && p.op == op) {
            p.additional = p.additional && additional;
            c->pendingAt = std::min(c->pendingAt, at);
            return;
        }
    c->pending.push_back(PendingAnswer{kind, op, additional});
    c->pendingAt = std::min(c->pendingAt, at);
}

void answerQuery(k4xMdnsCore* c, const k4xMdnsMessage& m, int64_t now)
{
    bool probe = false;
    for (const auto& r : m.records)
        if (r.section == K4X_MDNS_AUTHORITY)
            probe = true;
    int64_t minGap = probe ? kProbeInterval : 1000;
    bool shared = false;
    std::vector<PendingAnswer> found;
    auto consider = [&](int kind, const Service* s, const k4xMdnsInterface* iface, const k4xMdnsQuestion& q) {
        k4xMdnsRecord r;
        if (!ourRecord(c, kind, s, iface, &r))
            return false;
        if (!typeMatches(q.type, r.type) || !classMatches(q.klass, r.klass) ||
            !k4xMdnsNameEqual(q.name, r.name))
            return false;
        if (isKnownAnswer(m, r))
            return false;
        int64_t* last = lastSentOf(c, kind, s ? s->op : 0);
        if (last && now - *last < minGap)
            return false;
        found.push_back(PendingAnswer{kind, s ? s->op : 0, false});
        if (!r.flush)
            shared = true;
        return true;
    };
    bool anyEstablished = false;
    for (const auto& s : c->services)
        if (s.state != PROBING)
            anyEstablished = true;
    for (const auto& q : m.questions) {
        if (anyEstablished) {
            for (const auto& i : c->ifaces)
                if (consider(REC_A, nullptr, &i, q))
                    break;
        }
        for (const auto& s : c->services) {
            if (s.state == PROBING)
                continue;
            if (consider(REC_PTR, &s, nullptr, q)) {
                found.push_back(PendingAnswer{REC_SRV, s.op, true});
                found.push_back(PendingAnswer{REC_TXT, s.op, true});
                found.push_back(PendingAnswer{REC_A, 0, true});
            }
            consider(REC_TYPES_PTR, &s, nullptr, q);
            if (consider(REC_SRV, &s, nullptr, q))
                found.push_back(PendingAnswer{REC_A, 0, true});
            consider(REC_TXT, &s, nullptr, q);
        }
    }
    if (found.empty())
        return;
    int64_t at = shared ? now + c->randomIn(20, 120) : now;
    for (const auto& p : found)
        addPending(c, p.kind, p.op, p.additional, at);
}

void sendPending(k4xMdnsCore* c, int64_t now)
{
    std::vector<PendingAnswer> items;
    items.swap(c->pending);
    c->pendingAt = kNever;
    for (const k4xMdnsInterface* i : sendInterfaces(c)) {
        Builder b(c, i ? i->id : 0, K4X_MDNS_FLAG_RESPONSE | K4X_MDNS_FLAG_AUTHORITATIVE);
        for (int section : {K4X_MDNS_ANSWER, K4X_MDNS_ADDITIONAL}) {
            for (const auto& p : items) {
                if (p.additional != (section == K4X_MDNS_ADDITIONAL))
                    continue;
                Service* s = p.kind == REC_A ? nullptr : c->service(p.op);
                if (p.kind != REC_A && (!s || s->state == PROBING))
                    continue;
                if (p.kind == REC_A) {
                    if (!i)
                        continue;
                    k4xMdnsRecord r;
                    ourRecord(c, REC_A, nullptr, i, &r);
                    b.record(section, r);
                } else {
                    k4xMdnsRecord r;
                    ourRecord(c, p.kind, s, i, &r);
                    b.record(section, r);
                }
            }
        }
        b.flush();
    }
    for (const auto& p : items) {
        if (p.additional)
            continue;
        int64_t* last = lastSentOf(c, p.kind, p.op);
        if (last)
            *last = now;
    }
}

// ---- conflicts ------------------------------------------------------------

bool ourAddress(const k4xMdnsCore* c, const std::vector<uint8_t>& rdata)
{
    for (const auto& i : c->ifaces)
        if (rdata.size() == 4 && memcmp(rdata.data(), i.addr, 4) == 0)
            return true;
    return false;
}

bool ourServiceRecord(const k4xMdnsCore* c, const Service& s, const k4xMdnsRecord& r, int64_t now)
{
    if (r.type == K4X_MDNS_TYPE_SRV)
        return r.rdata == srvRecord(c, s).rdata;
    if (r.type == K4X_MDNS_TYPE_TXT)
        return r.rdata == txtRecord(s).rdata || (now < s.oldTxtUntil && r.rdata == s.oldTxt);
    return true;  // we publish nothing else under the instance name
}

// A response claiming one of our unique names with other data.
void checkResponseConflicts(k4xMdnsCore* c, const k4xMdnsMessage& m, int64_t now)
{
    bool hostConflict = false;
    for (const auto& r : m.records) {
        if (r.ttl == 0 || r.section == K4X_MDNS_AUTHORITY)
            continue;
        if (r.type == K4X_MDNS_TYPE_A && k4xMdnsNameEqual(r.name, c->host) && !ourAddress(c, r.rdata))
            hostConflict = true;
    }
    if (hostConflict) {
        renameHost(c, now);
        return;
    }
    for (auto& s : c->services) {
        for (const auto& r : m.records) {
            if (r.ttl == 0 || r.section == K4X_MDNS_AUTHORITY || r.klass != K4X_MDNS_CLASS_IN ||
                !k4xMdnsNameEqual(r.name, s.inst) || ourServiceRecord(c, s, r, now))
                continue;
            if (s.state == PROBING) {
                renameService(c, s, now);
            } else {
                noteConflict(c, now);
                startProbing(c, s, now);  // the other side defends, or we win again
            }
            break;
        }
    }
}

// Another host probing for a name we are probing for: the greater set of
// proposed records wins.
void checkProbeTieBreak(k4xMdnsCore* c, const k4xMdnsMessage& m, int64_t now)
{
    auto theirs = [&](const k4xMdnsName& name) {
        std::vector<k4xMdnsRecord> v;
        for (const auto& r : m.records)
            if (r.section == K4X_MDNS_AUTHORITY && k4xMdnsNameEqual(r.name, name))
                v.push_back(r);
        for (auto& r : v)
            r.flush = false;
        return v;
    };
    if (!c->hostConfirmed) {
        std::vector<k4xMdnsRecord> t = theirs(c->host);
        if (!t.empty()) {
            std::vector<k4xMdnsRecord> ours;
            for (const auto& i : c->ifaces) {
                ours.push_back(aRecord(c, i));
                ours.back().flush = false;
            }
            if (compareRecordSets(ours, t) < 0) {
                renameHost(c, now);
                return;
            }
        }
    }
    for (auto& s : c->services) {
        if (s.state != PROBING)
            continue;
        std::vector<k4xMdnsRecord> t = theirs(s.inst);
        if (t.empty())
            continue;
        std::vector<k4xMdnsRecord> ours = {srvRecord(c, s), txtRecord(s)};
        for (auto& r : ours)
            r.flush = false;
        if (compareRecordSets(ours, t) < 0)
            renameService(c, s, now);
    }
}

// ---- cache ------------------------------------------------------------------

bool questionWants(const Question& q, const k4xMdnsName& name, uint16_t type, uint16_t klass)
{
    if (!k4xMdnsNameEqual(q.name, name))
        return false;
    switch (q.kind) {
    case OP_BROWSE: return type == K4X_MDNS_TYPE_PTR && klass == K4X_MDNS_CLASS_IN;
    case OP_RESOLVE:
        return (type == K4X_MDNS_TYPE_SRV || type == K4X_MDNS_TYPE_TXT) && klass == K4X_MDNS_CLASS_IN;
    default: return typeMatches(q.type, type) && classMatches(q.klass, klass);
    }
}

bool askedFor(const k4xMdnsCore* c, const k4xMdnsName& name, uint16_t type, uint16_t klass)
{
    for (const auto& q : c->questions)
        if (questionWants(q, name, type, klass))
            return true;
    return false;
}

// Records that complete a service we browse or resolve: its SRV and TXT
// (named by a cached PTR of a browse) and the A record of a cached SRV's
// target.
bool completesService(const k4xMdnsCore* c, const k4xMdnsName& name, uint16_t type, uint16_t klass)
{
    if (klass != K4X_MDNS_CLASS_IN)
        return false;
    if (type == K4X_MDNS_TYPE_SRV || type == K4X_MDNS_TYPE_TXT) {
        for (uint32_t i : indexed(c->index.ptrTarget, name)) {
            const Entry& e = c->cache[i];
            if (askedFor(c, e.name, e.type, e.klass))
                return true;
        }
    } else if (type == K4X_MDNS_TYPE_A) {
        return !indexed(c->index.srvTarget, name).empty();
    }
    return false;
}

bool wanted(const k4xMdnsCore* c, const k4xMdnsName& name, uint16_t type, uint16_t klass)
{
    return askedFor(c, name, type, klass) || completesService(c, name, type, klass);
}

void indexEntry(k4xMdnsCore* c, uint32_t i)
{
    const Entry& e = c->cache[i];
    c->index.owner[nameKey(e.name)].push_back(i);
    k4xMdnsName target;
    uint16_t a, b, port;
    if (e.type == K4X_MDNS_TYPE_PTR && e.klass == K4X_MDNS_CLASS_IN && k4xMdnsPtrTarget(e.rdata, &target))
        c->index.ptrTarget[nameKey(target)].push_back(i);
    if (e.type == K4X_MDNS_TYPE_SRV && k4xMdnsSrvData(e.rdata, &a, &b, &port, &target))
        c->index.srvTarget[nameKey(target)].push_back(i);
}

// After entries left the cache (positions moved).
void reindexCache(k4xMdnsCore* c)
{
    c->index = CacheIndex();
    for (uint32_t i = 0; i < (uint32_t)c->cache.size(); ++i)
        indexEntry(c, i);
}

void scheduleRefresh(k4xMdnsCore* c, Entry& e)
{
    if (e.refreshStep >= 4 || e.ttl == 0 || !askedFor(c, e.name, e.type, e.klass)) {
        e.nextRefresh = kNever;
        return;
    }
    int64_t life = (int64_t)e.ttl * 1000;
    int64_t percent = 80 + 5 * e.refreshStep;
    e.nextRefresh = e.received + life * percent / 100 + c->randomIn(0, life / 50);
}

void resolveUpdate(k4xMdnsCore* c, Question& q)
{
    const Entry* srv = nullptr;
    const Entry* txt = nullptr;
    for (uint32_t i : indexed(c->index.owner, q.name)) {
        const Entry& e = c->cache[i];
        if (e.klass != K4X_MDNS_CLASS_IN)
            continue;
        if (e.type == K4X_MDNS_TYPE_SRV && (!srv || e.received >= srv->received))
            srv = &e;
        if (e.type == K4X_MDNS_TYPE_TXT && (!txt || e.received >= txt->received))
            txt = &e;
    }
    if (!srv || !txt)
        return;
    if (q.delivered && srv->rdata == q.lastSrv && txt->rdata == q.lastTxt)
        return;
    uint16_t prio, weight, port;
    k4xMdnsName target;
    if (!k4xMdnsSrvData(srv->rdata, &prio, &weight, &port, &target))
        return;
    q.delivered = true;
    q.lastSrv = srv->rdata;
    q.lastTxt = txt->rdata;
    q.next = kNever;  // answered: the cache's refreshes keep it current
    k4xMdnsEvent ev;
    ev.op = q.op;
    ev.kind = K4X_MDNS_EVENT_RESOLVE;
    ev.fullName = k4xMdnsNameText(q.name);
    ev.host = k4xMdnsNameText(target);
    ev.port = port;
    ev.data = txt->rdata;
    c->events.push_back(std::move(ev));
}

// Tells q that e, which it may be interested in, came (add) or went.
void notifyQuestion(k4xMdnsCore* c, Question& q, const Entry& e, bool add)
{
    if (q.kind == OP_RESOLVE) {
        if (add && k4xMdnsNameEqual(q.name, e.name))
            resolveUpdate(c, q);
        return;
    }
    if (!questionWants(q, e.name, e.type, e.klass))
        return;
    k4xMdnsEvent ev;
    ev.op = q.op;
    ev.add = add;
    if (q.kind == OP_BROWSE) {
        k4xMdnsName target, rest;
        std::string label;
        if (!k4xMdnsPtrTarget(e.rdata, &target) || !k4xMdnsNameSplit(target, &label, &rest) ||
            !k4xMdnsNameEqual(rest, q.name))
            return;
        ev.kind = K4X_MDNS_EVENT_BROWSE;
        ev.name = label;
        ev.type = q.typeText;
        ev.domain = "local.";
    } else {
        ev.kind = K4X_MDNS_EVENT_RECORD;
        ev.fullName = k4xMdnsNameText(e.name);
        ev.rrtype = e.type;
        ev.rrclass = e.klass;
        ev.ttl = add ? e.ttl : 0;
        ev.data = e.rdata;
    }
    c->events.push_back(std::move(ev));
}

void notifyEntry(k4xMdnsCore* c, const Entry& e, bool add)
{
    for (auto& q : c->questions)
        notifyQuestion(c, q, e, add);
}

void cacheRecord(k4xMdnsCore* c, const k4xMdnsRecord& r, int64_t now)
{
    if (!wanted(c, r.name, r.type, r.klass))
        return;
    if (r.flush) {
        // A unique record replaces what was cached for its name and type
        // more than a second ago.
        for (uint32_t i : indexed(c->index.owner, r.name)) {
            Entry& e = c->cache[i];
            if (sameRecordKey(e, r.name, r.type, r.klass) && e.rdata != r.rdata && e.received < now - 1000)
                e.expires = std::min(e.expires, now + 1000);
        }
    }
    int sameSet = 0;
    for (uint32_t i : indexed(c->index.owner, r.name)) {
        Entry& e = c->cache[i];
        if (!sameRecordKey(e, r.name, r.type, r.klass))
            continue;
        if (e.rdata == r.rdata) {
            if (r.ttl == 0) {
                e.expires = std::min(e.expires, now + 1000);
                e.nextRefresh = kNever;
            } else {
                e.ttl = r.ttl;
                e.received = now;
                e.expires = now + (int64_t)r.ttl * 1000;
                e.refreshStep = 0;
                scheduleRefresh(c, e);
            }
            return;
        }
        ++sameSet;
    }
    if (r.ttl == 0 || sameSet >= K4X_MDNS_MAX_RRSET || c->cache.size() >= K4X_MDNS_MAX_CACHE)
        return;
    Entry e;
    e.name = r.name;
    e.type = r.type;
    e.klass = r.klass;
    e.rdata = r.rdata;
    e.ttl = r.ttl;
    e.received = now;
    e.expires = now + (int64_t)r.ttl * 1000;
    scheduleRefresh(c, e);
    c->cache.push_back(e);
    indexEntry(c, (uint32_t)c->cache.size() - 1);
    notifyEntry(c, c->cache.back(), true);
}

void cacheResponse(k4xMdnsCore* c, const k4xMdnsMessage& m, int64_t now)
{
    // PTR records first, then SRV and TXT, then the rest: each pass may
    // make the next one's records wanted.
    auto pass = [](uint16_t type) {
        if (type == K4X_MDNS_TYPE_PTR)
            return 0;
        if (type == K4X_MDNS_TYPE_SRV || type == K4X_MDNS_TYPE_TXT)
            return 1;
        return 2;
    };
    for (int p = 0; p < 3; ++p)
        for (const auto& r : m.records)
            if (r.section != K4X_MDNS_AUTHORITY && pass(r.type) == p)
                cacheRecord(c, r, now);
}

void expireCache(k4xMdnsCore* c, int64_t now)
{
    // Taken out in one pass, then told: a removal looks nothing up.
    std::vector<Entry> gone;
    size_t kept = 0;
    for (size_t i = 0; i < c->cache.size(); ++i) {
        if (c->cache[i].expires <= now)
            gone.push_back(std::move(c->cache[i]));
        else if (kept++ != i)
            c->cache[kept - 1] = std::move(c->cache[i]);
    }
    if (gone.empty())
        return;
    c->cache.resize(kept);
    reindexCache(c);
    for (const Entry& e : gone)
        notifyEntry(c, e, false);
}

// Drops cached records nothing asks for any more.
void purgeCache(k4xMdnsCore* c)
{
    // A PTR that goes takes its SRV and TXT with it in the next round,
    // and an SRV its host's address in the one after.
    for (int round = 0; round < 3; ++round) {
        std::vector<bool> drop(c->cache.size());
        bool any = false;
        for (size_t i = 0; i < c->cache.size(); ++i) {
            const Entry& e = c->cache[i];
            drop[i] = !wanted(c, e.name, e.type, e.klass);
            any = any || drop[i];
        }
        if (!any)
            return;
        size_t kept = 0;
        for (size_t i = 0; i < c->cache.size(); ++i)
            if (!drop[i] && kept++ != i)
                c->cache[kept - 1] = std::move(c->cache[i]);
        c->cache.resize(kept);
        reindexCache(c);
    }
}

// ---- querying ---------------------------------------------------------------

void addQuestionTypes(const Question& q, std::vector<std::pair<k4xMdnsName, uint16_t>>* v)
{
    auto add = [&](uint16_t type) {
        for (const auto& p : *v)
            if (p.second == type && k4xMdnsNameEqual(p.first, q.name))
                return;
        v->push_back({q.name, type});
    };
    switch (q.kind) {
    case OP_BROWSE: add(K4X_MDNS_TYPE_PTR); break;
    case OP_RESOLVE:
        add(K4X_MDNS_TYPE_SRV);
        add(K4X_MDNS_TYPE_TXT);
        break;
    default: add(q.type); break;
    }
}

void sendQueries(k4xMdnsCore* c, int64_t now)
{
    std::vector<std::pair<k4xMdnsName, uint16_t>> asked;
    for (auto& q : c->questions) {
        if (q.next > now)
            continue;
        addQuestionTypes(q, &asked);
        q.next = now + q.interval;
        q.interval = std::min(q.interval * 2, kMaxQueryInterval);
    }
    for (auto& e : c->cache) {
        if (e.nextRefresh > now)
            continue;
        bool have = false;
        for (const auto& p : asked)
            if (p.second == e.type && k4xMdnsNameEqual(p.first, e.name))
                have = true;
        if (!have)
            asked.push_back({e.name, e.type});
        ++e.refreshStep;
        scheduleRefresh(c, e);
    }
    if (asked.empty())
        return;
    k4xMdnsWriter w;
    auto start = [&]() { k4xMdnsWriterInit(&w, 0, 0); };
    auto emit = [&]() {
        k4xMdnsWriterFinish(&w);
        k4xMdnsPacket p;
        p.bytes.assign(w.buf, w.buf + w.len);
        c->out.push_back(std::move(p));
    };
    start();
    size_t first = 0;
    while (first < asked.size()) {
        size_t n = first;
        while (n < asked.size() &&
               k4xMdnsWriteQuestion(&w, asked[n].first, asked[n].second, K4X_MDNS_CLASS_IN))
            ++n;
        if (n == first)
            break;  // cannot happen with names of at most 255 bytes
        // Known answers: cached records these questions would be answered
        // with that still have more than half their lifetime.
        for (const auto& e : c->cache) {
            bool match = false;
            for (size_t i = first; i < n; ++i)
                if (typeMatches(asked[i].second, e.type) && k4xMdnsNameEqual(asked[i].first, e.name))
                    match = true;
            int64_t left = e.expires - now;
            if (!match || left * 2 <= (int64_t)e.ttl * 1000)
                continue;
            k4xMdnsRecord r;
            r.name = e.name;
            r.type = e.type;
            r.klass = e.klass;
            r.ttl = (uint32_t)(left / 1000);
            r.rdata = e.rdata;
            if (!k4xMdnsWriteRecord(&w, K4X_MDNS_ANSWER, r))
                break;
        }
        emit();
        start();
        first = n;
    }
}

int addQuestion(k4xMdnsCore* c, int64_t now, Question q, uint32_t* op)
{
    if (c->opCount() >= K4X_MDNS_MAX_OPS)
        return K4X_MDNS_NO_ROOM;
    q.op = c->nextOp++;
    q.next = now;
    q.interval = 1000;
    c->questions.push_back(q);
    *op = q.op;
    // What the cache already holds is given at once.
    Question& added = c->questions.back();
    if (added.kind == OP_RESOLVE) {
        resolveUpdate(c, added);
    } else {
        for (const auto& e : c->cache)
            notifyQuestion(c, added, e, true);
    }
    return K4X_MDNS_OK;
}

}  // namespace

k4xMdnsCore* k4xMdnsCoreCreate(const char* hostLabel, uint32_t seed)
{
    k4xMdnsCore* c = new k4xMdnsCore;
    c->rng = seed ? seed : 0x2545F491u;
    c->hostLabel = cleanHostLabel(hostLabel);
    k4xMdnsName local;
    k4xMdnsNameFromText(&local, "local.");
    k4xMdnsNameJoin(&c->host, c->hostLabel.c_str(), local);
    return c;
}

void k4xMdnsCoreDestroy(k4xMdnsCore* core)
{
    delete core;
}

std::string k4xMdnsCoreHostName(const k4xMdnsCore* core)
{
    return k4xMdnsNameText(core->host);
}

void k4xMdnsCoreSetInterfaces(k4xMdnsCore* c, int64_t now, const std::vector<k4xMdnsInterface>& ifaces)
{
    bool changed = ifaces.size() != c->ifaces.size();
    for (size_t i = 0; !changed && i < ifaces.size(); ++i)
        changed = ifaces[i].id != c->ifaces[i].id || memcmp(ifaces[i].addr, c->ifaces[i].addr, 4) != 0;
    if (!changed)
        return;
    c->ifaces = ifaces;
    // New addresses: claim and announce everything again.
    c->hostConfirmed = false;
    for (auto& s : c->services)
        startProbing(c, s, now);
    for (auto& q : c->questions) {
        q.next = now;
        q.interval = 1000;
    }
}

void k4xMdnsCoreReceive(k4xMdnsCore* c, int64_t now, const uint8_t* data, size_t size)
{
    k4xMdnsMessage m;
    if (!k4xMdnsParse(data, size, &m))
        return;
    if (m.flags & K4X_MDNS_FLAG_RESPONSE) {
        checkResponseConflicts(c, m, now);
        cacheResponse(c, m, now);
    } else {
        checkProbeTieBreak(c, m, now);
        answerQuery(c, m, now);
    }
}

void k4xMdnsCoreRun(k4xMdnsCore* c, int64_t now)
{
    for (size_t i = 0; i < c->services.size(); ++i)
        runService(c, c->services[i], now);
    if (c->pendingAt <= now)
        sendPending(c, now);
    expireCache(c, now);
    sendQueries(c, now);
}

int64_t k4xMdnsCoreNextTime(const k4xMdnsCore* c)
{
    int64_t t = c->pendingAt;
    for (const auto& s : c->services)
        t = std::min(t, std::min(s.next, s.state == PROBING ? kNever : s.txtNext));
    for (const auto& q : c->questions)
        t = std::min(t, q.next);
    for (const auto& e : c->cache)
        t = std::min(t, std::min(e.expires, e.nextRefresh));
    return t;
}

bool k4xMdnsCorePopPacket(k4xMdnsCore* c, k4xMdnsPacket* out)
{
    if (c->out.empty())
        return false;
    *out = std::move(c->out.front());
    c->out.pop_front();
    return true;
}

bool k4xMdnsCorePopEvent(k4xMdnsCore* c, k4xMdnsEvent* out)
{
    if (c->events.empty())
        return false;
    *out = std::move(c->events.front());
    c->events.pop_front();
    return true;
}

int k4xMdnsCoreRegister(k4xMdnsCore* c, int64_t now, const char* name, const char* type, const char* domain,
                        uint16_t port, const uint8_t* txt, size_t txtLen, uint32_t* op)
{
    Service s;
    if (!serviceTypeName(type, domain, &s.type, &s.typeText))
        return K4X_MDNS_BAD_PARAM;
    std::string n = (name && *name) ? name : c->hostLabel;
    if (n.size() > K4X_MDNS_LABEL_MAX || (txtLen && !txt) || txtLen > 0xFFFF || !k4xMdnsTxtValid(txt, txtLen))
        return K4X_MDNS_BAD_PARAM;
    if (c->opCount() >= K4X_MDNS_MAX_OPS)
        return K4X_MDNS_NO_ROOM;
    s.op = c->nextOp++;
    s.port = port;
    if (txtLen)
        s.txt.assign(txt, txt + txtLen);
    setServiceName(c, s, n);
    startProbing(c, s, now);
    c->services.push_back(s);
    *op = s.op;
    return K4X_MDNS_OK;
}

int k4xMdnsCoreUpdateTxt(k4xMdnsCore* c, int64_t now, uint32_t op, const uint8_t* txt, size_t txtLen,
                         uint32_t ttl)
{
    Service* s = c->service(op);
    if (!s)
        return K4X_MDNS_NO_OP;
    if ((txtLen && !txt) || txtLen > 0xFFFF || !k4xMdnsTxtValid(txt, txtLen))
        return K4X_MDNS_BAD_PARAM;
    s->oldTxt = txtRecord(*s).rdata;
    s->oldTxtUntil = now + 2000;
    s->txt.assign(txt, txt + txtLen);
    s->txtTtl = ttl ? ttl : kTtlOtherRecords;
    if (s->state != PROBING) {
        s->txtAnnouncements = kAnnouncements;
        s->txtNext = now;
    }
    return K4X_MDNS_OK;
}

int k4xMdnsCoreBrowse(k4xMdnsCore* c, int64_t now, const char* type, const char* domain, uint32_t* op)
{
    Question q;
    q.kind = OP_BROWSE;
    if (!serviceTypeName(type, domain, &q.name, &q.typeText))
        return K4X_MDNS_BAD_PARAM;
    return addQuestion(c, now, q, op);
}

int k4xMdnsCoreResolve(k4xMdnsCore* c, int64_t now, const char* name, const char* type, const char* domain,
                       uint32_t* op)
{
    Question q;
    q.kind = OP_RESOLVE;
    k4xMdnsName typeName;
    if (!name || !*name || !serviceTypeName(type, domain, &typeName, &q.typeText) ||
        !k4xMdnsNameJoin(&q.name, name, typeName))
        return K4X_MDNS_BAD_PARAM;
    return addQuestion(c, now, q, op);
}

int k4xMdnsCoreQuery(k4xMdnsCore* c, int64_t now, const char* fullName, uint16_t rrtype, uint16_t rrclass,
                     uint32_t* op)
{
    Question q;
    q.kind = OP_RECORD;
    q.type = rrtype;
    q.klass = rrclass;
    if (!k4xMdnsNameFromText(&q.name, fullName) || q.name.len <= 1)
        return K4X_MDNS_BAD_PARAM;
    return addQuestion(c, now, q, op);
}

void k4xMdnsCoreCancel(k4xMdnsCore* c, int64_t now, uint32_t op)
{
    for (size_t i = 0; i < c->services.size(); ++i) {
        if (c->services[i].op != op)
            continue;
        if (c->services[i].state != PROBING)
            sendAnnouncement(c, c->services[i], now, true);
        c->services.erase(c->services.begin() + (ptrdiff_t)i);
        break;
    }
    for (size_t i = 0; i < c->questions.size(); ++i) {
        if (c->questions[i].op == op) {
            c->questions.erase(c->questions.begin() + (ptrdiff_t)i);
            purgeCache(c);
            break;
        }
    }
    c->pending.erase(std::remove_if(c->pending.begin(), c->pending.end(),
                                    [&](const PendingAnswer& p) { return p.op == op && p.kind != REC_A; }),
                     c->pending.end());
    for (auto it = c->events.begin(); it != c->events.end();) {
        if (it->op == op)
            it = c->events.erase(it);
        else
            ++it;
    }
}
