// The DNS-SD calls of dnssd.dll over the mDNS speaker. Each reference owns
// a loopback UDP socket: when the engine queues a reply for it, it sends
// the socket one datagram to itself, so the caller's wait on the socket
// wakes; DNSServiceProcessResult empties the socket and the queue and runs
// the replies on the caller's thread, without the engine lock (a reply may
// start or end operations, its own reference included).
#include <winsock2.h>
#include <windows.h>

#include "k4xdnssd.h"

#include <deque>
#include <map>
#include <new>
#include <set>
#include <string>

#include "k4xdnssd_engine.h"

// Turns the DNS-SD calls into operations on the shared core and carries the core's events back to
// callers. The starting calls go through startRef, which takes an engine use, opens the socket and
// enters the reference in g_refs and g_live. Events reach sink, which finds the reference by
// operation id, queues the event and signals; DNSServiceProcessResult takes the queue and deliver
// calls back. The engine lock guards the tables and queues, and delivering and dead decide who
// frees a reference. DNSServiceRefDeallocate gives the engine use back.
enum RefKind { REF_BROWSE, REF_RESOLVE, REF_REGISTER, REF_QUERY };

// One operation as its caller holds it. The engine lock guards queue, signalled, delivering and
// dead; kind, reply and context are set before the reference enters the tables and do not change
// afterwards, so deliver reads them without the lock.
struct k4xDnssdRef {
    int kind = REF_BROWSE;
    uint32_t op = 0;
    SOCKET sock = INVALID_SOCKET;
    sockaddr_in self{};
    // The caller's callback with its type erased; kind tells deliver which type to cast it back
    // to.
    void* reply = nullptr;
    void* context = nullptr;
    std::deque<k4xMdnsEvent> queue;
    bool signalled = false;
    int delivering = 0;  // ProcessResult calls running its replies
    bool dead = false;   // deallocated while replies ran
};

namespace {

// Live references by operation id, and the set of them, so that a stale
// or foreign pointer is recognised without reading through it (engine
// lock held).
std::map<uint32_t, k4xDnssdRef*> g_refs;
// Holds the same references as g_refs: both are filled in startRef and emptied in
// DNSServiceRefDeallocate, each time in one hold of the lock.
std::set<k4xDnssdRef*> g_live;

bool live(k4xDnssdRef* ref)
{
    return ref && g_live.count(ref) != 0;
}

void signal(k4xDnssdRef* ref)
{
    // DNSServiceProcessResult clears the flag when it takes the queue; events that come before
    // that share the one datagram.
    if (ref->signalled)
        return;
    char b = 1;
    sendto(ref->sock, &b, 1, 0, (const sockaddr*)&ref->self, sizeof ref->self);
    ref->signalled = true;
}

// Moves the event into its reference's queue; needs the engine lock. It runs on the engine thread
// and, from startRef, on a caller's thread, where it may also meet events of other operations.
void sink(k4xMdnsEvent* e)
{
    auto it = g_refs.find(e->op);
    // A cancelled operation has left g_refs, so events the core still had for it are dropped here.
    if (it == g_refs.end())
        return;
    it->second->queue.push_back(std::move(*e));
    signal(it->second);
}

// K4X_MDNS_NO_OP falls under default, so an update through an unknown or non-registration
// reference reports a bad reference.
DNSServiceErrorType fromCore(int rc)
{
    switch (rc) {
    case K4X_MDNS_OK: return K4X_DNSSD_ERR_NONE;
    case K4X_MDNS_BAD_PARAM: return K4X_DNSSD_ERR_BAD_PARAM;
    case K4X_MDNS_NO_ROOM: return K4X_DNSSD_ERR_NO_MEMORY;
    default: return K4X_DNSSD_ERR_BAD_REFERENCE;
    }
}

bool openSignalSocket(k4xDnssdRef* ref)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    // Port 0 lets the system pick a free port; getsockname reads it back, so that signal has an
    // address to send to.
    sockaddr_in lo{};
    lo.sin_family = AF_INET;
    lo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof ref->self;
    // Non-blocking, so that the draining loop in DNSServiceProcessResult ends when the socket is
    // empty.
    u_long on = 1;
    if (bind(s, (const sockaddr*)&lo, sizeof lo) != 0 || getsockname(s, (sockaddr*)&ref->self, &len) != 0 ||
        ioctlsocket(s, FIONBIO, &on) != 0) {
        closesocket(s);
        return false;
    }
    ref->sock = s;
    return true;
}

