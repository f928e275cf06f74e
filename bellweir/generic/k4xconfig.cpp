// The CONFIG service: the store of text settings and its getters.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xconfig_internal.h"
#include "k4xconfig_checker.h"
#include "k4xconfig_scan.h"
#include "qzstdlib.h"

// Holds settings as text in two growing arrays: entries that pair a hash of group and name with an
// offset, and a pool of zero-terminated values those offsets point into. A write goes from
// k4xConfigSetString through k4xConfigStoreValue, which interns the value and then adds an entry
// or redirects the one already there. The getters compute the same hash, copy the value out and,
// for integers, parse the text again at each read. Names are not kept, so an entry is found by its
// hash alone. k4xConfigInit has to come before any write, and the public getters also want the
// service's init flag set.
k4xConfigGlobals g_k4xConfigGlobals;

void k4xConfigResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_CONFIG, &g_k4xConfigGlobals, sizeof g_k4xConfigGlobals);
}

#define K4X_CONFIG_DEVICE        18u
#define K4X_CONFIG_GETINT_BUFFER K4X_CONFIG_VALUE_SIZE

u32 k4xConfigHashText(u32 hash, const char* text)
{
    return QzHashNoCase(hash, text);
}

// The group's hash is the starting value for the name's. A hash passed to k4xConfigGetStringHash
// or k4xConfigGetIntHash has to be built the same way, group first, or it finds nothing.
u32 k4xConfigHash(const char* group, const char* name)
{
    return k4xConfigHashText(k4xConfigHashText(K4X_CONFIG_HASH_START, group), name);
}

// Gives null before k4xConfigInit, after k4xConfigTerminate or when the state could not be
// allocated, so callers have to test the result.
k4xConfigState* k4xConfigGetState(void)
{
    // The assertion reads its mode from this store: it must not come back
    // here while it is being reported.
    static bool s_reporting;
    k4xConfigState* s = g_k4xConfigGlobals.configState;
    if (!s && !s_reporting) {
        s_reporting = true;
        QZ_ASSERT_AS("K4X_INTERNAL", 19, false, "((k4xConfigGlobals*)&g_k4xConfigGlobals)->g_ConfigState",
                     NULL, "attempt access config state before k4xConfigInit()");
        s_reporting = false;
    }
    return s;
}

static int k4xConfigTraceReader(const char* group, const char* name, int* out);

// Succeeds even when the state cannot be allocated: configState is then null, writes return an
// error and the getters report the service as down.
k4xResult k4xConfigInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_CONFIG, &g_k4xConfigGlobals, sizeof g_k4xConfigGlobals);
    k4xConfigState* s = (k4xConfigState*)k4xMallocLoader((s32)sizeof(k4xConfigState));
    if (s) {
        // Zeroing leaves both arrays with a count of 0 and the group name empty.
        memset(s, 0, sizeof *s);
        s->conditionFlag = true;
    }
    g_k4xConfigGlobals.configState = s;
    // Trace channels and assert modes are read from the store from now on.
    if (s)
        QzTraceSetConfigReader(k4xConfigTraceReader);
    return K4X_RESULT_SUCCESS;
}

void k4xConfigTerminate(void)
{
    // The reader goes first, so that a trace or assertion lookup during the teardown does not
    // reach a store that is being freed.
    QzTraceSetConfigReader((QzConfigGetIntFn)0);
    k4xConfigCheckerStop();
    k4xConfigState* s = g_k4xConfigGlobals.configState;
    if (s) {
        // The arrays own storage of their own, which has to be released while the state that
        // points to it still exists.
        s->entries.Free();
        s->values.Free();
        k4xFreeLoader(s);
    }
    g_k4xConfigGlobals.configState = 0;
    k4xTerminateGlobals(K4X_GLOBALS_CONFIG);
}

