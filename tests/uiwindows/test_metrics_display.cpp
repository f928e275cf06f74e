// The models behind the Metrics Display, the graph and the About box, over
// the real metrics store: names split into folders, the tree and rows kept
// in step with the store (seen through a recording sink), the CSV export,
// the graph's colours, sampling by name, scaling and zoom, and the credits'
// timing. Also native under the sanitizers: nothing of a removed metric is
// read.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debug_fakes.h"
#include "k4xabout.h"
#include "k4xmetrics.h"
#include "k4xmetrics_graph.h"
#include "k4xmetrics_view.h"

namespace {

// Runs the metrics view, graph and credits models through their public calls and compares the text
// and numbers they leave behind. The view writes its tree and rows into a sink that keeps plain
// copies, so a test sets metrics in the one global store, lets the view rebuild, select and
// refresh, and then reads the sink. Rebuild makes the folders and Refresh fills the selected one,
// so a metric added later shows after the next rebuild. Time is a plain number handed to the view,
// and graph samples are taken by explicit calls, so no test waits on a clock.
typedef std::vector<std::string> Texts;

// The tree and list as the model leaves them.
class RecordingSink : public k4xMetricsViewSink {
public:
    // The parent is the handle AddFolder returned for the parent folder, or null at the root. The
    // folder pointer belongs to the view; the sink just hands it back so that a test can pass it
    // to Select.
    struct Item {
        void* parent;
        std::string text;
        k4xMetricsFolder* folder;
    };
    // A row is known by its data and not by its position, which shifts whenever another row goes
    // in on top. The cells are indexed by the column number that SetCell receives.
    struct ListRow {
        u32 data;
        std::string cells[3];
    };
    std::map<void*, Item> items;
    // Handles in the order they were deleted. A test clears it to prove that a later tick deletes
    // nothing.
    std::vector<void*> deleted;
    std::vector<ListRow> rows;  // top first
    // Counts SetCell calls alone; the leaf text that comes with a new row is not included.
    int cellWrites = 0;

    void* AddFolder(void* parent, const char* text, k4xMetricsFolder* folder) override
    {
        // Handles count up from 1, so none equals null, which stands for the root, and a deleted
        // folder's handle is not given out again.
        void* item = (void*)(intptr_t)(++next_);
        items[item] = {parent, text, folder};
        return item;
    }
    void DeleteFolder(void* item) override
    {
        // Children point at their parent by handle, so a parent deleted first would leave entries
        // that Path can no longer reach. The view has to delete from the deepest folder upwards.
        EXPECT_EQ(0, Children(item).size()) << "a folder with children deleted";
        items.erase(item);
        deleted.push_back(item);
    }
    void InsertRowAtTop(u32 data, const char* leaf) override
    {
        // Find stops at the first match, so with a duplicate the second row's cells would be
        // written into the first.
        EXPECT_EQ(-1, Find(data)) << "item data not unique";
        // Value and max start empty. Together with the check in SetCell this means the view must
        // not write an empty text into a fresh cell, as for the max of a string metric.
        ListRow r{data, {leaf, "", ""}};
        rows.insert(rows.begin(), r);
    }
    void SetCell(u32 data, int column, const char* text) override
    {
        const int at = Find(data);
        // The ASSERT form returns from the function, so a missing row does not go on to index the
        // vector with -1.
        ASSERT_GE(at, 0);
        EXPECT_NE(rows[at].cells[column], text) << "a cell rewritten with its own text";
        rows[at].cells[column] = text;
        cellWrites++;
    }
    void DeleteRow(u32 data) override
    {
        const int at = Find(data);
        ASSERT_GE(at, 0);
        rows.erase(rows.begin() + at);
    }
    void DeleteAllRows() override { rows.clear(); }

    int Find(u32 data) const
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].data == data)
                return (int)i;
        return -1;
    }
    // Direct children only, found by scanning every item for the parent handle; null gives the top
    // folders.
    std::vector<void*> Children(void* parent) const
    {
        std::vector<void*> c;
        for (const auto& i : items)
            if (i.second.parent == parent)
                c.push_back(i.first);
        return c;
    }
    // The item reached by the texts from the root; NULL when missing.
    void* Path(const Texts& path) const
    {
        // The walk starts at the root, so an empty path returns null just as a missing one does.
        void* at = nullptr;
        for (const std::string& t : path) {
            void* found = nullptr;
            for (void* c : Children(at))
                if (items.at(c).text == t)
                    found = c;
            if (found == nullptr)
                return nullptr;
            at = found;
        }
        return at;
    }
    k4xMetricsFolder* Folder(const Texts& path) const
    {
        void* item = Path(path);
        return item != nullptr ? items.at(item).folder : nullptr;
    }
    // Every row's cells as "name|value|max", top first.
    Texts Shown() const
    {
        Texts t;
        for (const ListRow& r : rows)
            t.push_back(r.cells[0] + "|" + r.cells[1] + "|" + r.cells[2]);
        return t;
    }

private:
    intptr_t next_ = 0;
};

// The store is global, so each test gets a new one, and TearDown frees it even when the test has
// destroyed and remade it. The views are locals of the tests and hold the address of sink_, a
// member that outlives them.
class MetricsModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes::Reset();
        // Any store still standing goes first, so that the new one starts without metrics.
        k4xMetricsDestroyStore();
        k4xMetricsCreateStore();
    }
    void TearDown() override { k4xMetricsDestroyStore(); }
    // The view shows the folder at path, filled.
    void Show(k4xMetricsView& view, const Texts& path)
    {
        // Moves the clock on by 1000 and leaves now_ at the time of this rebuild, so a test can
        // write later ticks as now_ plus the time since then.
        view.Rebuild(now_ += 1000);
        k4xMetricsFolder* f = sink_.Folder(path);
        // A failed ASSERT leaves Show but not the calling test, whose own checks then fail on an
        // empty list.
        ASSERT_NE(nullptr, f);
        view.Select(f);
        view.Refresh();
    }
    RecordingSink sink_;
    // Made-up time in milliseconds. Show is what advances it; ticks pass now_ plus an offset and
    // leave it alone.
    u64 now_ = 10000;
};

