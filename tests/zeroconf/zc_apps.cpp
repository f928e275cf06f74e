// The service-discovery test application, run by the launcher. [test] case
// picks what it does; it leaves what it saw as lines in ram://zc.txt and
// takes its next steps when the test puts a file of that name in its data
// folder (rom://).
//   missing: the extension asked for twice (run without a usable dnssd.dll)
//   browse:  searches [test] type and tells every notification, until quit
//   publish: publishes [test] name on port 8080 with "k=v" "a=1"; on update
//            the TXT becomes "k=w" "b=2"; on unpublish it is withdrawn;
//            ends on quit (without unpublishing when unpublish never came)
//   own:     publishes its own service, searches right after it (timed),
//            and when found updates the TXT, then unpublishes on the TXT
//            change; ends after the removal
//   bench-browse: on go<i>, searches until [test] name is found (time from
//            the search's start to notification 1), i from 1 to [test] runs
//   bench-publish: on go<i>, publishes [test] name<i>, until unpublish<i>
#include "k4x.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/k4x_testapp.h"

namespace {

k4xExtZeroConfTable g_zc;
const char kType[] = "_k4xtest._tcp";

void Line(const char* fmt, ...)
{
    char text[600];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text - 1, fmt, args);
    va_end(args);
    strcat(text, "\n");
    k4xtestapp::Append("ram://zc.txt", text);
}

std::string Param(const char* name, const char* fallback)
{
    char value[K4X_CONFIG_VALUE_SIZE] = "";
    if (k4xConfigGetString("test", name, value) != 0 || value[0] == 0)
        return fallback;
    return value;
}

bool Told(const std::string& step)
{
    return k4xFileCheckExists(("rom://" + step).c_str()) != 0;
}

// Yields until done() holds, quit is told or ms have passed.
template <class Done>
bool YieldUntil(Done done, int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (!done()) {
        if (k4xTimerGetMs() >= end || Told("quit"))
            return false;
        k4xDeviceYield(10);
    }
    return true;
}

std::string Joined(const char* const* strings, int count)
{
    std::vector<std::string> v(strings, strings + count);
    std::sort(v.begin(), v.end());
    std::string s;
    for (const std::string& t : v)
        s += (s.empty() ? "" : "|") + t;
    return s;
}

struct Seen {
    void* key;
    std::string name;
};
std::vector<Seen> g_seen;
int g_found, g_changed, g_removed;
u64 g_foundAt;

const char* NameOf(void* key)
{
    for (const Seen& s : g_seen)
        if (s.key == key)
            return s.name.c_str();
    return "?";
}

s32 Found(k4xZeroConfSearch*, void* data, void*)
{
    g_foundAt = k4xTimerGetMs();
    const k4xZeroConfFoundService* f = static_cast<const k4xZeroConfFoundService*>(data);
    g_seen.push_back({f->key, f->name});
    const u8* a = reinterpret_cast<const u8*>(&f->address);
    Line("found %s %s %s %s %u %s %u.%u.%u.%u", f->name, f->type, f->domain, f->host, (unsigned)f->port,
         Joined(f->txt, f->txtCount).c_str(), a[0], a[1], a[2], a[3]);
    ++g_found;
    return 0;
}

s32 Changed(k4xZeroConfSearch*, void* data, void*)
{
    const k4xZeroConfTxtRecord* t = static_cast<const k4xZeroConfTxtRecord*>(data);
    Line("txt %s %s", NameOf(t->key), Joined(t->strings, t->count).c_str());
    ++g_changed;
    return 0;
}

s32 Removed(k4xZeroConfSearch*, void* key, void*)
{
    Line("removed %s", NameOf(key));
    ++g_removed;
    return 0;
}

k4xZeroConfSearch* Search(const char* type)
{
    return g_zc.startSearch(type, NULL, (k4xZeroConfCallback)Found, (k4xZeroConfCallback)Changed,
                            (k4xZeroConfCallback)Removed, NULL);
}

bool GetTable()
{
    s32 rc = k4xExtGet(K4X_EXT_ZEROCONF, &g_zc, sizeof g_zc);
    Line("ext %d", (int)rc);
    return rc == 0;
}

