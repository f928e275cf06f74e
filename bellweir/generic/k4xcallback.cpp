// The CALLBACKS service.
#include "k4xcallback.h"

#include <inttypes.h>
#include <stddef.h>
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xstackswitch.h"
#include "k4xstackswitch_deps.h"
#include "k4xtimer.h"
#include "qztrace.h"

// Keeps a registry of callbacks hashed by device and notification, and calls them either at once
// or from a queue. Registering appends an entry to a bucket; a dispatch copies the matching
// entries and calls the copies on the game stack. Enqueuing stores a request, and
// k4xCallbacksProcessQueue later takes requests in order, dispatches each and runs its completion
// function. The buckets, queue, lists of work in progress and lock share one globals block, which
// k4xCallbacksInit must set up first. Links are changed under the lock, but callbacks run without
// it.
k4xCallbacksGlobals g_k4xCallbacksGlobals;

void k4xCallbacksResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_CALLBACKS, &g_k4xCallbacksGlobals, sizeof g_k4xCallbacksGlobals);
}

namespace {

k4xCallbacksGlobals* cg()
{
    return &g_k4xCallbacksGlobals;
}

bool serviceUp()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_CALLBACKS);
}

// The registry's links change on the device thread only, under the lock,
// so that other threads may read it under the lock too.
struct Locked {
    void* lock;
    // The lock pointer is read once and kept, so the same lock is released at the end of the
    // scope. With no lock created, the guard does nothing.
    Locked() : lock(cg()->lock)
    {
        if (lock)
            k4xOSLock_platform(lock);
    }
    ~Locked()
    {
        if (lock)
            k4xOSUnlock_platform(lock);
    }
};

// An entry registered without an instance matches every instance, while one with an instance
// matches only that one. Asking with NULL therefore finds only entries without an instance, unlike
// removeFromBucket, where NULL matches them all.
bool matches(const k4xCallbackEntry* e, s32 deviceID, s32 notification, void* instance)
{
    return e->deviceID == deviceID && e->notification == notification &&
           (!e->instance || e->instance == instance);
}

k4xCallbackEntry** bucketOf(s32 deviceID, s32 notification)
{
    // The mask reaches each bucket only if K4X_CALLBACK_BUCKETS is a power of two.
    return &cg()->buckets[k4xCallbacksHash(deviceID, notification) & (K4X_CALLBACK_BUCKETS - 1)];
}

void destroyEntry(k4xCallbackEntry* e)
{
    // The entry is overwritten before it is freed, so it must be unlinked already and its next
    // link read beforehand.
    memset(e, 0xDD, sizeof *e);
    k4xFreeLoader(e);
}

// Removes, from one bucket, every entry that matches; -1, NULL mean any.
int removeFromBucket(k4xCallbackEntry** head, s32 deviceID, s32 notification, void* instance, void* func)
{
    int removed = 0;
    Locked locked;
    // Holding the address of the link lets the first entry be removed like the others. After a
    // removal link stays put, as it already leads to the following entry.
    k4xCallbackEntry** link = head;
    while (*link) {
        k4xCallbackEntry* e = *link;
        if ((notification == -1 || e->notification == notification) &&
            (deviceID == -1 || e->deviceID == deviceID) && (!func || e->func == func) &&
            (!instance || e->instance == instance)) {
            *link = e->next;
            destroyEntry(e);
            ++removed;
        } else {
            link = &e->next;
        }
    }
    return removed;
}

// Gives 0 if at least one entry went and 1 if none did. With a NULL func it removes whatever
// functions are registered for that notification and instance.
int removeCallback(s32 deviceID, s32 notification, void* instance, void* func)
{
    QZ_TRACE(CALLBACKS_VERBOSE, ("removeCallback: deviceID:%u notification:%d func:%p instance:%p",
                                 (unsigned)deviceID, (int)notification, func, instance));
    return removeFromBucket(bucketOf(deviceID, notification), deviceID, notification, instance, func) > 0 ? 0
                                                                                                          : 1;
}

// Unlinks exactly this entry (a one-shot dispatch removes what fired).
void removeEntry(k4xCallbackEntry* target)
{
    Locked locked;
    // The bucket is found from the target's own fields, so the target must not have been freed
    // yet. Comparing addresses leaves alone other entries with the same device and notification.
    for (k4xCallbackEntry** link = bucketOf(target->deviceID, target->notification); *link;
         link = &(*link)->next) {
        if (*link == target) {
            *link = target->next;
            destroyEntry(target);
            return;
        }
    }
}