TEST(MetricsNames, SplitIntoFoldersAndALeaf)
{
    // The path is a piece of the name as written, quotes and backslashes included, while folders
    // and leaf are the texts with their quotes taken off.
    struct Case {
        const char* name;
        const char* path;
        Texts folders;
        const char* leaf;
    };
    // The last separator outside quotes ends the path: A/"x/y" splits after A, so the leaf is x/y.
    // A backslash separates like a slash, and empty folder texts are dropped, so E//a has the path
    // E/ but the one folder E. A quote that is never closed runs to the end, which makes open/x
    // one leaf.
    const Case cases[] = {
        {"A/B/c", "A/B", {"A", "B"}, "c"},
        {"A/\"x/y\"", "A", {"A"}, "x/y"},
        {"\"Quorvex System\"/\"API calls (last/frame)\"/k4xFileOpen",
         "\"Quorvex System\"/\"API calls (last/frame)\"",
         {"Quorvex System", "API calls (last/frame)"},
         "k4xFileOpen"},
        {"Win\\Dir/leaf", "Win\\Dir", {"Win", "Dir"}, "leaf"},
        {"E//a", "E/", {"E"}, "a"},
        {"T/", "T", {"T"}, ""},
        {"Q/\"open/x", "Q", {"Q"}, "open/x"},
        {"\"a\"b/c", "\"a\"b", {"ab"}, "c"},
        {"Top", "", {}, "Top"},
        {"/lead", "", {}, "lead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k4xMetricsNameParts parts;
        k4xMetricsSplitName(c.name, &parts);
        EXPECT_EQ(c.path, parts.folderPath);
        EXPECT_EQ(c.folders, parts.folders);
        EXPECT_EQ(c.leaf, parts.leaf);
    }
}

TEST(MetricsNames, RowsHashTheirLeafFoldedAndSortNumbersAsNumbers)
{
    EXPECT_EQ(193485963u, k4xMetricsRowHash("abc"));  // djb2 of "abc"
    // Folding case means leaves such as x and X share a hash, so the view must tell their rows
    // apart by other means.
    EXPECT_EQ(k4xMetricsRowHash("abc"), k4xMetricsRowHash("ABC"));
    EXPECT_NE(k4xMetricsRowHash("abc"), k4xMetricsRowHash("abd"));
    struct Case {
        const char *a, *b;
        int sign;
    };
    const std::string long1 = std::string(255, 'x') + "a", long2 = std::string(255, 'x') + "b";
    // Two cells that begin with numbers compare by those numbers, so 9 comes before 10, where
    // plain text order would put 10 first, and 7 equals "7 (polled)". Otherwise the text decides:
    // x sorts after 10. The two long texts differ at character 256 and so compare equal.
    const Case cases[] = {
        {"9", "10", -1},
        {"10", "9", 1},
        {"10 (polled)", "9", 1},
        {"-5", "3", -1},
        {"7", "7 (polled)", 0},
        {"abc", "abd", -1},
        {"x", "10", 1},
        {"", "a", -1},
        {long1.c_str(), long2.c_str(), 0},  // only 255 characters count
    };
    for (const Case& c : cases) {
        // The texts are cut to 20 characters here so that a failure message does not print the
        // 256-character ones in full.
        SCOPED_TRACE(std::string(c.a).substr(0, 20) + " vs " + std::string(c.b).substr(0, 20));
        const int r = k4xMetricsCompareCells(c.a, c.b);
        EXPECT_EQ(c.sign, r < 0 ? -1 : r > 0 ? 1 : 0);
    }
}

TEST(MetricsNames, CsvFieldsAreQuotedWholeWithQuotesDoubled)
{
    std::string out;
    k4xMetricsCsvField(&out, "a\"b", 3, true);
    EXPECT_EQ("\"a\"\"b\"", out);
    out.clear();
    k4xMetricsCsvField(&out, "leaf", 4, false);
    EXPECT_EQ("\"leaf\"", out);
    // Far beyond any fixed field buffer.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "ab\"cd";
    out.clear();
    k4xMetricsCsvField(&out, text.data(), text.size(), true);
    // 1000 repeats of 5 characters give 5000; each repeat holds one quote to double, and the field
    // adds its own pair: 5000 + 1000 + 2 = 6002.
    ASSERT_EQ(text.size() + 1000 + 2, out.size());
    EXPECT_EQ("\"ab\"\"cd", out.substr(0, 7));
    EXPECT_EQ("cd\"", out.substr(out.size() - 3));
}

TEST_F(MetricsModel, FoldersComeFromTheNamesAndTheFirstFillIsInReverseOrder)
{
    k4xMetricsSetInt("A/B/c", 5);
    k4xMetricsSetInt("A/\"x/y\"", 1);
    for (const char* n : {"Order/b", "Order/a", "Order/c"})
        k4xMetricsSetInt(n, 2);
    k4xMetricsView view(&sink_);
    Show(view, {"A", "B"});
    EXPECT_EQ((Texts{"c|5|5"}), sink_.Shown());
    view.Select(sink_.Folder({"A"}));
    view.Refresh();
    EXPECT_EQ((Texts{"x/y|1|1"}), sink_.Shown());
    // The contents are in name order; each new row goes on top.
    view.Select(sink_.Folder({"Order"}));
    view.Refresh();
    EXPECT_EQ((Texts{"c|2|2", "b|2|2", "a|2|2"}), sink_.Shown());
    // The folder's own list stays in name order and carries full names; just the rows come out
    // reversed, because a, b and c are each put on top in turn.
    EXPECT_EQ((Texts{"Order/a", "Order/b", "Order/c"}), view.FolderNames(view.Selected()));
    // A leaf becomes a row and not a tree item, so the path to it finds nothing.
    EXPECT_EQ(nullptr, sink_.Path({"Order", "a"}));
}

TEST_F(MetricsModel, FrameResetRowsShowLastFrameAndTheExportTheCurrentValue)
{
    // The 4 belongs to the finished frame and the 2 to the running one. The row shows the 4, which
    // holds still during the frame, while the export writes the 2 counted so far.
    k4xMetricsAddInt("F/n", 4);
    k4xMetricsNewFrame();
    k4xMetricsAddInt("F/n", 2);
    k4xMetricsSetString("F/s", "say \"hi\"");
    k4xMetricsView view(&sink_);
    Show(view, {"F"});
    EXPECT_EQ((Texts{"s|say \"hi\"|", "n|4|4"}), sink_.Shown());
    std::string csv;
    ASSERT_TRUE(view.ExportCsv(&csv));
    // Lines follow name order, n before s, unlike the rows. A string has no maximum, so its line
    // ends after the second field with no empty third one.
    EXPECT_EQ("\"Metrics\",\"Value\",\"Max\"\r\n\"n\",\"2\",\"4\"\r\n\"s\",\"say \"\"hi\"\"\"\r\n", csv);
}

TEST_F(MetricsModel, ExportingAFolderWritesExactlyItsLinesInLow32Bits)
{
    k4xMetricsSetInt("A/B/c", 5);
    k4xMetricsSetInt("A/B/deep/d", 1);  // in a child folder: not B's
    k4xMetricsView view(&sink_);
    std::string csv;
    EXPECT_FALSE(view.ExportCsv(&csv));  // nothing selected
    EXPECT_EQ("", csv);
    Show(view, {"A", "B"});
    ASSERT_TRUE(view.ExportCsv(&csv));
    EXPECT_EQ("\"Metrics\",\"Value\",\"Max\"\r\n\"c\",\"5\",\"5\"\r\n", csv);
    // The list shows 64 bits, the file the low 32 as signed numbers.
    k4xMetricsSetInt("A/B/c", 0x1FFFFFFFFLL);
    view.Refresh();
    EXPECT_EQ((Texts{"c|8589934591|8589934591"}), sink_.Shown());
    ASSERT_TRUE(view.ExportCsv(&csv));
    EXPECT_EQ("\"Metrics\",\"Value\",\"Max\"\r\n\"c\",\"-1\",\"-1\"\r\n", csv);
}

// The value Poll hands out and the number of times it was asked. They are globals because Poll is
// registered as a plain function with a null user pointer.
s64 g_Polled;
int g_Polls;
void Poll(s64* out, void*)
{
    ++g_Polls;
    *out = g_Polled;
}

TEST_F(MetricsModel, RowsAreRefilledOnlyOnChangeAndCellsOnlyWhenTheirTextDiffers)
{
    k4xMetricsSetInt("R/a", 5);
    k4xMetricsSetInt("R/b", 7);
    g_Polled = 3;
    g_Polls = 0;
    k4xMetricsRegisterCallback("R/p", Poll, nullptr);
    k4xMetricsView view(&sink_);
    Show(view, {"R"});
    EXPECT_EQ((Texts{"p|3|3 (polled)", "b|7|7", "a|5|5"}), sink_.Shown());
    const int writes = sink_.cellWrites;
    // The refresh inside Show made the first poll, so these two bring the count to 3; Rebuild and
    // Select must not poll by themselves.
    view.Refresh();
    view.Refresh();
    // Callback metrics are asked at every refresh; nothing was rewritten.
    EXPECT_EQ(3, g_Polls);
    EXPECT_EQ(writes, sink_.cellWrites);
    k4xMetricsSetInt("R/a", 4);  // below its maximum: only the value changes
    view.Refresh();
    // The value cell went from 5 to 4 while the max stayed 5, so one write is expected and none
    // for the rows of b and p.
    EXPECT_EQ(writes + 1, sink_.cellWrites);
    EXPECT_EQ((Texts{"p|3|3 (polled)", "b|7|7", "a|4|5"}), sink_.Shown());
    g_Polled = 9;
    view.Refresh();
    EXPECT_EQ((Texts{"p|9|9 (polled)", "b|7|7", "a|4|5"}), sink_.Shown());
    std::string csv;
    ASSERT_TRUE(view.ExportCsv(&csv));
    EXPECT_EQ(
        "\"Metrics\",\"Value\",\"Max\"\r\n\"a\",\"4\",\"5\"\r\n\"b\",\"7\",\"7\"\r\n\"p\",\"9\",\"9 "
        "(polled)\"\r\n",
        csv);
}

TEST_F(MetricsModel, ResetMaxOfOneAndAllGiveZeroAndTheValueShown)
{
    // The second set lowers the value but leaves the peak at 50. M/f gets 8 in the finished frame
    // and 3 in the running one.
    k4xMetricsSetInt("M/v", 50);
    k4xMetricsSetInt("M/v", 20);
    k4xMetricsAddInt("M/f", 8);
    k4xMetricsNewFrame();
    k4xMetricsAddInt("M/f", 3);
    k4xMetricsView view(&sink_);
    Show(view, {"M"});
    EXPECT_EQ((Texts{"v|20|50", "f|8|8"}), sink_.Shown());
    // The peak is written straight into the metric, so the row shows a max of 0 below its value of
    // 20 until something raises the peak again.
    k4xMetricsFind("M/v")->peak = 0;  // what Reset Max (This Metric) does
    view.Refresh();
    EXPECT_EQ((Texts{"v|20|0", "f|8|8"}), sink_.Shown());
    // The snapshot sets each max to the value the row shows: 20 for v, and for f the 8 of the last
    // frame, not the 3 of the running one.
    k4xMetricsSnapshot();
    view.Refresh();
    EXPECT_EQ((Texts{"v|20|20", "f|8|8"}), sink_.Shown());
}

TEST_F(MetricsModel, LeavesAlikeButForCaseOrQuotesKeepRowsOfTheirOwn)
{
    // Three metrics of one folder whose leaves hash alike.
    k4xMetricsSetInt("Case/x", 1);
    // The store tells names apart as they are spelled, so this is a second metric, yet the
    // splitter reads the backslash as a separator and puts it in the same folder.
    k4xMetricsSetInt("Case\\X", 2);
    k4xMetricsSetInt("Case/\"x\"", 3);
    ASSERT_EQ(3u, k4xMetricsGetList()->count);
    k4xMetricsView view(&sink_);
    Show(view, {"Case"});
    ASSERT_EQ(3u, sink_.rows.size());
    std::set<u32> data;
    for (const RecordingSink::ListRow& r : sink_.rows)
        data.insert(r.data);
    EXPECT_EQ(3u, data.size());
    // A row whose hash is taken moves on to the next free number, so three equal hashes give h, h
    // + 1 and h + 2. Which leaf gets which number is left open here.
    const u32 h = k4xMetricsRowHash("x");
    EXPECT_TRUE(data.count(h) && data.count(h + 1) && data.count(h + 2));
    k4xMetricsSetInt("Case\\X", 20);
    view.Refresh();
    std::map<std::string, std::string> byName;
    // Two of the rows show the leaf x, so the full name behind the row data is the one way to tell
    // which metric a row belongs to.
    for (const RecordingSink::ListRow& r : sink_.rows)
        byName[*view.RowMetric(r.data)] = r.cells[0] + "|" + r.cells[1];
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"Case/x", "x|1"}, {"Case\\X", "X|20"}, {"Case/\"x\"", "x|3"}}),
        byName);
}

