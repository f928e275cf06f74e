// A small program that drives dnssd.dll the way a client does (loaded by
// name, the eight entry points looked up), for the tests and benchmarks
// against a real mDNS peer. It prints one line per reply on stdout and
// reads commands on stdin.
//
//   dnssd_probe [--dll PATH] browse TYPE
//       browse; every instance found is resolved and its host's address
//       queried: "found NAME", "resolved NAME HOST PORT TXT1|TXT2...",
//       "address NAME A.B.C.D", "removed NAME".
//   dnssd_probe [--dll PATH] register NAME TYPE PORT [TXT...]
//       "registered NAME" with the name finally used; stdin commands
//       "update TXT..." (replace the TXT record) and "quit" (deallocate:
//       goodbyes; then "deallocated").
//   dnssd_probe [--dll PATH] bench-browse TYPE NAME
//       per stdin line "go": browse until NAME's address is known, print
//       "elapsed MS" (from the browse call), deallocate everything.
//   dnssd_probe [--dll PATH] bench-register TYPE PORT
//       per stdin line "go NAME": register NAME; "stop": deallocate.
// Ends on "quit" or end of input.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "k4xdnssd.h"

namespace {

// Filled once by loadApi before anything else uses it; the reply callbacks start further calls
// through it too.
k4xDnssdCalls api;

void* Symbol(void* module, const char* name)
{
    return (void*)GetProcAddress((HMODULE)module, name);
}

// Errors go to stdout, where the driving test reads its replies. The module handle is not kept or
// freed: the table's pointers lead into the library until the program ends.
bool loadApi(const char* path)
{
    HMODULE m = LoadLibraryA(path);
    if (!m) {
        printf("error load %s %lu\n", path, GetLastError());
        return false;
    }
    if (!k4xDnssdFindCalls(&api, m, Symbol)) {
        printf("error symbol\n");
        return false;
    }
    return true;
}

// Output to a pipe is normally held back until a buffer fills; the flush lets the reader see and
// time a line as soon as it is written.
void say(const std::string& line)
{
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// ---- stdin lines, read on a thread of their own ----
CRITICAL_SECTION g_inputLock;
// Filled by the reader thread and emptied by the main loop. This queue and the end flag are
// touched under g_inputLock.
std::deque<std::string> g_input;
bool g_inputEnded = false;

// fgets blocks, so it gets a thread of its own and the main loop can keep serving replies. A line
// of more than 4095 bytes arrives as several commands.
DWORD WINAPI readInput(void*)
{
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        size_t n = strlen(line);
        // Removes "\r\n" as well as "\n". The test of n comes first, so a line that becomes empty
        // is not indexed before its start.
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        EnterCriticalSection(&g_inputLock);
        g_input.push_back(line);
        LeaveCriticalSection(&g_inputLock);
    }
    EnterCriticalSection(&g_inputLock);
    g_inputEnded = true;
    LeaveCriticalSection(&g_inputLock);
    return 0;
}

// false at the end of input
bool nextCommand(std::string* out)
{
    // Does not wait: false means that no line is there at the moment. When the queue is empty and
    // the input has ended, the answer is "quit", so a closed pipe shuts the program down the same
    // way as the command.
    EnterCriticalSection(&g_inputLock);
    bool have = !g_input.empty();
    if (have) {
        *out = g_input.front();
        g_input.pop_front();
    } else if (g_inputEnded) {
        *out = "quit";
        have = true;
    }
    LeaveCriticalSection(&g_inputLock);
    return have;
}

// Splits at runs of spaces and drops empty pieces: "update  a=1" gives "update" and "a=1". A TXT
// string sent on stdin therefore cannot hold a space, though one from the command line can.
std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> v;
    size_t p = 0;
    while (p < s.size()) {
        size_t q = s.find(' ', p);
        if (q == std::string::npos)
            q = s.size();
        if (q > p)
            v.push_back(s.substr(p, q - p));
        p = q + 1;
    }
    return v;
}

// Builds TXT record data, where a length byte stands before each string: "k=v" and "b" become 3 k
// = v 1 b. The length has one byte, so a string may have at most 255 characters.
std::vector<unsigned char> txtData(const std::vector<std::string>& strings, size_t from)
{
    std::vector<unsigned char> v;
    for (size_t i = from; i < strings.size(); ++i) {
        v.push_back((unsigned char)strings[i].size());
        v.insert(v.end(), strings[i].begin(), strings[i].end());
    }
    return v;
}

std::string txtText(uint16_t len, const unsigned char* txt)
{
    std::string s;
    size_t p = 0;
    while (p < len) {
        size_t n = txt[p++];
        // A length that points past the end stops the walk before the copy. With the two bytes 9
        // and 'k', p is 1 and 1 + 9 exceeds 2, so nothing is appended.
        if (p + n > len)
            break;
        if (!s.empty())
            s += '|';
        s.append((const char*)txt + p, n);
        p += n;
    }
    return s;
}

