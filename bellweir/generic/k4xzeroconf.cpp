// The service-discovery extension over dnssd.dll. Every search, found
// service, address query and publish is a record of a pool of 200; the
// lock guards the lists and the records. API calls run on the device
// thread; the DNS-SD replies run on the worker, inside the lock, and queue
// the application's notifications with the search as instance.
//
// A record keeps its WSA event from its first use to terminate: the worker
// may be waiting on it while another thread releases the record, so it is
// never closed under the worker. Notification blocks own copies of every
// text they point at, so a service removed before its notification is
// dispatched leaves it intact.
#include "k4xzeroconf.h"

#include <string.h>

#include "k4x/k4x_device.h"
#include "k4x/k4x_inet.h"
#include "k4xcallback.h"
#include "k4xdevice.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xfile_library.h"
#include "k4xmemory.h"
#include "k4xtimer.h"
#include "k4xzeroconf_platform.h"
#include "qztrace.h"

#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(k4xZeroConfGlobals) == 92, "the extension's data is 92 bytes on i386");
#elif defined(__x86_64__)
// The fields other than dnssd take 112 bytes here (module 8, lock 40, seven pointers 56, stop
// padded to 8), which leaves 64 for the call table. Adding a call or a field moves the total and
// stops the build.
static_assert(sizeof(k4xZeroConfGlobals) == 176, "the extension's data is 176 bytes on x86-64");
#endif

