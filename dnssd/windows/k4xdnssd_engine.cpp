// The mDNS socket engine. One UDP socket bound to port 5353 (shared with
// other responders on this machine) joins 224.0.0.251 on every up IPv4
// interface; every packet is multicast, on each interface in turn
// (IP_MULTICAST_IF), with loop-back on so that responders and browsers on
// this machine see them too. The thread waits in select() for a packet, a
// wake-up datagram or the core's next deadline.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include "k4xdnssd_engine.h"
#include "k4xmdns_wire.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// Runs the core on one background thread and moves packets between it and the network.
// k4xDnssdEngineAcquire and k4xDnssdEngineRelease count users under life; the first use calls
// start and the last calls stop. Each pass of engineThread rescans the interfaces when due, runs
// the core, flushes its packets and events, and sleeps in select with lock released. Other threads
// change the core under lock and then call k4xDnssdEngineWake to end the sleep. Since stop waits
// for the thread, a caller must not hold lock while it releases a use.
const int64_t kInterfaceScanMs = 10000;
// Packets read per hold of the engine lock.
const int kReceiveBatch = 16;

// The engine's state, one per process. lock guards the running core, ifaces, stop and nextScan;
// life guards users and keeps starts and stops apart. The sockets are opened before the thread
// starts and closed after it has ended, so it can select on them without the lock.
struct Engine {
    SRWLOCK lock = SRWLOCK_INIT;
    SRWLOCK life = SRWLOCK_INIT;  // start and stop
    int users = 0;
    k4xMdnsCore* core = nullptr;
    k4xDnssdEventSink sink = nullptr;
    SOCKET sock = INVALID_SOCKET;
    SOCKET wake = INVALID_SOCKET;
    sockaddr_in wakeAddr{};
    HANDLE thread = nullptr;
    bool stop = false;
    std::vector<k4xMdnsInterface> ifaces;
    int64_t nextScan = 0;
};

Engine g_engine;

bool logging()
{
    static int on = -1;
    if (on < 0)
        on = getenv("K4X_DNSSD_LOG") ? 1 : 0;
    return on == 1;
}

void logLine(const char* what, int detail)
{
    if (logging())
        fprintf(stderr, "dnssd: %s (%d)\n", what, detail);
}

bool nonBlocking(SOCKET s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

// The up, multicast-capable interfaces and their IPv4 addresses.
std::vector<k4xMdnsInterface> scanInterfaces()
{
    std::vector<k4xMdnsInterface> found;
    // A starting size: on overflow the call writes the size it needs here and the next try uses
    // it. Several tries are needed because adapters can appear between calls.
    ULONG size = 16384;
    std::vector<unsigned char> buf;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 4 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
        buf.resize(size);
        rc = GetAdaptersAddresses(AF_INET,
                                  GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, (IP_ADAPTER_ADDRESSES*)buf.data(), &size);
    }
    if (rc != NO_ERROR)
        return found;
    for (auto* a = (IP_ADAPTER_ADDRESSES*)buf.data(); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp && a->IfType != IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        if (a->Flags & IP_ADAPTER_NO_MULTICAST)
            continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            if (!u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != AF_INET)
                continue;
            const sockaddr_in* sin = (const sockaddr_in*)u->Address.lpSockaddr;
            k4xMdnsInterface i;
            // Ids are positions counted from 1, leaving 0 to mean all interfaces in flush. They
            // can shift between scans, which is why updateInterfaces compares addresses.
            i.id = (uint32_t)found.size() + 1;
            memcpy(i.addr, &sin->sin_addr, 4);
            found.push_back(i);
        }
    }
    return found;
}

bool sameAddr(const k4xMdnsInterface& a, const k4xMdnsInterface& b)
{
    return memcmp(a.addr, b.addr, 4) == 0;
}

void membership(const k4xMdnsInterface& i, int option)
{
    ip_mreq m{};
    m.imr_multiaddr.s_addr = htonl(0xE00000FBu);  // 224.0.0.251
    memcpy(&m.imr_interface, i.addr, 4);
    if (setsockopt(g_engine.sock, IPPROTO_IP, option, (const char*)&m, sizeof m) != 0)
        logLine(option == IP_ADD_MEMBERSHIP ? "join failed" : "leave failed", WSAGetLastError());
}

// Joins the group on new interfaces, leaves it on gone ones, and tells the
// core (lock held).
void updateInterfaces(int64_t now)
{
    std::vector<k4xMdnsInterface> now_ = scanInterfaces();
    // With A and B joined and a scan that finds B and C, this loop leaves the group on A, the next
    // one joins it on C, and B is untouched.
    for (const auto& old : g_engine.ifaces) {
        bool kept = false;
        for (const auto& n : now_)
            kept = kept || sameAddr(old, n);
        if (!kept)
            membership(old, IP_DROP_MEMBERSHIP);
    }
    for (const auto& n : now_) {
        bool had = false;
        for (const auto& old : g_engine.ifaces)
            had = had || sameAddr(old, n);
        if (!had)
            membership(n, IP_ADD_MEMBERSHIP);
    }
    // The core gets the same list that flush sends by, so the interface ids in its packets match.
    g_engine.ifaces = now_;
    k4xMdnsCoreSetInterfaces(g_engine.core, now, now_);
}