TEST_F(MetricsModel, ARemovedFolderTakesItsEmptyParentsWithItAtTheNextRebuild)
{
    k4xMetricsSetInt("Gone/deep/x", 1);
    k4xMetricsSetInt("Keep/sub/y", 1);
    k4xMetricsSetInt("Keep/z", 1);
    k4xMetricsView view(&sink_);
    // Selects the folder that is about to go, to check below that the view drops its selection and
    // does not keep a pointer to a deleted folder.
    Show(view, {"Gone", "deep"});
    EXPECT_EQ((Texts{"x|1|1"}), sink_.Shown());
    k4xMetricsRemove("Gone/deep/x");
    k4xMetricsRemove("Keep/sub/y");
    // Until the rebuild the folders stay; the row goes at once.
    view.Refresh();
    EXPECT_TRUE(sink_.rows.empty());
    EXPECT_NE(nullptr, sink_.Path({"Gone", "deep"}));
    // The rebuild waits for 500 ms since the last one and a change.
    view.Tick(now_ + 400);
    EXPECT_NE(nullptr, sink_.Path({"Gone", "deep"}));
    view.Tick(now_ + 501);
    EXPECT_EQ(nullptr, sink_.Path({"Gone"}));
    EXPECT_EQ(nullptr, sink_.Path({"Keep", "sub"}));
    EXPECT_NE(nullptr, sink_.Path({"Keep"}));
    EXPECT_EQ(nullptr, view.Selected());
    // These are deep, its parent Gone, and sub. Keep stays because z still lives in it.
    EXPECT_EQ(3u, sink_.deleted.size());
    // Unchanged since: no rebuild even when due.
    sink_.deleted.clear();
    // Enough time has passed, but no metric was made or freed since the last rebuild, so both
    // conditions are not met.
    view.Tick(now_ + 2000);
    EXPECT_TRUE(sink_.deleted.empty());
}