k4xResult doRegister(s32 deviceID, s32 numNotifications, s32 notification, void* func, void* userData,
                     bool requireUnique, void* instance)
{
    QZ_TRACE(CALLBACKS_VERBOSE,
             ("doRegister: deviceID:%u notification:%d func:%p userdata:%p requireUnique:%d "
              "instance:%p",
              (unsigned)deviceID, (int)notification, func, userData, (int)requireUnique, instance));
    u32 id = (u32)deviceID;
    if (!func) {
        return k4xErrorRaise(id, K4X_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR, "Null callback");
    }
    // With a count of 3 the highest number accepted is 2.
    if (notification >= numNotifications) {
        return k4xErrorRaise(id, K4X_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR, "Invalid callback ID: %ld",
                             (long)notification);
    }
    k4xCallbackEntry** head = bucketOf(deviceID, notification);
    // The same function is refused if it is already there for this instance or for all instances,
    // since one event would then call it twice.
    for (k4xCallbackEntry* e = *head; e; e = e->next) {
        if (matches(e, deviceID, notification, instance) && e->func == func) {
            return k4xErrorRaise(id, K4X_ERR_ALREADY_REG, K4X_ERROR_PRIORITY_MINOR,
                                 "callback %p is already registered on device %d callback %d", func,
                                 (int)deviceID, (int)notification);
        }
    }
    // Only entries without an instance count as a conflict, so callbacks tied to separate
    // instances can exist side by side even when uniqueness is asked for.
    if (requireUnique) {
        for (k4xCallbackEntry* e = *head; e; e = e->next) {
            if (e->deviceID == deviceID && e->notification == notification && !e->instance) {
                return k4xErrorRaise(id, K4X_ERR_ALREADY_REG, K4X_ERROR_PRIORITY_NORMAL,
                                     "A callback is already registered for device %d callback %d. "
                                     "Only one function can be registered for this callback.",
                                     (int)deviceID, (int)notification);
            }
        }
    }
    k4xCallbackEntry* entry = static_cast<k4xCallbackEntry*>(k4xMallocLoader(sizeof(k4xCallbackEntry)));
    if (!entry)
        return 1;
    entry->deviceID = deviceID;
    entry->notification = notification;
    entry->func = func;
    entry->instance = instance;
    entry->userData = userData;
    entry->next = NULL;
    // The entry is complete before it is linked, so a reader holding the lock never sees a
    // half-filled one. The searches above need no lock because links change on this thread only.
    Locked locked;
    // Appending at the tail makes callbacks run in the order they were registered.
    k4xCallbackEntry** link = head;
    while (*link)
        link = &(*link)->next;
    *link = entry;
    return 0;
}

// The copy keeps the function and its arguments usable even if a callback unregisters entries, its
// own included, during the dispatch. The original pointer serves only to remove one-shot entries.
struct DispatchCopy {
    k4xCallbackEntry entry;
    k4xCallbackEntry* original;
};

// Dispatches to up to this many callbacks need no heap memory.
const int kStackCopies = 10;

// A dispatch's work array from the loader heap, linked while in use.
struct WorkBlock {
    // Must stay the first member: freeWorkBlock walks the list by treating the start of each block
    // as its link.
    WorkBlock* next;
    // Declared with one element but allocated with as many as the dispatch needs.
    DispatchCopy copies[1];
};

WorkBlock* allocWorkBlock(int n)
{
    // Counts from the start of the array, so the one declared element is not added twice.
    size_t bytes = offsetof(WorkBlock, copies) + (size_t)n * sizeof(DispatchCopy);
    WorkBlock* b = static_cast<WorkBlock*>(k4xMallocLoader((s32)bytes));
    if (b) {
        // Blocks are listed while in use so that freeQueued can release those still there when the
        // service ends.
        b->next = static_cast<WorkBlock*>(cg()->workBlocks);
        cg()->workBlocks = b;
    }
    return b;
}

void freeWorkBlock(WorkBlock* b)
{
    for (void** link = &cg()->workBlocks; *link; link = reinterpret_cast<void**>(*link)) {
        if (*link == b) {
            *link = b->next;
            break;
        }
    }
    k4xFreeLoader(b);
}

void destroyQueued(k4xQueuedCallback* q)
{
    // The request and its copied data are one allocation, so the fill covers both. A request
    // without copied data has size 0, and the memory it points to is not touched.
    memset(q, 0xDD, sizeof *q + q->systemDataSize);
    k4xFreeLoader(q);
}