void sendOn(const k4xMdnsInterface& i, const std::vector<uint8_t>& bytes)
{
    in_addr a;
    memcpy(&a, i.addr, 4);
    // The outgoing interface is a setting of the one shared socket, so it has to be set before
    // each send.
    setsockopt(g_engine.sock, IPPROTO_IP, IP_MULTICAST_IF, (const char*)&a, sizeof a);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    to.sin_addr.s_addr = htonl(0xE00000FBu);
    if (sendto(g_engine.sock, (const char*)bytes.data(), (int)bytes.size(), 0, (const sockaddr*)&to,
               sizeof to) < 0)
        logLine("send failed", WSAGetLastError());
}

// Sends what the core built and hands its replies on (lock held).
void flush()
{
    k4xMdnsPacket p;
    // Both loops run until the core has nothing left. sink is called with the lock held and so
    // must not take it.
    while (k4xMdnsCorePopPacket(g_engine.core, &p)) {
        for (const auto& i : g_engine.ifaces)
            if (p.iface == 0 || p.iface == i.id)
                sendOn(i, p.bytes);
    }
    k4xMdnsEvent e;
    while (k4xMdnsCorePopEvent(g_engine.core, &e))
        g_engine.sink(&e);
}

// Reads at most a batch of waiting packets into the core (lock held); true
// when the batch was full, so that more may be waiting.
bool receiveBatch(int64_t now)
{
    // Static, so it relies on the lock the caller holds. With one byte beyond K4X_MDNS_PACKET_MAX,
    // a datagram of 9001 bytes is still passed on with its length; a longer one gives WSAEMSGSIZE.
    static uint8_t buf[K4X_MDNS_PACKET_MAX + 1];
    for (int taken = 0; taken < kReceiveBatch; ++taken) {
        sockaddr_in from{};
        int fromLen = sizeof from;
        int n = recvfrom(g_engine.sock, (char*)buf, sizeof buf, 0, (sockaddr*)&from, &fromLen);
        if (n < 0) {
            int err = WSAGetLastError();
            // A datagram larger than the buffer is too large to be read.
            if (err == WSAEMSGSIZE)
                continue;
            return false;
        }
        if (ntohs(from.sin_port) != 5353)
            continue;  // legacy one-shot queriers want unicast replies: not served
        k4xMdnsCoreReceive(g_engine.core, now, buf, (size_t)n);
    }
    // Datagrams skipped above count towards the batch too, so a flood of them also lets go of the
    // lock.
    return true;
}

// Several wake-ups may have piled up; one pass of the thread's loop serves them all.
void drainWake()
{
    char b[16];
    while (recv(g_engine.wake, b, sizeof b, 0) > 0) {
    }
}

DWORD WINAPI engineThread(void*)
{
    bool busy = false;  // the last batch was full
    AcquireSRWLockExclusive(&g_engine.lock);
    for (;;) {
        int64_t now = k4xDnssdEngineNow();
        // Comes before the core runs: on the first pass, where nextScan is 0, the core learns the
        // interfaces before it builds packets.
        if (now >= g_engine.nextScan) {
            updateInterfaces(now);
            g_engine.nextScan = now + kInterfaceScanMs;
        }
        k4xMdnsCoreRun(g_engine.core, now);
        flush();
        // Tested after the run and the flush, so that a stop still sends what the last cancel left
        // in the core.
        if (g_engine.stop)
            break;
        int64_t next = k4xMdnsCoreNextTime(g_engine.core);
        if (next > g_engine.nextScan)
            next = g_engine.nextScan;
        int64_t wait = next - now;
        if (wait < 0)
            wait = 0;
        // A change made between here and select is not missed: its wake-up datagram waits in the
        // socket and select returns at once.
        ReleaseSRWLockExclusive(&g_engine.lock);
        // After a full batch the API's callers waiting for the lock go
        // first: a flood does not keep them out.
        if (busy)
            Sleep(0);
        busy = false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(g_engine.sock, &readable);
        FD_SET(g_engine.wake, &readable);
        timeval tv;
        // A wait of 2500 ms becomes 2 seconds and 500000 microseconds.
        tv.tv_sec = (long)(wait / 1000);
        tv.tv_usec = (long)(wait % 1000) * 1000;
        int ready = select(0, &readable, nullptr, nullptr, &tv);
        AcquireSRWLockExclusive(&g_engine.lock);
        if (ready > 0) {
            if (FD_ISSET(g_engine.wake, &readable))
                drainWake();
            if (FD_ISSET(g_engine.sock, &readable))
                busy = receiveBatch(k4xDnssdEngineNow());
        } else if (ready < 0) {
            logLine("select failed", WSAGetLastError());
            ReleaseSRWLockExclusive(&g_engine.lock);
            // A failing select returns at once; the pause, outside the lock, keeps the loop from
            // spinning.
            Sleep(10);
            AcquireSRWLockExclusive(&g_engine.lock);
        }
    }
    ReleaseSRWLockExclusive(&g_engine.lock);
    return 0;
}