TEST_F(MetricsModel, OddNamesAndLongTextsAreShownAndExportedWhole)
{
    const std::string longName = "Long/" + std::string(249, 'n');
    ASSERT_EQ(254u, longName.size());
    // Three odd spellings that all land in the folder Odd: a doubled slash gives the leaf a, a
    // trailing slash an empty leaf, and an open quote the leaf open/x.
    k4xMetricsSetInt("Odd//a", 1);
    k4xMetricsSetInt("Odd/", 2);
    k4xMetricsSetInt("Odd/\"open/x", 3);
    k4xMetricsSetInt(longName.c_str(), 4);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "a\"bcd";
    k4xMetricsSetString("Odd/text", text.c_str());
    k4xMetricsView view(&sink_);
    Show(view, {"Long"});
    EXPECT_EQ((Texts{std::string(249, 'n') + "|4|4"}), sink_.Shown());
    view.Select(sink_.Folder({"Odd"}));
    view.Refresh();
    ASSERT_EQ(4u, sink_.rows.size());
    std::map<std::string, std::string> shown;
    for (const RecordingSink::ListRow& r : sink_.rows)
        shown[r.cells[0]] = r.cells[1];
    EXPECT_EQ("1", shown["a"]);
    EXPECT_EQ("2", shown[""]);
    EXPECT_EQ("3", shown["open/x"]);
    // The text has 5000 characters; the list cell keeps the first 1023, while the export further
    // down must hold every one.
    EXPECT_EQ(text.substr(0, 1023), shown["text"]);
    std::string csv;
    ASSERT_TRUE(view.ExportCsv(&csv));
    std::string doubled;
    for (char c : text) {
        if (c == '"')
            doubled += '"';
        doubled += c;
    }
    // The line ends right after the value, since a string has no max field.
    EXPECT_NE(std::string::npos, csv.find("\"text\",\"" + doubled + "\"\r\n"));
    EXPECT_EQ("\r\n", csv.substr(csv.size() - 2));
}

TEST_F(MetricsModel, MetricsOffLeavesTheTreeAndEmptiesTheListWithoutReadingFreedMetrics)
{
    k4xMetricsSetInt("Off/a", 1);
    g_Polled = 1;
    k4xMetricsRegisterCallback("Off/p", Poll, nullptr);
    k4xMetricsView view(&sink_);
    Show(view, {"Off"});
    ASSERT_EQ(2u, sink_.rows.size());
    // The view has already looked up both metrics, and this frees them behind its back. The tick
    // that follows must drop those lookups before it touches a row.
    k4xMetricsDestroyStore();
    view.Tick(now_ + 5000);
    EXPECT_TRUE(sink_.rows.empty());
    EXPECT_NE(nullptr, sink_.Path({"Off"}));
    std::string csv;
    // The folder is still selected, so the export succeeds, but with no metrics to write it holds
    // the heading line alone.
    ASSERT_TRUE(view.ExportCsv(&csv));
    EXPECT_EQ("\"Metrics\",\"Value\",\"Max\"\r\n", csv);
    // On again: the folder's metrics come back with the store.
    k4xMetricsCreateStore();
    // Only a is set again. The callback p went with the old store and is not registered anew, so
    // one row returns.
    k4xMetricsSetInt("Off/a", 6);
    view.Tick(now_ + 10000);
    EXPECT_EQ((Texts{"a|6|6"}), sink_.Shown());
}