// Starts an operation: the engine, the reference and its socket, then the
// core call (lock held) that gives the operation id.
template <typename StartOp>
DNSServiceErrorType startRef(DNSServiceRef* out, int kind, void* reply, void* context, StartOp startOp)
{
    if (!out || !reply)
        return K4X_DNSSD_ERR_BAD_PARAM;
    *out = nullptr;
    // The engine must run before its core can be used. Each failure below gives this use back, as
    // a forgotten one would keep the engine thread alive.
    if (!k4xDnssdEngineAcquire(sink))
        return K4X_DNSSD_ERR_SERVICE_NOT_RUNNING;
    k4xDnssdRef* ref = new (std::nothrow) k4xDnssdRef;
    if (!ref || !openSignalSocket(ref)) {
        delete ref;
        k4xDnssdEngineRelease();
        return K4X_DNSSD_ERR_NO_MEMORY;
    }
    ref->kind = kind;
    ref->reply = reply;
    ref->context = context;
    k4xDnssdEngineLock();
    uint32_t op = 0;
    int rc = startOp(k4xDnssdEngineCore(), k4xDnssdEngineNow(), &op);
    if (rc == K4X_MDNS_OK) {
        // Entered in the same hold of the lock as the core call; otherwise the engine thread could
        // pop an event for op and sink would drop it.
        ref->op = op;
        g_refs[op] = ref;
        g_live.insert(ref);
        // Replies the core had at once (cached answers) are queued now.
        k4xMdnsEvent e;
        while (k4xMdnsCorePopEvent(k4xDnssdEngineCore(), &e))
            sink(&e);
    }
    k4xDnssdEngineUnlock();
    if (rc != K4X_MDNS_OK) {
        closesocket(ref->sock);
        delete ref;
        k4xDnssdEngineRelease();
        return fromCore(rc);
    }
    k4xDnssdEngineWake();
    *out = ref;
    return K4X_DNSSD_ERR_NONE;
}

// Runs on the caller's thread without the lock. The callback may deallocate ref, so nothing here
// reads ref after the call; the delivering count keeps the memory until DNSServiceProcessResult is
// done.
void deliver(k4xDnssdRef* ref, const k4xMdnsEvent& e, DNSServiceFlags flags)
{
    if (e.add)
        flags |= K4X_DNSSD_FLAG_ADD;
    switch (ref->kind) {
    case REF_BROWSE:
        ((DNSServiceBrowseReply)ref->reply)(ref, flags, 0, K4X_DNSSD_ERR_NONE, e.name.c_str(), e.type.c_str(),
                                            e.domain.c_str(), ref->context);
        break;
    // The ADD flag is masked out whatever the event says, and the port goes out in network byte
    // order, the counterpart of ntohs in DNSServiceRegister.
    case REF_RESOLVE:
        ((DNSServiceResolveReply)ref->reply)(ref, flags & ~K4X_DNSSD_FLAG_ADD, 0, K4X_DNSSD_ERR_NONE,
                                             e.fullName.c_str(), e.host.c_str(), htons(e.port),
                                             (uint16_t)e.data.size(), e.data.data(), ref->context);
        break;
    case REF_REGISTER:
        ((DNSServiceRegisterReply)ref->reply)(ref, flags, K4X_DNSSD_ERR_NONE, e.name.c_str(), e.type.c_str(),
                                              e.domain.c_str(), ref->context);
        break;
    case REF_QUERY:
        ((DNSServiceQueryRecordReply)ref->reply)(ref, flags, 0, K4X_DNSSD_ERR_NONE, e.fullName.c_str(),
                                                 e.rrtype, e.rrclass, (uint16_t)e.data.size(), e.data.data(),
                                                 e.ttl, ref->context);
        break;
    }
}

}  // namespace