const char* kTxt[] = {"k=v", "a=1"};
const char* kNewTxt[] = {"k=w", "b=2"};

void Missing()
{
    GetTable();
    Line("again %d", (int)k4xExtGet(K4X_EXT_ZEROCONF, &g_zc, sizeof g_zc));
}

void Browse()
{
    if (!GetTable())
        return;
    k4xZeroConfSearch* s = Search(Param("type", kType).c_str());
    Line("search %s", s != NULL ? "ok" : "failed");
    YieldUntil([] { return false; }, 120000);
    Line("stop %d", (int)g_zc.stopSearch(s));
}

void Publish()
{
    if (!GetTable())
        return;
    k4xZeroConfService* p = g_zc.publish(8080, Param("name", "SimSvc").c_str(), kType, NULL, 2, kTxt);
    Line("published %s", p != NULL ? "ok" : "failed");
    if (YieldUntil([] { return Told("update"); }, 120000))
        Line("updated %d", (int)g_zc.updateTxtRecord(p, 2, kNewTxt));
    if (YieldUntil([] { return Told("unpublish"); }, 120000))
        Line("unpublished %d", (int)g_zc.unpublish(p));
    YieldUntil([] { return false; }, 120000);
}

void Own()
{
    if (!GetTable())
        return;
    k4xZeroConfService* p = g_zc.publish(8080, "SimSvc", kType, NULL, 2, kTxt);
    u64 start = k4xTimerGetMs();
    k4xZeroConfSearch* s = Search(kType);
    Line("search after publish %s %u ms", s != NULL ? "ok" : "failed", (unsigned)(k4xTimerGetMs() - start));
    if (!YieldUntil([] { return g_found > 0; }, 30000))
        return;
    Line("update %d", (int)g_zc.updateTxtRecord(p, 2, kNewTxt));
    if (!YieldUntil([] { return g_changed > 0; }, 30000))
        return;
    Line("unpublish %d", (int)g_zc.unpublish(p));
    YieldUntil([] { return g_removed > 0; }, 30000);
    Line("stop %d", (int)g_zc.stopSearch(s));
}

void BenchBrowse()
{
    if (!GetTable())
        return;
    const std::string name = Param("name", "BenchSvc");
    const int runs = atoi(Param("runs", "20").c_str());
    for (int i = 1; i <= runs; ++i) {
        std::string go = "go" + std::to_string(i);
        if (!YieldUntil([&] { return Told(go); }, 120000))
            return;
        g_found = 0;
        g_seen.clear();
        u64 start = k4xTimerGetMs();
        k4xZeroConfSearch* s = Search(kType);
        bool found = YieldUntil(
            [&] {
                for (const Seen& e : g_seen)
                    if (e.name == name)
                        return true;
                return false;
            },
            20000);
        Line("browse %d %s %u", i, found ? "found" : "missed", (unsigned)(g_foundAt - start));
        g_zc.stopSearch(s);
    }
}

void BenchPublish()
{
    if (!GetTable())
        return;
    const std::string name = Param("name", "BenchPub");
    const int runs = atoi(Param("runs", "20").c_str());
    for (int i = 1; i <= runs; ++i) {
        std::string go = "go" + std::to_string(i), stop = "unpublish" + std::to_string(i);
        if (!YieldUntil([&] { return Told(go); }, 120000))
            return;
        k4xZeroConfService* p = g_zc.publish(9292, (name + std::to_string(i)).c_str(), kType, NULL, 0, NULL);
        Line("publish %d %s", i, p != NULL ? "ok" : "failed");
        if (!YieldUntil([&] { return Told(stop); }, 120000))
            return;
        g_zc.unpublish(p);
    }
}

}  // namespace

void k4xAppMain(void)
{
    const std::string which = Param("case", "");
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {{"missing", Missing},          {"browse", Browse},
                          {"publish", Publish},          {"own", Own},
                          {"bench-browse", BenchBrowse}, {"bench-publish", BenchPublish}};
    for (const Case& c : cases)
        if (which == c.name) {
            c.run();
            Line("done");
            return;
        }
    Line("no case '%s'", which.c_str());
}
