// The configuration store's state, shared by the store, the .vfg reader
// and the checker.
#ifndef K4XCONFIG_INTERNAL_H
#define K4XCONFIG_INTERNAL_H

#include "k4xconfig.h"
#include "k4xconfig_array.h"
#include "k4xconfig_deps.h"

struct k4xConfigEntry {
    u32 hash;    // group then name
    s32 offset;  // first character of the value in m_Values
};

#define K4X_CONFIG_GROUP_NAME_SIZE 512

struct k4xConfigState {
    k4xConfigArray<k4xConfigEntry> entries;
    k4xConfigArray<char> values;
    u32 groupHash;       // 0: no group
    bool conditionFlag;  // assignments are stored only while true
    const char* osName;
    const char* className;
    u32 deviceId;
    const char* fileName;
    s32 lineCount;                               // lines completed in the current file
    char groupName[K4X_CONFIG_GROUP_NAME_SIZE];  // upper-cased
};

// The state, or null (with an assertion) before init: callers then fail.
k4xConfigState* k4xConfigGetState(void);

k4xResult k4xConfigStoreValue(const char* name, u32 hash, const char* value, int overwrite);
s32 k4xConfigInternValue(const char* value);
// Copies at most size - 1 characters of the value and a terminator.
k4xResult k4xConfigFindValue(u32 hash, char* out, u32 size);
// Upper-cased copy of group into the current group name.
void k4xConfigSetGroupName(k4xConfigState* s, const char* group, size_t length);

// Character source the reader reads a file through.
struct k4xConfigSource {
    s32 (*getChar)(void* context);  // 0..255, or -1 at the end
    bool (*atEnd)(void* context);
    void* context;
};
k4xResult k4xConfigReadSource(const k4xConfigSource* source, const char* osName, const char* className,
                              u32 deviceId, const char* fileName);

// Blanks as the reader counts them: space and tab to CR.
static inline bool k4xConfigIsBlank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

#endif
