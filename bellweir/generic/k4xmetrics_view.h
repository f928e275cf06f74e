// The Metrics Display's model: metric names split into folders, the
// folder tree kept in step with the metrics store, the rows of the
// selected folder refreshed from it, their sort order and the CSV export
// of a folder. It keeps names, hashes and copies, never a metric's address
// from one call to the next, so a metric removed (or every metric, when
// metrics go off) is never read. The window (qzloader/win32) shows it
// through a sink. Device thread only.
#ifndef K4XMETRICS_VIEW_H
#define K4XMETRICS_VIEW_H

#include "k4x/k4x_types.h"

#include <string>
#include <unordered_map>
#include <vector>

// A metric name split at its separators ('/' and '\'); a component may be
// enclosed in double quotes, inside which separators do not split. Quote
// characters are dropped from the components; an open quote runs to the
// end of the name. Empty components (a doubled separator) name no folder.
struct k4xMetricsNameParts {
    std::string folderPath;            // the name before its last separator
    std::vector<std::string> folders;  // the folder components, root first
    std::string leaf;                  // the last component ("" after a trailing separator)
};
void k4xMetricsSplitName(const char* name, k4xMetricsNameParts* out);

// A row's identity: the djb2 hash of its leaf with A to Z folded to lower
// case.
u32 k4xMetricsRowHash(const char* leaf);

// The list's sort order of two cell texts (at most 255 characters of
// each): as integers when both begin with one, else byte by byte. <0, 0
// or >0.
int k4xMetricsCompareCells(const char* a, const char* b);

// Appends one CSV field: text in double quotes, every double quote in it
// doubled when doubleQuotes is set. Any length is written whole.
void k4xMetricsCsvField(std::string* out, const char* text, size_t length, bool doubleQuotes);

// Cells of a row.
enum { K4X_METRICS_COLUMN_NAME = 0, K4X_METRICS_COLUMN_VALUE = 1, K4X_METRICS_COLUMN_MAX = 2 };
// A string value is shown up to this many characters.
#define K4X_METRICS_SHOWN_TEXT 1023

struct k4xMetricsFolder;

// What the model asks of the window's tree and list.
class k4xMetricsViewSink {
public:
    virtual ~k4xMetricsViewSink() {}
    // A tree item appended at the end of parent's children (NULL: the
    // root's), showing text; its handle.
    virtual void* AddFolder(void* parent, const char* text, k4xMetricsFolder* folder) = 0;
    virtual void DeleteFolder(void* item) = 0;
    // List rows, named by their item data (unique in the list).
    virtual void InsertRowAtTop(u32 itemData, const char* leaf) = 0;
    virtual void SetCell(u32 itemData, int column, const char* text) = 0;
    virtual void DeleteRow(u32 itemData) = 0;
    virtual void DeleteAllRows() = 0;
};

class k4xMetricsView {
public:
    // The model's own records: a metric it knows, and a shown row.
    struct Entry;
    struct Row;

    explicit k4xMetricsView(k4xMetricsViewSink* sink);
    ~k4xMetricsView();
    k4xMetricsView(const k4xMetricsView&) = delete;
    k4xMetricsView& operator=(const k4xMetricsView&) = delete;

    // The tree in step with the store's list (nothing while metrics are
    // off); now is the time of this rebuild.
    void Rebuild(u64 now);
    // The timer tick: the rebuild when more than 500 ms have passed since
    // the last one and the store reports a change, then the list refresh.
    void Tick(u64 now);
    // The tree's selection changed: every row is dropped.
    void Select(k4xMetricsFolder* folder);
    k4xMetricsFolder* Selected() const { return selected_; }
    bool Rebuilding() const { return rebuilding_; }
    // The rows of the selected folder refreshed from the store.
    void Refresh();

    // The full name of the metric a row shows (NULL when none).
    const std::string* RowMetric(u32 itemData) const;
    // The sort order of two rows by their texts in the column (ascending
    // or reversed).
    int CompareRows(u32 a, u32 b, int column, bool ascending) const;
    // The selected folder as CSV; false (nothing) when none is selected.
    bool ExportCsv(std::string* out) const;

    // The folder the tree shows a path in (names of folders joined by '/');
    // NULL when it has none. For tests.
    k4xMetricsFolder* FindFolder(const std::vector<std::string>& path) const;
    // The names a folder holds, in order. For tests.
    std::vector<std::string> FolderNames(const k4xMetricsFolder* folder) const;

private:
    k4xMetricsFolder* FolderFor(const std::string& path, const std::vector<std::string>& folders);
    void Forget(Entry* entry);
    void FillRow(Row* row);
    void SetCell(Row* row, int column, const char* text);
    void DropRow(Row* row);
    void Release(Row* row);
    void DropRows();

    k4xMetricsViewSink* sink_;
    k4xMetricsFolder* root_;
    k4xMetricsFolder* selected_ = nullptr;
    std::unordered_map<std::string, Entry*> known_;
    std::string lastPath_;  // the folder path of the last metric added
    k4xMetricsFolder* lastFolder_ = nullptr;
    std::vector<Row*> shown_;
    std::unordered_map<u32, Row*> rowsByData_;
    u64 lastRebuild_ = 0;
    u32 refreshes_ = 0;
    bool looked_ = false;  // the selected folder's entries looked up in
    u32 lookedUpIn_ = 0;   // this generation of the store
    bool rebuilding_ = false;
};

#endif