namespace {

// Stands in for a NULL domain in both searches and publishes.
const char kDomainLocal[] = "local.";

// The hash serves as the extension's registry key, as the device id of its callbacks and as the
// device id of its errors, so the three must keep using the same name.
u32 Id()
{
    return k4xExtHashName(K4X_ZEROCONF_EXT_NAME);
}

// The extension's data, or NULL.
k4xZeroConfGlobals* Data()
{
    k4xExtRecord* r = k4xExtFindByHash(Id());
    return r != NULL ? static_cast<k4xZeroConfGlobals*>(r->data) : NULL;
}

// The data when dnssd.dll is loaded and the worker runs, else NULL.
k4xZeroConfGlobals* Ready()
{
    k4xZeroConfGlobals* g = Data();
    return g != NULL && g->module != NULL && g->pool != NULL && g->worker != NULL ? g : NULL;
}

// Holds the lock for a scope. WaitForRegistrations drops and retakes the lock inside such a scope,
// so it has to return with the lock held or the destructor would unlock once too often.
class Locked {
public:
    explicit Locked(k4xZeroConfGlobals* g) : g_(g) { k4xZeroConfLock_platform(&g_->lock); }
    ~Locked() { k4xZeroConfUnlock_platform(&g_->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    k4xZeroConfGlobals* g_;
};

// Returns what the error call returns, so that a k4xResult function can pass it on. Callers reach
// it with the lock free: either before a Locked is made or after its scope has closed.
int ParamError()
{
    return k4xErrorRaise(Id(), K4X_ZEROCONF_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "K4X_ZEROCONF_ERR_PARAM");
}

char* CopyText(const char* text)
{
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(k4xMallocOS((u32)n, false));
    if (copy != NULL)
        memcpy(copy, text, n);
    return copy;
}

// ---- records and lists (lock held) -----------------------------------------

// The record a handle names, when it is one of the pool's records in use
// for that kind; else NULL (without reading through the handle).
k4xZeroConfRecord* InUse(k4xZeroConfGlobals* g, const void* handle, k4xZeroConfKind kind)
{
    // The comparison is on integers because the handle may point anywhere. With 80-byte records on
    // x86-64, pool + 160 passes and names record 2, while pool + 100 is refused, as 100 is not a
    // multiple of 80.
    uintptr_t at = (uintptr_t)handle, first = (uintptr_t)g->pool;
    if (handle == NULL || at < first || at >= first + sizeof(k4xZeroConfRecord) * K4X_ZEROCONF_RECORDS ||
        (at - first) % sizeof(k4xZeroConfRecord) != 0)
        return NULL;
    k4xZeroConfRecord* r = g->pool + (at - first) / sizeof(k4xZeroConfRecord);
    // Kind is zero in a released record, so a handle used again after its release is refused here
    // until the record is taken for the same kind.
    return r->kind == kind ? r : NULL;
}

// Pops the head of the free list; NULL when the 200 records are used up. The result is on no list:
// the caller sets its owner and links it, or gives it straight back to Release.
k4xZeroConfRecord* Take(k4xZeroConfGlobals* g, k4xZeroConfKind kind)
{
    k4xZeroConfRecord* r = g->freeHead;
    if (r == NULL)
        return NULL;
    g->freeHead = r->next;
    // The event is carried across the wipe, since it belongs to the record for the life of the
    // pool and not to one use.
    void* event = r->event;
    memset(r, 0, sizeof *r);
    r->event = event;
    r->waiting = 1;
    r->kind = (u8)kind;
    return r;
}

// Appends at the tail, so k4xZeroConfCollect hands out the longest-standing records first.
void LinkActive(k4xZeroConfGlobals* g, k4xZeroConfRecord* r)
{
    r->next = NULL;
    r->prev = g->activeTail;
    if (g->activeTail != NULL)
        g->activeTail->next = r;
    else
        g->activeHead = r;
    g->activeTail = r;
}

void UnlinkActive(k4xZeroConfGlobals* g, k4xZeroConfRecord* r)
{
    if (r->prev != NULL)
        r->prev->next = r->next;
    else
        g->activeHead = r->next;
    if (r->next != NULL)
        r->next->prev = r->prev;
    else
        g->activeTail = r->prev;
    // Release uses next for the free list, so a loop that unlinks while walking has to read next
    // beforehand.
    r->prev = r->next = NULL;
}

void AppendPublish(k4xZeroConfGlobals* g, k4xZeroConfRecord* r)
{
    // link is the address of the pointer to fill: publishHead for an empty list, otherwise the
    // last record's next. One store then covers both cases, and prev stays NULL for the first
    // record.
    k4xZeroConfRecord** link = &g->publishHead;
    k4xZeroConfRecord* prev = NULL;
    while (*link != NULL) {
        prev = *link;
        link = &(*link)->next;
    }
    r->prev = prev;
    r->next = NULL;
    *link = r;
}

void UnlinkPublish(k4xZeroConfGlobals* g, k4xZeroConfRecord* r)
{
    if (r->prev != NULL)
        r->prev->next = r->next;
    else
        g->publishHead = r->next;
    if (r->next != NULL)
        r->next->prev = r->prev;
    r->prev = r->next = NULL;
}

// Ends the record's DNS-SD operation and returns it to the free list
// (unlinked already). Its event stays for its next use.
void Release(k4xZeroConfGlobals* g, k4xZeroConfRecord* r)
{
    // Deallocating the reference ends the operation, so no further reply arrives with this record
    // as its context. It has to come before the record is wiped and can be taken for something
    // else.
    if (r->reference != NULL)
        g->dnssd.refDeallocate(r->reference);
    k4xFreeOS(r->name);
    k4xFreeOS(r->type);
    k4xFreeOS(r->domain);
    // A found block still waiting for its address is freed with its query. Code that hands the
    // block to NotifyBlock therefore clears pending before the record gets here, or the block
    // would be freed twice.
    k4xFreeOS(r->pending);
    void* event = r->event;
    memset(r, 0, sizeof *r);
    r->event = event;
    // The free list is last in, first out: the record released now is the next one taken, so an
    // old handle or wait item can soon meet a new use of the same address.
    r->next = g->freeHead;
    g->freeHead = r;
}

// After a successful DNS-SD call: the record's event follows its socket
// and the worker collects it. false (nothing armed) on failure.
bool Arm(k4xZeroConfGlobals* g, k4xZeroConfRecord* r)
{
    // A record that was used before already has its event; only the first use creates one. On
    // failure the caller still owns the record and has to unlink and release it.
    if (r->event == NULL)
        r->event = k4xZeroConfEventCreate_platform();
    if (r->event == NULL || !k4xZeroConfEventSelect_platform(r->event, g->dnssd.refSockFD(r->reference)))
        return false;
    // The worker collected its events before this one was armed. Waking it makes it collect again
    // and include the new socket.
    k4xZeroConfEventSet_platform(g->wakeEvent);
    return true;
}

// ---- notifications ---------------------------------------------------------

void FreeBlock(u32, s32, void* systemData, void*, s32, void*)
{
    k4xFreeOS(systemData);
}

// Queues notification 1 or 2 with its block, which is freed after the
// dispatch, or at once when it cannot be queued.
void NotifyBlock(s32 notification, void* block, k4xZeroConfRecord* search)
{
    // Ownership is settled here: once the enqueue returns 0 the block belongs to the queue and
    // FreeBlock, in the other two cases it is freed now. The caller must not touch the block
    // afterwards.
    if (!k4xCallbacksIsRegistered((s32)Id(), notification, search) ||
        k4xCallbacksEnqueue((s32)Id(), notification, block, 0, search, false, FreeBlock, NULL) != 0)
        k4xFreeOS(block);
}

// The TXT strings of TXT data, empty ones left out: their count, and the
// bytes their zero-terminated copies take.
void CountTxt(const unsigned char* txt, u16 length, u16* count, u32* bytes)
{
    *count = 0;
    *bytes = 0;
    // The bytes 3 'a' '=' '1' 0 2 'h' 'i' (length 8) give count 2 and bytes 7: "a=1" takes 4 with
    // its zero, the empty string is skipped, and "hi" takes 3 and ends exactly at the length,
    // which is still accepted.
    for (u32 p = 0; txt != NULL && p < length;) {
        u32 n = txt[p];
        if (p + 1 + n > length)
            break;  // a string past the end ends the data
        if (n > 0) {
            ++*count;
            *bytes += n + 1;
        }
        p += 1 + n;
    }
}

// Copies the strings of TXT data behind pointers[] into text.
void CopyTxt(const unsigned char* txt, u16 length, const char** pointers, char* text)
{
    // This walk must accept and skip the same strings as CountTxt, because the caller sized
    // pointers[] and text from those counts and nothing is checked against them here.
    u16 i = 0;
    for (u32 p = 0; txt != NULL && p < length;) {
        u32 n = txt[p];
        if (p + 1 + n > length)
            break;
        if (n > 0) {
            memcpy(text, txt + p + 1, n);
            text[n] = 0;
            pointers[i++] = text;
            text += n + 1;
        }
        p += 1 + n;
    }
}

// Copies text with its zero to *at and moves *at past it, so successive calls pack strings end to
// end. The caller has reserved the room.
char* Place(char** at, const char* text)
{
    size_t n = strlen(text) + 1;
    char* copy = *at;
    memcpy(copy, text, n);
    *at += n;
    return copy;
}

k4xZeroConfFoundBlock* BuildFound(const k4xZeroConfRecord* r, const char* host, u16 port,
                                  const unsigned char* txt, u16 txtLength)
{
    u16 count;
    u32 bytes;
    CountTxt(txt, txtLength, &count, &bytes);
    // One block holds the struct, the TXT pointers, the TXT strings, then name, type, domain and
    // host; the 4 is for the zeros of those last four. The pointers come before the characters so
    // that they stay aligned.
    u32 size = (u32)(sizeof(k4xZeroConfFoundBlock) + count * sizeof(char*) + bytes + strlen(r->name) +
                     strlen(r->type) + strlen(r->domain) + strlen(host) + 4);
    k4xZeroConfFoundBlock* b = static_cast<k4xZeroConfFoundBlock*>(k4xMallocOS(size, false));
    if (b == NULL)
        return NULL;
    // Only the struct is cleared. This leaves address at 0, which is what the application sees
    // when no address query completes.
    memset(b, 0, sizeof *b);
    b->record = const_cast<k4xZeroConfRecord*>(r);
    b->txt = reinterpret_cast<const char**>(b + 1);
    char* text = reinterpret_cast<char*>(b->txt + count);
    CopyTxt(txt, txtLength, b->txt, text);
    text += bytes;
    b->name = Place(&text, r->name);
    b->type = Place(&text, r->type);
    b->domain = Place(&text, r->domain);
    b->host = Place(&text, host);
    b->port = port;
    b->txtCount = count;
    return b;
}

// The same layout as the found block without the four names: struct, pointers, characters, in a
// single allocation that one free releases.
k4xZeroConfTxtBlock* BuildTxtBlock(const k4xZeroConfRecord* r, const unsigned char* txt, u16 txtLength)
{
    u16 count;
    u32 bytes;
    CountTxt(txt, txtLength, &count, &bytes);
    u32 size = (u32)(sizeof(k4xZeroConfTxtBlock) + count * sizeof(char*) + bytes);
    k4xZeroConfTxtBlock* b = static_cast<k4xZeroConfTxtBlock*>(k4xMallocOS(size, false));
    if (b == NULL)
        return NULL;
    memset(b, 0, sizeof *b);
    b->record = const_cast<k4xZeroConfRecord*>(r);
    b->count = count;
    b->strings = reinterpret_cast<const char**>(b + 1);
    CopyTxt(txt, txtLength, b->strings, reinterpret_cast<char*>(b->strings + count));
    return b;
}

// ---- DNS-SD replies (worker, lock held) ------------------------------------

void K4X_DNSSD_API QueryReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType error,
                              const char*, uint16_t, uint16_t, uint16_t length, const void* data, uint32_t,
                              void* context)
{
    k4xZeroConfGlobals* g = Data();
    k4xZeroConfRecord* q = static_cast<k4xZeroConfRecord*>(context);
    if (g == NULL || error != K4X_DNSSD_ERR_NONE)
        return;
    k4xZeroConfFoundBlock* found = static_cast<k4xZeroConfFoundBlock*>(q->pending);
    // The first 4-byte address that is added completes the service. Further answers find pending
    // NULL and are passed over, so one query queues at most one found notification.
    if (found != NULL && (flags & K4X_DNSSD_FLAG_ADD) && length == 4 && data != NULL) {
        memcpy(&found->address, data, 4);
        q->pending = NULL;
        NotifyBlock(K4X_ZEROCONF_NOTIFY_FOUND, found, q->owner);
    }
    // More answers may follow while this flag is set, so the query lives on until the last of the
    // batch. After the Release below q is back on the free list and must not be read.
    if (!(flags & K4X_DNSSD_FLAG_MORE_COMING)) {
        // No address among the answers: the service is found without one.
        if (q->pending != NULL) {
            NotifyBlock(K4X_ZEROCONF_NOTIFY_FOUND, q->pending, q->owner);
            q->pending = NULL;
        }
        UnlinkActive(g, q);
        Release(g, q);
    }
}

void K4X_DNSSD_API ResolveReply(DNSServiceRef, DNSServiceFlags, uint32_t interfaceIndex,
                                DNSServiceErrorType error, const char*, const char* host, uint16_t port,
                                uint16_t txtLength, const unsigned char* txt, void* context)
{
    k4xZeroConfGlobals* g = Data();
    k4xZeroConfRecord* r = static_cast<k4xZeroConfRecord*>(context);
    if (g == NULL || error != K4X_DNSSD_ERR_NONE || host == NULL)
        return;
    // The resolve keeps running after its first reply, so that later replies report changed TXT
    // data. The first builds the found block; the following ones become notification 2.
    if (r->resolved) {
        k4xZeroConfTxtBlock* b = BuildTxtBlock(r, txt, txtLength);
        if (b != NULL)
            NotifyBlock(K4X_ZEROCONF_NOTIFY_TXT, b, r->owner);
        return;
    }
    r->resolved = 1;
    k4xZeroConfFoundBlock* found = BuildFound(r, host, k4xInetNtohs(port), txt, txtLength);
    if (found == NULL)
        return;
    k4xZeroConfRecord* q = Take(g, K4X_ZEROCONF_QUERY);
    // With no record left for the address query the service is still reported, with address 0.
    if (q == NULL) {
        NotifyBlock(K4X_ZEROCONF_NOTIFY_FOUND, found, r->owner);
        return;
    }
    // The query takes over the found block, and it is owned by the search rather than by the
    // resolve record, so StopSearchLocked finds it by owner and frees the block with it.
    q->pending = found;
    q->owner = r->owner;
    LinkActive(g, q);
    // Type 1 and class 1 ask for an IPv4 address (A, IN), on the interface where the service was
    // resolved.
    if (g->dnssd.queryRecord(&q->reference, 0, interfaceIndex, host, 1, 1, QueryReply, q) ==
            K4X_DNSSD_ERR_NONE &&
        Arm(g, q))
        return;
    // Taken back before Release, which would free the block; it is then reported without an
    // address.
    q->pending = NULL;
    UnlinkActive(g, q);
    Release(g, q);
    NotifyBlock(K4X_ZEROCONF_NOTIFY_FOUND, found, r->owner);
}

// A service is the same one when name, type and domain all match within one search. Two searches
// that find the same service keep a resolve record each.
k4xZeroConfRecord* FindService(k4xZeroConfGlobals* g, const k4xZeroConfRecord* search, const char* name,
                               const char* type, const char* domain)
{
    for (k4xZeroConfRecord* r = g->activeHead; r != NULL; r = r->next)
        if (r->kind == K4X_ZEROCONF_RESOLVE && r->owner == search && strcmp(r->name, name) == 0 &&
            strcmp(r->type, type) == 0 && strcmp(r->domain, domain) == 0)
            return r;
    return NULL;
}

void K4X_DNSSD_API BrowseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                               DNSServiceErrorType error, const char* name, const char* type,
                               const char* domain, void* context)
{
    k4xZeroConfGlobals* g = Data();
    k4xZeroConfRecord* search = static_cast<k4xZeroConfRecord*>(context);
    if (g == NULL || error != K4X_DNSSD_ERR_NONE || name == NULL || type == NULL || domain == NULL)
        return;
    k4xZeroConfRecord* known = FindService(g, search, name, type, domain);
    if (!(flags & K4X_DNSSD_FLAG_ADD)) {
        if (known == NULL)
            return;
        // Its address query goes with it.
        for (k4xZeroConfRecord *q = g->activeHead, *next; q != NULL; q = next) {
            // Read before Release, which overwrites next with the free list's link.
            next = q->next;
            if (q->kind == K4X_ZEROCONF_QUERY && q->pending != NULL &&
                static_cast<k4xZeroConfFoundBlock*>(q->pending)->record == known) {
                UnlinkActive(g, q);
                Release(g, q);
            }
        }
        // The record's address goes out purely as a key, equal to the record field of the found
        // block, so the application can match the two. No block is allocated, hence no free
        // function.
        k4xCallbacksEnqueue((s32)Id(), K4X_ZEROCONF_NOTIFY_REMOVED, known, 0, search, false, NULL, NULL);
        UnlinkActive(g, known);
        Release(g, known);
        return;
    }
    if (known != NULL)
        return;  // found on another interface as well: one service
    k4xZeroConfRecord* r = Take(g, K4X_ZEROCONF_RESOLVE);
    if (r == NULL) {
        QZ_TRACE(ZEROCONF, ("k4xZeroConfStartSearch: no free record for %s", name));
        return;
    }
    // The owner ties the record to its search for FindService, for notifications and for
    // StopSearchLocked. It is set before anything can fail or be looked up.
    r->owner = search;
    r->name = CopyText(name);
    r->type = CopyText(type);
    r->domain = CopyText(domain);
    // The record is not on the active list yet, so it is released without unlinking; Release also
    // takes care of the copies that did succeed.
    if (r->name == NULL || r->type == NULL || r->domain == NULL) {
        Release(g, r);
        return;
    }
    LinkActive(g, r);
    if (g->dnssd.resolve(&r->reference, 0, interfaceIndex, name, type, domain, ResolveReply, r) ==
            K4X_DNSSD_ERR_NONE &&
        Arm(g, r))
        return;
    UnlinkActive(g, r);
    Release(g, r);
}

void K4X_DNSSD_API RegisterReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name,
                                 const char*, const char*, void* context)
{
    k4xZeroConfRecord* r = static_cast<k4xZeroConfRecord*>(context);
    // Cleared for a failed registration too, so a failure does not hold up new searches. From then
    // on k4xZeroConfCollect leaves the record out, while it stays on the publish list until it is
    // unpublished.
    r->waiting = 0;
    if (error == K4X_DNSSD_ERR_NONE && name != NULL)
        QZ_TRACE(ZEROCONF, ("k4xZeroConfPublish: registered as %s", name));
    else
        QZ_TRACE(ZEROCONF, ("k4xZeroConfPublish: registration failed (%d)", (int)error));
}

