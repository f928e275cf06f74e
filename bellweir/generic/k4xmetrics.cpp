// Metrics store. Metrics are found by the hash of their name alone (8192
// buckets), kept in creation order for the metrics window, and exist only
// while the store does (MetricsEnable).
#include "k4xmetrics.h"

#include <string.h>

#include <new>

#include "k4xemulator_prefs.h"
#include "qztrace.h"

namespace {

// Keeps metrics in two structures at once: a hash table for lookup and a doubly linked list in
// creation order, which owns them. Publishers add or set by name, which creates the metric on
// first use; the frame calls then move per-frame counts along and restart peaks. Without a store,
// publishing does nothing and the getters return 0 or an empty string. Nothing here takes a lock,
// so callers must keep their calls from overlapping.
struct k4xMetricsStore {
    k4xMetric* buckets[K4X_METRICS_BUCKETS];
    k4xMetricsList list;
};

k4xMetricsStore* g_Store;
// Raised by Create and k4xMetricsRemove, lowered by k4xMetricsCheckChanged. Dropping the whole
// store moves g_Generation but does not raise this.
bool g_Changed;
u32 g_Generation;

// Builds the value from single bytes, low byte first, so the result does not depend on host byte
// order or alignment: 0x34, 0x12 gives 0x1234.
u32 Read16(const unsigned char* p)
{
    return (u32)p[0] + ((u32)p[1] << 8);
}

// Plain ASCII, independent of the locale: 'a' (97) becomes 65, and bytes outside 'a' to 'z' pass
// unchanged.
unsigned char Upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : c;
}

// Needs a store. Hashes 5 and 8197 both fall in bucket 5 and are told apart by the full hash; the
// name itself is not compared, so names with equal hashes share one metric.
k4xMetric* Lookup(u32 hash)
{
    for (k4xMetric* m = g_Store->buckets[hash & (K4X_METRICS_BUCKETS - 1)]; m != NULL; m = m->nextInBucket) {
        if (m->hash == hash)
            return m;
    }
    return NULL;
}

u32 HashOf(const char* name)
{
    return k4xMetricsHashName(name, (u32)strlen(name));
}

// NULL when the name is refused (empty, or 255 characters or more).
k4xMetric* Create(const char* name, u32 hash)
{
    size_t len = strlen(name);
    if (len == 0 || len >= 255) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Invalid metric name");
        return NULL;
    }
    // The parentheses zero the numbers, pointers and links, so current and peak start at 0 and the
    // new metric ends both chains.
    k4xMetric* m = new (std::nothrow) k4xMetric();
    if (m == NULL)
        return NULL;
    m->type = METRIC_INT;
    m->frameReset = 1;
    m->name = name;
    m->hash = hash;
    k4xMetricsList& list = g_Store->list;
    m->listPrev = list.tail;
    if (list.tail != NULL)
        list.tail->listNext = m;
    else
        list.head = m;
    list.tail = m;
    list.count++;
    // Walking the links rather than the metrics lets an empty bucket and the end of a chain be
    // filled by the same store.
    k4xMetric** link = &g_Store->buckets[hash & (K4X_METRICS_BUCKETS - 1)];
    while (*link != NULL)
        link = &(*link)->nextInBucket;
    *link = m;
    g_Changed = true;
    g_Generation++;
    return m;
}

// Takes m out of both structures and deletes it, so a caller walking the list must read listNext
// first.
void Unlink(k4xMetric* m)
{
    k4xMetric** link = &g_Store->buckets[m->hash & (K4X_METRICS_BUCKETS - 1)];
    while (*link != NULL && *link != m)
        link = &(*link)->nextInBucket;
    if (*link == m)
        *link = m->nextInBucket;
    k4xMetricsList& list = g_Store->list;
    if (m->listPrev != NULL)
        m->listPrev->listNext = m->listNext;
    else
        list.head = m->listNext;
    if (m->listNext != NULL)
        m->listNext->listPrev = m->listPrev;
    else
        list.tail = m->listPrev;
    list.count--;
    g_Generation++;
    delete m;
}

void RaisePeak(k4xMetric* m, s64 v)
{
    if (v > m->peak)
        m->peak = v;
}

void ApplyEnabled(bool enabled)
{
    if (enabled)
        k4xMetricsCreateStore();
    else
        k4xMetricsDestroyStore();
    // k4xMetricsDestroyStore leaves the flag alone, so it is cleared here.
    g_k4xMetricsEnabled = enabled;
}

void OnMetricsEnableChanged(const char* name)
{
    (void)name;
    ApplyEnabled(k4xEmulatorPrefGetInt("MetricsEnable") != 0);
}

}  // namespace

