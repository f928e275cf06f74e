// The graph of integer metrics over time: up to 16 traces of 200 samples,
// each in a colour of its own from a 64-colour picker, an auto-scaled value
// axis, a time axis in seconds before now, zoom over the time axis and the
// mouse read-out. This is the arithmetic; the graph window
// (qzloader/win32) draws it. A trace reads its metric through a lookup by
// name at each sample and stops for good once the metric is gone (removed,
// metrics off, a restart), so it never reads a freed metric. Colours are
// COLORREFs, 0x00BBGGRR. Device thread only.
#ifndef K4XMETRICS_GRAPH_H
#define K4XMETRICS_GRAPH_H

#include "k4x/k4x_types.h"

#include <string>

// Hands out colours, each once, until released.
class k4xWin32IColourPicker {
public:
    // A colour not handed out yet, now in use.
    virtual u32 PickColour() = 0;
    // 1 when colour is one of the picker's (now free again), else 0.
    virtual int ReleaseColour(u32 colour) = 0;
    virtual int GetNumColours() = 0;
    virtual ~k4xWin32IColourPicker() {}
};

// 64 colours: colour n has red level n mod 4, green level (n / 4) mod 4 and
// blue level n / 16, each level 0x00, 0x55, 0xAA or 0xFF. The excluded
// colour (the background) is never handed out.
class k4xWin32ColourPicker64 : public k4xWin32IColourPicker {
public:
    explicit k4xWin32ColourPicker64(u32 excluded);
    u32 PickColour() override;
    int ReleaseColour(u32 colour) override;
    int GetNumColours() override { return 64; }
    static u32 Colour(int n);

private:
    u32 excluded_;
    u32 colours_[64];
    int inUse_[64];
    int inUseCount_;
};

#define K4X_GRAPH_TRACES  16
#define K4X_GRAPH_SAMPLES 200

struct k4xGraphPoint {
    s32 x, y;
};
struct k4xGraphRect {
    s32 left, top, right, bottom;
};
struct k4xGraphLabel {
    s32 position;  // x of an x label, y of a y label
    bool shown;
    char text[16];
};

// Draws a polyline into 32-bit pixels (pitch in pixels), each point moved
// by (dx, dy), clipped to clip (its right and bottom edges outside): one
// pixel wide, or a square of thickness pixels around each of the line's
// pixels. The graph's own line drawing: a few thousand short segments per
// redraw cost far less than through the platform's pens.
void k4xGraphDrawPolyline(u32* pixels, int pitch, const k4xGraphRect& clip, const k4xGraphPoint* points,
                          int count, int dx, int dy, u32 pixel, int thickness);

// One trace: samples newest first and their points in window coordinates.
struct k4xGraphTrace {
    int visibleEnd, visibleStart;
    k4xGraphPoint points[K4X_GRAPH_SAMPLES];
    s64 samples[K4X_GRAPH_SAMPLES];
    s64 maximum;  // of the stored samples
    int maximumAge;
    int count, capacity;
    const s64* source;  // the metric's current value as it was handed over
    u32 sourceHash;     // its name's hash, the lookup at each sample
    std::string name;
    bool hasName;
    bool inUse;
    bool stopped;  // its metric went away
    u32 colour;
    bool highlighted;
};

class k4xGraph {
public:
    // picker: owned; NULL gives a 64-colour picker that excludes black.
    // Every trace picks its colour here.
    k4xGraph(int traces, s64 yMax, s64 yMin, const k4xGraphRect& area, int samples,
             k4xWin32IColourPicker* picker, int periodMs);
    ~k4xGraph();
    k4xGraph(const k4xGraph&) = delete;
    k4xGraph& operator=(const k4xGraph&) = delete;

    // The first free trace samples the metric name (whose current value is
    // at value) from now on; it takes its first sample at once. The trace's
    // index, or -1 when all are in use.
    int AddTrace(const s64* value, const char* name);
    bool RemoveTrace(int index);
    // One sample of every trace, the rescale and the points.
    void SampleAll();
    void SetArea(const k4xGraphRect& area);
    // The mouse at (x, y) in window coordinates; whether it is inside the
    // plot. *moved tells whether the position changed.
    bool MouseMove(int x, int y, bool* moved);
    bool MouseInside() const { return inside_; }
    int MouseX() const { return mouseX_; }
    int MouseY() const { return mouseY_; }
    // The wheel at (x, y) in window coordinates, forward (zoom in) or back;
    // handled when the point is inside the plot.
    bool Wheel(bool forward, int x, int y);
    void Highlight(int index);
    int Highlighted() const { return highlighted_; }
    s64 Newest(int index) const;

    // The read-out at the mouse: its texts and where they go.
    struct ReadOut {
        char value[24];
        int valueX, valueY;
        char time[24];
        int timeX, timeY;
    };
    void GetReadOut(ReadOut* out) const;
    // "t: %6.2f, y: %d" at the mouse.
    std::string TooltipText() const;

    int TraceCount() const { return traceCount_; }
    int InUse() const { return inUse_; }
    const k4xGraphTrace& Trace(int index) const { return traces_[index]; }
    const k4xGraphRect& Area() const { return area_; }
    const k4xGraphRect& Plot() const { return plot_; }
    s64 YMax() const { return yMax_; }
    s64 GraphMaximum() const { return graphMax_; }
    bool Zoomed() const { return zoomed_; }
    int ZoomStart() const { return zoomStart_; }
    int ZoomEnd() const { return zoomEnd_; }
    int ZoomDepth() const { return zoomDepth_; }
    const k4xGraphLabel& XLabel(int slot) const { return xLabels_[slot]; }
    int XLabelCount() const { return K4X_GRAPH_SAMPLES / 5; }
    const k4xGraphLabel& YLabel(int slot) const { return yLabels_[slot]; }
    // The last visible point of a trace (-1 when fewer than two are
    // stored in the visible window).
    int LastVisible(int index) const;

private:
    void SampleTrace(k4xGraphTrace& t);
    void Rescale();
    void RecomputeMaximum();
    void PointX(k4xGraphTrace& t);
    void PointsY(k4xGraphTrace& t, int from, int to);
    void AllPoints();
    void XLabels();
    void YLabels();
    void FullView();
    void ZoomChanged();
    int SampleUnder(int x) const;
    double Step() const { return zoomed_ ? zoomStep_ : xStep_; }
    int Start() const { return zoomed_ ? zoomStart_ : 0; }

    k4xGraphTrace traces_[K4X_GRAPH_TRACES];
    int traceCount_;
    int inUse_ = 0;
    int samples_;
    s64 graphMax_ = 0;
    int graphMaxAge_ = 0;
    k4xGraphRect area_, plot_;
    double xStep_ = 0, yScale_ = 0;
    s64 yMax_, yMin_;
    int periodMs_;
    int highlighted_ = -1;
    int zoomEnd_, zoomStart_ = 0, zoomDepth_ = 0;
    bool zoomed_ = false;
    double zoomStep_ = 0;
    k4xGraphLabel xLabels_[K4X_GRAPH_SAMPLES / 5];
    k4xGraphLabel yLabels_[5];
    k4xWin32IColourPicker* picker_;
    int mouseX_ = -1, mouseY_ = -1;
    bool inside_ = false;
    bool rescaleDue_ = false;
};

#endif
