// The graph's arithmetic: colours, sampling, scaling, points, labels, zoom
// and the read-out.
#include "k4xmetrics_graph.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "k4xmetrics.h"

namespace {

// Turns sampled integer metrics into coordinates, labels and texts ready to draw. Samples lie
// newest first, so index 0 sits at the right edge of the full view and x depends on a sample's
// index alone. SampleAll shifts the histories and places the new values; it recomputes scale and
// points only when the maximum outgrows the axis or ages out. Step() and Start() hold the
// horizontal mapping for both the full and the zoomed view, so points, time labels, mouse lookup
// and read-out agree. Scale and steps have to be set before the labels and points that derive from
// them.
const u32 kLevels[4] = {0x00, 0x55, 0xAA, 0xFF};

// Labels of the time axis: one slot per 5 samples.
const int kSamplesPerXLabel = 5;
// A label's spacing spans more than this many pixels.
const double kMinXLabelSpacing = 50;
const int kLeftmostXLabelMargin = 24;
const int kMinYLabelGap = 15;

// Zero instead of negative for an inverted rectangle, which SetArea produces when the window is
// narrower than its 100 pixels of margins.
int Width(const k4xGraphRect& r)
{
    return r.right - r.left > 0 ? r.right - r.left : 0;
}

int Height(const k4xGraphRect& r)
{
    return r.bottom - r.top > 0 ? r.bottom - r.top : 0;
}

}  // namespace

// Walks each segment pixel by pixel and stamps a square at every step. Writes are checked against
// clip alone, so clip must lie inside the pixel buffer.
void k4xGraphDrawPolyline(u32* pixels, int pitch, const k4xGraphRect& clip, const k4xGraphPoint* points,
                          int count, int dx, int dy, u32 pixel, int thickness)
{
    // Thickness 3 gives r = 1 and a 3 by 3 square; 1 or less gives a single pixel.
    const int r = thickness > 1 ? thickness / 2 : 0;
    auto plot = [&](int x, int y) {
        for (int py = y - r; py <= y + r; ++py) {
            if (py < clip.top || py >= clip.bottom)
                continue;
            u32* row = pixels + (ptrdiff_t)py * pitch;
            for (int px = x - r; px <= x + r; ++px)
                if (px >= clip.left && px < clip.right)
                    row[px] = pixel;
        }
    };
    for (int i = 0; i + 1 < count; ++i) {
        // Bresenham from this point to the next.
        int x = points[i].x + dx, y = points[i].y + dy;
        const int x1 = points[i + 1].x + dx, y1 = points[i + 1].y + dy;
        // A segment wholly on one side of the clip draws nothing.
        if ((x < clip.left - r && x1 < clip.left - r) || (x >= clip.right + r && x1 >= clip.right + r) ||
            (y < clip.top - r && y1 < clip.top - r) || (y >= clip.bottom + r && y1 >= clip.bottom + r))
            continue;
        const int ax = x1 > x ? x1 - x : x - x1, ay = y1 > y ? y1 - y : y - y1;
        const int sx = x1 > x ? 1 : -1, sy = y1 > y ? 1 : -1;
        // From (0,0) to (4,2) ax is 4, ay is 2 and err starts at 2; the loop plots (0,0), (1,0),
        // (2,1), (3,1), (4,2).
        int err = ax - ay;
        for (;;) {
            plot(x, y);
            if (x == x1 && y == y1)
                break;
            // Taken once for both tests, because the x step changes err while the y test still
            // needs the old value. Both may step in one round, a diagonal move.
            const int e2 = 2 * err;
            if (e2 > -ay) {
                err -= ay;
                x += sx;
            }
            if (e2 < ax) {
                err += ax;
                y += sy;
            }
        }
    }
    // The loop needs two points for a segment, so a lone point is drawn here.
    if (count == 1)
        plot(points[0].x + dx, points[0].y + dy);
}