// ---- the references in use, waited on together ----
std::vector<DNSServiceRef> g_refs;

void track(DNSServiceRef r)
{
    g_refs.push_back(r);
}

// Takes the reference off the list before deallocating it, so pump cannot ask a dead one for its
// socket. One that is not on the list is left alone, so a second release does nothing.
void release(DNSServiceRef r)
{
    for (size_t i = 0; i < g_refs.size(); ++i)
        if (g_refs[i] == r) {
            g_refs.erase(g_refs.begin() + (ptrdiff_t)i);
            api.refDeallocate(r);
            return;
        }
}

void releaseAll()
{
    while (!g_refs.empty())
        release(g_refs.back());
}

// Runs the replies of every readable reference, waiting up to ms.
void pump(int ms)
{
    fd_set readable;
    FD_ZERO(&readable);
    for (DNSServiceRef r : g_refs)
        FD_SET((SOCKET)api.refSockFD(r), &readable);
    // Winsock's select fails at once when it is given no sockets; without this sleep the main loop
    // would spin while idle.
    if (g_refs.empty()) {
        Sleep(ms);
        return;
    }
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &tv) <= 0)
        return;
    std::vector<DNSServiceRef> ready;
    // The readable references are copied out first, because the replies run below add to and
    // remove from g_refs, which would invalidate a loop over it.
    for (DNSServiceRef r : g_refs)
        if (FD_ISSET((SOCKET)api.refSockFD(r), &readable))
            ready.push_back(r);
    for (DNSServiceRef r : ready) {
        // An earlier reply in this round may have released this reference, so it is looked up
        // again before use.
        bool still = false;
        for (DNSServiceRef t : g_refs)
            still = still || t == r;
        if (still)
            api.processResult(r);
    }
}

// ---- browse, resolve, address ----
struct Found {
    std::string name, type, domain;
};
std::map<DNSServiceRef, Found> g_resolving;  // resolve and query refs -> instance
// main sets the wanted name, onQuery raises the flag when that name's address arrives, and the
// main loop does the teardown once pump has returned.
std::string g_benchName;
bool g_benchDone = false;

void K4X_DNSSD_API onQuery(DNSServiceRef ref, DNSServiceFlags flags, uint32_t, DNSServiceErrorType error,
                           const char*, uint16_t rrtype, uint16_t, uint16_t len, const void* data, uint32_t,
                           void*)
{
    // Type 1 is an IPv4 address record, whose data is exactly four bytes in printing order.
    if (error == 0 && (flags & K4X_DNSSD_FLAG_ADD) && rrtype == 1 && len == 4) {
        const unsigned char* a = (const unsigned char*)data;
        char text[64];
        snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        say("address " + g_resolving[ref].name + " " + text);
        if (g_resolving[ref].name == g_benchName)
            g_benchDone = true;
    }
    // Without the more-coming flag this batch is complete and the query has served its purpose,
    // also after an error. The map entry goes as well, so a later reference with the same pointer
    // value cannot find an old instance.
    if (!(flags & K4X_DNSSD_FLAG_MORE_COMING)) {
        g_resolving.erase(ref);
        release(ref);  // from inside its own reply
    }
}

// The resolve stays open after its reply, so a changed TXT record brings another call, another
// "resolved" line and a new address query.
void K4X_DNSSD_API onResolve(DNSServiceRef ref, DNSServiceFlags, uint32_t interfaceIndex,
                             DNSServiceErrorType error, const char*, const char* host, uint16_t port,
                             uint16_t txtLen, const unsigned char* txt, void*)
{
    if (error)
        return;
    // This reference stays valid while the query is added to the map below, since inserting into a
    // std::map does not move its other elements.
    const Found& f = g_resolving[ref];
    char portText[16];
    snprintf(portText, sizeof portText, "%u", ntohs(port));
    say("resolved " + f.name + " " + host + " " + portText + " " + txtText(txtLen, txt));
    DNSServiceRef q = nullptr;
    // The two 1s ask for an IPv4 address record of the Internet class, on the interface where the
    // instance was resolved.
    if (api.queryRecord(&q, 0, interfaceIndex, host, 1, 1, onQuery, nullptr) == 0) {
        track(q);
        g_resolving[q] = f;
    }
}

void K4X_DNSSD_API onBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                            DNSServiceErrorType error, const char* name, const char* type, const char* domain,
                            void*)
{
    if (error)
        return;
    if (!(flags & K4X_DNSSD_FLAG_ADD)) {
        say(std::string("removed ") + name);
        return;
    }
    say(std::string("found ") + name + " " + type + " " + domain);
    DNSServiceRef r = nullptr;
    if (api.resolve(&r, 0, interfaceIndex, name, type, domain, onResolve, nullptr) == 0) {
        // Replies run inside processResult, which pump calls on this same thread, so the entry is
        // in place before onResolve can look it up.
        track(r);
        g_resolving[r] = Found{name, type, domain};
    }
}