// Keeps an upper-case copy of the group for the metric names. The length is passed in, so the
// group need not be zero-terminated; a longer one is cut to fit. The setting's hash is not taken
// from this copy.
void k4xConfigSetGroupName(k4xConfigState* s, const char* group, size_t length)
{
    if (length > K4X_CONFIG_GROUP_NAME_SIZE - 1)
        length = K4X_CONFIG_GROUP_NAME_SIZE - 1;
    for (size_t i = 0; i < length; ++i) {
        char c = group[i];
        s->groupName[i] = (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    }
    s->groupName[length] = 0;
}

// Returns the offset of an equal string already in the pool, else appends the value; -1 on
// failure. With a pool of "1" and "on" (5 bytes with their zeros), "on" fails to match at 0, moves
// on by 2 and returns 2, while "off" is appended at 5 and brings the count to 9. Strings are not
// removed when an entry is redirected, since other entries may share them.
s32 k4xConfigInternValue(const char* value)
{
    k4xConfigState* s = k4xConfigGetState();
    if (!s)
        return -1;
    k4xConfigArray<char>& pool = s->values;
    u32 at = 0;
    while (at < pool.num_p) {
        const char* existing = pool.p + at;
        size_t len = 0;
        // The scan is bounded by the pool's count, and strcmp below runs only when a terminator
        // was found inside it.
        while (at + len < pool.num_p && existing[len])
            ++len;
        if (at + len < pool.num_p && strcmp(existing, value) == 0)
            return (s32)at;
        at += (u32)len + 1;
    }
    s32 retval = (s32)pool.num_p;
    const char* c = value;
    // The loop copies the terminator too, so an empty value still takes one byte and has an
    // offset.
    do {
        if (!pool.Append(*c)) {
            // Cuts off the partly copied string, since the next search relies on each string in
            // the pool being terminated.
            pool.SetCount((u32)retval);
            return -1;
        }
    } while (*c++);
    if (!((size_t)retval + strlen(value) + 1 == pool.size())) {
        QZ_ASSERT_AS("K4X", 0, false, "retval + strlen(value) +1 == cfgState.m_Values.size()", NULL,
                     (const char*)0);
    }
    return retval;
}

// Uses the state's current group name, so k4xConfigSetGroupName must have run for this setting's
// group.
static void k4xConfigMirrorMetric(const k4xConfigState* s, const char* name, const char* value)
{
    char metric[768];
    snprintf(metric, sizeof metric, "Quorvex System/Configuration/%s/%s", s->groupName, name);
    // The old metric is removed first because the new value may be of the other type.
    k4xMetricsRemove(metric);
    char back[32];
    int asInt = atoi(value);
    snprintf(back, sizeof back, "%d", asInt);
    // Only text that survives the round trip unchanged counts as an integer: "10" does, while
    // "010" comes back as "10" and "true" as "0", so both are stored as strings.
    if (strcmp(back, value) == 0)
        k4xMetricsSetInt(metric, (s64)asInt);
    else
        k4xMetricsSetString(metric, value);
}

// The name serves only the metric; the entry is identified by the hash. If the hash is present and
// overwrite is 0, the stored value stays and the call still succeeds.
k4xResult k4xConfigStoreValue(const char* name, u32 hash, const char* value, int overwrite)
{
    k4xConfigState* s = k4xConfigGetState();
    if (!s)
        return K4X_RESULT_ERROR;
    k4xConfigMirrorMetric(s, name, value);
    for (u32 i = 0; i < s->entries.num_p; ++i) {
        if (s->entries.p[i].hash == hash) {
            if (overwrite) {
                s32 offset = k4xConfigInternValue(value);
                if (offset < 0)
                    return K4X_RESULT_ERROR;
                // Only this entry's offset changes, so others that share the old pooled string
                // keep their value.
                s->entries.p[i].offset = offset;
            }
            return K4X_RESULT_SUCCESS;
        }
    }
    s32 offset = k4xConfigInternValue(value);
    if (offset < 0)
        return K4X_RESULT_ERROR;
    k4xConfigEntry e = {hash, offset};
    return s->entries.Append(e) ? K4X_RESULT_SUCCESS : K4X_RESULT_ERROR;
}

// The stored value of the first entry with the hash, or null.
static const char* k4xConfigValueOf(u32 hash)
{
    k4xConfigState* s = k4xConfigGetState();
    if (!s)
        return nullptr;
    for (u32 i = 0; i < s->entries.num_p; ++i)
        if (s->entries.p[i].hash == hash)
            return s->values.p + s->entries.p[i].offset;
    return nullptr;
}

// A value too long for the buffer is cut and still counts as found: with size 4, "12345" gives
// "123".
k4xResult k4xConfigFindValue(u32 hash, char* out, u32 size)
{
    const char* v = size != 0 ? k4xConfigValueOf(hash) : nullptr;
    if (!v)
        return K4X_RESULT_ERROR;
    size_t len = strlen(v);
    // Size is not 0 here, as that case left v null above, so size - 1 cannot wrap.
    if (len > size - 1)
        len = size - 1;
    memcpy(out, v, len);
    out[len] = 0;
    return K4X_RESULT_SUCCESS;
}

k4xResult k4xConfigSetString(const char* group, const char* name, const char* value, int overwrite)
{
    k4xConfigState* s = k4xConfigGetState();
    if (!s || !group || !name || !value)
        return K4X_RESULT_ERROR;
    // Has to precede the store, which builds the metric's name from the group name set here.
    k4xConfigSetGroupName(s, group, strlen(group));
    return k4xConfigStoreValue(name, k4xConfigHash(group, name), value, overwrite);
}

// The getters answer "not there" quietly while the service or its state
// is missing; they are also the trace core's settings reader.
static bool k4xConfigUp(void)
{
    // Reads the pointer directly, because k4xConfigGetState would raise its assertion when the
    // state is missing.
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_CONFIG) && g_k4xConfigGlobals.configState;
}