extern "C" {

bool g_k4xMetricsEnabled;

// The length seeds the hash; whole groups of four bytes are mixed first, then the 0 to 3 left
// over. A name of 7 bytes makes one group and leaves 3. Case is folded, so "fps" and "FPS" reach
// the same metric.
u32 k4xMetricsHashName(const char* name, u32 length)
{
    const unsigned char* p = (const unsigned char*)name;
    u32 h = length;
    u32 rem = length & 3;
    unsigned char b[4];
    for (u32 n = length >> 2; n > 0; n--, p += 4) {
        for (int i = 0; i < 4; i++)
            b[i] = Upper(p[i]);
        h += Read16(b);
        u32 tmp = (Read16(b + 2) << 11) ^ h;
        h = (h << 16) ^ tmp;
        h += h >> 11;
    }
    for (u32 i = 0; i < rem; i++)
        b[i] = Upper(p[i]);
    switch (rem) {
    case 3:
        h += Read16(b);
        h ^= h << 16;
        h ^= (u32)b[2] << 18;
        h += h >> 11;
        break;
    case 2:
        h += Read16(b);
        h ^= h << 11;
        h += h >> 17;
        break;
    case 1:
        h += b[0];
        h ^= h << 10;
        h += h >> 1;
        break;
    }
    // Spreads the last bytes further over the word, whose low 13 bits choose the bucket.
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    h += h >> 17;
    h ^= h << 25;
    h += h >> 6;
    return h;
}

void k4xMetricsCreateStore(void)
{
    g_k4xMetricsEnabled = true;
    // A second call keeps the store and its metrics, and the generation does not move.
    if (g_Store != NULL)
        return;
    g_Store = new (std::nothrow) k4xMetricsStore();
    g_Generation++;
}

void k4xMetricsDestroyStore(void)
{
    if (g_Store == NULL)
        return;
    k4xMetric* m = g_Store->list.head;
    while (m != NULL) {
        k4xMetric* next = m->listNext;
        delete m;
        m = next;
    }
    delete g_Store;
    g_Store = NULL;
    g_Generation++;
}

void k4xMetricsSetup(void)
{
    bool enabled = k4xEmulatorPrefGetInt("MetricsEnable") != 0;
    k4xEmulatorPrefSetHandler("MetricsEnable", OnMetricsEnableChanged);
    ApplyEnabled(enabled);
}

bool k4xMetricsIsEnabled(void)
{
    return g_k4xMetricsEnabled;
}

// A metric first made here counts per frame: adding 3 and then 4 gives current 7 and peak 7, and
// the next k4xMetricsNewFrame leaves previous 7 and current 0.
void k4xMetricsAddInt(const char* name, s32 delta)
{
    if (g_Store == NULL || name == NULL)
        return;
    u32 hash = HashOf(name);
    k4xMetric* m = Lookup(hash);
    if (m == NULL && (m = Create(name, hash)) == NULL)
        return;
    QZ_ASSERT_AS("K4X", 0, m->type == METRIC_INT, "m->m_Type == METRIC_INT", NULL,
                 "Adding integer value to non-integer metric!");
    m->current += (s64)delta;
    RaisePeak(m, m->current);
}

void k4xMetricsSetInt(const char* name, s64 value)
{
    if (g_Store == NULL || name == NULL)
        return;
    u32 hash = HashOf(name);
    k4xMetric* m = Lookup(hash);
    if (m == NULL) {
        if ((m = Create(name, hash)) == NULL)
            return;
        // A value first made by a set stays until changed, where Create's default would have
        // k4xMetricsNewFrame zero it.
        m->frameReset = 0;
    }
    QZ_ASSERT_AS("K4X", 0, m->type == METRIC_INT, "m->m_Type == METRIC_INT", NULL,
                 "Setting non-integer metric to integer value!");
    m->current = value;
    RaisePeak(m, m->current);
}

void k4xMetricsSetString(const char* name, const char* value)
{
    if (g_Store == NULL || name == NULL)
        return;
    u32 hash = HashOf(name);
    k4xMetric* m = Lookup(hash);
    if (m == NULL) {
        if ((m = Create(name, hash)) == NULL)
            return;
        m->frameReset = 0;
    } else {
        QZ_ASSERT_AS("K4X", 0, m->type == METRIC_STRING, "m->m_Type == METRIC_STRING", NULL,
                     "Setting integer metric to string value!");
    }
    // Needed for a metric just made too, since Create starts it as METRIC_INT.
    m->type = METRIC_STRING;
    m->text = value != NULL ? value : "";
}

void k4xMetricsRegisterCallback(const char* name, k4xMetricCallback fn, void* userData)
{
    if (g_Store == NULL || name == NULL)
        return;
    QZ_ASSERT_AS("K4X", 0, fn != NULL, "fn", NULL, "Registering callback metric with null fn");
    u32 hash = HashOf(name);
    k4xMetric* m = Lookup(hash);
    // An existing metric keeps its state and the new callback is dropped; remove the metric first
    // to replace it.
    if (m != NULL) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Setting callback for existing metric");
        return;
    }
    if ((m = Create(name, hash)) == NULL)
        return;
    m->callback = fn;
    // Only the pointer is kept, so what it points to must outlive the metric if the callback uses
    // it.
    m->userData = userData;
    m->type = METRIC_CALLBACK;
}