// The view can tell from this number whether pointers into the store still hold, so it has to move
// when a metric is made or freed and stay put when values merely change.
TEST_F(MetricsModel, TheStoresGenerationMovesWithEveryMetricMadeOrFreed)
{
    u32 g = k4xMetricsGeneration();
    k4xMetricsSetInt("Gen/a", 1);
    EXPECT_NE(g, k4xMetricsGeneration());
    g = k4xMetricsGeneration();
    k4xMetricsSetInt("Gen/a", 2);
    k4xMetricsAddInt("Gen/a", 1);
    k4xMetricsNewFrame();
    k4xMetricsSnapshot();
    EXPECT_EQ(g, k4xMetricsGeneration());
    // Removing an unknown name frees nothing, so the number must not move.
    k4xMetricsRemove("Gen/missing");
    EXPECT_EQ(g, k4xMetricsGeneration());
    k4xMetricsRemove("Gen/a");
    EXPECT_NE(g, k4xMetricsGeneration());
    g = k4xMetricsGeneration();
    // The store is empty by now, yet destroying and creating it still move the number, since the
    // store itself was replaced.
    k4xMetricsDestroyStore();
    EXPECT_NE(g, k4xMetricsGeneration());
    g = k4xMetricsGeneration();
    k4xMetricsCreateStore();
    EXPECT_NE(g, k4xMetricsGeneration());
}

bool g_RemoveInCallback;
// Changes the store from inside the view's own refresh: it frees one metric and makes another
// while the view is going through the folder.
void RemovingPoll(s64* out, void*)
{
    *out = 1;
    if (g_RemoveInCallback) {
        k4xMetricsRemove("Cb/z");
        k4xMetricsSetInt("Cb/new", 3);
    }
}

TEST_F(MetricsModel, ACallbackThatRemovesMetricsDuringARefreshLeavesNothingFreedToRead)
{
    g_RemoveInCallback = false;
    k4xMetricsRegisterCallback("Cb/a", RemovingPoll, nullptr);
    k4xMetricsSetInt("Cb/z", 7);
    k4xMetricsView view(&sink_);
    Show(view, {"Cb"});
    view.Refresh();  // the lookups now stand
    EXPECT_EQ((Texts{"z|7|7", "a|1|1 (polled)"}), sink_.Shown());
    // a is filled first and frees z, which this refresh then meets.
    g_RemoveInCallback = true;
    // The row of z goes at once, but new has no row yet, because the folder's contents are
    // gathered at a rebuild.
    view.Refresh();
    EXPECT_EQ((Texts{"a|1|1 (polled)"}), sink_.Shown());
    // Switched off so that the tick's own poll leaves the store alone; the rebuild then picks up
    // new.
    g_RemoveInCallback = false;
    view.Tick(now_ + 1000);
    EXPECT_EQ((Texts{"new|3|3", "a|1|1 (polled)"}), sink_.Shown());
}

TEST_F(MetricsModel, RowsSortByTheirCellsEitherWay)
{
    k4xMetricsSetInt("S/nine", 9);
    k4xMetricsSetInt("S/ten", 10);
    k4xMetricsView view(&sink_);
    Show(view, {"S"});
    // With no clash of hashes in this folder, a row's data is simply the hash of its leaf, so it
    // can be computed here.
    const u32 nine = k4xMetricsRowHash("nine"), ten = k4xMetricsRowHash("ten");
    EXPECT_LT(view.CompareRows(nine, ten, K4X_METRICS_COLUMN_VALUE, true), 0);
    EXPECT_GT(view.CompareRows(nine, ten, K4X_METRICS_COLUMN_VALUE, false), 0);
    EXPECT_LT(view.CompareRows(nine, ten, K4X_METRICS_COLUMN_NAME, true), 0);  // "nine" < "ten"
    // No row has the data 12345. A comparison with an unknown row gives 0 in place of reading a
    // missing cell.
    EXPECT_EQ(0, view.CompareRows(nine, 12345, K4X_METRICS_COLUMN_VALUE, true));
}

// ---- The graph.

