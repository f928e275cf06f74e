// The recording dnssd.dll of the service-discovery tests (dnssd_double.h).
// References are kept (never freed) until the next reset, so that a call
// on a deallocated one is seen and counted instead of reading freed memory.
#include <winsock2.h>
#include <windows.h>

#define DNSSD_DOUBLE_BUILD
#include "dnssd_double.h"
#include "k4xdnssd.h"

#include <string.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One answer waiting for its callback. The kind is not stored here but taken from the reference at
// delivery: browse and register replies use flags and name, resolve uses host, port and data, and
// query uses flags and data.
struct Reply {
    uint32_t flags = 0;
    std::string name;  // browse and register
    std::string host;
    uint16_t port = 0;  // network order
    std::vector<uint8_t> data;
};

}  // namespace

// The object behind the opaque DNSServiceRef. The callback is kept as a plain pointer because its
// signature depends on info.kind; Deliver casts it back by that kind, so the two must be set
// together, as Start does.
struct k4xDnssdRef {
    DoubleRef info{};
    void* reply = nullptr;
    void* context = nullptr;
    // A loopback UDP socket that sends to its own address, self. This gives callers a real handle
    // to wait on, readable while replies are queued.
    SOCKET sock = INVALID_SOCKET;
    sockaddr_in self{};
    std::deque<Reply> queue;
};

namespace {

// Guards everything declared below and the contents of each reference. Known, ById, Queue and
// Start expect it to be held already, and since it is not recursive they must not take it again.
std::mutex g_lock;
std::condition_variable g_queued;
// Held by pointer so that the addresses handed out as DNSServiceRef stay the same when the vector
// grows.
std::vector<std::unique_ptr<k4xDnssdRef>> g_refs;
unsigned g_behaviour;
DoubleStats g_stats;

// A null source becomes an empty string and long text is cut to DOUBLE_TEXT - 1 characters. The
// explicit terminator is needed because strncpy writes none when the text fills the space.
void Copy(char* to, const char* from)
{
    strncpy(to, from != nullptr ? from : "", DOUBLE_TEXT - 1);
    to[DOUBLE_TEXT - 1] = 0;
}

// The full length is recorded even when fewer bytes are kept, so a reader must not go beyond the
// smaller of txtLength and DOUBLE_TXT_KEPT. Bytes from an earlier, longer text remain after the
// new ones.
void KeepTxt(DoubleRef* info, const void* txt, uint16_t length)
{
    info->txtLength = length;
    memcpy(info->txt, txt, length < DOUBLE_TXT_KEPT ? length : DOUBLE_TXT_KEPT);
}

// The reference behind a pointer handed out (lock held); NULL, counted as a
// bad call, for anything else or a deallocated one.
k4xDnssdRef* Known(DNSServiceRef ref)
{
    // Only addresses are compared, so a stray pointer is counted without ever being read.
    for (auto& r : g_refs)
        if (r.get() == ref) {
            if (r->info.live)
                return r.get();
            break;
        }
    ++g_stats.badCalls;
    return nullptr;
}

// Finds deallocated references too, so tests can inspect one after its end. Ids start at 1, so 0
// finds nothing.
k4xDnssdRef* ById(int id)
{
    for (auto& r : g_refs)
        if (r->info.id == id)
            return r.get();
    return nullptr;
}

void Queue(k4xDnssdRef* ref, Reply reply)
{
    if (ref == nullptr || !ref->info.live)
        return;
    bool wasEmpty = ref->queue.empty();
    ref->queue.push_back(std::move(reply));
    // One datagram marks the change from empty to not empty. Three replies queued in a row send
    // one byte, which is enough because DNSServiceProcessResult takes the whole queue at once.
    if (wasEmpty) {
        char b = 1;
        sendto(ref->sock, &b, 1, 0, (const sockaddr*)&ref->self, sizeof ref->self);
    }
    // Wakes a DNSServiceProcessResult call that is waiting on an idle reference.
    g_queued.notify_all();
}

// The creation shared by the four operations. The output is set to null once the parameters are
// accepted, so a requested or socket failure after that leaves the caller with a null reference.
DNSServiceErrorType Start(DNSServiceRef* out, int kind, void* reply, void* context, unsigned failBit,
                          k4xDnssdRef** made)
{
    if (out == nullptr || reply == nullptr)
        return K4X_DNSSD_ERR_BAD_PARAM;
    *out = nullptr;
    if (g_behaviour & failBit)
        return K4X_DNSSD_ERR_UNKNOWN;
    // A function-local static runs the lambda once per process, so Winsock is started by the first
    // creation and not again after a reset.
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
    auto ref = std::make_unique<k4xDnssdRef>();
    ref->sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The port stays 0, which makes the system choose a free one; getsockname then reads it back
    // into self, the address Queue sends to. Non-blocking mode is what ends the draining loop in
    // DNSServiceProcessResult.
    sockaddr_in lo{};
    lo.sin_family = AF_INET;
    lo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof ref->self;
    u_long on = 1;
    if (ref->sock == INVALID_SOCKET || bind(ref->sock, (const sockaddr*)&lo, sizeof lo) != 0 ||
        getsockname(ref->sock, (sockaddr*)&ref->self, &len) != 0 || ioctlsocket(ref->sock, FIONBIO, &on) != 0)
        return K4X_DNSSD_ERR_NO_MEMORY;
    // Ids follow creation order: with two references present the next gets 3. A deallocated
    // reference stays in the vector, so its id is not reused before a reset.
    ref->info.id = (int)g_refs.size() + 1;
    ref->info.kind = kind;
    ref->info.live = 1;
    ref->reply = reply;
    ref->context = context;
    *made = ref.get();
    *out = ref.get();
    // Moving the unique_ptr does not move the object, so the pointers just handed out stay valid.
    g_refs.push_back(std::move(ref));
    return K4X_DNSSD_ERR_NONE;
}

// Runs without the lock, because a callback may call back into this library, for instance to
// deallocate its own reference.
void Deliver(k4xDnssdRef* ref, const Reply& r, DNSServiceFlags more)
{
    const DoubleRef& i = ref->info;
    switch (i.kind) {
    case DOUBLE_BROWSE:
        ((DNSServiceBrowseReply)ref->reply)(ref, r.flags | more, 0, K4X_DNSSD_ERR_NONE, r.name.c_str(),
                                            i.name, i.domain, ref->context);
        break;
    case DOUBLE_RESOLVE: {
        // Only the dot after the name is added, so the type must bring its own: "Printer",
        // "_http._tcp." and "local." give "Printer._http._tcp.local.".
        std::string full = std::string(i.name) + "." + i.type + i.domain;
        ((DNSServiceResolveReply)ref->reply)(ref, more, 0, K4X_DNSSD_ERR_NONE, full.c_str(), r.host.c_str(),
                                             r.port, (uint16_t)r.data.size(), r.data.data(), ref->context);
        break;
    }
    case DOUBLE_QUERY:
        ((DNSServiceQueryRecordReply)ref->reply)(ref, r.flags | more, 0, K4X_DNSSD_ERR_NONE, i.name, i.rrtype,
                                                 i.rrclass, (uint16_t)r.data.size(), r.data.data(), 120,
                                                 ref->context);
        break;
    case DOUBLE_REGISTER:
        ((DNSServiceRegisterReply)ref->reply)(ref, r.flags | more, K4X_DNSSD_ERR_NONE, r.name.c_str(), i.type,
                                              i.domain, ref->context);
        break;
    }
}

}  // namespace

