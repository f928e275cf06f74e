// DNS messages as multicast DNS uses them: names, questions and resource
// records, read from untrusted packets and written into bounded buffers.
// Names are kept in wire form without compression; record data that holds
// names (PTR, SRV) is kept with those names uncompressed, so that records
// compare byte by byte.
#ifndef K4XMDNS_WIRE_H
#define K4XMDNS_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

enum {
    K4X_MDNS_TYPE_A = 1,
    K4X_MDNS_TYPE_PTR = 12,
    K4X_MDNS_TYPE_TXT = 16,
    K4X_MDNS_TYPE_SRV = 33,
    K4X_MDNS_TYPE_ANY = 255,
    K4X_MDNS_CLASS_IN = 1,
    K4X_MDNS_CLASS_ANY = 255,
    // Top bit of the class: cache-flush in a record, unicast-response in a
    // question.
    K4X_MDNS_CLASS_TOP = 0x8000,

    K4X_MDNS_LABEL_MAX = 63,
    K4X_MDNS_NAME_MAX = 255,     // wire octets, the root label included
    K4X_MDNS_PACKET_MAX = 9000,  // largest packet read
    K4X_MDNS_SEND_MAX = 1440,    // largest packet built

    K4X_MDNS_FLAG_RESPONSE = 0x8000,
    K4X_MDNS_FLAG_AUTHORITATIVE = 0x0400,
    K4X_MDNS_FLAG_TRUNCATED = 0x0200,
};

enum k4xMdnsSection {
    K4X_MDNS_ANSWER = 0,
    K4X_MDNS_AUTHORITY = 1,
    K4X_MDNS_ADDITIONAL = 2,
};

// A name in wire form: labels with their length bytes, ending in the root
// label. len 0 is no name.
struct k4xMdnsName {
    uint8_t len = 0;
    uint8_t wire[K4X_MDNS_NAME_MAX];
};

// From dotted text ("a.b.local" or "a.b.local."), with \. \\ and \DDD
// escapes; false for empty labels, labels over 63 or names over 255.
bool k4xMdnsNameFromText(k4xMdnsName* out, const char* text);
// label (raw text, one label) in front of suffix; false when it does not fit.
bool k4xMdnsNameJoin(k4xMdnsName* out, const char* label, const k4xMdnsName& suffix);
// Dotted text with a final dot, '.', '\' and non-printable bytes escaped.
std::string k4xMdnsNameText(const k4xMdnsName& name);
// The first label as raw text and the rest of the name; false for the root.
bool k4xMdnsNameSplit(const k4xMdnsName& name, std::string* label, k4xMdnsName* rest);
// Same name, ASCII letters compared without case.
bool k4xMdnsNameEqual(const k4xMdnsName& a, const k4xMdnsName& b);

struct k4xMdnsQuestion {
    k4xMdnsName name;
    uint16_t type = 0;
    uint16_t klass = 0;  // without the top bit
    bool unicast = false;
};

struct k4xMdnsRecord {
    k4xMdnsName name;
    uint16_t type = 0;
    uint16_t klass = 0;  // without the top bit
    bool flush = false;
    uint32_t ttl = 0;
    uint8_t section = K4X_MDNS_ANSWER;
    std::vector<uint8_t> rdata;  // names in it uncompressed
};

struct k4xMdnsMessage {
    uint16_t id = 0;
    uint16_t flags = 0;
    std::vector<k4xMdnsQuestion> questions;
    std::vector<k4xMdnsRecord> records;  // answers, authority, additional
};

// Reads a packet. A packet whose header, names or record frames are broken
// (truncated, counts past the end, compression loops or forward pointers,
// labels over 63, names over 255) is refused whole (false). A record
// whose data does not fit its type (A not 4 bytes, SRV or PTR names not
// filling the data, TXT strings past the data) is left out.
bool k4xMdnsParse(const uint8_t* data, size_t size, k4xMdnsMessage* out);

// Record data decoders over uncompressed rdata; false when malformed.
bool k4xMdnsPtrTarget(const std::vector<uint8_t>& rdata, k4xMdnsName* target);
bool k4xMdnsSrvData(const std::vector<uint8_t>& rdata, uint16_t* priority, uint16_t* weight, uint16_t* port,
                    k4xMdnsName* target);
std::vector<uint8_t> k4xMdnsPtrRdata(const k4xMdnsName& target);
std::vector<uint8_t> k4xMdnsSrvRdata(uint16_t priority, uint16_t weight, uint16_t port,
                                     const k4xMdnsName& target);
// TXT data is a sequence of length-prefixed strings; true when well formed
// (empty data counts as one empty string).
bool k4xMdnsTxtValid(const uint8_t* data, size_t size);

// Builds one message into a fixed buffer, compressing names. Sections are
// written in order: questions, answers, authority, additional. A write that
// does not fit leaves the message as it was and returns false.
// limit starts at K4X_MDNS_SEND_MAX; a caller may raise it up to
// K4X_MDNS_PACKET_MAX for one record too large for that.
struct k4xMdnsWriter {
    uint8_t buf[K4X_MDNS_PACKET_MAX];
    size_t len = 0;
    size_t limit = K4X_MDNS_SEND_MAX;
    uint16_t counts[4] = {0, 0, 0, 0};  // questions, answers, authority, additional
    int section = -1;                   // -1 questions, else k4xMdnsSection
    int nameCount = 0;
    uint16_t names[128];  // offsets of names written uncompressed, for pointers
};

void k4xMdnsWriterInit(k4xMdnsWriter* w, uint16_t id, uint16_t flags);
bool k4xMdnsWriteQuestion(k4xMdnsWriter* w, const k4xMdnsName& name, uint16_t type, uint16_t klass);
bool k4xMdnsWriteRecord(k4xMdnsWriter* w, int section, const k4xMdnsRecord& r);
// Writes the counts into the header; the message is buf[0, len).
void k4xMdnsWriterFinish(k4xMdnsWriter* w);
bool k4xMdnsWriterEmpty(const k4xMdnsWriter* w);

#endif
