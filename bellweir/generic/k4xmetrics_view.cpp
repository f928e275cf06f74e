// The Metrics Display's model. Folders and rows refer to metrics by their
// full names and name hashes; every read of a metric starts with a lookup
// in the store, so nothing of a removed metric is ever read.
#include "k4xmetrics_view.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "k4xmetrics.h"
#include "qzstdlib.h"

// Keeps a folder tree of metric names and the rows of one selected folder in step with the metric
// store, and tells a sink what to show. Tick drives it: Rebuild adds entries for new names and
// forgets vanished ones, then Refresh inserts, updates or removes rows. known_ owns the entries,
// folders hold sorted pointers to them, and a row lives inside its entry. Polling a callback
// metric can change the store, so looked-up pointers are reused only while the store's generation
// stays the same.
struct k4xMetricsFolder {
    k4xMetricsFolder* parent = nullptr;
    std::string text;
    void* item = nullptr;  // the window's tree item (none for the root)
    std::map<std::string, k4xMetricsFolder*> children;
    std::vector<k4xMetricsView::Entry*> contents;  // by name, byte-wise
};

// A shown row: the metric as it was last shown, and the texts its cells
// show.
struct k4xMetricsView::Row {
    Entry* entry;
    // The key by which the sink knows the row, unique among the shown rows.
    u32 itemData;
    u32 seen;  // the refresh that last saw it
    s32 type;
    u8 frameReset;
    s64 current, previous, peak;
    std::string text, name;
    std::string cells[3];
};

struct k4xMetricsView::Entry {
    std::string name;
    u32 hash;
    std::string leaf;
    k4xMetricsFolder* folder;
    // Rebuild's mark for names still in the store's list.
    bool seen;
    // The store's metric as the last lookup found it (NULL: missing);
    // valid while the store's generation is the view's.
    const k4xMetric* found;
    Row* row;      // &rowStore while the list shows it, else NULL
    Row rowStore;  // kept beside the entry: one lookup less per refresh
};

namespace {

// In the unit of the time passed to Tick; more than this must pass between two rebuilds made by
// it.
const u64 kRebuildInterval = 500;
const size_t kCompared = 255;

// Whether text begins with a decimal integer; its value.
bool LeadingInteger(const char* text, s64* value)
{
    const char* p = text;
    if (*p == '-' || *p == '+')
        ++p;
    // strtoll gives 0 for text without digits, so a digit is required first. Text may follow the
    // number: "12 (polled)" yields 12.
    if (*p < '0' || *p > '9')
        return false;
    *value = (s64)strtoll(text, NULL, 10);
    return true;
}

std::string Number(s64 v)
{
    char text[32];
    snprintf(text, sizeof text, "%" PRId64, (int64_t)v);
    return text;
}

// The low 32 bits, signed, as the export writes numbers.
std::string Number32(s64 v)
{
    char text[16];
    // 2147483648 comes out as -2147483648.
    snprintf(text, sizeof text, "%d", (int)(s32)(u32)(u64)v);
    return text;
}

// Children go first, while the folder's map still leads to them. The entries in contents belong to
// known_ and are not deleted here.
void DeleteTree(k4xMetricsFolder* folder)
{
    for (auto& child : folder->children)
        DeleteTree(child.second);
    delete folder;
}

}  // namespace

// Splits at slashes of both kinds outside quotes and drops the quotes from the parts: a/"b/c"/d
// gives the folders a and b/c and the leaf d. After an unclosed quote the rest of the name is one
// component.
void k4xMetricsSplitName(const char* name, k4xMetricsNameParts* out)
{
    out->folderPath.clear();
    out->folders.clear();
    out->leaf.clear();
    if (name == NULL)
        return;
    std::string component;
    bool quoted = false;
    size_t lastSeparator = std::string::npos;
    for (size_t i = 0; name[i] != 0; ++i) {
        const char c = name[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '/' || c == '\\')) {
            // A leading or doubled separator adds no folder.
            if (!component.empty())
                out->folders.push_back(component);
            component.clear();
            lastSeparator = i;
        } else {
            component += c;
        }
    }
    out->leaf = component;
    // The raw text, quotes included, which Rebuild compares with the last path to skip the walk
    // through the tree.
    if (lastSeparator != std::string::npos)
        out->folderPath.assign(name, lastSeparator);
}

u32 k4xMetricsRowHash(const char* leaf)
{
    return QzHashNoCase(QZ_HASH_START, leaf);
}

// Numeric only when both cells begin with an integer, so 9 sorts before 10; otherwise at most 255
// bytes are compared as text.
int k4xMetricsCompareCells(const char* a, const char* b)
{
    s64 x, y;
    if (LeadingInteger(a, &x) && LeadingInteger(b, &y))
        return x < y ? -1 : x > y ? 1 : 0;
    return strncmp(a, b, kCompared);
}