// ---- the calls --------------------------------------------------------------

bool AnyRegistering(const k4xZeroConfGlobals* g)
{
    for (const k4xZeroConfRecord* r = g->publishHead; r != NULL; r = r->next)
        if (r->waiting)
            return true;
    return false;
}

// A new search waits while a publish has no registration reply yet (lock
// held, left while it waits), at most 15000 ms or until the application
// is asked to quit. The device thread's messages keep moving meanwhile:
// a registration a peer keeps contesting takes the whole wait.
void WaitForRegistrations(k4xZeroConfGlobals* g)
{
    const u64 start = k4xTimerGetMsInternal();
    while (AnyRegistering(g)) {
        if (k4xDeviceCheckQuitRequest())
            return;
        // Measured from the first check: with a start at 1000 ms the wait is given up on the first
        // pass at or after 16000 ms. The search then goes ahead although a publish is still
        // pending.
        if (k4xTimerGetMsInternal() - start >= K4X_ZEROCONF_REGISTRATION_WAIT_MS) {
            QZ_TRACE(ZEROCONF, ("Timeout waiting for service registration to finish!"));
            return;
        }
        // RegisterReply runs on the worker under this lock, so waiting could not clear without
        // letting go of it. Lists and records may have changed when the lock is held again;
        // AnyRegistering therefore starts from the head each time.
        k4xZeroConfUnlock_platform(&g->lock);
        k4xDevicePumpMessages(10);
        k4xZeroConfLock_platform(&g->lock);
    }
}

