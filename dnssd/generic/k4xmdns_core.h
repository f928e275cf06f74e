// The mDNS speaker's core: a responder for the services registered here
// and a querier with a record cache for browses, resolves and record
// queries. It owns no socket and no clock: packets and the time (ms) come
// in, packets to multicast and replies for the operations go out. The
// caller runs it again at k4xMdnsCoreNextTime. Not thread-safe: one caller
// at a time.
#ifndef K4XMDNS_CORE_H
#define K4XMDNS_CORE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct k4xMdnsCore;

// An up interface the group is joined on: its id (0 is never used) and
// IPv4 address, which the host's A record gives on that interface.
struct k4xMdnsInterface {
    uint32_t id;
    uint8_t addr[4];
};

// A packet to multicast to 224.0.0.251:5353: on interface iface, or on
// every interface when iface is 0.
struct k4xMdnsPacket {
    uint32_t iface = 0;
    std::vector<uint8_t> bytes;
};

enum k4xMdnsEventKind {
    K4X_MDNS_EVENT_REGISTERED = 1,  // name, type, domain: the name claimed
    K4X_MDNS_EVENT_BROWSE,          // add; name (instance label), type, domain
    K4X_MDNS_EVENT_RESOLVE,         // fullName, host, port, data (TXT)
    K4X_MDNS_EVENT_RECORD,          // add; fullName, rrtype, rrclass, data, ttl
};

struct k4xMdnsEvent {
    uint32_t op = 0;
    int kind = 0;
    bool add = true;
    std::string name;
    std::string type;    // "_x._tcp."
    std::string domain;  // "local."
    std::string fullName;
    std::string host;
    uint16_t port = 0;  // host byte order
    uint16_t rrtype = 0;
    uint16_t rrclass = 0;
    uint32_t ttl = 0;
    std::vector<uint8_t> data;
};

enum {
    K4X_MDNS_OK = 0,
    K4X_MDNS_BAD_PARAM = -1,  // a name or type that is not valid here
    K4X_MDNS_NO_ROOM = -2,    // too many operations
    K4X_MDNS_NO_OP = -3,      // no such operation (of that kind)
};

// hostLabel: this computer's name (one label; invalid characters become
// '-'); seed: for the random delays.
k4xMdnsCore* k4xMdnsCoreCreate(const char* hostLabel, uint32_t seed);
void k4xMdnsCoreDestroy(k4xMdnsCore* core);
// The host name now used ("label.local."); renamed on a conflict.
std::string k4xMdnsCoreHostName(const k4xMdnsCore* core);

void k4xMdnsCoreSetInterfaces(k4xMdnsCore* core, int64_t now, const std::vector<k4xMdnsInterface>& ifaces);
void k4xMdnsCoreReceive(k4xMdnsCore* core, int64_t now, const uint8_t* data, size_t size);
void k4xMdnsCoreRun(k4xMdnsCore* core, int64_t now);
// When Run has work next; INT64_MAX for none.
int64_t k4xMdnsCoreNextTime(const k4xMdnsCore* core);
bool k4xMdnsCorePopPacket(k4xMdnsCore* core, k4xMdnsPacket* out);
bool k4xMdnsCorePopEvent(k4xMdnsCore* core, k4xMdnsEvent* out);

// Operations: each gives an id (> 0) in *op, or a K4X_MDNS_* error.
// type is "_name._tcp" or "_name._udp"; domain NULL, "" or "local".
// name NULL or "" registers under the host's label. txt is TXT data.
int k4xMdnsCoreRegister(k4xMdnsCore* core, int64_t now, const char* name, const char* type,
                        const char* domain, uint16_t port, const uint8_t* txt, size_t txtLen, uint32_t* op);
int k4xMdnsCoreUpdateTxt(k4xMdnsCore* core, int64_t now, uint32_t op, const uint8_t* txt, size_t txtLen,
                         uint32_t ttl);
int k4xMdnsCoreBrowse(k4xMdnsCore* core, int64_t now, const char* type, const char* domain, uint32_t* op);
int k4xMdnsCoreResolve(k4xMdnsCore* core, int64_t now, const char* name, const char* type, const char* domain,
                       uint32_t* op);
int k4xMdnsCoreQuery(k4xMdnsCore* core, int64_t now, const char* fullName, uint16_t rrtype, uint16_t rrclass,
                     uint32_t* op);
// Ends an operation: a registration sends its goodbyes; its pending replies
// are dropped.
void k4xMdnsCoreCancel(k4xMdnsCore* core, int64_t now, uint32_t op);

// Limits: operations at once, records cached, records of one name and type.
enum {
    K4X_MDNS_MAX_OPS = 512,
    K4X_MDNS_MAX_CACHE = 1024,
    K4X_MDNS_MAX_RRSET = 32,
};

#endif
