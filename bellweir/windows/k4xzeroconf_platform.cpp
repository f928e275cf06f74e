// The service-discovery extension's Windows half: the critical section,
// WSA events on the DNS-SD sockets, and the worker.
//
// The worker waits on at most 63 record events plus the wake event (what
// one WSAWaitForMultipleEvents takes). With more records in use it waits
// on 63 of them from a start that moves on every round, with a short
// time-out, and after every wait serves each record whose event is set, so
// none starves and none is waited for in a busy loop. DNSServiceProcessResult
// is called only for a signalled event of a record still in use with the
// reference collected: a reference with nothing to read may block in it.
#include <winsock2.h>
#include <windows.h>

#include "k4xzeroconf_platform.h"

static_assert(sizeof(k4xZeroConfLock) == sizeof(CRITICAL_SECTION), "the lock is a critical section");
static_assert(alignof(k4xZeroConfLock) == alignof(CRITICAL_SECTION), "the lock is a critical section");

namespace {

const int kMostRecordEvents = WSA_MAXIMUM_WAIT_EVENTS - 1;
// The wait's time-out while more records are in use than one wait takes.
const DWORD kRotationMs = 20;

CRITICAL_SECTION* Section(k4xZeroConfLock* lock)
{
    return reinterpret_cast<CRITICAL_SECTION*>(lock);
}

bool Signalled(void* event)
{
    return WSAWaitForMultipleEvents(1, reinterpret_cast<WSAEVENT*>(&event), FALSE, 0, FALSE) ==
           WSA_WAIT_EVENT_0;
}

bool Stopping(k4xZeroConfGlobals* g)
{
    return __atomic_load_n(&g->stop, __ATOMIC_SEQ_CST) != 0;
}

DWORD WINAPI Worker(void* argument)
{
    k4xZeroConfGlobals* g = static_cast<k4xZeroConfGlobals*>(argument);
    k4xZeroConfWaitItem items[K4X_ZEROCONF_RECORDS];
    WSAEVENT events[WSA_MAXIMUM_WAIT_EVENTS];
    unsigned rotation = 0;
    bool locked = true;
    EnterCriticalSection(Section(&g->lock));
    while (!Stopping(g)) {
        int n = k4xZeroConfCollect(g, items, K4X_ZEROCONF_RECORDS);
        int waited = n < kMostRecordEvents ? n : kMostRecordEvents;
        int first = n > kMostRecordEvents ? (int)(rotation % (unsigned)n) : 0;
        for (int i = 0; i < waited; ++i)
            events[i] = items[(first + i) % n].event;
        events[waited] = g->wakeEvent;
        LeaveCriticalSection(Section(&g->lock));
        locked = false;
        Sleep(15);
        WSAWaitForMultipleEvents((DWORD)waited + 1, events, FALSE,
                                 n > kMostRecordEvents ? kRotationMs : WSA_INFINITE, TRUE);
        if (Stopping(g))
            break;
        EnterCriticalSection(Section(&g->lock));
        locked = true;
        if (Signalled(g->wakeEvent))
            WSAResetEvent(g->wakeEvent);
        for (int i = 0; i < n; ++i) {
            const k4xZeroConfWaitItem& item = items[i];
            // A reply before this one may have ended the record's operation.
            if (!k4xZeroConfStillServed(g, &item) || !Signalled(item.event))
                continue;
            WSAResetEvent(item.event);
            g->dnssd.processResult(item.reference);
        }
        if (n > kMostRecordEvents)
            rotation += (unsigned)kMostRecordEvents;
    }
    if (locked)
        LeaveCriticalSection(Section(&g->lock));
    __atomic_store_n(&g->stop, 0, __ATOMIC_SEQ_CST);
    return 0;
}

}  // namespace

extern "C" {

void k4xZeroConfLockInit_platform(k4xZeroConfLock* lock)
{
    InitializeCriticalSection(Section(lock));
}

void k4xZeroConfLockDelete_platform(k4xZeroConfLock* lock)
{
    DeleteCriticalSection(Section(lock));
}

void k4xZeroConfLock_platform(k4xZeroConfLock* lock)
{
    EnterCriticalSection(Section(lock));
}

void k4xZeroConfUnlock_platform(k4xZeroConfLock* lock)
{
    LeaveCriticalSection(Section(lock));
}

void* k4xZeroConfEventCreate_platform(void)
{
    WSAEVENT e = WSACreateEvent();
    return e != WSA_INVALID_EVENT ? e : NULL;
}

void k4xZeroConfEventClose_platform(void* event)
{
    WSACloseEvent(event);
}

void k4xZeroConfEventSet_platform(void* event)
{
    WSASetEvent(event);
}

bool k4xZeroConfEventSelect_platform(void* event, k4xDnssdSocket socket)
{
    WSAResetEvent(event);
    return socket != K4X_DNSSD_INVALID_SOCKET &&
           WSAEventSelect((SOCKET)socket, event, FD_READ | FD_CLOSE) == 0;
}

bool k4xZeroConfWorkerStart_platform(k4xZeroConfGlobals* g)
{
    // The events and the sockets' selection need WinSock in this process,
    // whatever dnssd.dll does.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    g->worker = CreateThread(NULL, 0, Worker, g, 0, NULL);
    if (g->worker == NULL) {
        WSACleanup();
        return false;
    }
    return true;
}

void k4xZeroConfWorkerJoin_platform(k4xZeroConfGlobals* g)
{
    if (g->worker == NULL)
        return;
    WaitForSingleObject(g->worker, INFINITE);
    CloseHandle(g->worker);
    g->worker = NULL;
    WSACleanup();
}

void k4xZeroConfSleep_platform(u32 ms)
{
    Sleep(ms);
}

}  // extern "C"
