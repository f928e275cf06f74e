// The DirectShow engine's own extra: the filter graph behind a movie, for
// measurements of what the graph does (frames drawn and dropped).
#ifndef K4XMEDIA_DSHOW_H
#define K4XMEDIA_DSHOW_H

#include <dshow.h>

#include "k4xmedia_engine.h"

IGraphBuilder* k4xMediaDShowGraph(k4xMediaMovie* movie);

#endif