// The excluded colour starts out as in use, so PickColour passes over it while others are free. A
// value that is not among the 64 marks nothing.
k4xWin32ColourPicker64::k4xWin32ColourPicker64(u32 excluded) : excluded_(excluded), inUseCount_(0)
{
    srand((unsigned)time(NULL));
    for (int n = 0; n < 64; ++n) {
        colours_[n] = Colour(n);
        inUse_[n] = colours_[n] == excluded ? 1 : 0;
        inUseCount_ += inUse_[n];
    }
}

// Reads n as three base-4 digits, the lowest for red. For n = 27 they are 3, 2 and 1, which gives
// 0x0055AAFF. A negative n would index before kLevels.
u32 k4xWin32ColourPicker64::Colour(int n)
{
    return kLevels[n % 4] | (kLevels[(n / 4) % 4] << 8) | (kLevels[(n / 16) % 4] << 16);
}

// Draws random slots until one is free. With all 64 in use the count check ends the loop after one
// draw, and the colour returned is one already in use.
u32 k4xWin32ColourPicker64::PickColour()
{
    int n;
    do {
        n = rand() % 64;
    } while (inUse_[n] && inUseCount_ < 64);
    if (!inUse_[n]) {
        inUse_[n] = 1;
        inUseCount_++;
    }
    return colours_[n];
}

int k4xWin32ColourPicker64::ReleaseColour(u32 colour)
{
    for (int n = 0; n < 64; ++n) {
        if (colours_[n] != colour)
            continue;
        // The excluded colour stays marked, yet the call still returns 1 for it, as it does for a
        // colour that was already free.
        if (inUse_[n] && colour != excluded_) {
            inUse_[n] = 0;
            inUseCount_--;
        }
        return 1;
    }
    return 0;
}

// The clamps keep later divisors above zero: at least 2 samples for samples_ - 1, and yMax_ above
// yMin_. zoomEnd_ may read samples_ because the class declares samples_ earlier.
k4xGraph::k4xGraph(int traces, s64 yMax, s64 yMin, const k4xGraphRect& area, int samples,
                   k4xWin32IColourPicker* picker, int periodMs)
    : traceCount_(traces < 0                  ? 0
                  : traces > K4X_GRAPH_TRACES ? K4X_GRAPH_TRACES
                                              : traces),
      samples_(samples < 2                   ? 2
               : samples > K4X_GRAPH_SAMPLES ? K4X_GRAPH_SAMPLES
                                             : samples),
      yMax_(yMax > yMin ? yMax : yMin + 1), yMin_(yMin), periodMs_(periodMs), zoomEnd_(samples_ - 1),
      picker_(picker != NULL ? picker : new k4xWin32ColourPicker64(0))
{
    memset(xLabels_, 0, sizeof xLabels_);
    memset(yLabels_, 0, sizeof yLabels_);
    for (int i = 0; i < K4X_GRAPH_TRACES; ++i) {
        k4xGraphTrace& t = traces_[i];
        t.visibleEnd = samples_ - 1;
        t.visibleStart = 0;
        memset(t.points, 0, sizeof t.points);
        memset(t.samples, 0, sizeof t.samples);
        t.maximum = 0;
        t.maximumAge = 0;
        t.count = 0;
        t.capacity = samples_;
        t.source = NULL;
        t.sourceHash = 0;
        t.hasName = false;
        t.inUse = false;
        t.stopped = false;
        // A slot keeps this colour through RemoveTrace and AddTrace, so the next metric placed
        // there is drawn in the same one.
        t.colour = i < traceCount_ ? picker_->PickColour() : 0;
        t.highlighted = false;
    }
    SetArea(area);
}

k4xGraph::~k4xGraph()
{
    // A picker passed to the constructor is deleted too, so it must come from new and have no
    // other owner.
    delete picker_;
}