u32 Channel(u32 colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

TEST(GraphColours, SixteenDistinctColoursOfTheLevelsAndNeverTheBackground)
{
    k4xWin32ColourPicker64 picker(0);
    EXPECT_EQ(64, picker.GetNumColours());
    std::set<u32> seen;
    // Three channels with four levels each make 4 * 4 * 4 = 64 colours. Black is never given out,
    // which leaves 63.
    for (int i = 0; i < 63; ++i) {
        const u32 c = picker.PickColour();
        EXPECT_NE(0u, c);
        EXPECT_TRUE(seen.insert(c).second) << std::hex << c;
        for (int shift : {0, 8, 16}) {
            const u32 level = Channel(c, shift);
            EXPECT_TRUE(level == 0 || level == 0x55 || level == 0xAA || level == 0xFF) << std::hex << c;
        }
        EXPECT_EQ(0u, c >> 24);
    }
    // All given out: the one released is the next.
    const u32 back = *seen.begin();
    // Returns 1 for a colour that was given out. 0x123456 is not made of the four levels, so
    // releasing it changes nothing and returns 0.
    EXPECT_EQ(1, picker.ReleaseColour(back));
    EXPECT_EQ(back, picker.PickColour());
    EXPECT_EQ(0, picker.ReleaseColour(0x123456));
    // The index counts in base four with red lowest: 3 is red at its top level, and 48 = 3 * 16 is
    // blue at its top level.
    EXPECT_EQ(0x0000FFu, k4xWin32ColourPicker64::Colour(3));   // red
    EXPECT_EQ(0xFF0000u, k4xWin32ColourPicker64::Colour(48));  // blue
}

class GraphModel : public MetricsModel {
protected:
    // Declared before graph_, whose initialiser reads it; members are built in the order of
    // declaration. The plot is 400 pixels wide and 255 high, the figures behind the expected
    // positions below.
    const k4xGraphRect area_ = {0, 0, 500, 300};  // plot 80..480 x 20..275
    // The last argument is the time between samples in milliseconds: the read-out test gives 100
    // samples as 5 s. TearDown frees the store before graph_ is destroyed.
    k4xGraph graph_{K4X_GRAPH_TRACES, 100, 0, area_, K4X_GRAPH_SAMPLES, nullptr, 50};
    // The metric must exist before its address is taken, so it is set first. Returns the trace's
    // index, or -1 when no trace is free; the metric has been made in either case.
    int Add(const char* name, s64 value)
    {
        k4xMetricsSetInt(name, value);
        return graph_.AddTrace(&k4xMetricsFind(name)->current, name);
    }
    void Samples(int n)
    {
        for (int i = 0; i < n; ++i)
            graph_.SampleAll();
    }
    Texts ShownYLabels() const
    {
        Texts t;
        for (int i = 0; i < 5; ++i)
            if (graph_.YLabel(i).shown)
                t.push_back(graph_.YLabel(i).text);
        return t;
    }
};

TEST_F(GraphModel, TracesTakeTheirFirstSampleAtOnceAndSixteenAtMost)
{
    std::set<u32> colours;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "G/m" + std::to_string(i);
        EXPECT_EQ(i, Add(name.c_str(), i));
        EXPECT_EQ(1, graph_.Trace(i).count);
        // SampleAll has not run yet, so this value was read by AddTrace itself.
        EXPECT_EQ(i, graph_.Newest(i));
        colours.insert(graph_.Trace(i).colour);
    }
    EXPECT_EQ(16u, colours.size());
    EXPECT_EQ(0u, colours.count(0));
    EXPECT_EQ(-1, Add("G/m16", 1));
    const u32 freed = graph_.Trace(5).colour;
    EXPECT_TRUE(graph_.RemoveTrace(5));
    EXPECT_FALSE(graph_.RemoveTrace(5));
    // The new trace takes the freed index 5 and the colour released with it.
    EXPECT_EQ(5, Add("G/m16", 1));
    EXPECT_EQ(freed, graph_.Trace(5).colour);
    EXPECT_EQ("G/m16", graph_.Trace(5).name);
    // Without a name a trace has nothing to sample.
    graph_.RemoveTrace(6);
    EXPECT_EQ(6, graph_.AddTrace(nullptr, nullptr));
    EXPECT_FALSE(graph_.Trace(6).hasName);
    EXPECT_EQ(0, graph_.Trace(6).count);
}

TEST_F(GraphModel, ALargeSampleRescalesAtOnceAndTheRangeFallsBackWhenItHasScrolledOut)
{
    const int t = Add("G/v", 50);
    EXPECT_EQ(100, graph_.YMax());
    EXPECT_EQ((Texts{"0", "25", "50", "75", "100"}), ShownYLabels());
    const k4xGraphRect& p = graph_.Plot();
    // Heights are cut to whole pixels: 255 / 100 * 50 = 127.5 becomes 127, so y = 275 - 127 = 148.
    EXPECT_EQ(p.bottom - (int)(255.0 / 100 * 50), graph_.Trace(t).points[0].y);
    Samples(50);
    EXPECT_EQ(100, graph_.YMax());
    k4xMetricsSetInt("G/v", 250);
    Samples(1);
    // The range is the next multiple of 100 above the largest sample, so 250 gives 300.
    EXPECT_EQ(300, graph_.YMax());
    EXPECT_EQ((Texts{"0", "75", "150", "225", "300"}), ShownYLabels());
    // Every point was scaled again.
    EXPECT_EQ(p.bottom - (int)(255.0 / 300 * 250), graph_.Trace(t).points[0].y);
    // Point 0 is the newest sample and point 1 the one before. The older 50 now stands 42 pixels
    // high where it stood 127.
    EXPECT_EQ(p.bottom - (int)(255.0 / 300 * 50), graph_.Trace(t).points[1].y);
    k4xMetricsSetInt("G/v", 40);
    // The history holds 200 samples, so after 199 more the 250 sits in the last place, index 199,
    // and one further sample pushes it out.
    Samples(199);
    EXPECT_EQ(300, graph_.YMax());  // 250 is still the oldest sample
    Samples(1);
    EXPECT_EQ(100, graph_.YMax());
    EXPECT_EQ(40, graph_.GraphMaximum());
    // Exactly 100 is the next range up.
    k4xMetricsSetInt("G/v", 100);
    Samples(1);
    EXPECT_EQ(200, graph_.YMax());
    // Negative values plot as 0.
    k4xMetricsSetInt("G/v", -70);
    Samples(1);
    EXPECT_EQ(0, graph_.Newest(t));
    EXPECT_EQ(p.bottom, graph_.Trace(t).points[0].y);
}

TEST_F(GraphModel, ATraceStopsForGoodWhenItsMetricGoes)
{
    const int a = Add("G/a", 7), b = Add("G/b", 1);
    const int c = Add("G/c", 2);
    Samples(3);
    EXPECT_EQ(4, graph_.Trace(a).count);
    // The trace finds out at the next sample. It then keeps its 4 samples, while b goes on to 1 +
    // 3 + 2 = 6.
    k4xMetricsRemove("G/a");
    Samples(2);
    EXPECT_TRUE(graph_.Trace(a).stopped);
    EXPECT_EQ(4, graph_.Trace(a).count);
    EXPECT_EQ(7, graph_.Newest(a));
    EXPECT_EQ(6, graph_.Trace(b).count);
    // A new metric under the name is not the trace's.
    k4xMetricsSetInt("G/a", 99);
    Samples(2);
    EXPECT_EQ(7, graph_.Newest(a));
    EXPECT_EQ(4, graph_.Trace(a).count);
    // Metrics off: every trace stops; nothing freed is read.
    k4xMetricsDestroyStore();
    Samples(2);
    EXPECT_TRUE(graph_.Trace(b).stopped);
    EXPECT_TRUE(graph_.Trace(c).stopped);
    EXPECT_EQ(8, graph_.Trace(b).count);
    k4xMetricsCreateStore();
    // The name exists again in a new store, but a stopped trace does not start up again, so the
    // count stays at 8.
    k4xMetricsSetInt("G/b", 5);
    Samples(1);
    EXPECT_EQ(8, graph_.Trace(b).count);
}