void closeSockets()
{
    if (g_engine.sock != INVALID_SOCKET)
        closesocket(g_engine.sock);
    if (g_engine.wake != INVALID_SOCKET)
        closesocket(g_engine.wake);
    g_engine.sock = g_engine.wake = INVALID_SOCKET;
}

bool openSockets()
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // Stored at once, so that closeSockets finds it whichever later step fails.
    g_engine.sock = s;
    if (s == INVALID_SOCKET)
        return false;
    BOOL on = TRUE;
    // Has to come before bind, which could otherwise fail where another responder holds the port.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, (const char*)&on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(5353);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, (const sockaddr*)&any, sizeof any) != 0) {
        logLine("bind 5353 failed", WSAGetLastError());
        return false;
    }
    DWORD ttl = 255, loop = 1;
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, (const char*)&ttl, sizeof ttl);
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, (const char*)&loop, sizeof loop);
    if (!nonBlocking(s))
        return false;

    SOCKET w = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    g_engine.wake = w;
    if (w == INVALID_SOCKET)
        return false;
    sockaddr_in lo{};
    lo.sin_family = AF_INET;
    lo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof g_engine.wakeAddr;
    if (bind(w, (const sockaddr*)&lo, sizeof lo) != 0 ||
        getsockname(w, (sockaddr*)&g_engine.wakeAddr, &len) != 0 || !nonBlocking(w))
        return false;
    return true;
}

bool start(k4xDnssdEventSink sink)
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return false;
    char host[256] = "";
    if (gethostname(host, sizeof host) != 0)
        host[0] = 0;
    host[sizeof host - 1] = 0;
    if (!openSockets()) {
        closeSockets();
        WSACleanup();
        return false;
    }
    // Processes starting in the same tick still pass different values: the multiplier is odd, so
    // distinct process ids stay distinct modulo 2^32.
    g_engine.core =
        k4xMdnsCoreCreate(host, (uint32_t)GetTickCount() ^ (uint32_t)GetCurrentProcessId() * 2654435761u);
    g_engine.sink = sink;
    g_engine.stop = false;
    g_engine.ifaces.clear();
    g_engine.nextScan = 0;
    // Started last, as the thread uses the core, the sink and the sockets from its first pass.
    g_engine.thread = CreateThread(nullptr, 0, engineThread, nullptr, 0, nullptr);
    if (!g_engine.thread) {
        k4xMdnsCoreDestroy(g_engine.core);
        g_engine.core = nullptr;
        closeSockets();
        WSACleanup();
        return false;
    }
    return true;
}

void stop()
{
    AcquireSRWLockExclusive(&g_engine.lock);
    g_engine.stop = true;
    ReleaseSRWLockExclusive(&g_engine.lock);
    k4xDnssdEngineWake();
    // Waits without the lock, which the thread needs to see stop and end. For the same reason this
    // must not run on the engine thread itself.
    WaitForSingleObject(g_engine.thread, INFINITE);
    CloseHandle(g_engine.thread);
    g_engine.thread = nullptr;
    // The thread has ended, so the rest needs no lock; the memberships go before the socket they
    // belong to.
    for (const auto& i : g_engine.ifaces)
        membership(i, IP_DROP_MEMBERSHIP);
    g_engine.ifaces.clear();
    closeSockets();
    k4xMdnsCoreDestroy(g_engine.core);
    g_engine.core = nullptr;
    WSACleanup();
}

}  // namespace

bool k4xDnssdEngineAcquire(k4xDnssdEventSink sink)
{
    AcquireSRWLockExclusive(&g_engine.life);
    // A sink passed while the engine already runs is ignored: the one that started it stays.
    bool ok = g_engine.users > 0 || start(sink);
    if (ok)
        ++g_engine.users;
    ReleaseSRWLockExclusive(&g_engine.life);
    return ok;
}

void k4xDnssdEngineRelease()
{
    AcquireSRWLockExclusive(&g_engine.life);
    if (g_engine.users > 0 && --g_engine.users == 0)
        stop();
    ReleaseSRWLockExclusive(&g_engine.life);
}

void k4xDnssdEngineLock()
{
    AcquireSRWLockExclusive(&g_engine.lock);
}

void k4xDnssdEngineUnlock()
{
    ReleaseSRWLockExclusive(&g_engine.lock);
}

k4xMdnsCore* k4xDnssdEngineCore()
{
    return g_engine.core;
}

// Milliseconds since the system started, so changes of the wall clock do not move deadlines.
int64_t k4xDnssdEngineNow()
{
    return (int64_t)GetTickCount64();
}

void k4xDnssdEngineWake()
{
    char b = 1;
    if (g_engine.wake != INVALID_SOCKET)
        sendto(g_engine.wake, &b, 1, 0, (const sockaddr*)&g_engine.wakeAddr, sizeof g_engine.wakeAddr);
}