void k4xGraph::SetArea(const k4xGraphRect& area)
{
    area_ = area;
    plot_ = {area.left + 80, area.top + 20, area.right - 20, area.bottom - 25};
    const int width = area.right - area.left - 100;
    // samples_ points have samples_ - 1 gaps: an area 697 pixels wide leaves 597 for the plot, and
    // 200 samples then lie 597 / 199 = 3 pixels apart.
    xStep_ = (double)(width > 0 ? width : 0) / (samples_ - 1);
    yScale_ = (double)Height(plot_) / (double)(yMax_ - yMin_);
    zoomStep_ = zoomed_ ? (double)Width(plot_) / (zoomEnd_ - zoomStart_) : xStep_;
    YLabels();
    XLabels();
    AllPoints();
}

// Stores one value at index 0 and updates the maxima. When the axis is too small it only sets
// rescaleDue_; its callers, SampleAll and AddTrace, do the rescale.
void k4xGraph::SampleTrace(k4xGraphTrace& t)
{
    if (!t.inUse || t.stopped)
        return;
    // The metric as the store has it now; another metric object under the
    // name (made again after a remove or a restart) is not this trace's.
    const k4xMetric* m = k4xMetricsFindByHash(t.sourceHash);
    if (m == NULL || &m->current != t.source) {
        // The history freezes on the graph, and the slot stays taken until RemoveTrace.
        t.stopped = true;
        return;
    }
    s64 v = m->current;
    if (v < 0)
        v = 0;
    const int n = t.capacity;
    memmove(t.samples + 1, t.samples, sizeof t.samples[0] * (size_t)(n - 1));
    // Runs from the oldest end so that no y is overwritten before it is copied. The x values
    // belong to the index and stay.
    for (int i = n - 1; i > 0; --i)
        t.points[i].y = t.points[i - 1].y;
    t.samples[0] = v;
    if (t.count < n)
        t.count++;
    if (v > graphMax_) {
        graphMax_ = v;
        graphMaxAge_ = 0;
        // With yMax_ 300, a new maximum of 299 still fits the axis and one of 300 asks for a
        // rescale.
        if (v >= yMax_)
            rescaleDue_ = true;
    }
    if (v > t.maximum) {
        t.maximum = v;
        t.maximumAge = 0;
    } else if (++t.maximumAge >= n) {
        // The maximum fell off: the newest of the largest stored samples.
        t.maximum = 0;
        t.maximumAge = 0;
        for (int i = 0; i < t.count; ++i) {
            // The strict test, scanning from the newest, keeps the newest of equal values, the one
            // that takes longest to fall off.
            if (t.samples[i] > t.maximum) {
                t.maximum = t.samples[i];
                t.maximumAge = i;
            }
        }
    }
    PointsY(t, 0, 0);
}

void k4xGraph::SampleAll()
{
    // Before the sampling, since SampleTrace sets the age back to 0 on a new maximum.
    graphMaxAge_++;
    for (int i = 0; i < traceCount_; ++i)
        SampleTrace(traces_[i]);
    if (rescaleDue_) {
        Rescale();
        AllPoints();
    } else if (graphMaxAge_ > samples_ - 1) {
        // The maximum has left the history. Each running trace refreshed its own maximum in the
        // loop above, so comparing those is enough, and the axis may shrink.
        RecomputeMaximum();
        if (graphMax_ < yMax_) {
            Rescale();
            AllPoints();
        }
    }
}

// Stopped traces still count, as their samples are still stored. With no trace in use the result
// is 0.
void k4xGraph::RecomputeMaximum()
{
    graphMax_ = 0;
    graphMaxAge_ = 0;
    for (int i = 0; i < traceCount_; ++i) {
        const k4xGraphTrace& t = traces_[i];
        if (t.inUse && t.maximum > graphMax_) {
            graphMax_ = t.maximum;
            graphMaxAge_ = t.maximumAge;
        }
    }
}

