// Trace channels, assertions and the error box.
//
// Both caches are keyed by the address of the channel name: a bucket chain
// per (address & mask) over a ring of entries that are recycled oldest
// first. The sound, capture, name-lookup and discovery threads trace too,
// so every change of a cache (miss, insert, switch, reset) is made under
// a lock, and the lock-free hit path only follows pointers that are
// published after the entry they lead to is complete. The report buffers
// have a lock of their own; their writes are bounded and the last byte of
// each stays 0, so a reader on another thread never runs past its end.
#include "qztrace.h"

#include <mutex>
#include <stdlib.h>
#include <string.h>

#include "qzassert.h"
#include "qzstdlib.h"

#include "qztrace_platform.h"

namespace {

struct CacheEntry {
    CacheEntry* next;
    const char* key;
    int value;
};

template <int Buckets, int Ring>
struct ChannelCache {
    CacheEntry* heads[Buckets];
    CacheEntry ring[Ring];
    int position;  // the slot the next new entry takes
};

typedef ChannelCache<64, 128> TraceCache;
typedef ChannelCache<128, 256> AssertCache;

enum AllFlag { ALL_OFF = 0, ALL_UNREAD = 1, ALL_ON = 2 };

#define QZ_MESSAGE_SIZE  2048
#define QZ_SOLUTION_SIZE 1024

struct TraceState {
    TraceCache trace;
    AssertCache assert;
    int all;  // AllFlag: [trace]all
    const char* currentAssertChannel;
    unsigned assertId;
    char message[QZ_MESSAGE_SIZE];
    char solution[QZ_SOLUTION_SIZE];
    char report[QZ_ASSERT_REPORT_SIZE];
    QzAssertMessageHook messageHook;
};

TraceState s_state;
std::mutex s_cacheLock;
std::recursive_mutex s_reportLock;
thread_local const char* t_channel = nullptr;

QzConfigGetIntFn s_configReader = nullptr;
QzTraceLineFn s_lineSink = nullptr;
QzBoxFn s_assertShow = nullptr;
QzBoxFn s_errorShow = nullptr;
QzExitLoaderFn s_exitLoader = nullptr;

template <typename T>
T LoadAcquire(T* p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
template <typename T>
void StoreRelease(T* p, T v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

inline unsigned HashOf(const char* key, unsigned mask)
{
    return (unsigned)((uintptr_t)key & mask);
}

// Lock-free lookup; true with *value when the key is cached.
template <int B, int R>
bool CacheFind(ChannelCache<B, R>& c, const char* key, int* value)
{
    CacheEntry* e = LoadAcquire(&c.heads[HashOf(key, B - 1)]);
    while (e) {
        if (LoadAcquire(&e->key) == key) {
            int v = LoadAcquire(&e->value);
            // An entry recycled under us changes its key first; re-check.
            if (LoadAcquire(&e->key) == key) {
                *value = v;
                return true;
            }
            return false;
        }
        e = LoadAcquire(&e->next);
    }
    return false;
}

// Under s_cacheLock: the entry of key, or null.
template <int B, int R>
CacheEntry* CacheFindLocked(ChannelCache<B, R>& c, const char* key)
{
    for (CacheEntry* e = c.heads[HashOf(key, B - 1)]; e; e = e->next)
        if (e->key == key)
            return e;
    return nullptr;
}

// Under s_cacheLock: takes the ring slot, evicting its old entry, and
// appends it to the key's chain.
template <int B, int R>
void CacheInsertLocked(ChannelCache<B, R>& c, const char* key, int value)
{
    CacheEntry* slot = &c.ring[c.position];
    if (slot->key) {
        CacheEntry** link = &c.heads[HashOf(slot->key, B - 1)];
        while (*link && *link != slot)
            link = &(*link)->next;
        if (*link)
            StoreRelease(link, slot->next);
        StoreRelease(&slot->key, (const char*)nullptr);
        StoreRelease(&slot->next, (CacheEntry*)nullptr);
    }
    StoreRelease(&slot->value, value);
    StoreRelease(&slot->key, key);
    c.position = (c.position + 1) % R;

    CacheEntry** tail = &c.heads[HashOf(key, B - 1)];
    while (*tail)
        tail = &(*tail)->next;
    StoreRelease(tail, slot);
}

template <int B, int R>
void CacheClearLocked(ChannelCache<B, R>& c)
{
    for (int i = 0; i < B; i++)
        StoreRelease(&c.heads[i], (CacheEntry*)nullptr);
    for (int i = 0; i < R; i++) {
        StoreRelease(&c.ring[i].key, (const char*)nullptr);
        StoreRelease(&c.ring[i].next, (CacheEntry*)nullptr);
        c.ring[i].value = 0;
    }
    c.position = 0;
}

// Cached value of key, or the value from the reader inserted on a miss.
template <int B, int R>
int CacheLookup(ChannelCache<B, R>& c, const char* key, int (*fromConfig)(const char*))
{
    int value;
    if (CacheFind(c, key, &value))
        return value;
    // The configuration may trace and assert itself: read it unlocked.
    value = fromConfig(key);
    std::lock_guard<std::mutex> lock(s_cacheLock);
    if (CacheEntry* e = CacheFindLocked(c, key))
        return e->value;
    CacheInsertLocked(c, key, value);
    return value;
}

int ReadSetting(const char* group, const char* name, int* value)
{
    QzConfigGetIntFn reader = LoadAcquire(&s_configReader);
    return reader ? reader(group, name, value) : 1;
}

// [trace]<channel> when 0..2, else -1 (the default applies).
int TraceFromConfig(const char* channel)
{
    int v = 0;
    if (ReadSetting("trace", channel, &v) == 0 && v >= 0 && v <= 2)
        return v;
    return -1;
}

// [Assert]<channel>: 0..2, anything else 1.
int AssertFromConfig(const char* channel)
{
    int v = 0;
    if (ReadSetting("Assert", channel, &v) == 0 && v >= 0 && v <= 2)
        return v;
    return K4X_ASSERT_MODE_DIALOG;
}

void ToDebugger(const char* text)
{
    QzTraceToDebugger_platform(text);
}

bool DebuggerPresent()
{
    return QzTraceIsDebuggerPresent_platform();
}

void BreakIntoDebugger()
{
    QzTraceBreak_platform();
}

// Appends src to dst (size bytes) as far as it has room.
void AppendBounded(char* dst, size_t size, const char* src)
{
    size_t n = strlen(dst);
    if (n + 1 >= size)
        return;
    size_t room = size - 1 - n;
    size_t len = strlen(src);
    if (len > room)
        len = room;
    memcpy(dst + n, src, len);
    dst[n + len] = 0;
}

const char* LeafOf(const char* path)
{
    const char* leaf = path ? path : "";
    for (const char* p = leaf; *p; p++)
        if (*p == '/' || *p == '\\')
            leaf = p + 1;
    return leaf;
}

void SetMessageV(const char* fmt, va_list args);

int DefaultBox(int type, const char* text)
{
    (void)type;
    QzTraceLine(text);
    return QZ_ASSERT_CONTINUE;
}

}  // namespace

// ---------------------------------------------------------------- services

extern "C" QzConfigGetIntFn QzTraceSetConfigReader(QzConfigGetIntFn reader)
{
    QzConfigGetIntFn previous = __atomic_exchange_n(&s_configReader, reader, __ATOMIC_ACQ_REL);
    QzTraceReset();
    return previous;
}

extern "C" QzTraceLineFn QzTraceSetLineSink(QzTraceLineFn sink)
{
    return __atomic_exchange_n(&s_lineSink, sink, __ATOMIC_ACQ_REL);
}

extern "C" void QzTraceSetBoxes(QzBoxFn assertShow, QzBoxFn errorShow)
{
    StoreRelease(&s_assertShow, assertShow);
    StoreRelease(&s_errorShow, errorShow);
}

extern "C" QzExitLoaderFn QzAssertSetExitLoader(QzExitLoaderFn exitLoader)
{
    return __atomic_exchange_n(&s_exitLoader, exitLoader, __ATOMIC_ACQ_REL);
}

extern "C" int QzTraceConfigGetInt(const char* group, const char* name, int* out)
{
    return ReadSetting(group, name, out);
}

extern "C" void QzTraceLine(const char* line)
{
    if (!line)
        return;
    QzTraceLineFn sink = LoadAcquire(&s_lineSink);
    if (sink) {
        sink(line);
        return;
    }
    // No sink yet: the debugger output, one line each.
    char buf[512];
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
        ToDebugger(line);
        return;
    }
    if (n > sizeof buf - 2)
        n = sizeof buf - 2;
    memcpy(buf, line, n);
    buf[n] = '\n';
    buf[n + 1] = 0;
    ToDebugger(buf);
}

namespace {

thread_local int t_composing = 0;  // this thread is filling a report's parts

// A site that fails while another report's parts are being filled (its
// message formatter asserting, say): the outer report's shared parts are
// kept; this one is written to the trace on its own, unless its channel
// is off.
int NestedAssert(const char* channel, unsigned id, const char* reportedAs, const char* file, int line,
                 const char* fmt, va_list args)
{
    if (channel == nullptr || CacheLookup(s_state.assert, channel, AssertFromConfig) == K4X_ASSERT_MODE_OFF)
        return QZ_ASSERT_CONTINUE;
    char report[QZ_TRACE_LINE_SIZE * 2];
    int n;
    if (id)
        n = QzSnprintf(report, (int)sizeof report, "QzAssert failure (%s, %u).\n", channel, id);
    else
        n = QzSnprintf(report, (int)sizeof report,
                       "QzAssert failure:\nChannel: %s\nFile: %s\nLine: %d\nExpression: %s\n", channel,
                       LeafOf(file), line, reportedAs ? reportedAs : "");
    if (fmt && n < (int)sizeof report - 1) {
        n += QzSnprintf(report + n, (int)sizeof report - n, "Message: ");
        if (n < (int)sizeof report - 1)
            QzVsnprintf(report + n, (int)sizeof report - n, fmt, args);
    }
    QzTraceLine(report);
    return QZ_ASSERT_CONTINUE;
}

// Every assert site's handler: the idiom's steps after the condition.
int CoreAssert(const char* channel, unsigned id, const char* reportedAs, const char* solution,
               const char* file, int line, const char* fmt, va_list args)
{
    if (t_composing)
        return NestedAssert(channel, id, reportedAs, file, line, fmt, args);
    if (!QzAssertChannelOn(channel))
        return QZ_ASSERT_CONTINUE;
    ++t_composing;
    if (solution)
        QzAssertSetSolution("%s", solution);
    QzAssertSetId(id);
    SetMessageV(fmt, args);
    --t_composing;
    int r = QzAssertFailure(reportedAs, file, line, true);
    QzAssertSiteAnswer(r, nullptr);
    return r;
}

void BaseTrace(const char* channel, int defaultOn, const char* fmt, va_list args)
{
    if (QzTraceChannelOn(channel, defaultOn != 0)) {
        QzTraceSetChannel(channel);
        QzTraceVPrintf(fmt, args);
    }
}

// Linking the core routes every assert site and the base library's trace
// lines here from the first one on.
const bool s_routed = (QzAssertSetHandler(CoreAssert), QzBaseSetTraceHandler(BaseTrace), true);

}  // namespace

extern "C" void QzTraceStateInit(void)
{
    (void)s_routed;
    std::lock_guard<std::recursive_mutex> reportLock(s_reportLock);
    std::lock_guard<std::mutex> cacheLock(s_cacheLock);
    CacheClearLocked(s_state.trace);
    CacheClearLocked(s_state.assert);
    s_state.all = ALL_OFF;
    s_state.currentAssertChannel = nullptr;
    s_state.assertId = 0;
    s_state.message[0] = 0;
    s_state.solution[0] = 0;
    s_state.report[0] = 0;
    s_state.messageHook = nullptr;
    t_channel = nullptr;
}

extern "C" void QzTraceStateTerminate(void)
{
    t_channel = nullptr;
}

// ---------------------------------------------------------------- trace

extern "C" bool QzTraceChannelOn(const char* channel, bool defaultOn)
{
    // No name, no channel: off, and never a cache key (a null key reads as
    // an empty ring slot and would be linked into two chains).
    if (channel == nullptr)
        return false;
    int all = LoadAcquire(&s_state.all);
    if (all == ALL_ON)
        return true;
    int value;
    if (CacheFind(s_state.trace, channel, &value))
        return value != 0;
    if (all == ALL_UNREAD) {
        int v = 0;
        bool on = ReadSetting("trace", "all", &v) == 0 && v == 1;
        StoreRelease(&s_state.all, on ? (int)ALL_ON : (int)ALL_OFF);
        if (on)
            return true;
    }
    value = TraceFromConfig(channel);
    if (value < 0)
        value = defaultOn ? 1 : 0;
    std::lock_guard<std::mutex> lock(s_cacheLock);
    if (CacheEntry* e = CacheFindLocked(s_state.trace, channel))
        return e->value != 0;
    CacheInsertLocked(s_state.trace, channel, value);
    return value != 0;
}

extern "C" void QzTraceSetChannel(const char* channel)
{
    t_channel = channel;
}

extern "C" bool QzTraceChannelSwitch(const char* channel, bool on)
{
    if (channel == nullptr)
        return false;
    QzTraceChannelOn(channel, on);
    std::lock_guard<std::mutex> lock(s_cacheLock);
    CacheEntry* e = CacheFindLocked(s_state.trace, channel);
    if (!e) {
        // Evicted by another thread since: it was off or on as configured.
        CacheInsertLocked(s_state.trace, channel, on ? 1 : 0);
        return on;
    }
    bool was = e->value != 0;
    StoreRelease(&e->value, on ? 1 : 0);
    return was;
}

extern "C" void QzTraceReset(void)
{
    std::lock_guard<std::mutex> lock(s_cacheLock);
    CacheClearLocked(s_state.trace);
    CacheClearLocked(s_state.assert);
    StoreRelease(&s_state.all, (int)ALL_UNREAD);
}

extern "C" void QzTraceVPrintf(const char* fmt, va_list args)
{
    char line[QZ_TRACE_LINE_SIZE];
    line[0] = 0;
    int n = QzFormatTime(line, sizeof line, "%d/%m/%y %H:%M:%S.%f ", 0);
    if (n < 0 || n > (int)sizeof line - 1)
        n = (int)strlen(line);
    const char* channel = t_channel;
    if (channel) {
        t_channel = nullptr;
        n += QzSnprintf(line + n, (int)sizeof line - n, "%s: ", channel);
    }
    if (fmt && n < (int)sizeof line - 1)
        QzVsnprintf(line + n, (int)sizeof line - n, fmt, args);
    line[sizeof line - 1] = 0;
    QzTraceLine(line);
}

extern "C" void QzTracePrintf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    QzTraceVPrintf(fmt, args);
    va_end(args);
}