// With doubleQuotes each quote inside the text is written twice, so a"b becomes "a""b". Without it
// the text goes out unchanged between the outer quotes.
void k4xMetricsCsvField(std::string* out, const char* text, size_t length, bool doubleQuotes)
{
    out->reserve(out->size() + length + 2);
    *out += '"';
    if (!doubleQuotes) {
        out->append(text, length);
    } else {
        for (size_t i = 0; i < length; ++i) {
            if (text[i] == '"')
                *out += '"';
            *out += text[i];
        }
    }
    *out += '"';
}

namespace {

// Takes the element first and the key second, as std::lower_bound calls it. contents must stay
// sorted by this same order.
bool ByName(const k4xMetricsView::Entry* a, const std::string& name)
{
    return a->name < name;
}

}  // namespace

k4xMetricsView::k4xMetricsView(k4xMetricsViewSink* sink) : sink_(sink), root_(new k4xMetricsFolder)
{}

// Frees entries and folders without a call to the sink, so the window's rows and tree items are
// not removed here.
k4xMetricsView::~k4xMetricsView()
{
    for (auto& k : known_)
        delete k.second;
    DeleteTree(root_);
}

// Walks down from the root and creates what is missing, parent before child, since AddFolder takes
// the parent's item. The result is remembered for further metrics with the same path.
k4xMetricsFolder* k4xMetricsView::FolderFor(const std::string& path, const std::vector<std::string>& folders)
{
    k4xMetricsFolder* f = root_;
    for (const std::string& component : folders) {
        auto it = f->children.find(component);
        if (it != f->children.end()) {
            f = it->second;
            continue;
        }
        k4xMetricsFolder* child = new k4xMetricsFolder;
        child->parent = f;
        child->text = component;
        f->children[component] = child;
        child->item = sink_->AddFolder(f->item, component.c_str(), child);
        f = child;
    }
    lastPath_ = path;
    lastFolder_ = f;
    return f;
}

// New entries go in before vanished ones are forgotten, so a folder whose only metric is replaced
// by another stays in the tree. Without a list only the rebuild time changes.
void k4xMetricsView::Rebuild(u64 now)
{
    lastRebuild_ = now;
    const k4xMetricsList* list = k4xMetricsGetList();
    if (list == NULL)
        return;
    rebuilding_ = true;
    for (auto& k : known_)
        k.second->seen = false;
    k4xMetricsNameParts parts;
    for (const k4xMetric* m = list->head; m != NULL; m = m->listNext) {
        auto it = known_.find(m->name);
        if (it != known_.end()) {
            it->second->seen = true;
            continue;
        }
        k4xMetricsSplitName(m->name.c_str(), &parts);
        k4xMetricsFolder* f = (lastFolder_ != nullptr && parts.folderPath == lastPath_)
                                  ? lastFolder_
                                  : FolderFor(parts.folderPath, parts.folders);
        // Positional, in the order of Entry's fields; a field added or moved there has to be
        // matched here.
        Entry* e = new Entry{m->name, m->hash, parts.leaf, f, true, nullptr, nullptr, Row()};
        // Inserting at the lower bound keeps contents sorted, which the search in Forget relies
        // on.
        auto at = std::lower_bound(f->contents.begin(), f->contents.end(), e->name, ByName);
        f->contents.insert(at, e);
        known_[e->name] = e;
    }
    // Collected first, because Forget erases from known_ and would invalidate the loop's iterator.
    std::vector<Entry*> gone;
    for (auto& k : known_)
        if (!k.second->seen)
            gone.push_back(k.second);
    for (Entry* e : gone)
        Forget(e);
    looked_ = false;  // new entries have not been looked up
    rebuilding_ = false;
}

// The row goes first because it lives inside the entry, and known_ is erased before the delete
// because the key is read from the entry. The remembered folder is cleared, as the loop below may
// delete it.
void k4xMetricsView::Forget(Entry* e)
{
    if (e->row != nullptr)
        DropRow(e->row);
    k4xMetricsFolder* f = e->folder;
    auto at = std::lower_bound(f->contents.begin(), f->contents.end(), e->name, ByName);
    if (at != f->contents.end() && *at == e)
        f->contents.erase(at);
    known_.erase(e->name);
    delete e;
    lastPath_.clear();
    lastFolder_ = nullptr;
    // Empty folders go, and so do their parents left empty.
    while (f != root_ && f->contents.empty() && f->children.empty()) {
        k4xMetricsFolder* parent = f->parent;
        parent->children.erase(f->text);
        sink_->DeleteFolder(f->item);
        // selected_ must not point to the folder once it is deleted.
        if (selected_ == f)
            Select(nullptr);
        delete f;
        f = parent;
    }
}