// The caller's buffer must hold K4X_CONFIG_VALUE_SIZE bytes, and longer values are cut to that. A
// service that is down gives an error without a record; null arguments and missing settings raise
// one.
extern "C" k4xResult k4xConfigGetString(const char* group, const char* name, char* out)
{
    if (!k4xConfigUp())
        return K4X_RESULT_ERROR;
    if (!group || !name || !out) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR, "Null ptr");
    }
    k4xConfigCheckerCheck(group, name);
    if (k4xConfigFindValue(k4xConfigHash(group, name), out, K4X_CONFIG_VALUE_SIZE) != 0) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_NOT_FOUND, K4X_ERROR_PRIORITY_MINOR,
                             "Configuration setting [%s] [%s] not found", group, name);
    }
    return K4X_RESULT_SUCCESS;
}

// Returns the full length of the value, or -1. The value is copied only if it fits with its
// terminator: 10 characters need a size of 11, and with 10 the call returns 10 and leaves out
// empty, so the caller can retry with a larger buffer.
extern "C" s32 k4xConfigGetStringWhole(const char* group, const char* name, char* out, u32 size)
{
    if (!out || size == 0)
        return -1;
    out[0] = 0;
    // The application getter's checks and records, then the whole value.
    char cut[K4X_CONFIG_VALUE_SIZE];
    if (k4xConfigGetString(group, name, cut) != 0)
        return -1;
    // Looked up again because cut may hold a shortened value; cut itself serves if this lookup
    // finds nothing.
    const char* v = k4xConfigValueOf(k4xConfigHash(group, name));
    size_t len = strlen(v != nullptr ? v : cut);
    if (len < size)
        memcpy(out, v != nullptr ? v : cut, len + 1);
    return (s32)len;
}

// Unlike the getter by name, this does not call the checker, having no group and name to give it.
extern "C" k4xResult k4xConfigGetStringHash(u32 hash, char* out)
{
    if (!k4xConfigUp())
        return K4X_RESULT_ERROR;
    if (!out) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR, "Null ptr");
    }
    if (k4xConfigFindValue(hash, out, K4X_CONFIG_VALUE_SIZE) != 0) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_NOT_FOUND, K4X_ERROR_PRIORITY_MINOR,
                             "Configuration setting [hash=%#x] not found", hash);
    }
    return K4X_RESULT_SUCCESS;
}

// Null group or name is left to k4xConfigGetString to report. *out keeps its value on every
// failure.
extern "C" k4xResult k4xConfigGetInt(const char* group, const char* name, int* out)
{
    if (!k4xConfigUp())
        return K4X_RESULT_ERROR;
    if (!out) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
    // The getter writes up to K4X_CONFIG_VALUE_SIZE bytes.
    char value[K4X_CONFIG_GETINT_BUFFER];
    // No record is raised here, since the string getter has already raised its own.
    if (k4xConfigGetString(group, name, value) != 0)
        return K4X_RESULT_ERROR;
    if (k4xConfigParseInt(value, out) != 0) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_PARSE, K4X_ERROR_PRIORITY_MAJOR,
                             "Config ([%s]%s) value (%s) could not be parsed as an integer", group, name,
                             value);
    }
    return K4X_RESULT_SUCCESS;
}

// The trace core's reader: k4xConfigGetInt without error records, so that
// a channel looked up first while the application runs leaves the
// application's pending error and detail alone.
static int k4xConfigTraceReader(const char* group, const char* name, int* out)
{
    if (!k4xConfigUp() || !group || !name || !out)
        return K4X_RESULT_ERROR;
    k4xConfigCheckerCheck(group, name);
    char value[K4X_CONFIG_GETINT_BUFFER];
    // Searches the store directly, as k4xConfigGetString would raise a record for a missing
    // setting.
    if (k4xConfigFindValue(k4xConfigHash(group, name), value, K4X_CONFIG_VALUE_SIZE) != 0)
        return K4X_RESULT_ERROR;
    return k4xConfigParseInt(value, out) != 0 ? K4X_RESULT_ERROR : K4X_RESULT_SUCCESS;
}

extern "C" k4xResult k4xConfigGetIntHash(u32 hash, int* out)
{
    if (!k4xConfigUp())
        return K4X_RESULT_ERROR;
    if (!out) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
    char value[K4X_CONFIG_GETINT_BUFFER];
    if (k4xConfigGetStringHash(hash, value) != 0)
        return K4X_RESULT_ERROR;
    if (k4xConfigParseInt(value, out) != 0) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_PARSE, K4X_ERROR_PRIORITY_MAJOR,
                             "Config (hash=%#x) value (%s) could not be parsed as an integer", hash, value);
    }
    return K4X_RESULT_SUCCESS;
}