bool startBrowse(const char* type)
{
    DNSServiceRef b = nullptr;
    DNSServiceErrorType rc = api.browse(&b, 0, 0, type, nullptr, onBrowse, nullptr);
    if (rc) {
        say("error browse " + std::to_string(rc));
        return false;
    }
    track(b);
    return true;
}

// ---- register ----
void K4X_DNSSD_API onRegister(DNSServiceRef, DNSServiceFlags flags, DNSServiceErrorType error,
                              const char* name, const char*, const char*, void*)
{
    if (error == 0 && (flags & K4X_DNSSD_FLAG_ADD))
        say(std::string("registered ") + name);
}

// Takes the port in host order and converts it. Returns null after printing the error; on success
// the reference is also tracked, so the common release covers it.
DNSServiceRef startRegister(const char* name, const char* type, int port,
                            const std::vector<unsigned char>& txt)
{
    DNSServiceRef r = nullptr;
    DNSServiceErrorType rc =
        api.registerService(&r, 0, 0, name, type, nullptr, nullptr, htons((u_short)port),
                            (uint16_t)txt.size(), txt.empty() ? nullptr : txt.data(), onRegister, nullptr);
    if (rc) {
        say("error register " + std::to_string(rc));
        return nullptr;
    }
    track(r);
    return r;
}

int usage()
{
    fprintf(stderr, "usage: dnssd_probe [--dll PATH] browse|register|bench-browse|bench-register ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    int a = 1;
    const char* dll = "dnssd.dll";
    // The option counts only as the first argument and with a value after it. The index then moves
    // from 1 to 3, where the mode is expected.
    if (a + 1 < argc && strcmp(argv[a], "--dll") == 0) {
        dll = argv[a + 1];
        a += 2;
    }
    if (a >= argc)
        return usage();
    if (!loadApi(dll))
        return 1;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // The lock must exist before the reader thread starts. That thread's handle is closed at once
    // because nobody joins it; it ends with its input or with the process.
    InitializeCriticalSection(&g_inputLock);
    CloseHandle(CreateThread(nullptr, 0, readInput, nullptr, 0, nullptr));

    std::string mode = argv[a];
    std::vector<std::string> args(argv + a + 1, argv + argc);
    DNSServiceRef registered = nullptr;
    if (mode == "browse" && args.size() == 1) {
        if (!startBrowse(args[0].c_str()))
            return 1;
    } else if (mode == "register" && args.size() >= 3) {
        // The arguments are name, type, port and then the TXT strings, so the TXT data starts at
        // index 3 and is empty when just three were given.
        registered = startRegister(args[0].c_str(), args[1].c_str(), atoi(args[2].c_str()), txtData(args, 3));
        if (!registered)
            return 1;
    } else if (mode == "bench-browse" && args.size() == 2) {
        // The bench modes start nothing here; they wait for "go", so loading and setup stay out of
        // the measured time.
        g_benchName = args[1];
    } else if (mode == "bench-register" && args.size() == 2) {
    } else {
        return usage();
    }

    DWORD benchStart = 0;
    bool benchRunning = false;
    // Commands are drained first, then replies are served for up to 10 ms. New input does not wake
    // the select, so that wait bounds the delay of a command when no replies arrive.
    for (;;) {
        std::string cmd;
        while (nextCommand(&cmd)) {
            std::vector<std::string> w = words(cmd);
            if (w.empty())
                continue;
            if (w[0] == "quit") {
                // Deallocation comes before the line is printed, so a test that reads
                // "deallocated" knows the calls have returned.
                releaseAll();
                say("deallocated");
                return 0;
            }
            if (w[0] == "update" && registered) {
                std::vector<unsigned char> txt = txtData(w, 1);
                DNSServiceErrorType rc = api.updateRecord(registered, nullptr, 0, (uint16_t)txt.size(),
                                                          txt.empty() ? nullptr : txt.data(), 0);
                say("updated " + std::to_string(rc));
            } else if (w[0] == "go" && mode == "bench-browse") {
                g_benchDone = false;
                benchRunning = true;
                benchStart = GetTickCount();
                startBrowse(args[0].c_str());
            } else if (w[0] == "go" && mode == "bench-register" && w.size() == 2) {
                registered = startRegister(w[1].c_str(), args[0].c_str(), atoi(args[1].c_str()), {});
            } else if (w[0] == "stop") {
                releaseAll();
                // releaseAll empties the reference list but not this map; old entries would
                // otherwise remain under pointer values that the next run may get again.
                g_resolving.clear();
                registered = nullptr;
                say("stopped");
            }
        }
        pump(10);
        if (benchRunning && g_benchDone) {
            // The unsigned difference stays right when the tick count wraps to 0 during a run.
            say("elapsed " + std::to_string(GetTickCount() - benchStart));
            benchRunning = false;
            releaseAll();
            g_resolving.clear();
        }
    }
}
