// The extension registry. Up to 32 extensions, registered at EXT init (or
// by the first look-up), each initialised on its first use and cleared at
// EXT terminate, so every application starts with uninitialised extensions.
#include "k4xext.h"

#include <stdlib.h>
#include <string.h>

#include "k4xstackswitch.h"
#include "k4xcontacts.h"
#include "k4xdevice_lifecycle.h"
#include "k4xsound_record.h"
#include "k4xwindow.h"
#include "k4xzeroconf.h"
#include "qztrace.h"
#include "qzstdlib.h"

// Keeps the table of named extensions and hands out their function tables. Registration copies a
// static list into the shared globals; a look-up then finds the record by name hash, allocates its
// data and runs its init the first time, and calls its front end to fill the caller's table. A
// record goes from registered to either initialised or failed and stays there until EXT terminate
// zeroes it. Front ends have to be set before registration, because the records hold copies of the
// list's pointers.
k4xExtGlobals g_k4xExtGlobals;

void k4xExtResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_EXT, &g_k4xExtGlobals, sizeof g_k4xExtGlobals);
}

namespace {

k4xExtGlobals* const g = &g_k4xExtGlobals;

// Every extension of the system in registration order. The front ends of
// bellweir/extensions (and their init and terminate) are filled in by the
// loader (k4xExtSetFrontEnd), so that a module's tests link only what they
// use; a front end that is not built stays NULL: the name is registered
// but never found.
struct k4xExtEntry {
    const char* name;
    k4xExtGetFunctionsFn getFunctions;
    k4xExtInitFn init;
    k4xExtTerminateFn terminate;
    // Fixed by the list: k4xExtSetFrontEnd leaves it alone, so a front end set by the loader gets
    // the block size given here.
    u32 dataSize;
};

// The 21 entries have to fit in K4X_EXT_MAX (32), since k4xExtRegisterAll ignores the result of
// k4xExtRegister and an entry too many would be dropped silently.
k4xExtEntry s_extensions[] = {
    {"Clipboard", NULL, NULL, NULL, 0},
    {"Compass", NULL, NULL, NULL, 24},
    {"Contacts", NULL, NULL, NULL, sizeof(k4xContactsData)},
    {"k4xExtEmulatorConfig", NULL, NULL, NULL, 0},
    {"k4xExtLoadLibaray", NULL, NULL, NULL, 0},
    {"Location", NULL, NULL, NULL, 20},
    {"Metrics", NULL, NULL, NULL, 0},
    {"k4xNDSSimulator", NULL, NULL, NULL, 0},
    {"k4xExtOSExec", NULL, NULL, NULL, 0},
    {"k4xOSReadString", NULL, NULL, NULL, 0},
    {"k4xSMS", NULL, NULL, NULL, 0},
    {"k4xExtSocketOpt", NULL, NULL, NULL, 0},
    {"SoundRecord", NULL, NULL, NULL, sizeof(k4xSoundRecordData)},
    {"Window", NULL, NULL, NULL, sizeof(k4xWindowGlobals)},
    {"k4xExtZeroConf", NULL, NULL, NULL, sizeof(k4xZeroConfGlobals)},
    {"k4xExtDebugHeap", NULL, NULL, NULL, 0},
    {"k4xExtTest", NULL, NULL, NULL, 4},
    {"Win32Surface", NULL, NULL, NULL, 0},
    {"Win32UIProcessMessage", NULL, NULL, NULL, 0},
    {"Win32DataDirChange", k4xExtGet_Win32DataDirChange, NULL, NULL, 0},
    {"k4xExtDeviceSurfaceCapture", k4xExtGet_DeviceSurfaceCapture, NULL, NULL, 0},
};

// Given to the error code as its way from an extension's hash to that extension's error record.
// The pointer leads into the registry, so its contents are zeroed at EXT terminate.
k4xErrorInfo* ErrorRecordOf(u32 hash)
{
    k4xExtRecord* r = k4xExtFindByHash(hash);
    return r != NULL ? &r->error : NULL;
}

}  // namespace