extern "C" {

DNSServiceErrorType K4X_DNSSD_API DNSServiceProcessResult(DNSServiceRef ref)
{
    std::deque<Reply> batch;
    {
        std::unique_lock<std::mutex> lock(g_lock);
        ++g_stats.processCalls;
        k4xDnssdRef* r = Known(ref);
        if (r == nullptr)
            return K4X_DNSSD_ERR_BAD_REFERENCE;
        // Imitates a call that blocks when nothing is waiting. The wait releases the lock, so
        // another thread can queue a reply or deallocate the reference, and either ends it. The
        // limit of three seconds keeps a wrong call from hanging the test, which can find it in
        // blockedCalls.
        if (r->queue.empty() && (g_behaviour & DOUBLE_BLOCK_WHEN_IDLE)) {
            ++g_stats.blockedCalls;
            g_queued.wait_for(lock, std::chrono::seconds(3),
                              [&] { return !r->queue.empty() || !r->info.live; });
        }
        char b[16];
        // The wake-up bytes are drained and the queue emptied under the same lock, so the next
        // Queue call sees an empty queue and signals again. If the reference was deallocated
        // during the wait, its socket is invalid and recv fails at once.
        while (recv(r->sock, b, sizeof b, 0) > 0) {
        }
        batch.swap(r->queue);
        // Counts replies taken, not delivered: if the first of three deallocates the reference,
        // this has still risen by 3.
        r->info.replies += (int)batch.size();
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        // In a batch of three the first two carry the flag and the last does not. Replies queued
        // by a callback wait for the next call.
        Deliver(ref, batch[i], i + 1 < batch.size() ? K4X_DNSSD_FLAG_MORE_COMING : 0);
        // The live flag is read directly, since going through Known would count this check as a
        // bad call.
        std::lock_guard<std::mutex> lock(g_lock);
        if (!ref->info.live)
            break;  // deallocated by its own reply
    }
    return K4X_DNSSD_ERR_NONE;
}

void K4X_DNSSD_API DNSServiceRefDeallocate(DNSServiceRef ref)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& r : g_refs) {
        if (r.get() != ref)
            continue;
        // The counter rises even for a repeated deallocation, so a test can see in the reference
        // itself that it happened twice. Known is not used because it would return nothing to
        // count on.
        if (++r->info.deallocations > 1 || !r->info.live) {
            ++g_stats.badCalls;
            return;
        }
        // Must be cleared before the notification, since a waiting DNSServiceProcessResult tests
        // it to decide whether to stop.
        r->info.live = 0;
        r->queue.clear();
        closesocket(r->sock);
        r->sock = INVALID_SOCKET;
        g_queued.notify_all();
        return;
    }
    ++g_stats.badCalls;
}