void k4xMetricsSetFrameReset(const char* name, bool reset)
{
    if (g_Store == NULL || name == NULL)
        return;
    // The metric must exist already; this call creates nothing.
    k4xMetric* m = Lookup(HashOf(name));
    QZ_ASSERT_AS("K4X", 0, m != NULL, "m", NULL, "Setting FrameReset property on non-existant metric");
    if (m != NULL)
        m->frameReset = reset ? 1 : 0;
}

// A callback metric is polled on each call, and the result goes to the caller and the peak, not
// into current.
s64 k4xMetricsGetInt(const char* name)
{
    if (g_Store == NULL || name == NULL)
        return 0;
    const u32 hash = HashOf(name);
    k4xMetric* m = Lookup(hash);
    QZ_ASSERT_AS("K4X", 0, m != NULL, "m", NULL, "Getting value of non-existant metric");
    if (m == NULL)
        return 0;
    if (m->type == METRIC_CALLBACK) {
        s64 v = 0;
        if (m->callback != NULL)
            m->callback(&v, m->userData);
        // The callback may have removed its metric (or every metric).
        if (g_Store != NULL && Lookup(hash) == m)
            RaisePeak(m, v);
        return v;
    }
    return m->current;
}

// The pointer leads into the metric's own text, so copy it before the metric is set again or
// removed.
const char* k4xMetricsGetString(const char* name)
{
    if (g_Store == NULL || name == NULL)
        return "";
    k4xMetric* m = Lookup(HashOf(name));
    QZ_ASSERT_AS("K4X", 0, m != NULL, "m", NULL, "Getting value of non-existant metric");
    if (m == NULL)
        return "";
    return m->text.c_str();
}

void k4xMetricsRemove(const char* name)
{
    if (g_Store == NULL || name == NULL)
        return;
    g_Changed = true;
    k4xMetric* m = Lookup(HashOf(name));
    if (m != NULL)
        Unlink(m);
    // The subtree: names that continue with a separator, compared as text.
    size_t len = strlen(name);
    // Removing "mem" also takes "mem/heap" but not "memory", whose next character is no separator.
    // The whole list is walked, since children are hashed by their full names and may lie in any
    // bucket.
    k4xMetric* it = g_Store->list.head;
    while (it != NULL) {
        k4xMetric* next = it->listNext;
        const std::string& n = it->name;
        if (n.size() > len && n.compare(0, len, name) == 0 && (n[len] == '/' || n[len] == '\\'))
            Unlink(it);
        it = next;
    }
}

const k4xMetricsList* k4xMetricsGetList(void)
{
    // Points into the store, so it goes bad when the store is destroyed.
    return g_Store != NULL ? &g_Store->list : NULL;
}

k4xMetric* k4xMetricsFind(const char* name)
{
    if (g_Store == NULL || name == NULL)
        return NULL;
    return Lookup(HashOf(name));
}

k4xMetric* k4xMetricsFindByHash(u32 hash)
{
    if (g_Store == NULL)
        return NULL;
    return Lookup(hash);
}

u32 k4xMetricsGeneration(void)
{
    return g_Generation;
}

// Reading clears the flag, so a second reader would miss the change; k4xMetricsGeneration can
// serve several.
bool k4xMetricsCheckChanged(void)
{
    bool changed = g_Changed;
    g_Changed = false;
    return changed;
}

void k4xMetricsSnapshot(void)
{
    if (g_Store == NULL)
        return;
    for (k4xMetric* m = g_Store->list.head; m != NULL; m = m->listNext) {
        // Restarts the peak: with peak 50 and previous 7, a per-frame count drops to 7, the last
        // finished frame, because its current may be only partly counted. Other integers restart
        // from current.
        if (m->type == METRIC_INT)
            m->peak = m->frameReset ? m->previous : m->current;
    }
}

void k4xMetricsNewFrame(void)
{
    if (g_Store == NULL)
        return;
    // The finished total must be saved before current is zeroed. Peaks are left to
    // k4xMetricsSnapshot.
    for (k4xMetric* m = g_Store->list.head; m != NULL; m = m->listNext) {
        if (m->frameReset) {
            m->previous = m->current;
            m->current = 0;
        }
    }
}

}  // extern "C"