void unlinkInFlight(k4xQueuedCallback* q)
{
    for (k4xQueuedCallback** link = &cg()->inFlight; *link; link = &(*link)->next) {
        if (*link == q) {
            *link = q->next;
            return;
        }
    }
}

// What was queued, or taken and never finished: freed with the service.
void freeQueued()
{
    k4xQueuedCallback* q;
    {
        // The whole queue is detached in one step under the lock, and its requests are then freed
        // outside it. Their completion functions are not called.
        Locked locked;
        q = cg()->queue;
        cg()->queue = NULL;
    }
    k4xQueuedCallback* lists[2] = {q, cg()->inFlight};
    for (k4xQueuedCallback* list : lists) {
        while (list) {
            // The link is read first because destroyQueued overwrites the request.
            k4xQueuedCallback* next = list->next;
            destroyQueued(list);
            list = next;
        }
    }
    cg()->inFlight = NULL;
    while (cg()->workBlocks)
        freeWorkBlock(static_cast<WorkBlock*>(cg()->workBlocks));
}

}  // namespace

extern "C" {

// Swapping device and notification gives the same hash, and equal values give 0, so unrelated
// pairs share buckets and entries must be compared on both fields. For device 0 and notification 1
// the result is 1077651. The arithmetic is unsigned and may wrap.
u32 k4xCallbacksHash(s32 deviceID, s32 notification)
{
    u32 a = (u32)deviceID * 1103515245u + 12345u;
    u32 b = (u32)notification * 1103515245u + 12345u;
    return (a ^ b) >> 10;
}

k4xResult k4xCallbacksInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_CALLBACKS, &g_k4xCallbacksGlobals, sizeof g_k4xCallbacksGlobals);
    // The lock is stored in the globals, so they have to be initialised first.
    cg()->lock = k4xOSCreateLock_platform();
    return cg()->lock ? 0 : 1;
}

void k4xCallbacksTerminate(void)
{
    // The buckets are emptied directly, because k4xCallbacksUnRegisterAll does nothing once the
    // service no longer counts as initialised.
    for (int i = 0; i < K4X_CALLBACK_BUCKETS; ++i)
        removeFromBucket(&cg()->buckets[i], -1, -1, NULL, NULL);
    freeQueued();
    // Entries and requests are released while the lock still exists. Clearing the pointer
    // afterwards turns a later Locked into a no-op.
    if (cg()->lock) {
        k4xOSDeleteLock_platform(cg()->lock);
        cg()->lock = NULL;
    }
    k4xTerminateGlobals(K4X_GLOBALS_CALLBACKS);
}

k4xResult k4xCallbacksRegister(s32 deviceID, s32 numNotifications, s32 notification, void* func,
                               void* userData, bool requireUnique)
{
    return doRegister(deviceID, numNotifications, notification, func, userData, requireUnique, NULL);
}

k4xResult k4xCallbacksRegisterInstance(s32 deviceID, s32 numNotifications, s32 notification, void* func,
                                       void* userData, bool requireUnique, void* instance)
{
    return doRegister(deviceID, numNotifications, notification, func, userData, requireUnique, instance);
}