// The axis ends strictly above the maximum: 250 gives 300, and 300 gives 400. Points are not moved
// here, so callers run AllPoints afterwards.
void k4xGraph::Rescale()
{
    // The next multiple of 100 above the maximum.
    yMax_ = (graphMax_ / 100 + 1) * 100;
    yScale_ = (double)Height(plot_) / (double)(yMax_ - yMin_);
    rescaleDue_ = false;
    YLabels();
}

// Samples outside a zoom window get positions too, newer ones right of the plot and older ones
// left of it, so drawing has to clip.
void k4xGraph::PointX(k4xGraphTrace& t)
{
    const double step = Step();
    const int start = Start();
    for (int i = 0; i < t.capacity; ++i)
        t.points[i].x = plot_.right - (s32)((i - start) * step);
}

void k4xGraph::PointsY(k4xGraphTrace& t, int from, int to)
{
    for (int i = from; i <= to; ++i)
        t.points[i].y = plot_.bottom - (s32)(yScale_ * (double)t.samples[i]);
}

void k4xGraph::AllPoints()
{
    for (int i = 0; i < traceCount_; ++i) {
        PointX(traces_[i]);
        PointsY(traces_[i], 0, traces_[i].capacity - 1);
    }
}

// Finds the smallest multiple of 5 samples wider than 50 pixels and shows labels that far apart,
// from right to left. At 3 pixels a sample, 5 samples take 15, so m = 4 gives 60 and every fourth
// slot is shown.
void k4xGraph::XLabels()
{
    const int slots = XLabelCount();
    for (int j = 0; j < slots; ++j)
        xLabels_[j].shown = false;
    const double step = Step();
    if (Width(plot_) < kMinXLabelSpacing || step <= 0)
        return;
    double spacing = 0;
    for (int m = 1; m <= slots; ++m) {
        if (m * kSamplesPerXLabel * step > kMinXLabelSpacing) {
            spacing = m * kSamplesPerXLabel * step;
            break;
        }
    }
    if (spacing == 0)
        return;
    const int start = Start(), end = zoomed_ ? zoomEnd_ : samples_ - 1;
    double last = 0;
    int leftmost = -1;
    for (int j = 0; j < slots; ++j) {
        const int sample = j * kSamplesPerXLabel;
        if (sample < start || sample > end)
            continue;
        k4xGraphLabel& l = xLabels_[j];
        const double x = plot_.right - (sample - start) * step;
        l.position = (s32)x;
        // Seconds before now of the slot's sample.
        snprintf(l.text, sizeof l.text, "%6.2f", (double)(-sample * periodMs_) / 1000.0);
        // The first slot in the window is shown at once. The tolerance keeps floating-point
        // rounding from hiding a label that lies exactly at the spacing.
        if (leftmost < 0 || last - x >= spacing - 1e-9) {
            l.shown = true;
            last = x;
            leftmost = j;
        }
    }
    if (leftmost >= 0 && xLabels_[leftmost].position - plot_.left < kLeftmostXLabelMargin)
        xLabels_[leftmost].shown = false;
}

// Five labels from the bottom up: for yMax_ 300 they read 0, 75, 150, 225 and 300. One that is 15
// pixels or less above the last shown is hidden, so a low plot shows fewer.
void k4xGraph::YLabels()
{
    const int quarter = Height(plot_) / 4;
    int last = 0;
    for (int i = 0; i < 5; ++i) {
        k4xGraphLabel& l = yLabels_[i];
        l.position = plot_.bottom - quarter * i;
        snprintf(l.text, sizeof l.text, "%d", (int)((yMax_ / 4) * i));
        l.shown = i == 0 || last - l.position > kMinYLabelGap;
        if (l.shown)
            last = l.position;
    }
}

bool k4xGraph::MouseMove(int x, int y, bool* moved)
{
    if (moved != NULL)
        *moved = x != mouseX_ || y != mouseY_;
    mouseX_ = x;
    mouseY_ = y;
    inside_ = plot_.left < x && x < plot_.right && plot_.top < y && y < plot_.bottom;
    return inside_;
}