extern "C" {

// Case does not matter: "Compass" and "COMPASS" give the same hash, and so find the same
// extension.
u32 k4xExtHashName(const char* name)
{
    return QzHashNoCase(QZ_HASH_START, name);
}

k4xResult k4xExtRegister(const char* name, k4xExtGetFunctionsFn getFunctions, k4xExtInitFn init,
                         k4xExtTerminateFn terminate, u32 dataSize)
{
    if (name == NULL || g->count >= K4X_EXT_MAX)
        return 1;
    // The slot is claimed only after both checks, so a refused call leaves the count unchanged.
    // Duplicate names are not refused; k4xExtFindByHash returns the earlier one.
    k4xExtRecord* r = &g->records[g->count++];
    memset(r, 0, sizeof *r);
    r->hash = k4xExtHashName(name);
    r->name = name;
    r->init = init;
    r->terminate = terminate;
    r->getFunctions = getFunctions;
    r->dataSize = dataSize;
    QZ_TRACE(EXT, ("registering extension: %s [%#010x]", name, r->hash));
    return 0;
}

k4xResult k4xExtSetFrontEnd(const char* name, k4xExtGetFunctionsFn getFunctions, k4xExtInitFn init,
                            k4xExtTerminateFn terminate)
{
    for (k4xExtEntry& e : s_extensions) {
        // An exact comparison, unlike the look-up by hash: "compass" does not match the entry
        // "Compass" here. The list lies outside the globals, so what is stored survives EXT
        // terminate and is copied again at the next registration.
        if (name != NULL && strcmp(e.name, name) == 0) {
            e.getFunctions = getFunctions;
            e.init = init;
            e.terminate = terminate;
            return 0;
        }
    }
    return 1;
}

k4xResult k4xExtRegisterAll(void)
{
    k4xInitGlobals(K4X_GLOBALS_EXT, g, sizeof *g);
    k4xErrorSetExtLookup(ErrorRecordOf);
    // A second call, such as EXT init after a look-up has already registered everything, must not
    // append the list again or reset records in use.
    if (g->count > 0)
        return 0;
    for (const k4xExtEntry& e : s_extensions)
        k4xExtRegister(e.name, e.getFunctions, e.init, e.terminate, e.dataSize);
    return 0;
}

void k4xExtTerminateAll(void)
{
    for (s32 i = 0; i < g->count; i++) {
        k4xExtRecord* r = &g->records[i];
        // An extension that was never used, or whose init failed, gets no terminate call.
        if (r->initialised && r->terminate != NULL) {
            QZ_TRACE(EXT, ("terminating extension: %s", r->name));
            // Runs before the data is freed, so the terminate function can still reach it through
            // k4xExtGetGlobalData.
            r->terminate();
        }
        // Global data goes with every record, terminate function or not.
        free(r->data);
        memset(r, 0, sizeof *r);
    }
    // Zero also makes the next look-up register the whole list again.
    g->count = 0;
    k4xExtDebugHeapFree();
    k4xTerminateGlobals(K4X_GLOBALS_EXT);
}

k4xExtRecord* k4xExtFindByHash(unsigned hash)
{
    for (s32 i = 0; i < g->count; i++) {
        if (g->records[i].hash == hash)
            return &g->records[i];
    }
    return NULL;
}

bool k4xExtIsInitialised(unsigned hash)
{
    k4xExtRecord* r = k4xExtFindByHash(hash);
    return r != NULL && r->initialised;
}

// Tests data and not the initialised flag: the block exists before init runs, so an init function
// can already fetch it here. Each of the three failures asserts with its own message and returns
// NULL.
void* k4xExtGetGlobalData(unsigned hash)
{
    k4xExtRecord* r = k4xExtFindByHash(hash);
    if (r == NULL) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "no extension found with hash: %#x", hash);
        return NULL;
    }
    if (r->dataSize == 0) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "attempt to access non-existant global data for extension %s", r->name);
        return NULL;
    }
    if (r->data == NULL) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "global data not initialised for extension %s", r->name);
        return NULL;
    }
    return r->data;
}