k4xResult k4xCallbacksUnRegister(s32 deviceID, s32 numNotifications, s32 notification, void* func,
                                 void* instance)
{
    if (!serviceUp())
        return 1;
    if (notification >= numNotifications) {
        return k4xErrorRaise((u32)deviceID, K4X_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Invalid callback ID: %ld", (long)notification);
    }
    // A notification of -1 removes everything the device has for this instance, or for all
    // instances if it is NULL. The function is not looked at, and the result is 0 even if nothing
    // was registered.
    if (notification == -1) {
        k4xCallbacksUnRegisterAll(deviceID, instance);
        return 0;
    }
    if (removeCallback(deviceID, notification, instance, func) != 0) {
        return k4xErrorRaise((u32)deviceID, K4X_ERR_NOT_FOUND, K4X_ERROR_PRIORITY_MINOR,
                             "Callback 0x%08" PRIxPTR
                             " not found for unregistering for notification %d on device %d ",
                             (uintptr_t)func, (int)notification, (int)deviceID);
    }
    return 0;
}

void k4xCallbacksUnRegisterAll(s32 deviceID, void* instance)
{
    if (!serviceUp())
        return;
    // The bucket depends on the notification as well, so a device's entries can be in any bucket
    // and each one is searched. A device of -1 matches all devices.
    for (int i = 0; i < K4X_CALLBACK_BUCKETS; ++i)
        removeFromBucket(&cg()->buckets[i], deviceID, -1, instance, NULL);
}

void k4xCallbacksRemoveAll(void)
{
    k4xCallbacksUnRegisterAll(-1, NULL);
}

bool k4xCallbacksIsRegistered(s32 deviceID, s32 notification, void* instance)
{
    // Holding the lock during the walk allows this to be asked from other threads.
    Locked locked;
    for (k4xCallbackEntry* e = *bucketOf(deviceID, notification); e; e = e->next)
        if (matches(e, deviceID, notification, instance))
            return true;
    return false;
}

k4xResult k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, u32 systemDataSize,
                               s32* result, void* instance, bool oneShot)
{
    (void)systemDataSize;
    if (!serviceUp())
        return 1;
    // The registry is read here without the lock, so a dispatch belongs on the device thread, the
    // one that changes the links.
    k4xCallbackEntry* head = *bucketOf(deviceID, notification);
    int n = 0;
    for (k4xCallbackEntry* e = head; e; e = e->next)
        if (matches(e, deviceID, notification, instance))
            ++n;
    // With nobody registered the result is 1 and the caller's result value is left as it was, but
    // the device is still notified.
    if (!n) {
        k4xDeviceNotifyEvent();
        return 1;
    }
    DispatchCopy onStack[kStackCopies];
    DispatchCopy* copies = onStack;
    WorkBlock* block = NULL;
    if (n > kStackCopies) {
        block = allocWorkBlock(n);
        if (block) {
            copies = block->copies;
        } else {
            // No room for all: the first ones are still told.
            QZ_TRACE(CALLBACKS_VERBOSE, ("dispatch limited to %d of %d", kStackCopies, n));
            n = kStackCopies;
        }
    }
    int k = 0;
    // The limit on k matters when the work block could not be had: with 14 matches, copying stops
    // at the 10 that fit on the stack.
    for (k4xCallbackEntry* e = head; e && k < n; e = e->next) {
        if (matches(e, deviceID, notification, instance)) {
            copies[k].entry = *e;
            copies[k].original = e;
            ++k;
        }
    }
    // One-shot entries go before any callback runs, so a nested dispatch cannot fire them again
    // and a callback can register itself anew. Matches that were not copied stay registered.
    if (oneShot)
        for (int i = 0; i < k; ++i)
            removeEntry(copies[i].original);
    // Restored after the loop, so whatever the callbacks leave in this field does not reach the
    // caller.
    void* savedFunction = g_k4xDeviceGlobals.currentApiFunction;
    for (int i = 0; i < k; ++i) {
        const k4xCallbackEntry& e = copies[i].entry;
        s32 r;
        // The two kinds of callback take different arguments: with an instance it comes first,
        // ahead of the system data and user data.
        if (e.instance) {
            QZ_TRACE(CALLBACKS_VERBOSE, ("Calling function %p with instance %p, sysdata %p, userData %p",
                                         e.func, e.instance, systemData, e.userData));
            r = (s32)k4xStackSwitchCallOnGameStack(e.func, e.instance, systemData, e.userData, NULL, NULL,
                                                   NULL);
        } else {
            QZ_TRACE(CALLBACKS_VERBOSE,
                     ("Calling function %p with sysdata %p, userdata %p", e.func, systemData, e.userData));
            r = (s32)k4xStackSwitchCallOnGameStack(e.func, systemData, e.userData, NULL, NULL, NULL, NULL);
        }
        // Each callback overwrites the value, so the caller gets the result of the last one
        // called.
        if (result)
            *result = r;
    }
    g_k4xDeviceGlobals.currentApiFunction = savedFunction;
    if (block)
        freeWorkBlock(block);
    k4xDeviceNotifyEvent();
    return 0;
}