k4xDnssdSocket K4X_DNSSD_API DNSServiceRefSockFD(DNSServiceRef ref)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Asking for the socket of a deallocated reference counts as a bad call.
    k4xDnssdRef* r = Known(ref);
    return r != nullptr ? (k4xDnssdSocket)r->sock : K4X_DNSSD_INVALID_SOCKET;
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceBrowse(DNSServiceRef* out, DNSServiceFlags,
                                                   uint32_t interfaceIndex, const char* type,
                                                   const char* domain, DNSServiceBrowseReply reply,
                                                   void* context)
{
    std::lock_guard<std::mutex> lock(g_lock);
    k4xDnssdRef* ref = nullptr;
    DNSServiceErrorType e = Start(out, DOUBLE_BROWSE, (void*)reply, context, DOUBLE_FAIL_BROWSE, &ref);
    if (e == K4X_DNSSD_ERR_NONE) {
        ref->info.interfaceIndex = interfaceIndex;
        // A browse has no instance name, so its service type is stored as the name. DoubleFind can
        // then look a browse up by type, and Deliver passes this field as the reply's type.
        Copy(ref->info.name, type);
        Copy(ref->info.domain, domain);
    }
    return e;
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceResolve(DNSServiceRef* out, DNSServiceFlags,
                                                    uint32_t interfaceIndex, const char* name,
                                                    const char* type, const char* domain,
                                                    DNSServiceResolveReply reply, void* context)
{
    std::lock_guard<std::mutex> lock(g_lock);
    k4xDnssdRef* ref = nullptr;
    DNSServiceErrorType e = Start(out, DOUBLE_RESOLVE, (void*)reply, context, DOUBLE_FAIL_RESOLVE, &ref);
    if (e == K4X_DNSSD_ERR_NONE) {
        ref->info.interfaceIndex = interfaceIndex;
        Copy(ref->info.name, name);
        Copy(ref->info.type, type);
        Copy(ref->info.domain, domain);
    }
    return e;
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceRegister(DNSServiceRef* out, DNSServiceFlags,
                                                     uint32_t interfaceIndex, const char* name,
                                                     const char* type, const char* domain, const char* host,
                                                     uint16_t port, uint16_t txtLength, const void* txt,
                                                     DNSServiceRegisterReply reply, void* context)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Refused before Start, so no reference is recorded and the output is not written.
    if (host != nullptr && *host)
        return K4X_DNSSD_ERR_UNSUPPORTED;
    k4xDnssdRef* ref = nullptr;
    DNSServiceErrorType e = Start(out, DOUBLE_REGISTER, (void*)reply, context, DOUBLE_FAIL_REGISTER, &ref);
    if (e != K4X_DNSSD_ERR_NONE)
        return e;
    ref->info.interfaceIndex = interfaceIndex;
    Copy(ref->info.name, name);
    Copy(ref->info.type, type);
    Copy(ref->info.domain, domain);
    // Kept in host order so that tests compare plain numbers: a service on port 8080 is recorded
    // as 8080.
    ref->info.port = ntohs(port);
    KeepTxt(&ref->info, txt, txtLength);
    // The confirmation is queued at once under the requested name, but its callback waits for
    // DNSServiceProcessResult. When withheld, a test confirms through DoubleRegistered at a moment
    // of its choosing.
    if (!(g_behaviour & DOUBLE_WITHHOLD_REGISTER)) {
        Reply r;
        r.flags = K4X_DNSSD_FLAG_ADD;
        r.name = name != nullptr ? name : "";
        Queue(ref, r);
    }
    return K4X_DNSSD_ERR_NONE;
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceUpdateRecord(DNSServiceRef ref, DNSRecordRef record,
                                                         DNSServiceFlags, uint16_t dataLength,
                                                         const void* data, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    k4xDnssdRef* r = Known(ref);
    // A null record stands for the service's primary TXT record, the only one that can be updated
    // here. A wrong kind or a non-null record gets the same error as a dead reference but is not
    // counted as a bad call.
    if (r == nullptr || r->info.kind != DOUBLE_REGISTER || record != nullptr)
        return K4X_DNSSD_ERR_BAD_REFERENCE;
    KeepTxt(&r->info, data, dataLength);
    ++r->info.updates;
    return K4X_DNSSD_ERR_NONE;
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceQueryRecord(DNSServiceRef* out, DNSServiceFlags,
                                                        uint32_t interfaceIndex, const char* fullName,
                                                        uint16_t rrtype, uint16_t rrclass,
                                                        DNSServiceQueryRecordReply reply, void* context)
{
    std::lock_guard<std::mutex> lock(g_lock);
    k4xDnssdRef* ref = nullptr;
    DNSServiceErrorType e = Start(out, DOUBLE_QUERY, (void*)reply, context, DOUBLE_FAIL_QUERY, &ref);
    if (e == K4X_DNSSD_ERR_NONE) {
        ref->info.interfaceIndex = interfaceIndex;
        Copy(ref->info.name, fullName);
        ref->info.rrtype = rrtype;
        ref->info.rrclass = rrclass;
    }
    return e;
}

// Frees all references, so pointers and ids from before no longer count and numbering starts at 1
// again. No thread may still be inside DNSServiceProcessResult at this point.
void DoubleReset(unsigned behaviour)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& r : g_refs)
        if (r->sock != INVALID_SOCKET)
            closesocket(r->sock);
    g_refs.clear();
    g_stats = DoubleStats{};
    g_behaviour = behaviour;
}

// Unlike a reset, this keeps references and statistics, so a test can create a browse normally and
// then make the following resolve fail.
void DoubleSetBehaviour(unsigned behaviour)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_behaviour = behaviour;
}