// Asks the store for changes only after the interval, but refreshes the rows at each call.
void k4xMetricsView::Tick(u64 now)
{
    if (now - lastRebuild_ > kRebuildInterval && k4xMetricsCheckChanged())
        Rebuild(now);
    Refresh();
}

// Only empties the list; the new folder's rows appear at the next Refresh. Clearing looked_ forces
// lookups, since the new folder's entries may hold pointers from an older generation.
void k4xMetricsView::Select(k4xMetricsFolder* folder)
{
    DropRows();
    selected_ = folder;
    looked_ = false;
}

void k4xMetricsView::DropRows()
{
    if (shown_.empty())
        return;
    sink_->DeleteAllRows();
    for (Row* r : shown_)
        Release(r);
    shown_.clear();
    rowsByData_.clear();
}

// The row must be in shown_, as the search result is erased unchecked. Release comes last because
// it resets itemData, which the earlier calls need.
void k4xMetricsView::DropRow(Row* row)
{
    sink_->DeleteRow(row->itemData);
    shown_.erase(std::find(shown_.begin(), shown_.end(), row));
    rowsByData_.erase(row->itemData);
    Release(row);
}

void k4xMetricsView::Release(Row* row)
{
    // Fetched first: the row is e->rowStore itself, so the assignment below wipes row->entry.
    Entry* e = row->entry;
    e->row = nullptr;
    e->rowStore = Row();  // its texts freed
}

namespace {

template <typename R>
void Copy(R* r, const k4xMetric* m)
{
    r->type = m->type;
    r->frameReset = m->frameReset;
    r->current = m->current;
    r->previous = m->previous;
    r->peak = m->peak;
    r->text = m->text;
    r->name = m->name;
}

// Has to compare each field that Copy takes over; one left out could change in the store without
// the row being refilled.
template <typename R>
bool Differs(const R* r, const k4xMetric* m)
{
    return r->current != m->current || r->previous != m->previous || r->peak != m->peak ||
           r->type != m->type || r->frameReset != m->frameReset || r->text != m->text || r->name != m->name;
}

}  // namespace

// The remembered text spares the sink a call when the cell would not change.
void k4xMetricsView::SetCell(Row* row, int column, const char* text)
{
    std::string& shown = row->cells[column];
    if (shown == text)
        return;
    shown = text;
    sink_->SetCell(row->itemData, column, text);
}

// Works from the copied fields; only a callback metric goes back to the store, to be polled by
// name.
void k4xMetricsView::FillRow(Row* r)
{
    std::string value, max;
    switch (r->type) {
    case METRIC_INT:
        value = Number(r->frameReset ? r->previous : r->current);
        max = Number(r->peak);
        break;
    case METRIC_CALLBACK: {
        value = Number(k4xMetricsGetInt(r->entry->name.c_str()));
        // The call raised the peak; the callback may have removed its
        // metric.
        const k4xMetric* m = k4xMetricsFindByHash(r->entry->hash);
        if (m != NULL)
            r->peak = m->peak;
        max = Number(r->peak) + " (polled)";
        break;
    }
    // max stays empty, which also clears the cell if the metric had a maximum under another type.
    default: value.assign(r->text, 0, K4X_METRICS_SHOWN_TEXT); break;
    }
    SetCell(r, K4X_METRICS_COLUMN_VALUE, value.c_str());
    SetCell(r, K4X_METRICS_COLUMN_MAX, max.c_str());
}

