// dnssd.dll's calls as a client sees them, in one process, inside the
// test namespace (the library multicasts): replies only through
// DNSServiceProcessResult on the caller's thread, the reference's socket
// readable while replies wait, a reference deallocated from inside its
// own reply, our own service found, resolved, updated and removed, and
// bad arguments.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "k4x_wait.h"
#include "k4xdnssd.h"

namespace {


// Loads the library once for the whole suite and keeps its call table in statics, so the cases
// share one loaded copy.
class DnssdApi : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        std::string path = "Z:" + std::string(K4X_DNSSD_PATH);
        // LoadLibraryA expects backslashes, so /b/x.dll is turned into Z:\b\x.dll.
        for (auto& c : path)
            if (c == '/')
                c = '\\';
        module_ = LoadLibraryA(path.c_str());
        ASSERT_TRUE(module_) << path;
        // The lambda captures nothing and so can be passed as the plain function pointer the
        // lookup takes.
        auto symbol = [](void* m, const char* n) { return (void*)GetProcAddress((HMODULE)m, n); };
        ASSERT_TRUE(k4xDnssdFindCalls(&api_, module_, symbol));
    }

    // Looks without consuming: replies stay queued. A timeout and a select error both give false,
    // and ms = 0 is a pure poll.
    static bool readable(DNSServiceRef ref, int ms)
    {
        fd_set s;
        FD_ZERO(&s);
        FD_SET((SOCKET)api_.refSockFD(ref), &s);
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        return select(0, &s, nullptr, nullptr, &tv) == 1;
    }

    // Processes the replies of refs as their sockets turn readable, until
    // done() or ms pass.
    template <typename Done>
    static bool pumpUntil(std::vector<DNSServiceRef*> refs, int ms, Done done)
    {
        // The list holds the addresses of the callers' variables, not their values, because
        // callbacks fill and clear them during the wait. A null one is skipped, and one set by a
        // reply is served from then on.
        return k4xtest::WaitUntil(
            [&] {
                if (done())
                    return true;
                for (DNSServiceRef* r : refs) {
                    // The variable is read afresh here, since a reply handled just before may have
                    // released it. The 5 ms wait per reference also keeps the loop from spinning.
                    if (*r && readable(*r, 5)) {
                        EXPECT_EQ(K4X_DNSSD_ERR_NONE, api_.processResult(*r));
                    }
                }
                return done();
            },
            "the replies", ms);
    }

    static HMODULE module_;
    static k4xDnssdCalls api_;
};

HMODULE DnssdApi::module_;
k4xDnssdCalls DnssdApi::api_;

// Handed to onRegister as its context, so it must outlive the registration.
struct RegisterSeen {
    int calls = 0;
    DWORD thread = 0;
    DNSServiceFlags flags = 0;
    std::string name;
};

void K4X_DNSSD_API onRegister(DNSServiceRef, DNSServiceFlags flags, DNSServiceErrorType error,
                              const char* name, const char*, const char*, void* context)
{
    RegisterSeen* s = (RegisterSeen*)context;
    EXPECT_EQ(K4X_DNSSD_ERR_NONE, error);
    ++s->calls;
    // Kept so that the case can compare it with its own thread; a reply run on a library thread
    // would show up as a different id.
    s->thread = GetCurrentThreadId();
    s->flags = flags;
    s->name = name;
}

TEST_F(DnssdApi, RepliesRunOnTheCallersThreadWhenItAsks)
{
    RegisterSeen seen;
    DNSServiceRef reg = nullptr;
    ASSERT_EQ(K4X_DNSSD_ERR_NONE, api_.registerService(&reg, 0, 0, "ApiSvc", "_k4xapi._tcp", nullptr, nullptr,
                                                       htons(4242), 0, nullptr, onRegister, &seen));
    // Probing takes most of a second: nothing is queued yet, and
    // ProcessResult returns at once.
    DWORD t0 = GetTickCount();
    EXPECT_EQ(K4X_DNSSD_ERR_NONE, api_.processResult(reg));
    EXPECT_LT(GetTickCount() - t0, (DWORD)k4xtest::Scaled(1000));
    EXPECT_EQ(0, seen.calls);
    EXPECT_FALSE(readable(reg, 0));

    ASSERT_TRUE(readable(reg, 5000));
    // Gives the library time to make the mistake the next line looks for: running the callback by
    // itself once the reply is ready.
    Sleep(300);
    EXPECT_EQ(0, seen.calls);  // queued, not run, until asked
    EXPECT_EQ(K4X_DNSSD_ERR_NONE, api_.processResult(reg));
    // The callback has already run when processResult returns, so its effects can be checked
    // without waiting.
    EXPECT_EQ(1, seen.calls);
    EXPECT_EQ(GetCurrentThreadId(), seen.thread);
    // An exact match: with a single reply queued, the more-coming flag must not be set.
    EXPECT_EQ((DNSServiceFlags)K4X_DNSSD_FLAG_ADD, seen.flags);
    EXPECT_EQ("ApiSvc", seen.name);
    EXPECT_FALSE(readable(reg, 0));  // emptied
    api_.refDeallocate(reg);
}