s32 k4xExtGetInternal(const char* name, unsigned hash, void* table, unsigned size)
{
    if (g->count == 0)
        k4xExtRegisterAll();
    // A NULL table is let through with any size and still initialises the extension; the front end
    // then decides what to do with it.
    if (size == 0 && table != NULL)
        return k4xErrorRaise(K4X_DEVICE_EXT, K4X_EXT_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "%s",
                             "size is zero but target is non-null.");
    k4xExtRecord* r = k4xExtFindByHash(hash);
    if (r != NULL)
        QZ_TRACE(EXT_VERBOSE, ("got hash match for extension: %u (%s)", hash, r->name));
    // A name that is not registered and one without a front end give the same error. The text
    // shows the name when there is one, else the hash.
    if (r == NULL || r->getFunctions == NULL) {
        if (name != NULL)
            return k4xErrorRaise(K4X_DEVICE_EXT, K4X_EXT_ERR_NOT_FOUND, K4X_ERROR_PRIORITY_NORMAL,
                                 "can't find extension: %s", name);
        return k4xErrorRaise(K4X_DEVICE_EXT, K4X_EXT_ERR_NOT_FOUND, K4X_ERROR_PRIORITY_NORMAL,
                             "can't find extension: %#x", hash);
    }
    // One failure lasts until EXT terminate: init is not tried again, and no further error is
    // raised.
    if (r->failed)
        return 1;
    if (!r->initialised) {
        QZ_TRACE(EXT, ("initializing extension: %s", r->name));
        if (r->dataSize != 0) {
            QZ_TRACE(EXT, ("allocating %d of global data for extension: %s", (int)r->dataSize, r->name));
            // Allocated before init so that init can use it. If init fails the block stays with
            // the record, and k4xExtTerminateAll frees it.
            r->data = calloc(1, r->dataSize);
            if (r->data == NULL) {
                r->failed = 1;
                return 1;
            }
        }
        if (r->init != NULL) {
            QZ_TRACE(EXT, ("initializing extension: %s %p", r->name, (void*)r->init));
            if (r->init() == 1) {
                QZ_TRACE(EXT, ("error initializing extension: %s", r->name));
                r->failed = 1;
                return 1;
            }
        }
        // Set only after init has returned, so k4xExtIsInitialised is still false while init runs.
        r->initialised = 1;
    }
    return r->getFunctions((void**)table, size);
}

s32 k4xExtGet(const char* name, void* table, unsigned size)
{
    QZ_TRACE(EXT, ("k4xExtGet: %s [%p size=%u]", name != NULL ? name : "(null)", table, size));
    if (name == NULL) {
        return k4xErrorRaise(K4X_DEVICE_EXT, K4X_EXT_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
    return k4xExtGetInternal(name, k4xExtHashName(name), table, size);
}

s32 k4xExtGetHash(unsigned hash, void* table, unsigned size)
{
    QZ_TRACE(EXT, ("k4xExtGetHash: %#x [%p size=%u]", hash, table, size));
    return k4xExtGetInternal(NULL, hash, table, size);
}

// Leaves the table as it is when no application is running or the call comes from inside the
// runtime, so such callers get plain function pointers.
void k4xExtWrapFunctions(void** table, unsigned sizeBytes, const int* slotFlags)
{
    if (table == NULL || !g_k4xDeviceGlobals.appRunning || k4xInternalCallDepth() != 0)
        return;
    // Whole slots only: with 8-byte pointers, 20 bytes give 2 slots and the last 4 bytes stay
    // untouched. slotFlags, when given, needs one entry for each slot.
    unsigned n = sizeBytes / (unsigned)sizeof(void*);
    for (unsigned i = 0; i < n; i++) {
        int flags = slotFlags != NULL ? slotFlags[i] & 0xFF : 0;
        void* thunk = k4xStackSwitchMakeThunk(table[i], 8, (flags & 0x10) != 0, (flags & 0x40) != 0);
        // With every thunk used up the plain function still works.
        if (thunk != NULL)
            table[i] = thunk;
    }
}

}  // extern "C"