TEST_F(GraphModel, OneTraceAtMostIsHighlightedAndARemovedOneLeavesNone)
{
    const int a = Add("G/a", 1), b = Add("G/b", 2);
    graph_.Highlight(b);
    EXPECT_EQ(b, graph_.Highlighted());
    EXPECT_TRUE(graph_.Trace(b).highlighted);
    graph_.Highlight(a);
    EXPECT_FALSE(graph_.Trace(b).highlighted);
    EXPECT_TRUE(graph_.Trace(a).highlighted);
    // Nothing is drawn for index 9, so asking for it clears the highlight that a had.
    graph_.Highlight(9);  // a free trace
    EXPECT_EQ(-1, graph_.Highlighted());
    graph_.Highlight(a);
    graph_.RemoveTrace(a);
    EXPECT_EQ(-1, graph_.Highlighted());
    EXPECT_FALSE(graph_.Trace(a).highlighted);
}

TEST_F(GraphModel, ZoomInAtTheRightEdgeAndOutAgainGivesTheFullView)
{
    Add("G/z", 10);
    // One sample from Add plus 199 fill the history, so every point has a position to compare.
    Samples(199);
    const k4xGraphRect& p = graph_.Plot();
    const k4xGraphTrace& t = graph_.Trace(0);
    // The reference t follows the live trace, so the positions are copied out before zooming
    // changes them.
    std::vector<int> fullX;
    for (int i = 0; i < K4X_GRAPH_SAMPLES; ++i)
        fullX.push_back(t.points[i].x);
    EXPECT_EQ(p.right, fullX[0]);
    EXPECT_NEAR(p.left, fullX[199], 1);
    Texts fullLabels;
    for (int j = 0; j < graph_.XLabelCount(); ++j)
        if (graph_.XLabel(j).shown)
            fullLabels.push_back(std::to_string(graph_.XLabel(j).position) + graph_.XLabel(j).text);
    EXPECT_FALSE(graph_.Wheel(true, p.left - 5, p.top + 10));   // beside the plot: the list's
    EXPECT_TRUE(graph_.Wheel(false, p.right - 1, p.top + 10));  // out at full view: nothing
    EXPECT_FALSE(graph_.Zoomed());
    ASSERT_TRUE(graph_.Wheel(true, p.right - 1, p.top + 10));
    EXPECT_TRUE(graph_.Zoomed());
    // One step halves the view about the mouse. At the right edge the newest sample stays put, so
    // 0 to 199 becomes 0 to 99 and sample 99 moves to the left edge.
    EXPECT_EQ(0, graph_.ZoomStart());
    EXPECT_EQ(99, graph_.ZoomEnd());
    EXPECT_NEAR(p.left, t.points[99].x, 1);
    ASSERT_TRUE(graph_.Wheel(false, p.right - 1, p.top + 10));
    EXPECT_FALSE(graph_.Zoomed());
    std::vector<int> backX;
    for (int i = 0; i < K4X_GRAPH_SAMPLES; ++i)
        backX.push_back(t.points[i].x);
    // Compared exactly, with no tolerance: the way back must not leave a rounding error in any
    // point.
    EXPECT_EQ(fullX, backX);
    Texts backLabels;
    for (int j = 0; j < graph_.XLabelCount(); ++j)
        if (graph_.XLabel(j).shown)
            backLabels.push_back(std::to_string(graph_.XLabel(j).position) + graph_.XLabel(j).text);
    EXPECT_EQ(fullLabels, backLabels);
    // The first label is the newest time, 0.00, padded to six characters, at the plot's right
    // edge, x = 480.
    EXPECT_EQ("480  0.00", fullLabels.front());
}

TEST_F(GraphModel, ZoomNeverNarrowsBelowOneSample)
{
    Add("G/z", 10);
    const k4xGraphRect& p = graph_.Plot();
    const int mid = (p.left + p.right) / 2;
    // Far more steps than halving 199 needs to reach 1. The wheel is still taken at the limit, so
    // the list beside the graph does not scroll instead.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(graph_.Wheel(true, mid, p.top + 10));
    EXPECT_EQ(1, graph_.ZoomEnd() - graph_.ZoomStart());
    graph_.MouseMove(mid, p.top + 10, nullptr);
    k4xGraph::ReadOut r;
    graph_.GetReadOut(&r);
    // A view of no width would divide by zero when the mouse position is turned into a time.
    EXPECT_TRUE(isfinite(atof(r.time)));
    EXPECT_LE(graph_.ZoomDepth(), 20);
    // Out in steps, clamped at both ends back to the full view.
    for (int i = 0; i < 20 && graph_.Zoomed(); ++i)
        graph_.Wheel(false, p.left + 1, p.top + 10);
    EXPECT_FALSE(graph_.Zoomed());
    EXPECT_EQ(0, graph_.ZoomStart());
    EXPECT_EQ(199, graph_.ZoomEnd());
}