// One context for the three callbacks, each of which may start the next stage and store its
// reference here. It carries the call table because free functions cannot reach the fixture's
// protected one.
struct Client {
    k4xDnssdCalls* api;
    DNSServiceRef browse = nullptr, resolve = nullptr, query = nullptr;
    std::vector<std::string> found, removed, resolved, addresses;
    int queryCalls = 0;
};

void K4X_DNSSD_API onQuery(DNSServiceRef ref, DNSServiceFlags flags, uint32_t, DNSServiceErrorType,
                           const char*, uint16_t rrtype, uint16_t, uint16_t len, const void* data, uint32_t,
                           void* context)
{
    Client* c = (Client*)context;
    ++c->queryCalls;
    if ((flags & K4X_DNSSD_FLAG_ADD) && rrtype == 1 && len == 4) {
        const unsigned char* a = (const unsigned char*)data;
        c->addresses.push_back(std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
                               std::to_string(a[2]) + "." + std::to_string(a[3]));
    }
    if (!(flags & K4X_DNSSD_FLAG_MORE_COMING)) {
        c->api->refDeallocate(ref);  // inside its own reply
        // The wait loop reads this variable through its address; left set, it would lead to a call
        // on the reference just deallocated.
        c->query = nullptr;
    }
}

// Records host, port and the raw TXT bytes in one string, length bytes included, so the case can
// search for the exact record.
void K4X_DNSSD_API onResolve(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*,
                             const char* host, uint16_t port, uint16_t txtLen, const unsigned char* txt,
                             void* context)
{
    Client* c = (Client*)context;
    c->resolved.push_back(std::string(host) + " " + std::to_string(ntohs(port)) + " " +
                          std::string((const char*)txt, txtLen));
    // Asks for the address once. The second resolve reply, caused by the TXT update, finds an
    // address already there and starts no new query.
    if (!c->query && c->addresses.empty()) {
        EXPECT_EQ(K4X_DNSSD_ERR_NONE, c->api->queryRecord(&c->query, 0, 0, host, 1, 1, onQuery, c));
    }
}

void K4X_DNSSD_API onBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType,
                            const char* name, const char* type, const char* domain, void* context)
{
    Client* c = (Client*)context;
    if (!(flags & K4X_DNSSD_FLAG_ADD)) {
        c->removed.push_back(name);
        return;
    }
    c->found.push_back(name);
    // The first instance found is the one resolved; any further one would still be listed in
    // found, where the case expects exactly one.
    if (!c->resolve) {
        EXPECT_EQ(K4X_DNSSD_ERR_NONE, c->api->resolve(&c->resolve, 0, 0, name, type, domain, onResolve, c));
    }
}

TEST_F(DnssdApi, OwnServiceIsFoundResolvedUpdatedAndRemoved)
{
    RegisterSeen seen;
    DNSServiceRef reg = nullptr;
    // A length byte of 3, then the three characters k=v.
    const unsigned char txt[] = {3, 'k', '=', 'v'};
    ASSERT_EQ(K4X_DNSSD_ERR_NONE, api_.registerService(&reg, 0, 0, "Own Svc", "_k4xown._tcp", "local.", "",
                                                       htons(5151), sizeof txt, txt, onRegister, &seen));
    Client c;
    c.api = &api_;
    ASSERT_EQ(K4X_DNSSD_ERR_NONE, api_.browse(&c.browse, 0, 0, "_k4xown._tcp", nullptr, onBrowse, &c));
    // resolve and query are still null here; the callbacks set them while the wait below is
    // running.
    std::vector<DNSServiceRef*> refs = {&reg, &c.browse, &c.resolve, &c.query};
    // The registration reply and the address come from separate references in no fixed order, so
    // both are awaited.
    ASSERT_TRUE(pumpUntil(refs, 8000, [&] { return !c.addresses.empty() && seen.calls; }))
        << "found " << c.found.size() << " resolved " << c.resolved.size();
    EXPECT_EQ("Own Svc", seen.name);
    ASSERT_EQ(1u, c.found.size());
    EXPECT_EQ("Own Svc", c.found[0]);
    ASSERT_EQ(1u, c.resolved.size());
    // The machine's own host name comes first and varies, so the search starts at its ".local."
    // ending. The byte 3 after the port is the TXT length.
    EXPECT_NE(std::string::npos, c.resolved[0].find(".local. 5151 \x03k=v")) << c.resolved[0];
    EXPECT_EQ("127.0.0.1", c.addresses[0]);
    EXPECT_EQ(nullptr, c.query);  // released inside its reply, and nothing broke

    const unsigned char txt2[] = {3, 'k', '=', 'w', 3, 'b', '=', '2'};
    // The null record stands for the service's own TXT record. The open resolve must report the
    // change by itself, as a second entry in resolved.
    EXPECT_EQ(K4X_DNSSD_ERR_NONE, api_.updateRecord(reg, nullptr, 0, sizeof txt2, txt2, 0));
    ASSERT_TRUE(pumpUntil(refs, 5000, [&] { return c.resolved.size() == 2; }));
    // The literal is split because b is a hex digit: written together, \x03b would be read as one
    // character, 0x3B.
    EXPECT_NE(std::string::npos, c.resolved[1].find(" 5151 \x03k=w\x03"
                                                    "b=2"))
        << c.resolved[1];

    api_.refDeallocate(reg);
    // The wait below still holds the address of this variable, and null makes it skip the
    // withdrawn registration.
    reg = nullptr;
    ASSERT_TRUE(pumpUntil(refs, 5000, [&] { return !c.removed.empty(); }));
    EXPECT_EQ("Own Svc", c.removed[0]);
    // The query was already deallocated inside its reply, so two references are left to give back.
    api_.refDeallocate(c.resolve);
    api_.refDeallocate(c.browse);
}