// Ends a search: its registrations, then its browse, found services and
// address queries.
void StopSearchLocked(k4xZeroConfGlobals* g, k4xZeroConfRecord* search)
{
    // The registrations go first, so that NotifyBlock no longer finds a callback for a search
    // whose record is about to be reused.
    k4xCallbacksUnRegisterAll((s32)Id(), search);
    for (k4xZeroConfRecord *r = g->activeHead, *next; r != NULL; r = next) {
        next = r->next;
        // A search is its own owner, so it matches as well; it is left for last because the loop
        // compares the others against it.
        if (r->owner == search && r != search) {
            UnlinkActive(g, r);
            Release(g, r);
        }
    }
    UnlinkActive(g, search);
    Release(g, search);
}

const char* Shown(const char* text)
{
    return text != NULL ? text : "(null)";
}

}  // namespace

extern "C" {

// A first pass checks and measures, a second writes. {"a=1", "hi"} becomes 3 'a' '=' '1' 2 'h' 'i'
// with length 7 in a buffer of 8. An empty string is kept as a single zero length byte.
u8* k4xZeroConfBuildTxt(s32 count, const char** strings, u16* length)
{
    *length = 0;
    if (count <= 0 || strings == NULL)
        return NULL;
    u32 total = 0;
    for (s32 i = 0; i < count; ++i) {
        if (strings[i] == NULL)
            return NULL;
        size_t n = strlen(strings[i]);
        if (n > 254)
            return NULL;
        total += 1 + (u32)n;
        // Tested inside the loop, so the sum cannot wrap however long the list is, and it fits the
        // u16 length.
        if (total > 65535)
            return NULL;
    }
    u8* data = static_cast<u8*>(k4xMallocOS(total + 1, false));
    if (data == NULL)
        return NULL;
    u8* p = data;
    for (s32 i = 0; i < count; ++i) {
        size_t n = strlen(strings[i]);
        *p++ = (u8)n;
        memcpy(p, strings[i], n);
        p += n;
    }
    *p = 0;
    *length = (u16)total;
    return data;
}

// Only publishes that still wait for their reply are included. When max is reached the remaining
// records are left out, and active records come before publishes.
int k4xZeroConfCollect(k4xZeroConfGlobals* g, k4xZeroConfWaitItem* items, int max)
{
    int n = 0;
    for (k4xZeroConfRecord* r = g->activeHead; r != NULL && n < max; r = r->next)
        if (r->reference != NULL && r->event != NULL)
            items[n++] = {r, r->reference, r->event};
    for (k4xZeroConfRecord* r = g->publishHead; r != NULL && n < max; r = r->next)
        if (r->waiting && r->reference != NULL && r->event != NULL)
            items[n++] = {r, r->reference, r->event};
    return n;
}

bool k4xZeroConfStillServed(k4xZeroConfGlobals*, const k4xZeroConfWaitItem* item)
{
    const k4xZeroConfRecord* r = item->record;
    // The lock was free during the wait, so the record may have been released and taken again. Its
    // event survives reuse and would still match; the reference is what tells the uses apart.
    return r->kind != K4X_ZEROCONF_FREE && r->reference == item->reference && r->event == item->event;
}

k4xZeroConfRecord* k4xZeroConfStartSearch(const char* type, const char* domain, void* found, void* txtChanged,
                                          void* removed, void* userData)
{
    QZ_TRACE(ZEROCONF, ("k4xZeroConfStartSearch: %s %s", Shown(type), Shown(domain)));
    k4xZeroConfGlobals* g = Ready();
    if (g == NULL)
        return NULL;
    if (type == NULL) {
        ParamError();
        return NULL;
    }
    Locked locked(g);
    // Comes before Take, since the lock is dropped inside: no half-built record is exposed to
    // other threads meanwhile.
    WaitForRegistrations(g);
    k4xZeroConfRecord* r = Take(g, K4X_ZEROCONF_SEARCH);
    if (r == NULL)
        return NULL;
    // Owner and list membership are set before the first step that can fail, because
    // StopSearchLocked, used for cleanup below, unlinks the record and looks for others by owner.
    r->owner = r;
    LinkActive(g, r);
    // The order is that of the notification ids: index 0 is found (1), 1 is TXT changed (2), 2 is
    // removed (3).
    void* const callbacks[] = {found, txtChanged, removed};
    for (s32 i = 0; i < 3; ++i) {
        if (k4xCallbacksRegisterInstance((s32)Id(), K4X_ZEROCONF_NOTIFICATIONS, K4X_ZEROCONF_NOTIFY_FOUND + i,
                                         callbacks[i], userData, true, r) != 0) {
            StopSearchLocked(g, r);
            return NULL;
        }
    }
    QZ_TRACE(ZEROCONF, ("k4xZeroConfStartSearch: registered callbacks for: %p", (void*)r));
    // Replies need the lock held here, so BrowseReply cannot run for this search before the event
    // is armed and the function returns.
    if (g->dnssd.browse(&r->reference, 0, 0, type, domain != NULL ? domain : kDomainLocal, BrowseReply, r) !=
            K4X_DNSSD_ERR_NONE ||
        !Arm(g, r)) {
        StopSearchLocked(g, r);
        return NULL;
    }
    return r;
}

k4xResult k4xZeroConfStopSearch(k4xZeroConfRecord* search)
{
    QZ_TRACE(ZEROCONF, ("k4xZeroConfStopSearch"));
    k4xZeroConfGlobals* g = Ready();
    if (g == NULL)
        return 1;
    {
        Locked locked(g);
        // Checked under the lock, so the worker and other calls cannot release the record between
        // the check and the stop. A handle that is no running search ends in ParamError.
        if (InUse(g, search, K4X_ZEROCONF_SEARCH) != NULL) {
            StopSearchLocked(g, search);
            return 0;
        }
    }
    return ParamError();
}

k4xZeroConfRecord* k4xZeroConfPublish(u16 port, const char* name, const char* type, const char* domain,
                                      s32 txtCount, const char** txt)
{
    QZ_TRACE(ZEROCONF, ("k4xZeroConfPublish"));
    k4xZeroConfGlobals* g = Ready();
    if (g == NULL)
        return NULL;
    if (name == NULL || type == NULL) {
        ParamError();
        return NULL;
    }
    Locked locked(g);
    k4xZeroConfRecord* r = Take(g, K4X_ZEROCONF_PUBLISH);
    if (r == NULL)
        return NULL;
    AppendPublish(g, r);
    u16 length;
    // An unusable or empty string list gives NULL and length 0, and the service is then published
    // without TXT strings instead of being refused.
    u8* data = k4xZeroConfBuildTxt(txtCount, txt, &length);
    DNSServiceErrorType error =
        g->dnssd.registerService(&r->reference, 0, 0, name, type, domain != NULL ? domain : kDomainLocal,
                                 NULL, k4xInetHtons(port), length, data, RegisterReply, r);
    k4xFreeOS(data);
    // Success means only that the request was accepted. The record keeps waiting set until
    // RegisterReply, and a new search waits for that.
    if (error == K4X_DNSSD_ERR_NONE && Arm(g, r))
        return r;
    UnlinkPublish(g, r);
    Release(g, r);
    return NULL;
}

k4xResult k4xZeroConfUpdateTxtRecord(k4xZeroConfRecord* service, s32 txtCount, const char** txt)
{
    QZ_TRACE(ZEROCONF, ("k4xZeroConfUpdateTxtRecord"));
    k4xZeroConfGlobals* g = Ready();
    if (g == NULL)
        return 1;
    {
        Locked locked(g);
        if (InUse(g, service, K4X_ZEROCONF_PUBLISH) != NULL) {
            u16 length;
            u8* data = k4xZeroConfBuildTxt(txtCount, txt, &length);
            // The NULL record reference addresses the service's own TXT record, and a ttl of 0
            // leaves the lifetime to the default. As in a publish, an unusable list is sent as
            // length 0.
            DNSServiceErrorType error = g->dnssd.updateRecord(service->reference, NULL, 0, length, data, 0);
            k4xFreeOS(data);
            return error != K4X_DNSSD_ERR_NONE ? 1 : 0;
        }
    }
    return ParamError();
}

k4xResult k4xZeroConfUnpublish(k4xZeroConfRecord* service)
{
    QZ_TRACE(ZEROCONF, ("k4xZeroConfUnpublish"));
    k4xZeroConfGlobals* g = Ready();
    if (g == NULL)
        return 1;
    {
        Locked locked(g);
        if (InUse(g, service, K4X_ZEROCONF_PUBLISH) != NULL) {
            // Works for a publish that has not had its reply yet as well; deallocating the
            // reference withdraws the service either way.
            UnlinkPublish(g, service);
            Release(g, service);
            return 0;
        }
    }
    return ParamError();
}

int k4xZeroConfInit(void)
{
    QZ_TRACE(ZEROCONF, ("k4xZeroConfInit"));
    k4xZeroConfGlobals* g = Data();
    if (g == NULL)
        return 1;
    g->module = k4xLibraryLoad("dnssd.dll");
    if (g->module == NULL) {
        QzErrorShow(
            "Failed to load dnssd.dll! This is part of Bonjour(ZeroConf) and is installed by "
            "Quicktime and iTunes");
        k4xMemoryDebugBreak();
        return 1;
    }
    void* const m = g->module;
    if (!k4xDnssdFindCalls(&g->dnssd, m, k4xLibraryGetSymbol)) {
        QzErrorShow("Failed to resolve one or more required functions in dnssd.dll!");
        k4xLibraryUnload(m);
        // The zeroed data makes Ready return NULL and terminate return early, so a failed init
        // needs no further cleanup.
        memset(g, 0, sizeof *g);
        return 1;
    }
    g->pool = static_cast<k4xZeroConfRecord*>(
        k4xMallocOS((u32)(sizeof(k4xZeroConfRecord) * K4X_ZEROCONF_RECORDS), false));
    if (g->pool == NULL) {
        k4xLibraryUnload(m);
        memset(g, 0, sizeof *g);
        return 1;
    }
    memset(g->pool, 0, sizeof(k4xZeroConfRecord) * K4X_ZEROCONF_RECORDS);
    // Links record 0 to 1 and so on up to 199, whose next stays NULL from the memset and ends the
    // free list.
    for (int i = 0; i + 1 < K4X_ZEROCONF_RECORDS; ++i)
        g->pool[i].next = &g->pool[i + 1];
    g->freeHead = g->pool;
    g->activeHead = g->activeTail = g->publishHead = NULL;
    k4xZeroConfLockInit_platform(&g->lock);
    g->wakeEvent = k4xZeroConfEventCreate_platform();
    g->stop = 0;
    // The worker starts last because it uses the lock, the lists and the wake event as soon as it
    // runs. On failure the steps are undone in reverse.
    if (g->wakeEvent == NULL || !k4xZeroConfWorkerStart_platform(g)) {
        if (g->wakeEvent != NULL)
            k4xZeroConfEventClose_platform(g->wakeEvent);
        k4xZeroConfLockDelete_platform(&g->lock);
        k4xFreeOS(g->pool);
        k4xLibraryUnload(m);
        memset(g, 0, sizeof *g);
        return 1;
    }
    return 0;
}

void k4xZeroConfTerminate(void)
{
    k4xZeroConfGlobals* g = Data();
    if (g == NULL || g->pool == NULL)
        return;
    QZ_TRACE(ZEROCONF, ("k4xZeroConfTerminate"));
    // A handshake: stop is set to 1, the wake event gets the worker out of its wait, and the
    // worker sets stop back to 0 when it ends. The lock is not held, so a reply in progress can
    // finish.
    __atomic_store_n(&g->stop, 1, __ATOMIC_SEQ_CST);
    k4xZeroConfEventSet_platform(g->wakeEvent);
    while (__atomic_load_n(&g->stop, __ATOMIC_SEQ_CST) != 0)
        k4xZeroConfSleep_platform(1);
    k4xZeroConfWorkerJoin_platform(g);
    {
        // Every operation ends, so that peers see the goodbyes of what was
        // published.
        Locked locked(g);
        // Each pass takes the head afresh, so it does not matter that Release reuses the links.
        while (g->activeHead != NULL) {
            k4xZeroConfRecord* r = g->activeHead;
            UnlinkActive(g, r);
            Release(g, r);
        }
        while (g->publishHead != NULL) {
            k4xZeroConfRecord* r = g->publishHead;
            UnlinkPublish(g, r);
            Release(g, r);
        }
    }
    // Covers the whole pool, since free records keep their events too. It must follow the join:
    // until then the worker could still be waiting on one of them.
    for (int i = 0; i < K4X_ZEROCONF_RECORDS; ++i)
        if (g->pool[i].event != NULL)
            k4xZeroConfEventClose_platform(g->pool[i].event);
    k4xZeroConfEventClose_platform(g->wakeEvent);
    k4xZeroConfLockDelete_platform(&g->lock);
    k4xFreeOS(g->pool);
    // Unloaded only after the releases above, which call refDeallocate through this module.
    k4xLibraryUnload(g->module);
    memset(g, 0, sizeof *g);
}

}  // extern "C"