// Gives each found metric of the selected folder a row, refills rows whose metric changed or is a
// callback, and removes rows it did not meet.
void k4xMetricsView::Refresh()
{
    // Rows seen by this refresh carry its number: no pass to clear the
    // marks, none to sweep when every row was seen.
    const u32 pass = ++refreshes_;
    size_t seen = 0;
    // While no metric was created or removed, each entry's last lookup
    // stands; a callback (called by a fill) may create or remove some.
    u32 generation = k4xMetricsGeneration();
    bool lookedUp = looked_ && generation == lookedUpIn_;
    if (selected_ != nullptr) {
        for (Entry* e : selected_->contents) {
            if (!lookedUp)
                e->found = k4xMetricsFindByHash(e->hash);
            const k4xMetric* m = e->found;
            if (m == NULL)
                continue;
            Row* r = e->row;
            if (r == nullptr) {
                r = &e->rowStore;
                r->entry = e;
                // Rows whose leaves hash the same (the same leaf but for
                // case, or through quotes) take the next free value.
                u32 data = k4xMetricsRowHash(e->leaf.c_str());
                // If hash h is taken, h + 1 is tried next, so two such leaves still get separate
                // keys.
                while (rowsByData_.count(data) != 0)
                    ++data;
                r->itemData = data;
                e->row = r;
                shown_.push_back(r);
                rowsByData_[data] = r;
                sink_->InsertRowAtTop(data, e->leaf.c_str());
                // Stored directly, since the sink received the name with the insert.
                r->cells[K4X_METRICS_COLUMN_NAME] = e->leaf;
                Copy(r, m);
                FillRow(r);
                lookedUp = lookedUp && k4xMetricsGeneration() == generation;
            } else if (m->type == METRIC_CALLBACK || Differs(r, m)) {
                Copy(r, m);
                FillRow(r);
                // If the fill changed the generation, the remaining entries are looked up again,
                // as their pointers may be stale. For the same reason m is not read after a fill.
                lookedUp = lookedUp && k4xMetricsGeneration() == generation;
            }
            r->seen = pass;
            ++seen;
        }
    }
    // Every entry of the folder was looked up in this generation.
    looked_ = selected_ != nullptr && k4xMetricsGeneration() == generation;
    lookedUpIn_ = generation;
    // A new row raises both numbers, so they differ only when some shown row was not met.
    if (seen == shown_.size())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < shown_.size(); ++i) {
        Row* r = shown_[i];
        if (r->seen == pass) {
            // Kept rows move forward in place and keep their order; the resize cuts off the rest.
            shown_[kept++] = r;
            continue;
        }
        sink_->DeleteRow(r->itemData);
        rowsByData_.erase(r->itemData);
        Release(r);
    }
    shown_.resize(kept);
}

// The pointer refers to the name inside the entry and ends with it, so it must not be kept across
// a Tick that may rebuild.
const std::string* k4xMetricsView::RowMetric(u32 itemData) const
{
    auto it = rowsByData_.find(itemData);
    return it != rowsByData_.end() ? &it->second->entry->name : nullptr;
}

// Compares the shown texts, not the store's values. An unknown row or a column outside the three
// cells counts as equal.
int k4xMetricsView::CompareRows(u32 a, u32 b, int column, bool ascending) const
{
    auto x = rowsByData_.find(a), y = rowsByData_.find(b);
    if (x == rowsByData_.end() || y == rowsByData_.end() || column < 0 || column > 2)
        return 0;
    int r = k4xMetricsCompareCells(x->second->cells[column].c_str(), y->second->cells[column].c_str());
    return ascending ? r : -r;
}

// Reads the store instead of the cells, so strings are not cut to the shown length. An empty
// folder still gives the heading and true.
bool k4xMetricsView::ExportCsv(std::string* out) const
{
    out->clear();
    if (selected_ == nullptr)
        return false;
    *out = "\"Metrics\",\"Value\",\"Max\"\r\n";
    for (const Entry* e : selected_->contents) {
        const k4xMetric* m = k4xMetricsFindByHash(e->hash);
        if (m == NULL)
            continue;
        // Built apart and appended last, so a metric that vanishes during its own poll leaves no
        // partial line.
        std::string line;
        k4xMetricsCsvField(&line, e->leaf.data(), e->leaf.size(), false);
        line += ',';
        if (m->type == METRIC_STRING) {
            k4xMetricsCsvField(&line, m->text.data(), m->text.size(), true);
        } else if (m->type == METRIC_INT) {
            std::string v = Number32(m->current), p = Number32(m->peak);
            k4xMetricsCsvField(&line, v.data(), v.size(), false);
            line += ',';
            k4xMetricsCsvField(&line, p.data(), p.size(), false);
        } else {
            std::string v = Number32(k4xMetricsGetInt(e->name.c_str()));
            m = k4xMetricsFindByHash(e->hash);  // the callback may have removed it
            if (m == NULL)
                continue;
            std::string p = Number32(m->peak) + " (polled)";
            k4xMetricsCsvField(&line, v.data(), v.size(), false);
            line += ',';
            k4xMetricsCsvField(&line, p.data(), p.size(), false);
        }
        *out += line;
        *out += "\r\n";
    }
    return true;
}

// Components must match exactly, including case; an empty path gives the root.
k4xMetricsFolder* k4xMetricsView::FindFolder(const std::vector<std::string>& path) const
{
    k4xMetricsFolder* f = root_;
    for (const std::string& component : path) {
        auto it = f->children.find(component);
        if (it == f->children.end())
            return nullptr;
        f = it->second;
    }
    return f;
}

// Full names in the order of contents, without those of subfolders; a null folder gives an empty
// list.
std::vector<std::string> k4xMetricsView::FolderNames(const k4xMetricsFolder* folder) const
{
    std::vector<std::string> names;
    if (folder != nullptr)
        for (const Entry* e : folder->contents)
            names.push_back(e->name);
    return names;
}