int DoubleFind(int kind, const char* name, int nth)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The countdown comes last in the condition, so only full matches use it up. With names A, B,
    // A and nth 1, the first A lowers it to 0, B leaves it alone and the second A is returned.
    // Deallocated references match too.
    for (auto& r : g_refs)
        if (r->info.kind == kind && (name == nullptr || strcmp(r->info.name, name) == 0) && nth-- == 0)
            return r->info.id;
    return 0;
}

int DoubleCount(int kind, int liveOnly)
{
    std::lock_guard<std::mutex> lock(g_lock);
    int n = 0;
    // Kind 0 counts every kind.
    for (auto& r : g_refs)
        if ((kind == 0 || r->info.kind == kind) && (!liveOnly || r->info.live))
            ++n;
    return n;
}

int DoubleGetRef(int id, DoubleRef* out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    k4xDnssdRef* r = ById(id);
    if (r == nullptr)
        return 0;
    *out = r->info;
    return 1;
}

void DoubleGetStats(DoubleStats* out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    *out = g_stats;
}

// Only queues the reply; the callback runs in the code's next DNSServiceProcessResult. An unknown
// id or a deallocated reference drops it silently, and the name must not be null.
void DoubleBrowse(int id, uint32_t flags, const char* name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Reply r;
    r.flags = flags;
    r.name = name;
    Queue(ById(id), r);
}

void DoubleResolve(int id, const char* host, uint16_t portHostOrder, const void* txt, uint16_t txtLength)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Reply r;
    r.host = host;
    // Converted because the resolve callback receives its port in network order, while tests pass
    // an ordinary number.
    r.port = htons(portHostOrder);
    r.data.assign((const uint8_t*)txt, (const uint8_t*)txt + txtLength);
    Queue(ById(id), r);
}

void DoubleQuery(int id, uint32_t flags, const void* data, uint16_t length)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Reply r;
    r.flags = flags;
    r.data.assign((const uint8_t*)data, (const uint8_t*)data + length);
    Queue(ById(id), r);
}

// The name may differ from the requested one, which lets a test play a service renamed after a
// conflict.
void DoubleRegistered(int id, const char* name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Reply r;
    r.flags = K4X_DNSSD_FLAG_ADD;
    r.name = name;
    Queue(ById(id), r);
}

}  // extern "C"