k4xResult k4xCallbacksEnqueue(s32 deviceID, s32 notification, const void* systemData, u32 size,
                              void* instance, bool oneShot, k4xCallbackCompleteFn completeFn,
                              void* completeData)
{
    if (!serviceUp() || !g_k4xDeviceGlobals.appRunning)
        return 1;
    k4xDeviceNotifyEvent();
    // With nobody registered the call succeeds without queuing anything, and the completion
    // function is not called.
    if (!k4xCallbacksIsRegistered(deviceID, notification, instance))
        return 0;
    QZ_TRACE(CALLBACKS_VERBOSE,
             ("Enqueuing callback deviceID:%u notification:%d systemData:%p systemDataSize:%d "
              "instance:%p oneShot:%d completeFn:%p completeData:%p",
              (unsigned)deviceID, (int)notification, systemData, (int)size, instance, (int)oneShot,
              (void*)completeFn, completeData));
    // One block holds the request followed by its data, so a single free releases both.
    k4xQueuedCallback* q =
        static_cast<k4xQueuedCallback*>(k4xMallocLoader((s32)(sizeof(k4xQueuedCallback) + size)));
    if (!q)
        return 1;
    q->deviceID = deviceID;
    q->notification = notification;
    if (size) {
        // The data is copied to just behind the request, so the caller's buffer may go as soon as
        // this returns. With size 0 the pointer itself is kept and must stay usable until the
        // request is processed.
        q->systemData = q + 1;
        memcpy(q + 1, systemData, size);
    } else {
        q->systemData = const_cast<void*>(systemData);
    }
    q->systemDataSize = size;
    q->instance = instance;
    q->completeFn = completeFn;
    q->completeData = completeData;
    q->flags = oneShot ? K4X_QUEUED_CALLBACK_ONESHOT : 0;
    q->next = NULL;
    Locked locked;
    // New requests go to the tail, and k4xCallbacksProcessQueue takes from the head, so they are
    // handled in the order they came.
    k4xQueuedCallback** link = &cg()->queue;
    while (*link)
        link = &(*link)->next;
    *link = q;
    return 0;
}

void k4xCallbacksProcessQueue(void)
{
    // Goes on until the queue is empty, so requests that callbacks add meanwhile are handled in
    // the same call.
    for (;;) {
        if (!cg()->queue)
            return;
        k4xQueuedCallback* q;
        {
            // The lock covers only the removal from the queue. It is released before the dispatch,
            // which lets a callback enqueue or register.
            Locked locked;
            q = cg()->queue;
            if (!q)
                return;
            cg()->queue = q->next;
        }
        // Off the queue but not finished, the request stays reachable through this list, so
        // freeQueued can still release it.
        q->next = cg()->inFlight;
        cg()->inFlight = q;
        // Stays 0 if no callback runs, for instance when the last one was unregistered after the
        // request was queued.
        s32 result = 0;
        k4xCallbacksDispatch(q->deviceID, q->notification, q->systemData, q->systemDataSize, &result,
                             q->instance, (q->flags & K4X_QUEUED_CALLBACK_ONESHOT) != 0);
        // Runs whether or not the dispatch found a callback, and before the request is freed, so
        // the system data is still readable.
        if (q->completeFn)
            q->completeFn((u32)q->deviceID, q->notification, q->systemData, q->instance, result,
                          q->completeData);
        unlinkInFlight(q);
        destroyQueued(q);
    }
}

// ---------------------------------------------------------------- API slots

#define K4X_CALLBACK_SLOTS(Device, id, count)                                        \
    k4xResult k4x##Device##Register(s32 notification, void* func, void* userData)    \
    {                                                                                \
        return k4xCallbacksRegister(id, count, notification, func, userData, false); \
    }                                                                                \
    k4xResult k4x##Device##UnRegister(s32 notification, void* func)                  \
    {                                                                                \
        return k4xCallbacksUnRegister(id, count, notification, func, NULL);          \
    }

// The last number is the device's count of notifications: Audio accepts 0 to 2. Registration
// through these slots has no instance and does not ask for uniqueness.
K4X_CALLBACK_SLOTS(Audio, K4X_DEVICE_AUDIO, 3)
K4X_CALLBACK_SLOTS(Debug, K4X_DEVICE_DEBUG, 2)
K4X_CALLBACK_SLOTS(Camera, K4X_DEVICE_CAMERA, 2)
K4X_CALLBACK_SLOTS(Device, K4X_DEVICE_DEVICE, 24)
K4X_CALLBACK_SLOTS(Keyboard, K4X_DEVICE_KEYBOARD, 2)
K4X_CALLBACK_SLOTS(Video, K4X_DEVICE_VIDEO, 3)
K4X_CALLBACK_SLOTS(Socket, K4X_DEVICE_SOCKET, 5)
K4X_CALLBACK_SLOTS(Surface, K4X_DEVICE_SURFACE, 2)

k4xResult k4xSocketSetCallback(void* socket, s32 notification, void* func, void* userData)
{
    // A function registers it for this socket only. A NULL function removes the socket's callbacks
    // for the notification whatever their function, and gives the not-found error if there were
    // none.
    if (func)
        return k4xCallbacksRegisterInstance(K4X_DEVICE_SOCKET, 5, notification, func, userData, true, socket);
    return k4xCallbacksUnRegister(K4X_DEVICE_SOCKET, 5, notification, NULL, socket);
}

}  // extern "C"