TEST_F(GraphModel, TheReadOutAndTooltipGiveTimeAndValueAtTheMouse)
{
    Add("G/r", 10);
    const k4xGraphRect& p = graph_.Plot();
    bool moved = false;
    EXPECT_FALSE(graph_.MouseMove(p.left, p.top + 10, &moved));  // on the axis: outside
    EXPECT_TRUE(moved);
    // 201 px left of the newest sample is 100 samples back (5 s); 128 px
    // up is 50 (255 px for 100).
    const int y = p.bottom - 128;
    EXPECT_TRUE(graph_.MouseMove(p.right - 201, y, &moved));
    EXPECT_TRUE(moved);
    graph_.MouseMove(p.right - 201, y, &moved);
    EXPECT_FALSE(moved);
    k4xGraph::ReadOut r;
    graph_.GetReadOut(&r);
    EXPECT_STREQ("50", r.value);
    EXPECT_STREQ(" -5.00", r.time);
    EXPECT_EQ(p.left + 2, r.valueX);
    EXPECT_EQ(y, r.valueY);
    // Normally the time stands 40 pixels left of the mouse: 279 + 8 - 48 = 239.
    EXPECT_EQ(p.right - 201 + 8 - 48, r.timeX);
    EXPECT_EQ("t:  -5.00, y: 50", graph_.TooltipText());
    graph_.MouseMove(p.left + 3, p.bottom - 2, nullptr);
    graph_.GetReadOut(&r);
    // The value's text stops 35 pixels above the bottom, at y = 240, and does not follow the mouse
    // down to 273.
    EXPECT_EQ(p.bottom - 35, r.valueY);
    // At x = 83 the usual place would be 83 + 8 - 48 = 43, left of the axis at 80, so the text
    // goes to 85.
    EXPECT_EQ(p.left + 5, r.timeX);  // it would cross the axis
}

TEST(GraphLines, PolylinesAreDrawnWholeWithinTheClipOnly)
{
    const int w = 12, h = 10;
    // Draws with the value 7 on a cleared grid and returns it as text, one string for each line. A
    // question mark shows a pixel that is neither untouched nor 7.
    auto draw = [&](std::vector<k4xGraphPoint> points, int dx, int dy, int thickness, k4xGraphRect clip) {
        std::vector<u32> pixels(w * h, 0);
        k4xGraphDrawPolyline(pixels.data(), w, clip, points.data(), (int)points.size(), dx, dy, 7, thickness);
        Texts rows;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x)
                row += pixels[y * w + x] == 7 ? '#' : pixels[y * w + x] == 0 ? '.' : '?';
            rows.push_back(row);
        }
        return rows;
    };
    // The small clip runs from column 2 to 5 and from row 1 to 4, as its right and bottom are not
    // part of it.
    const k4xGraphRect all = {0, 0, w, h}, clip = {2, 1, 6, 5};
    // Moved by (-10, -20): a step down, the first segment's end shared.
    Texts got = draw({{11, 22}, {15, 22}, {15, 24}, {18, 27}}, -10, -20, 1, all);
    EXPECT_EQ((Texts{"............", "............", ".#####......", ".....#......", ".....#......",
                     "......#.....", ".......#....", "........#...", "............", "............"}),
              got);
    // The clip's right and bottom edges are outside it.
    got = draw({{0, 3}, {11, 3}}, 0, 0, 1, clip);
    EXPECT_EQ("..####......", got[3]);
    got = draw({{3, 0}, {3, 9}}, 0, 0, 1, clip);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(y >= 1 && y < 5 ? '#' : '.', got[y][3]) << y;
    // Three pixels wide, cut at the buffer's edge by the clip.
    got = draw({{0, 0}, {4, 0}}, 0, 0, 3, all);
    EXPECT_EQ((Texts{"######......", "######......", "............"}), Texts(got.begin(), got.begin() + 3));
    // Nothing outside: far points, one point, no point.
    got = draw({{-50, -50}, {-40, -40}}, 0, 0, 3, all);
    EXPECT_EQ(Texts(h, std::string(w, '.')), got);
    got = draw({{4, 4}}, 0, 0, 1, all);
    EXPECT_EQ("....#.......", got[4]);
    EXPECT_EQ(Texts(h, std::string(w, '.')), draw({}, 0, 0, 1, all));
}

TEST(AboutCredits, StillForSixSecondsThenAPixelPer30MsThenGoneForTwo)
{
    struct Case {
        u32 ms;
        int offset;
    };
    // 50 pixels: still 0..6 s, scrolling 6..7.5 s, gone 7.5..9.5 s.
    const Case cases[] = {{0, 0},     {5999, 0},  {6000, 0}, {6029, 0},  {6030, 1},  {6750, 25}, {7499, 49},
                          {7500, 50}, {9499, 50}, {9500, 0}, {15500, 0}, {15530, 1}, {18000, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(c.offset, k4xAboutCreditsOffset(c.ms, 50)) << c.ms;
    // Credits without height have nothing to scroll, so the offset stays 0 even at a time when
    // others would move.
    EXPECT_EQ(0, k4xAboutCreditsOffset(7000, 0));
}

TEST(AboutCredits, TheFileLiesTwoFoldersAboveTheLibrary)
{
    char out[64];
    ASSERT_TRUE(k4xAboutCreditsPath("C:\\q\\bin\\QuorvexSystem.dll", out, sizeof out));
    EXPECT_STREQ("C:\\q\\bin/../../credits.txt", out);
    // A name without a folder gives nothing to start from. The call fails and still leaves an
    // empty, terminated text in place of the earlier answer.
    EXPECT_FALSE(k4xAboutCreditsPath("QuorvexSystem.dll", out, sizeof out));
    EXPECT_STREQ("", out);
    // Never cut.
    char small[24];
    // The full path needs 26 characters and a terminator, 27 bytes against 24, so the call refuses
    // and does not return a shortened path.
    EXPECT_FALSE(k4xAboutCreditsPath("C:\\q\\bin\\QuorvexSystem.dll", small, sizeof small));
    EXPECT_STREQ("", small);
    // The size of the literal counts its terminator, so this buffer fits the result to the byte
    // and must be accepted.
    char exact[sizeof "C:\\q/../../credits.txt"];
    EXPECT_TRUE(k4xAboutCreditsPath("C:\\q\\x.dll", exact, sizeof exact));
}

}  // namespace