// Does nothing, but gives the browse calls a valid callback, so a refusal is due to the argument
// under test.
void K4X_DNSSD_API noBrowse(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*,
                            const char*, const char*, void*)
{}

TEST_F(DnssdApi, BadArgumentsAndReferencesAreRefused)
{
    DNSServiceRef r = nullptr;
    // One argument is wrong at a time: no place for the reference, no callback, a type without its
    // leading underscore, and no type at all.
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_PARAM, api_.browse(nullptr, 0, 0, "_a._tcp", nullptr, noBrowse, nullptr));
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_PARAM, api_.browse(&r, 0, 0, "_a._tcp", nullptr, nullptr, nullptr));
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_PARAM,
              api_.browse(&r, 0, 0, "no-underscore._tcp", nullptr, noBrowse, nullptr));
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_PARAM, api_.browse(&r, 0, 0, nullptr, nullptr, noBrowse, nullptr));
    // The refused calls must leave the caller's reference as it was.
    EXPECT_EQ(nullptr, r);
    RegisterSeen seen;
    // Registering for another host is well-formed but not offered, so it gets a different code
    // from the malformed calls around it.
    EXPECT_EQ(K4X_DNSSD_ERR_UNSUPPORTED,
              api_.registerService(&r, 0, 0, "x", "_a._tcp", nullptr, "elsewhere.local.", htons(1), 0,
                                   nullptr, onRegister, &seen));
    // The length byte promises 9 characters and one follows, so the record runs past its end.
    const unsigned char badTxt[] = {9, 'k'};
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_PARAM,
              api_.registerService(&r, 0, 0, "x", "_a._tcp", nullptr, nullptr, htons(1), sizeof badTxt,
                                   badTxt, onRegister, &seen));
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_PARAM, api_.registerService(&r, 0, 0, "x", "_a._tcp", nullptr, nullptr,
                                                            htons(1), 4, nullptr, onRegister, &seen));

    DNSServiceRef b = nullptr;
    ASSERT_EQ(K4X_DNSSD_ERR_NONE, api_.browse(&b, 0, 0, "_a._tcp", nullptr, noBrowse, nullptr));
    // The browse reference is live but of the wrong kind: there is no registration behind it to
    // update.
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_REFERENCE, api_.updateRecord(b, nullptr, 0, 0, nullptr, 0));
    DNSServiceRef reg = nullptr;
    ASSERT_EQ(K4X_DNSSD_ERR_NONE, api_.registerService(&reg, 0, 0, "x", "_a._tcp", nullptr, nullptr, htons(1),
                                                       0, nullptr, onRegister, &seen));
    // The address of seen serves as some non-null record; here the library takes null, meaning the
    // service's own TXT record.
    EXPECT_EQ(K4X_DNSSD_ERR_UNSUPPORTED, api_.updateRecord(reg, (DNSRecordRef)&seen, 0, 0, nullptr, 0));
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_PARAM, api_.updateRecord(reg, nullptr, 0, 3, nullptr, 0));
    api_.refDeallocate(reg);
    api_.refDeallocate(b);

    // References that are not (or no longer) live are recognised.
    int notARef = 0;
    // A non-null pointer the library did not hand out, so a null check alone would not catch it.
    DNSServiceRef bogus = (DNSServiceRef)&notARef;
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_REFERENCE, api_.processResult(bogus));
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_REFERENCE, api_.processResult(nullptr));
    EXPECT_EQ(K4X_DNSSD_INVALID_SOCKET, api_.refSockFD(bogus));
    EXPECT_EQ(K4X_DNSSD_ERR_BAD_REFERENCE, api_.updateRecord(bogus, nullptr, 0, 0, nullptr, 0));
    // Deallocation returns nothing to compare; the check is that both calls come back.
    api_.refDeallocate(bogus);
    api_.refDeallocate(nullptr);
}

}  // namespace