extern "C" {

DNSServiceErrorType K4X_DNSSD_API DNSServiceProcessResult(DNSServiceRef ref)
{
    std::deque<k4xMdnsEvent> batch;
    k4xDnssdEngineLock();
    if (!live(ref)) {
        k4xDnssdEngineUnlock();
        return K4X_DNSSD_ERR_BAD_REFERENCE;
    }
    char b[16];
    // The socket is emptied, signalled cleared and the queue taken in one hold of the lock, so the
    // next event sends a new datagram and the caller's next wait wakes.
    while (recv(ref->sock, b, sizeof b, 0) > 0) {
    }
    ref->signalled = false;
    batch.swap(ref->queue);
    // Counted before unlocking: from here on DNSServiceRefDeallocate leaves the delete to this
    // function.
    ++ref->delivering;
    k4xDnssdEngineUnlock();

    for (size_t i = 0; i < batch.size(); ++i) {
        // With three events taken, the first two carry MORE_COMING and the third does not.
        deliver(ref, batch[i], i + 1 < batch.size() ? K4X_DNSSD_FLAG_MORE_COMING : 0);
        k4xDnssdEngineLock();
        bool dead = ref->dead;
        k4xDnssdEngineUnlock();
        if (dead)
            break;
    }

    k4xDnssdEngineLock();
    // With nested or parallel calls on one reference, the last to finish frees it.
    bool free = --ref->delivering == 0 && ref->dead;
    k4xDnssdEngineUnlock();
    if (free)
        delete ref;
    return K4X_DNSSD_ERR_NONE;
}

void K4X_DNSSD_API DNSServiceRefDeallocate(DNSServiceRef ref)
{
    k4xDnssdEngineLock();
    if (!live(ref)) {
        k4xDnssdEngineUnlock();
        return;
    }
    // Leaving the tables makes the handle unknown to the other calls, so a second deallocation
    // returns at the test above.
    g_refs.erase(ref->op);
    g_live.erase(ref);
    k4xMdnsCoreCancel(k4xDnssdEngineCore(), k4xDnssdEngineNow(), ref->op);
    ref->queue.clear();
    ref->dead = true;
    closesocket(ref->sock);
    ref->sock = INVALID_SOCKET;
    bool free = ref->delivering == 0;
    k4xDnssdEngineUnlock();
    // Lets the engine thread act on the cancel without waiting for its next deadline.
    k4xDnssdEngineWake();
    if (free)
        delete ref;
    // Comes last and without the engine lock: giving up the last use waits for the engine thread,
    // which needs that lock to finish.
    k4xDnssdEngineRelease();
}

k4xDnssdSocket K4X_DNSSD_API DNSServiceRefSockFD(DNSServiceRef ref)
{
    k4xDnssdEngineLock();
    k4xDnssdSocket s = live(ref) ? (k4xDnssdSocket)ref->sock : K4X_DNSSD_INVALID_SOCKET;
    k4xDnssdEngineUnlock();
    return s;
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceBrowse(DNSServiceRef* ref, DNSServiceFlags, uint32_t,
                                                   const char* type, const char* domain,
                                                   DNSServiceBrowseReply reply, void* context)
{
    return startRef(ref, REF_BROWSE, (void*)reply, context,
                    [&](k4xMdnsCore* core, int64_t now, uint32_t* op) {
                        return k4xMdnsCoreBrowse(core, now, type, domain, op);
                    });
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceResolve(DNSServiceRef* ref, DNSServiceFlags, uint32_t,
                                                    const char* name, const char* type, const char* domain,
                                                    DNSServiceResolveReply reply, void* context)
{
    return startRef(ref, REF_RESOLVE, (void*)reply, context,
                    [&](k4xMdnsCore* core, int64_t now, uint32_t* op) {
                        return k4xMdnsCoreResolve(core, now, name, type, domain, op);
                    });
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceRegister(DNSServiceRef* ref, DNSServiceFlags, uint32_t,
                                                     const char* name, const char* type, const char* domain,
                                                     const char* host, uint16_t port, uint16_t txtLength,
                                                     const void* txt, DNSServiceRegisterReply reply,
                                                     void* context)
{
    if (host && *host)
        return K4X_DNSSD_ERR_UNSUPPORTED;  // services of other hosts are not proxied
    if (txtLength && !txt)
        return K4X_DNSSD_ERR_BAD_PARAM;
    return startRef(ref, REF_REGISTER, (void*)reply, context,
                    [&](k4xMdnsCore* core, int64_t now, uint32_t* op) {
                        return k4xMdnsCoreRegister(core, now, name, type, domain, ntohs(port),
                                                   (const uint8_t*)txt, txtLength, op);
                    });
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceUpdateRecord(DNSServiceRef ref, DNSRecordRef record,
                                                         DNSServiceFlags, uint16_t dataLength,
                                                         const void* data, uint32_t ttl)
{
    if (record)
        return K4X_DNSSD_ERR_UNSUPPORTED;  // only the primary TXT record exists
    if (dataLength && !data)
        return K4X_DNSSD_ERR_BAD_PARAM;
    k4xDnssdEngineLock();
    // Stays as it is for an unknown reference or one that is not a registration.
    int rc = K4X_MDNS_NO_OP;
    if (live(ref) && ref->kind == REF_REGISTER)
        rc = k4xMdnsCoreUpdateTxt(k4xDnssdEngineCore(), k4xDnssdEngineNow(), ref->op, (const uint8_t*)data,
                                  dataLength, ttl);
    k4xDnssdEngineUnlock();
    if (rc == K4X_MDNS_OK)
        k4xDnssdEngineWake();
    return fromCore(rc);
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceQueryRecord(DNSServiceRef* ref, DNSServiceFlags, uint32_t,
                                                        const char* fullName, uint16_t rrtype,
                                                        uint16_t rrclass, DNSServiceQueryRecordReply reply,
                                                        void* context)
{
    return startRef(ref, REF_QUERY, (void*)reply, context, [&](k4xMdnsCore* core, int64_t now, uint32_t* op) {
        return k4xMdnsCoreQuery(core, now, fullName, rrtype, rrclass, op);
    });
}

}  // extern "C"