// Rounds to the nearest sample and clamps to the visible window. With step 3 and start 0, 10
// pixels from the right edge leave a remainder of 1 and give 3; 11 pixels leave 2, over half a
// step, and give 4.
int k4xGraph::SampleUnder(int x) const
{
    const double step = Step();
    const int start = Start(), end = zoomed_ ? zoomEnd_ : samples_ - 1;
    if (step <= 0)
        return start;
    const double d = plot_.right - x;
    int k = (int)(d / step);
    if (d - k * step > step / 2)
        ++k;
    int u = start + k;
    return u < start ? start : u > end ? end : u;
}

// Resets the bounds along with the flag, because the next zoom in computes from them while zoomed_
// is still false. ZoomChanged has to follow.
void k4xGraph::FullView()
{
    zoomed_ = false;
    zoomDepth_ = 0;
    zoomEnd_ = samples_ - 1;
    zoomStart_ = 0;
}

// Brings the step, x positions and time labels in line with new bounds; y does not depend on the
// zoom.
void k4xGraph::ZoomChanged()
{
    // The visible window is at least one sample wide (no step of zero
    // width, no division by zero).
    if (zoomed_ && zoomEnd_ - zoomStart_ < 1)
        zoomEnd_ = zoomStart_ + 1;
    zoomStep_ = zoomed_ ? (double)Width(plot_) / (zoomEnd_ - zoomStart_) : xStep_;
    for (int i = 0; i < traceCount_; ++i) {
        traces_[i].visibleEnd = zoomEnd_;
        traces_[i].visibleStart = zoomStart_;
        PointX(traces_[i]);
    }
    XLabels();
}

bool k4xGraph::Wheel(bool forward, int x, int y)
{
    if (!(plot_.left < x && x < plot_.right && plot_.top < y && y < plot_.bottom))
        return false;
    if (forward) {
        if (zoomEnd_ - zoomStart_ <= 1)
            return true;  // one sample wide already
        const int u = SampleUnder(x);
        zoomDepth_++;
        // Halves both ends' distance to u: 0..199 around sample 100 becomes 50..149.
        zoomEnd_ = (u + zoomEnd_) / 2;
        zoomStart_ = (u + zoomStart_) / 2;
        zoomed_ = true;
    } else {
        if (!zoomed_)
            return true;
        zoomDepth_--;
        // As many steps back as forward end in the full view, whatever rounding or mouse movement
        // did in between.
        if (zoomDepth_ <= 0) {
            FullView();
        } else {
            const int u = SampleUnder(x);
            // Doubles both ends' distance from u: 75..124 around 100 becomes 50..148, one short of
            // the earlier 149 through rounding.
            int end = 2 * zoomEnd_ - u, start = 2 * zoomStart_ - u;
            const bool endClamped = end > samples_ - 1, startClamped = start < 0;
            if (endClamped)
                end = samples_ - 1;
            if (startClamped)
                start = 0;
            if (endClamped && startClamped) {
                FullView();
            } else {
                zoomEnd_ = end;
                zoomStart_ = start;
            }
        }
    }
    ZoomChanged();
    return true;
}

// At most one trace is highlighted; an index out of range or of a free slot clears the highlight.
void k4xGraph::Highlight(int index)
{
    highlighted_ = -1;
    for (int i = 0; i < traceCount_; ++i) {
        traces_[i].highlighted = i == index && traces_[i].inUse;
        if (traces_[i].highlighted)
            highlighted_ = i;
    }
}

s64 k4xGraph::Newest(int index) const
{
    if (index < 0 || index >= traceCount_ || traces_[index].count == 0)
        return 0;
    return traces_[index].samples[0];
}

