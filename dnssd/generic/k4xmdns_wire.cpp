// DNS message reading and writing for the mDNS speaker. Packets come from
// the network: every read is bounded by the packet, and compression
// pointers may only point backwards, which ends every pointer chain.
#include "k4xmdns_wire.h"

#include <string.h>

namespace {

// Folds ASCII letters alone, whatever the locale, so bytes of 0x80 and up (UTF-8 in instance
// names) must match exactly in name comparisons.
uint8_t lower(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? (uint8_t)(c + 32) : c;
}

// Reads byte by byte in network order, so p needs no alignment and the host's byte order does not
// matter. The caller has already checked that two bytes are there.
uint16_t get16(const uint8_t* p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

uint32_t get32(const uint8_t* p)
{
    // The casts come before the shifts: a plain p[0] is promoted to int, and a value of 0x80 or
    // more shifted by 24 would not fit it.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void put32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Reads a possibly compressed name at *pos of msg[0, size). *pos moves past
// the name as it stands there (up to and including its first pointer).
// Every pointer must point before the run of labels that holds it (a
// prior occurrence), so positions fall with each jump and no chain loops.
bool readName(const uint8_t* msg, size_t size, size_t* pos, k4xMdnsName* out)
{
    // On failure *pos keeps its old value, but out->wire may already hold some labels, so out is
    // usable only after true.
    size_t p = *pos;
    size_t runStart = p;
    size_t end = 0;  // where the caller continues; set at the first pointer
    bool jumped = false;
    size_t len = 0;
    for (;;) {
        if (p >= size)
            return false;
        uint8_t c = msg[p];
        if ((c & 0xC0) == 0xC0) {
            if (p + 1 >= size)
                return false;
            // The low 14 bits are an offset from the start of the message. With a run starting at
            // 40, label "x" at 40 and bytes C0 0C at 42, the target is 12 and the caller continues
            // at 44; a target of 40 or more is refused.
            size_t target = ((size_t)(c & 0x3F) << 8) | msg[p + 1];
            if (target >= runStart)
                return false;
            if (!jumped) {
                end = p + 2;
                jumped = true;
            }
            // Lowering runStart together with p makes the next pointer aim below this target too;
            // testing against the first run alone would let two pointers lead to each other.
            p = runStart = target;
            continue;
        }
        if (c & 0xC0)
            return false;  // 0x40 and 0x80 label types are not used
        if (c == 0) {
            // The length counts the closing zero byte, so the root name has length 1.
            if (len + 1 > K4X_MDNS_NAME_MAX)
                return false;
            out->wire[len++] = 0;
            out->len = (uint8_t)len;
            *pos = jumped ? end : p + 1;
            return true;
        }
        // The last + 1 keeps room for the closing zero. A label may end exactly at size; the test
        // at the top of the loop then rejects the name for lacking its end.
        if (p + 1 + c > size || len + 1 + c + 1 > K4X_MDNS_NAME_MAX)
            return false;
        memcpy(out->wire + len, msg + p, (size_t)c + 1);
        len += (size_t)c + 1;
        p += (size_t)c + 1;
    }
}

// Reads a name that must end exactly at limit (record data holding a name).
bool readNameIn(const uint8_t* msg, size_t limit, size_t* pos, k4xMdnsName* out)
{
    // Passing the end of the record data as the size stops labels from running into the next
    // record, while pointers can still reach back into the whole message. The callers compare the
    // end position with rdEnd themselves.
    return readName(msg, limit, pos, out) && *pos <= limit;
}

void appendName(std::vector<uint8_t>* v, const k4xMdnsName& n)
{
    v->insert(v->end(), n.wire, n.wire + n.len);
}

// Canonical record data: names in PTR and SRV decompressed; false when the
// data do not fit the type.
bool canonicalRdata(const uint8_t* msg, size_t rdStart, size_t rdLen, uint16_t type,
                    std::vector<uint8_t>* out)
{
    // The caller has checked that rdEnd lies within the packet. Names are expanded because a
    // pointer is an offset into this packet and would mean nothing once the data are stored apart
    // from it.
    size_t rdEnd = rdStart + rdLen;
    out->clear();
    switch (type) {
    case K4X_MDNS_TYPE_A:
        if (rdLen != 4)
            return false;
        break;
    case K4X_MDNS_TYPE_PTR: {
        size_t p = rdStart;
        k4xMdnsName n;
        if (!readNameIn(msg, rdEnd, &p, &n) || p != rdEnd)
            return false;
        appendName(out, n);
        return true;
    }
    case K4X_MDNS_TYPE_SRV: {
        // Six bytes of priority, weight and port, then a name of at least one byte (the root).
        if (rdLen < 7)
            return false;
        size_t p = rdStart + 6;
        k4xMdnsName n;
        if (!readNameIn(msg, rdEnd, &p, &n) || p != rdEnd)
            return false;
        out->assign(msg + rdStart, msg + rdStart + 6);
        appendName(out, n);
        return true;
    }
    case K4X_MDNS_TYPE_TXT:
        if (!k4xMdnsTxtValid(msg + rdStart, rdLen))
            return false;
        break;
    // Other types are copied as they came, with no check of their content.
    default: break;
    }
    out->assign(msg + rdStart, msg + rdEnd);
    return true;
}

}  // namespace

bool k4xMdnsNameFromText(k4xMdnsName* out, const char* text)
{
    // Builds the wire form directly: "a.b" and "a.b." both give 01 61 01 62 00, length 5. A
    // failure can leave out->wire partly written.
    size_t len = 0;
    const unsigned char* s = (const unsigned char*)text;
    if (!s)
        return false;
    if (s[0] == '.' && s[1] == 0) {
        out->wire[0] = 0;
        out->len = 1;
        return true;
    }
    while (*s) {
        size_t labelAt = len;
        // Here and for each character below, one byte stays free for the closing zero, so the
        // write after the loop needs no test of its own.
        if (len + 1 >= K4X_MDNS_NAME_MAX)
            return false;
        // Skips the label's length byte, which is filled in at labelAt once the label has been
        // read.
        ++len;
        size_t labelLen = 0;
        while (*s && *s != '.') {
            unsigned c = *s++;
            if (c == '\\') {
                // "\046" gives a dot inside the label, and a backslash before a non-digit gives
                // that character. The tests run left to right and stop at the terminating zero, so
                // a short escape does not read past the text.
                if (s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9' && s[2] >= '0' && s[2] <= '9') {
                    c = (unsigned)((s[0] - '0') * 100 + (s[1] - '0') * 10 + (s[2] - '0'));
                    if (c > 255)
                        return false;
                    s += 3;
                } else if (*s) {
                    c = *s++;
                } else {
                    return false;
                }
            }
            if (labelLen == K4X_MDNS_LABEL_MAX || len + 1 >= K4X_MDNS_NAME_MAX)
                return false;
            out->wire[len++] = (uint8_t)c;
            ++labelLen;
        }
        // Refuses a leading dot and "a..b". One trailing dot passes, since the outer loop ends
        // right after it.
        if (labelLen == 0)
            return false;  // empty label
        out->wire[labelAt] = (uint8_t)labelLen;
        if (*s == '.')
            ++s;
    }
    if (len == 0)
        return false;
    out->wire[len++] = 0;
    out->len = (uint8_t)len;
    return true;
}

bool k4xMdnsNameJoin(k4xMdnsName* out, const char* label, const k4xMdnsName& suffix)
{
    // The label is raw bytes, not escaped text: "My.Printer" becomes one label of 10 bytes, dot
    // included.
    size_t n = label ? strlen(label) : 0;
    if (n == 0 || n > K4X_MDNS_LABEL_MAX || suffix.len == 0 || 1 + n + suffix.len > K4X_MDNS_NAME_MAX)
        return false;
    // Built in a local first, so out may be the same object as suffix.
    k4xMdnsName r;
    r.wire[0] = (uint8_t)n;
    memcpy(r.wire + 1, label, n);
    memcpy(r.wire + 1 + n, suffix.wire, suffix.len);
    r.len = (uint8_t)(1 + n + suffix.len);
    *out = r;
    return true;
}

std::string k4xMdnsNameText(const k4xMdnsName& name)
{
    // The reverse of k4xMdnsNameFromText: dots and backslashes inside a label are escaped, so the
    // text parses back to the same bytes.
    std::string s;
    size_t p = 0;
    if (name.len <= 1)
        return ".";
    while (p < name.len && name.wire[p]) {
        size_t n = name.wire[p++];
        for (size_t i = 0; i < n && p < name.len; ++i) {
            uint8_t c = name.wire[p++];
            if (c == '.' || c == '\\') {
                s += '\\';
                s += (char)c;
            } else if (c < 0x21 && c != ' ') {
                // Control characters become three decimal digits, for example byte 9 becomes
                // "\009". Spaces and bytes of 0x80 and up are kept as they are.
                char e[5] = {'\\', (char)('0' + c / 100), (char)('0' + c / 10 % 10), (char)('0' + c % 10), 0};
                s += e;
            } else if (c == 0x7F) {
                s += "\\127";
            } else {
                s += (char)c;
            }
        }
        s += '.';
    }
    return s;
}

bool k4xMdnsNameSplit(const k4xMdnsName& name, std::string* label, k4xMdnsName* rest)
{
    if (name.len < 2 || name.wire[0] == 0)
        return false;
    size_t n = name.wire[0];
    // At least the root byte must remain after the first label, so rest is a complete name. The
    // root itself has no label to split off and fails above.
    if (1 + n >= name.len)
        return false;
    if (label)
        label->assign((const char*)name.wire + 1, n);
    if (rest) {
        rest->len = (uint8_t)(name.len - 1 - n);
        // rest must be a different object from name, because memcpy does not allow overlapping
        // ranges.
        memcpy(rest->wire, name.wire + 1 + n, rest->len);
    }
    return true;
}

bool k4xMdnsNameEqual(const k4xMdnsName& a, const k4xMdnsName& b)
{
    if (a.len != b.len)
        return false;
    // Length bytes pass through lower() unchanged: a label has at most 63 bytes, below 'A' (65).
    // Labels split differently therefore compare as different.
    for (size_t i = 0; i < a.len; ++i)
        if (lower(a.wire[i]) != lower(b.wire[i]))
            return false;
    return true;
}

bool k4xMdnsTxtValid(const uint8_t* data, size_t size)
{
    // TXT data are strings with a length byte each, which must end exactly at size: 03 'a' '=' '1'
    // passes with size 4 and fails with size 3. Empty data pass.
    size_t p = 0;
    while (p < size) {
        p += 1 + (size_t)data[p];
        if (p > size)
            return false;
    }
    return true;
}

bool k4xMdnsParse(const uint8_t* msg, size_t size, k4xMdnsMessage* out)
{
    // After false, out may hold the questions and records read so far, so the caller must not use
    // it. Bytes after the last counted record are ignored.
    out->questions.clear();
    out->records.clear();
    if (!msg || size < 12 || size > K4X_MDNS_PACKET_MAX)
        return false;
    out->id = get16(msg);
    out->flags = get16(msg + 2);
    size_t counts[4] = {get16(msg + 4), get16(msg + 6), get16(msg + 8), get16(msg + 10)};
    size_t p = 12;
    // A question takes at least 5 bytes, a record at least 11: counts that
    // cannot fit are refused before anything is reserved.
    if (counts[0] * 5 + (counts[1] + counts[2] + counts[3]) * 11 > size - 12)
        return false;
    out->questions.reserve(counts[0]);
    for (size_t i = 0; i < counts[0]; ++i) {
        k4xMdnsQuestion q;
        if (!readName(msg, size, &p, &q.name) || p + 4 > size)
            return false;
        q.type = get16(msg + p);
        uint16_t klass = get16(msg + p + 2);
        // The top bit of the class has its own meaning in mDNS: in a question it asks for a
        // unicast reply, in a record it is the cache-flush mark. It is split off so that klass
        // compares plainly.
        q.unicast = (klass & K4X_MDNS_CLASS_TOP) != 0;
        q.klass = (uint16_t)(klass & ~K4X_MDNS_CLASS_TOP);
        p += 4;
        out->questions.push_back(q);
    }
    out->records.reserve(counts[1] + counts[2] + counts[3]);
    // Sections 0, 1 and 2 are answer, authority and additional, in header order, hence the + 1
    // into counts.
    for (int section = 0; section < 3; ++section) {
        for (size_t i = 0; i < counts[section + 1]; ++i) {
            k4xMdnsRecord r;
            if (!readName(msg, size, &p, &r.name) || p + 10 > size)
                return false;
            r.type = get16(msg + p);
            uint16_t klass = get16(msg + p + 2);
            r.flush = (klass & K4X_MDNS_CLASS_TOP) != 0;
            r.klass = (uint16_t)(klass & ~K4X_MDNS_CLASS_TOP);
            r.ttl = get32(msg + p + 4);
            size_t rdLen = get16(msg + p + 8);
            p += 10;
            if (p + rdLen > size)
                return false;
            r.section = (uint8_t)section;
            // Data that do not fit their type drop this record alone: rdLen still tells where the
            // next one starts, so the rest of the packet is read.
            bool good = canonicalRdata(msg, p, rdLen, r.type, &r.rdata);
            p += rdLen;
            if (good)
                out->records.push_back(std::move(r));
        }
    }
    return true;
}

bool k4xMdnsPtrTarget(const std::vector<uint8_t>& rdata, k4xMdnsName* target)
{
    // Expects the expanded form made by canonicalRdata or k4xMdnsPtrRdata. The run starts at
    // offset 0, so no pointer target can lie before it and a compressed name is refused.
    size_t p = 0;
    return readName(rdata.data(), rdata.size(), &p, target) && p == rdata.size();
}

bool k4xMdnsSrvData(const std::vector<uint8_t>& rdata, uint16_t* priority, uint16_t* weight, uint16_t* port,
                    k4xMdnsName* target)
{
    if (rdata.size() < 7)
        return false;
    // The target follows the six fixed bytes. The three numbers are stored only on success.
    size_t p = 6;
    if (!readName(rdata.data(), rdata.size(), &p, target) || p != rdata.size())
        return false;
    *priority = get16(rdata.data());
    *weight = get16(rdata.data() + 2);
    *port = get16(rdata.data() + 4);
    return true;
}

std::vector<uint8_t> k4xMdnsPtrRdata(const k4xMdnsName& target)
{
    return std::vector<uint8_t>(target.wire, target.wire + target.len);
}

std::vector<uint8_t> k4xMdnsSrvRdata(uint16_t priority, uint16_t weight, uint16_t port,
                                     const k4xMdnsName& target)
{
    std::vector<uint8_t> v(6);
    put16(&v[0], priority);
    put16(&v[2], weight);
    put16(&v[4], port);
    appendName(&v, target);
    return v;
}

void k4xMdnsWriterInit(k4xMdnsWriter* w, uint16_t id, uint16_t flags)
{
    // The counts in the header stay zero until k4xMdnsWriterFinish, which must run before the
    // packet is sent.
    memset(w->buf, 0, 12);
    put16(w->buf, id);
    put16(w->buf + 2, flags);
    w->len = 12;
    w->limit = K4X_MDNS_SEND_MAX;
    memset(w->counts, 0, sizeof w->counts);
    // -1 means that questions may still be added; the first record raises it.
    w->section = -1;
    w->nameCount = 0;
}

namespace {

// Whether the name written at offset off (possibly compressed) equals the
// wire suffix s[0, n).
bool sameNameAt(const k4xMdnsWriter* w, size_t off, const uint8_t* s, size_t n)
{
    // Expands the earlier copy through readName, since it may itself end in a pointer. As case is
    // ignored, a compressed name can reach the receiver in the earlier copy's spelling.
    k4xMdnsName at;
    size_t p = off;
    if (!readName(w->buf, w->len, &p, &at) || at.len != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(at.wire[i]) != lower(s[i]))
            return false;
    return true;
}

// Writes name at w->len, pointing at an earlier copy of its longest known
// suffix. false (nothing kept) when it does not fit before limit.
bool writeName(k4xMdnsWriter* w, const k4xMdnsName& name)
{
    size_t start = w->len;
    size_t p = 0;
    // Only names noted before this call are searched: this name's own labels have no end yet.
    int firstNew = w->nameCount;
    while (p < name.len && name.wire[p]) {
        const uint8_t* suffix = name.wire + p;
        size_t n = name.len - p;
        // The whole name is tried first, then one leading label fewer each round, so the first
        // match is the longest. With "_ipp._tcp.local." at 12, its labels are noted at 12, 17 and
        // 22; "x._ipp._tcp.local." then takes 4 bytes, 01 'x' C0 0C, and "host.local." ends in C0
        // 16.
        for (int i = 0; i < firstNew; ++i) {
            if (sameNameAt(w, w->names[i], suffix, n)) {
                if (w->len + 2 > w->limit) {
                    w->len = start;
                    w->nameCount = firstNew;
                    return false;
                }
                put16(w->buf + w->len, (uint16_t)(0xC000 | w->names[i]));
                w->len += 2;
                return true;
            }
        }
        size_t labelLen = (size_t)name.wire[p] + 1;
        if (w->len + labelLen > w->limit) {
            w->len = start;
            w->nameCount = firstNew;
            return false;
        }
        // An offset has to fit the pointer's 14 bits. When the table is full the name is still
        // written in full, but later names cannot point at it.
        if (w->len < 0x3FFF && w->nameCount < (int)(sizeof w->names / sizeof w->names[0]))
            w->names[w->nameCount++] = (uint16_t)w->len;
        memcpy(w->buf + w->len, name.wire + p, labelLen);
        w->len += labelLen;
        p += labelLen;
    }
    if (w->len + 1 > w->limit) {
        // Dropping the new offsets along with the bytes matters: later writes reuse this space,
        // and a kept offset would point at unrelated data.
        w->len = start;
        w->nameCount = firstNew;
        return false;
    }
    w->buf[w->len++] = 0;
    return true;
}

}  // namespace

bool k4xMdnsWriteQuestion(k4xMdnsWriter* w, const k4xMdnsName& name, uint16_t type, uint16_t klass)
{
    // Questions come before all records in a message, so none can be added once a record is
    // written.
    if (w->section != -1)
        return false;
    size_t start = w->len;
    int names = w->nameCount;
    // The name may fit while the four bytes after it do not, so the name is taken back here as
    // well.
    if (!writeName(w, name) || w->len + 4 > w->limit) {
        w->len = start;
        w->nameCount = names;
        return false;
    }
    put16(w->buf + w->len, type);
    put16(w->buf + w->len + 2, klass);
    w->len += 4;
    ++w->counts[0];
    return true;
}

bool k4xMdnsWriteRecord(k4xMdnsWriter* w, int section, const k4xMdnsRecord& r)
{
    // Sections must come in order, as the header gives only a count for each; a record may go into
    // the current section or a later one.
    if (section < w->section || section < 0 || section > 2)
        return false;
    size_t start = w->len;
    int names = w->nameCount;
    // Restores the packet as it was before this record, so after false it can still be finished
    // and sent. Section and counts change only on success and need no undoing.
    auto undo = [&]() {
        w->len = start;
        w->nameCount = names;
        return false;
    };
    if (!writeName(w, r.name) || w->len + 10 > w->limit)
        return undo();
    uint8_t* fixed = w->buf + w->len;
    put16(fixed, r.type);
    put16(fixed + 2, (uint16_t)(r.klass | (r.flush ? K4X_MDNS_CLASS_TOP : 0)));
    put32(fixed + 4, r.ttl);
    // Ten bytes are reserved but eight are filled: the data length is known only after the target
    // name has been compressed.
    w->len += 10;
    size_t rdStart = w->len;
    k4xMdnsName target;
    uint16_t prio, weight, port;
    // Data that do not parse as a PTR or SRV target go to the last branch and are copied as they
    // are.
    if (r.type == K4X_MDNS_TYPE_PTR && k4xMdnsPtrTarget(r.rdata, &target)) {
        if (!writeName(w, target))
            return undo();
    } else if (r.type == K4X_MDNS_TYPE_SRV && k4xMdnsSrvData(r.rdata, &prio, &weight, &port, &target)) {
        if (w->len + 6 > w->limit)
            return undo();
        memcpy(w->buf + w->len, r.rdata.data(), 6);
        w->len += 6;
        if (!writeName(w, target))
            return undo();
    } else {
        if (r.rdata.size() > 0xFFFF || w->len + r.rdata.size() > w->limit)
            return undo();
        if (!r.rdata.empty())
            memcpy(w->buf + w->len, r.rdata.data(), r.rdata.size());
        w->len += r.rdata.size();
    }
    // The length field is the two bytes just before the data. It holds the size as written, which
    // compression can make smaller than r.rdata.
    put16(w->buf + rdStart - 2, (uint16_t)(w->len - rdStart));
    w->section = section;
    ++w->counts[section + 1];
    return true;
}

void k4xMdnsWriterFinish(k4xMdnsWriter* w)
{
    // Fills header bytes 4 to 11 and leaves the length and contents alone.
    for (int i = 0; i < 4; ++i)
        put16(w->buf + 4 + 2 * i, w->counts[i]);
}

bool k4xMdnsWriterEmpty(const k4xMdnsWriter* w)
{
    return w->counts[0] + w->counts[1] + w->counts[2] + w->counts[3] == 0;
}