// The array size in the parameter only documents the room needed; the compiler sees a plain
// pointer.
k4xResult k4xConfigGetK4XString(const char* name, char out[K4X_CONFIG_VALUE_SIZE])
{
    return k4xConfigGetString("k4x", name, out);
}

k4xResult k4xConfigGetK4XInt(const char* name, int* out)
{
    // *out is written only when the value parses.
    return k4xConfigGetInt("k4x", name, out);
}

// The default covers a missing setting, text that does not parse and a service that is down alike.
int k4xConfigGetK4XIntDefault(const char* name, int defaultValue)
{
    int v = defaultValue;
    if (k4xConfigGetInt("k4x", name, &v) != 0)
        return defaultValue;
    return v;
}

// The integer is passed on as parsed, not reduced to 0 or 1, so callers should test for nonzero.
int k4xConfigGetK4XBool(const char* name, bool defaultValue)
{
    return k4xConfigGetK4XIntDefault(name, defaultValue ? 1 : 0);
}

// Tries the i-th group with the i-th name, the shorter list repeating its
// last entry, until one is found; *foundAt is the pair's index.
template <typename Lookup>
static bool k4xConfigWalkPairs(const char* const* groups, const char* const* names, Lookup lookup,
                               int* foundAt)
{
    // Both lists must end in a null. Two groups and three names give the pairs 0-0, 1-1 and 1-2;
    // two groups and one name give 0-0 and 1-0.
    int gi = 0, ni = 0;
    for (int pair = 0;; ++pair) {
        if (!groups[gi] || !names[ni])
            return false;
        if (lookup(groups[gi], names[ni])) {
            *foundAt = pair;
            return true;
        }
        // Looking one entry ahead keeps each index on its list's last entry instead of stepping
        // onto the null.
        bool moreGroups = groups[gi + 1] != 0;
        bool moreNames = names[ni + 1] != 0;
        if (!moreGroups && !moreNames)
            return false;
        if (moreGroups)
            ++gi;
        if (moreNames)
            ++ni;
    }
}

// [newGroup]name, else [oldGroup]name, which is reported as deprecated.
// Id is the report's id; each instantiation keeps its own ignore flag.
template <unsigned Id, typename Lookup>
k4xResult GetDeprecated(const char* newGroup, const char* oldGroup, const char* name, Lookup lookup)
{
    const char* groups[] = {newGroup, oldGroup, 0};
    const char* names[] = {name, 0};
    int at = -1;
    if (!k4xConfigWalkPairs(groups, names, lookup, &at))
        return K4X_RESULT_ERROR;
    // Pair 0 is the new group, so any other index means the old one supplied the value, which the
    // lookup has already written.
    if (at != 0) {
        QZ_ASSERT_AS("DEPRECATED", Id, false, "i==1 && j==1", NULL,
                     "VFG setting '%s:%s' is depricated.  Please use '%s:%s' in future", oldGroup, name,
                     newGroup, name);
    }
    return K4X_RESULT_SUCCESS;
}

// A value in the new group that does not parse counts as not found, so the old group is tried then
// too.
k4xResult k4xConfigGetIntDeprecated(const char* newGroup, const char* oldGroup, const char* name, int* out)
{
    return GetDeprecated<22>(newGroup, oldGroup, name,
                             [out](const char* g, const char* n) { return k4xConfigGetInt(g, n, out) == 0; });
}

k4xResult k4xConfigGetStringDeprecated(const char* newGroup, const char* oldGroup, const char* name,
                                       char* out)
{
    return GetDeprecated<21>(newGroup, oldGroup, name, [out](const char* g, const char* n) {
        return k4xConfigGetString(g, n, out) == 0;
    });
}

// Skips leading blanks, tries the words and only then a number, writing *out only on success.
k4xResult k4xConfigParseInt(const char* text, int* out)
{
    if (!text || !out)
        return K4X_RESULT_ERROR;
    while (k4xConfigIsBlank((unsigned char)*text))
        ++text;
    if (k4xConfigPrefixNoCase(text, "true") || k4xConfigPrefixNoCase(text, "on")) {
        *out = 1;
        return K4X_RESULT_SUCCESS;
    }
    if (k4xConfigPrefixNoCase(text, "false") || k4xConfigPrefixNoCase(text, "off")) {
        *out = 0;
        return K4X_RESULT_SUCCESS;
    }
    s32 v = 0;
    // Scanned into a local, so that a failed scan leaves the caller's value, often a preset
    // default, untouched.
    if (k4xConfigScanInt(&text, &v) != 0)
        return K4X_RESULT_ERROR;
    *out = v;
    return K4X_RESULT_SUCCESS;
}