// Samples run newest first, so this is the oldest one in view. The index is not checked and must
// be valid.
int k4xGraph::LastVisible(int index) const
{
    const k4xGraphTrace& t = traces_[index];
    const int end = zoomed_ ? zoomEnd_ : samples_ - 1;
    const int last = t.count - 1 < end ? t.count - 1 : end;
    return last - Start() >= 1 ? last : -1;
}

int k4xGraph::AddTrace(const s64* value, const char* name)
{
    for (int i = 0; i < traceCount_; ++i) {
        k4xGraphTrace& t = traces_[i];
        if (t.inUse)
            continue;
        t.source = value;
        t.hasName = name != NULL;
        t.name = name != NULL ? name : "";
        t.sourceHash = k4xMetricsHashName(t.name.c_str(), (u32)t.name.size());
        t.inUse = true;
        // Without a name there is nothing to look the metric up by.
        t.stopped = name == NULL || value == NULL;
        // The samples need no reset: a free slot's are zero already, from the constructor or
        // RemoveTrace.
        t.count = 0;
        t.maximum = 0;
        t.maximumAge = 0;
        t.highlighted = false;
        t.visibleEnd = zoomEnd_;
        t.visibleStart = zoomStart_;
        inUse_++;
        SampleTrace(t);
        if (rescaleDue_) {
            Rescale();
            AllPoints();
        }
        return i;
    }
    return -1;
}

// Frees the slot and fits the axis to the remaining traces; with none left graphMax_ is 0 and
// yMax_ becomes 100.
bool k4xGraph::RemoveTrace(int index)
{
    if (index < 0 || index >= traceCount_ || !traces_[index].inUse)
        return false;
    k4xGraphTrace& t = traces_[index];
    memset(t.samples, 0, sizeof t.samples);
    for (int i = 0; i < t.capacity; ++i)
        t.points[i].y = plot_.bottom;
    t.count = 0;
    t.maximum = 0;
    t.maximumAge = 0;
    t.highlighted = false;
    t.name.clear();
    t.hasName = false;
    t.source = NULL;
    t.sourceHash = 0;
    t.inUse = false;
    t.stopped = false;
    inUse_--;
    if (highlighted_ == index)
        highlighted_ = -1;
    RecomputeMaximum();
    Rescale();
    AllPoints();
    return true;
}

void k4xGraph::GetReadOut(ReadOut* out) const
{
    const double step = Step();
    const int v = yScale_ > 0 ? (int)((plot_.bottom - mouseY_) / yScale_) : 0;
    snprintf(out->value, sizeof out->value, "%d", v);
    out->valueX = plot_.left + 2;
    // Near the bottom the value stays 35 pixels up, above the time text at 20.
    out->valueY = plot_.bottom - mouseY_ < 35 ? plot_.bottom - 35 : mouseY_;
    // Not rounded to a sample: in the full view, 30 pixels from the right edge at step 3 is 10
    // samples, which reads -10.00 for a period of 1000.
    const double samples = step > 0 ? (plot_.right - mouseX_) / step + Start() : Start();
    snprintf(out->time, sizeof out->time, "%6.2f", samples * periodMs_ / -1000.0);
    const int length = (int)strlen(out->time);
    // Counts 8 pixels a character: six characters start 40 pixels left of the mouse. Where that
    // passes the plot's left edge, the text starts just right of the mouse.
    out->timeX = mouseX_ + 8 - 8 * length;
    if (out->timeX < plot_.left)
        out->timeX = mouseX_ + 2;
    out->timeY = plot_.bottom - 20;
}

std::string k4xGraph::TooltipText() const
{
    ReadOut r;
    GetReadOut(&r);
    const double step = Step();
    const double samples = step > 0 ? (plot_.right - mouseX_) / step + Start() : Start();
    char text[64];
    snprintf(text, sizeof text, "t: %6.2f, y: %d", samples * periodMs_ / -1000.0, atoi(r.value));
    return text;
}
