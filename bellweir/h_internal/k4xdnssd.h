// The DNS-SD calls of dnssd.dll, the project's service-discovery library:
// browse for service instances of a type, resolve one to host, port and
// TXT record, look up a record of a host (its IPv4 address), register a
// service and update its TXT record. Every call that starts an operation
// gives back a reference; replies to it are queued inside the library and
// delivered, on the caller's thread, by DNSServiceProcessResult. The
// reference's socket (DNSServiceRefSockFD) turns readable whenever a reply
// is queued, so a caller can wait on it (select, WSAEventSelect).
// DNSServiceRefDeallocate ends the operation (a registration sends its
// goodbyes) and frees the reference; it may be called from inside one of
// the reference's own replies.
//
// Loaded at run time by name: the typedefs below are the entry points'
// types for GetProcAddress. On i686 calls and replies are __stdcall and the
// exports carry no decoration.
#ifndef K4XDNSSD_H
#define K4XDNSSD_H

#include <stdint.h>
#include <stddef.h>
#include <string.h>

#if defined(_WIN32) && defined(__i386__)
#define K4X_DNSSD_API __stdcall
#else
#define K4X_DNSSD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xDnssdRef* DNSServiceRef;
typedef struct k4xDnssdRecord* DNSRecordRef;  // NULL: the primary TXT record
typedef uint32_t DNSServiceFlags;
typedef int32_t DNSServiceErrorType;
typedef uintptr_t k4xDnssdSocket;  // a WinSock SOCKET

// Reply flags.
#define K4X_DNSSD_FLAG_MORE_COMING 0x1  // further replies follow in this delivery
#define K4X_DNSSD_FLAG_ADD         0x2  // found (set) or removed (clear)

// Results and reply error codes.
#define K4X_DNSSD_ERR_NONE                0
#define K4X_DNSSD_ERR_UNKNOWN             (-65537)
#define K4X_DNSSD_ERR_NO_MEMORY           (-65539)
#define K4X_DNSSD_ERR_BAD_PARAM           (-65540)
#define K4X_DNSSD_ERR_BAD_REFERENCE       (-65541)
#define K4X_DNSSD_ERR_UNSUPPORTED         (-65544)
#define K4X_DNSSD_ERR_NAME_CONFLICT       (-65548)
#define K4X_DNSSD_ERR_SERVICE_NOT_RUNNING (-65563)

#define K4X_DNSSD_INVALID_SOCKET ((k4xDnssdSocket) ~(uintptr_t)0)

// Reply of DNSServiceBrowse: one service instance of the type found (ADD)
// or gone. name is the instance's own text (one label, unescaped); type
// ("_x._tcp.") and domain ("local.") are dotted names.
typedef void(K4X_DNSSD_API* DNSServiceBrowseReply)(DNSServiceRef ref, DNSServiceFlags flags,
                                                   uint32_t interfaceIndex, DNSServiceErrorType error,
                                                   const char* name, const char* type, const char* domain,
                                                   void* context);

// Reply of DNSServiceResolve, again whenever SRV or TXT data change:
// fullName and host are dotted names, port is in network byte order, txt
// the TXT record's data (length-prefixed strings).
typedef void(K4X_DNSSD_API* DNSServiceResolveReply)(DNSServiceRef ref, DNSServiceFlags flags,
                                                    uint32_t interfaceIndex, DNSServiceErrorType error,
                                                    const char* fullName, const char* host, uint16_t port,
                                                    uint16_t txtLength, const unsigned char* txt,
                                                    void* context);

// Reply of DNSServiceQueryRecord: one record of the name and type found
// (ADD) or gone; data is the record's data (4 bytes, network order, for A).
typedef void(K4X_DNSSD_API* DNSServiceQueryRecordReply)(DNSServiceRef ref, DNSServiceFlags flags,
                                                        uint32_t interfaceIndex, DNSServiceErrorType error,
                                                        const char* fullName, uint16_t rrtype,
                                                        uint16_t rrclass, uint16_t dataLength,
                                                        const void* data, uint32_t ttl, void* context);

// Reply of DNSServiceRegister once the name is claimed on the network
// (ADD), with the name finally used: a name taken by another service gets
// " (2)", " (3)", ... appended.
typedef void(K4X_DNSSD_API* DNSServiceRegisterReply)(DNSServiceRef ref, DNSServiceFlags flags,
                                                     DNSServiceErrorType error, const char* name,
                                                     const char* type, const char* domain, void* context);

// Delivers every reply queued for ref on the calling thread and returns;
// returns at once when none is queued.
typedef DNSServiceErrorType(K4X_DNSSD_API* k4xDnssdProcessResultFn)(DNSServiceRef ref);
// Ends the operation and frees ref.
typedef void(K4X_DNSSD_API* k4xDnssdRefDeallocateFn)(DNSServiceRef ref);
// The socket that is readable while replies are queued for ref.
typedef k4xDnssdSocket(K4X_DNSSD_API* k4xDnssdRefSockFDFn)(DNSServiceRef ref);
// flags must be 0; interfaceIndex 0 means every interface; domain NULL or
// "" means "local.".
typedef DNSServiceErrorType(K4X_DNSSD_API* k4xDnssdBrowseFn)(DNSServiceRef* ref, DNSServiceFlags flags,
                                                             uint32_t interfaceIndex, const char* type,
                                                             const char* domain, DNSServiceBrowseReply reply,
                                                             void* context);