// ---------------------------------------------------------------- assert

extern "C" bool QzAssertChannelOn(const char* channel)
{
    {
        std::lock_guard<std::recursive_mutex> lock(s_reportLock);
        s_state.currentAssertChannel = channel;
    }
    // A site without a channel is reported in the dialog mode, uncached.
    if (channel == nullptr)
        return true;
    return CacheLookup(s_state.assert, channel, AssertFromConfig) != K4X_ASSERT_MODE_OFF;
}

extern "C" void QzAssertSetSolution(const char* fmt, ...)
{
    if (!fmt)
        return;
    static const char head[] = "\nSolution: ";
    std::lock_guard<std::recursive_mutex> lock(s_reportLock);
    char* buf = s_state.solution;
    const int size = QZ_SOLUTION_SIZE;
    memcpy(buf, head, sizeof head);
    int n = (int)sizeof head - 1;
    va_list args;
    va_start(args, fmt);
    // Leave room for the closing line feed.
    n += QzVsnprintf(buf + n, size - 1 - n, fmt, args);
    va_end(args);
    buf[n] = '\n';
    buf[n + 1] = 0;
}

extern "C" void QzAssertSetId(unsigned id)
{
    std::lock_guard<std::recursive_mutex> lock(s_reportLock);
    s_state.assertId = id;
}

