// A recording stand-in for dnssd.dll, built as dnssd.dll beside the tests
// that use it, so that the extension loads it in place of the real one.
// It records every call and every reference, and answers only what a test
// tells it to (apart from registrations, which it confirms at once unless
// told to withhold). A reference's socket turns readable exactly while
// replies are queued for it, as the real library's does.
#ifndef DNSSD_DOUBLE_H
#define DNSSD_DOUBLE_H

#include <stdint.h>

#ifdef DNSSD_DOUBLE_BUILD
#define DOUBLE_API __declspec(dllexport)
#else
#define DOUBLE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum DoubleKind { DOUBLE_BROWSE = 1, DOUBLE_RESOLVE, DOUBLE_QUERY, DOUBLE_REGISTER };

// Behaviour bits of DoubleReset.
enum {
    // ProcessResult on a reference with nothing queued blocks (as the real
    // library's read does) until a reply comes, at most 3 s; counted.
    DOUBLE_BLOCK_WHEN_IDLE = 1,
    DOUBLE_WITHHOLD_REGISTER = 2,  // no register reply until DoubleRegistered
    DOUBLE_FAIL_BROWSE = 4,        // these calls answer an error
    DOUBLE_FAIL_RESOLVE = 8,
    DOUBLE_FAIL_QUERY = 16,
    DOUBLE_FAIL_REGISTER = 32,
};

#define DOUBLE_TEXT     256
#define DOUBLE_TXT_KEPT 1024

typedef struct DoubleRef {
    int id;  // 1, 2, ... in creation order
    int kind;
    int live;           // not deallocated
    int deallocations;  // 1 once deallocated; more is a fault
    int replies;        // delivered by ProcessResult
    uint32_t interfaceIndex;
    char name[DOUBLE_TEXT];  // browse: the type; query: the full name
    char type[DOUBLE_TEXT];
    char domain[DOUBLE_TEXT];
    uint16_t port;  // register: host byte order
    uint16_t rrtype, rrclass;
    uint32_t txtLength;  // register, then the last update
    uint8_t txt[DOUBLE_TXT_KEPT];
    int updates;
} DoubleRef;

typedef struct DoubleStats {
    int badCalls;      // calls on unknown or deallocated references
    int blockedCalls;  // ProcessResult calls that had to wait
    int processCalls;
} DoubleStats;

DOUBLE_API void DoubleReset(unsigned behaviour);
DOUBLE_API void DoubleSetBehaviour(unsigned behaviour);
// The id of the nth (0-based) reference of the kind whose name matches
// (NULL: any), live or not; 0 for none.
DOUBLE_API int DoubleFind(int kind, const char* name, int nth);
DOUBLE_API int DoubleCount(int kind, int liveOnly);
DOUBLE_API int DoubleGetRef(int id, DoubleRef* out);
DOUBLE_API void DoubleGetStats(DoubleStats* out);
// Queue one reply for reference id (type and domain of a browse reply are
// the browse's).
DOUBLE_API void DoubleBrowse(int id, uint32_t flags, const char* name);
DOUBLE_API void DoubleResolve(int id, const char* host, uint16_t portHostOrder, const void* txt,
                              uint16_t txtLength);
DOUBLE_API void DoubleQuery(int id, uint32_t flags, const void* data, uint16_t length);
DOUBLE_API void DoubleRegistered(int id, const char* name);

#ifdef __cplusplus
}
#endif

#endif