typedef DNSServiceErrorType(K4X_DNSSD_API* k4xDnssdResolveFn)(DNSServiceRef* ref, DNSServiceFlags flags,
                                                              uint32_t interfaceIndex, const char* name,
                                                              const char* type, const char* domain,
                                                              DNSServiceResolveReply reply, void* context);
// name NULL or "" uses the computer's name; host must be NULL or "" (this
// computer); port in network byte order; txt NULL with length 0 gives an
// empty TXT record.
typedef DNSServiceErrorType(K4X_DNSSD_API* k4xDnssdRegisterFn)(DNSServiceRef* ref, DNSServiceFlags flags,
                                                               uint32_t interfaceIndex, const char* name,
                                                               const char* type, const char* domain,
                                                               const char* host, uint16_t port,
                                                               uint16_t txtLength, const void* txt,
                                                               DNSServiceRegisterReply reply, void* context);
// Replaces the registration's TXT record (record NULL) and announces it;
// ttl 0 keeps the default.
typedef DNSServiceErrorType(K4X_DNSSD_API* k4xDnssdUpdateRecordFn)(DNSServiceRef ref, DNSRecordRef record,
                                                                   DNSServiceFlags flags, uint16_t dataLength,
                                                                   const void* data, uint32_t ttl);
typedef DNSServiceErrorType(K4X_DNSSD_API* k4xDnssdQueryRecordFn)(
    DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex, const char* fullName, uint16_t rrtype,
    uint16_t rrclass, DNSServiceQueryRecordReply reply, void* context);

// The eight calls as a client finds them in the library, in this order.
typedef struct k4xDnssdCalls {
    k4xDnssdProcessResultFn processResult;
    k4xDnssdRefDeallocateFn refDeallocate;
    k4xDnssdRefSockFDFn refSockFD;
    k4xDnssdBrowseFn browse;
    k4xDnssdResolveFn resolve;
    k4xDnssdRegisterFn registerService;
    k4xDnssdUpdateRecordFn updateRecord;
    k4xDnssdQueryRecordFn queryRecord;
} k4xDnssdCalls;

// Fills calls by name through symbol(module, name); 1 when every call was
// found, else 0.
static inline int k4xDnssdFindCalls(k4xDnssdCalls* calls, void* module,
                                    void* (*symbol)(void* module, const char* name))
{
    static const char* const names[] = {"DNSServiceProcessResult", "DNSServiceRefDeallocate",
                                        "DNSServiceRefSockFD",     "DNSServiceBrowse",
                                        "DNSServiceResolve",       "DNSServiceRegister",
                                        "DNSServiceUpdateRecord",  "DNSServiceQueryRecord"};
    void* found[sizeof names / sizeof names[0]];
    int all = 1;
    unsigned i;
    typedef char kOneNamePerCall[sizeof found == sizeof(k4xDnssdCalls) ? 1 : -1];
    (void)sizeof(kOneNamePerCall);
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        found[i] = symbol(module, names[i]);
        all = all && found[i] != NULL;
    }
    memcpy(calls, found, sizeof found);
    return all;
}

DNSServiceErrorType K4X_DNSSD_API DNSServiceProcessResult(DNSServiceRef ref);
void K4X_DNSSD_API DNSServiceRefDeallocate(DNSServiceRef ref);
k4xDnssdSocket K4X_DNSSD_API DNSServiceRefSockFD(DNSServiceRef ref);
DNSServiceErrorType K4X_DNSSD_API DNSServiceBrowse(DNSServiceRef* ref, DNSServiceFlags flags,
                                                   uint32_t interfaceIndex, const char* type,
                                                   const char* domain, DNSServiceBrowseReply reply,
                                                   void* context);
DNSServiceErrorType K4X_DNSSD_API DNSServiceResolve(DNSServiceRef* ref, DNSServiceFlags flags,
                                                    uint32_t interfaceIndex, const char* name,
                                                    const char* type, const char* domain,
                                                    DNSServiceResolveReply reply, void* context);
DNSServiceErrorType K4X_DNSSD_API DNSServiceRegister(DNSServiceRef* ref, DNSServiceFlags flags,
                                                     uint32_t interfaceIndex, const char* name,
                                                     const char* type, const char* domain, const char* host,
                                                     uint16_t port, uint16_t txtLength, const void* txt,
                                                     DNSServiceRegisterReply reply, void* context);
DNSServiceErrorType K4X_DNSSD_API DNSServiceUpdateRecord(DNSServiceRef ref, DNSRecordRef record,
                                                         DNSServiceFlags flags, uint16_t dataLength,
                                                         const void* data, uint32_t ttl);
DNSServiceErrorType K4X_DNSSD_API DNSServiceQueryRecord(DNSServiceRef* ref, DNSServiceFlags flags,
                                                        uint32_t interfaceIndex, const char* fullName,
                                                        uint16_t rrtype, uint16_t rrclass,
                                                        DNSServiceQueryRecordReply reply, void* context);

#ifdef __cplusplus
}
#endif

#endif