namespace {

void SetMessageV(const char* fmt, va_list args)
{
    std::lock_guard<std::recursive_mutex> lock(s_reportLock);
    char* buf = s_state.message;
    const int size = QZ_MESSAGE_SIZE;
    int n = 0;
    buf[0] = 0;
    if (fmt) {
        static const char head[] = "Message: ";
        memcpy(buf, head, sizeof head);
        n = (int)sizeof head - 1;
        n += QzVsnprintf(buf + n, size - 1 - n, fmt, args);
        buf[n++] = '\n';
        buf[n] = 0;
    }
    if (QzAssertMessageHook hook = s_state.messageHook) {
        hook(buf + n, (size_t)(size - n));
        buf[size - 1] = 0;
    }
}

}  // namespace

extern "C" void QzAssertSetMessage(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SetMessageV(fmt, args);
    va_end(args);
}

extern "C" QzAssertMessageHook QzAssertSetMessageHook(QzAssertMessageHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(s_reportLock);
    QzAssertMessageHook previous = s_state.messageHook;
    s_state.messageHook = hook;
    return previous;
}

extern "C" char* QzAssertReportBuffer(void)
{
    return s_state.report;
}

extern "C" int QzAssertFailure(const char* expression, const char* file, int line, bool allowIgnore)
{
    int mode;
    {
        std::lock_guard<std::recursive_mutex> lock(s_reportLock);
        const char* channel = s_state.currentAssertChannel;
        s_state.currentAssertChannel = nullptr;
        mode = channel ? CacheLookup(s_state.assert, channel, AssertFromConfig) : (int)K4X_ASSERT_MODE_DIALOG;
        if (!channel)
            channel = "";

        char* report = s_state.report;
        if (s_state.assertId)
            QzSnprintf(report, QZ_ASSERT_REPORT_SIZE, "QzAssert failure (%s, %u).\n", channel,
                       s_state.assertId);
        else
            QzSnprintf(report, QZ_ASSERT_REPORT_SIZE,
                       "QzAssert failure:\nChannel: %s\nFile: %s\nLine: %d\nExpression: %s\n", channel,
                       LeafOf(file), line, expression ? expression : "");
        AppendBounded(report, QZ_ASSERT_REPORT_SIZE, s_state.message);
        AppendBounded(report, QZ_ASSERT_REPORT_SIZE, s_state.solution);
        report[QZ_ASSERT_REPORT_SIZE - 1] = 0;
        s_state.message[0] = 0;
        s_state.solution[0] = 0;

        if (mode == K4X_ASSERT_MODE_TRACE) {
            QzTraceLine(report);
            return QZ_ASSERT_CONTINUE;
        }
    }

    QzBoxFn show = LoadAcquire(&s_assertShow);
    int r = (show ? show : DefaultBox)(allowIgnore ? 2 : 1, s_state.report);
    switch (r) {
    case QZ_ASSERT_CONTINUE: QzTraceLine("Continuing..."); break;
    case QZ_ASSERT_STOP:
        QzTraceLine(DebuggerPresent() ? "Stop requested, debugger present"
                                      : "Stop requested, no debugger present");
        break;
    case QZ_ASSERT_IGNORE: QzTraceLine("Ignoring..."); break;
    default: break;
    }
    return r;
}

extern "C" void QzAssertSiteAnswer(int answer, unsigned char* siteIgnored)
{
    if (answer == QZ_ASSERT_STOP) {
        if (DebuggerPresent()) {
            BreakIntoDebugger();
        } else if (QzExitLoaderFn exitLoader = LoadAcquire(&s_exitLoader)) {
            exitLoader(1);
        } else {
            // No loader to leave yet: end the run the way leaving it would.
            _Exit(1);
        }
    } else if (answer == QZ_ASSERT_IGNORE && siteIgnored) {
        *siteIgnored = 1;
    }
    QzAssertSetId(0);
}

// ---------------------------------------------------------------- error box

extern "C" int QzErrorShow(const char* fmt, ...)
{
    const char* text = "Error";
    {
        std::lock_guard<std::recursive_mutex> lock(s_reportLock);
        s_state.message[0] = 0;
        if (fmt && *fmt) {
            va_list args;
            va_start(args, fmt);
            QzVsnprintf(s_state.message, QZ_MESSAGE_SIZE, fmt, args);
            va_end(args);
            text = s_state.message;
        }
    }
    QzBoxFn show = LoadAcquire(&s_errorShow);
    return (show ? show : DefaultBox)(0, text);
}
