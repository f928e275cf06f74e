// Frames decoded and presented per second through the media layer (the
// DirectShow engine the players use, drawing into a child window through
// the Video Renderer) with the graph's clock off, against the same clip
// decoded by DirectShow alone into a Null Renderer without a clock, in the
// same run; and the frames the layer drops playing in real time. Clips:
// 10 s at 30 frames a second, 176x144 and 640x480, made at build time.
// Run under wine64 in a headless display (scripts/bench video).
#include <windows.h>

#include <dshow.h>
#include <stdio.h>

#include <string>

#include "k4x_systest.h"
#include "k4xmedia_dshow.h"
#include "k4xmedia_engine.h"

namespace {

const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const int CLIP_FRAMES = 300;

double NowMs()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return c.QuadPart * 1000.0 / f.QuadPart;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool WaitComplete(IMediaEventEx* events, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        long code = 0;
        LONG_PTR a = 0, b = 0;
        while (events->GetEvent(&code, &a, &b, 0) == S_OK) {
            events->FreeEventParams(code, a, b);
            if (code == EC_COMPLETE)
                return true;
        }
        Pump();
        Sleep(1);
    }
    return false;
}

// The pin connected to the first input pin of the filter (AddRef'd), or
// NULL.
IPin* Upstream(IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    IPin* pin = nullptr;
    IPin* upstream = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    while (upstream == nullptr && pins->Next(1, &pin, NULL) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT)
            pin->ConnectedTo(&upstream);
        pin->Release();
    }
    pins->Release();
    return upstream;
}

// DirectShow alone: the graph RenderFile builds, with the decoder's output
// moved from the Video Renderer to a Null Renderer, no clock. ms for the
// whole clip, or -1.
double DecodeOnly(const std::wstring& path)
{
    IGraphBuilder* graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                (void**)&graph)))
        return -1;
    double ms = -1;
    IBaseFilter* video = nullptr;
    IBaseFilter* null = nullptr;
    IPin* decoded = nullptr;
    IPin* in = nullptr;
    IEnumPins* pins = nullptr;
    bool ready = SUCCEEDED(graph->RenderFile(path.c_str(), NULL)) &&
                 SUCCEEDED(graph->FindFilterByName(L"Video Renderer", &video)) &&
                 (decoded = Upstream(video)) != nullptr && SUCCEEDED(graph->RemoveFilter(video)) &&
                 SUCCEEDED(CoCreateInstance(kNullRenderer, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            (void**)&null)) &&
                 SUCCEEDED(graph->AddFilter(null, L"Null Renderer")) && SUCCEEDED(null->EnumPins(&pins)) &&
                 pins->Next(1, &in, NULL) == S_OK && SUCCEEDED(graph->ConnectDirect(decoded, in, NULL));
    if (ready) {
        IMediaFilter* filter = nullptr;
        IMediaControl* control = nullptr;
        IMediaEventEx* events = nullptr;
        graph->QueryInterface(IID_IMediaFilter, (void**)&filter);
        graph->QueryInterface(IID_IMediaControl, (void**)&control);
        graph->QueryInterface(IID_IMediaEventEx, (void**)&events);
        filter->SetSyncSource(NULL);
        double t0 = NowMs();
        control->Run();
        if (WaitComplete(events, 60000))
            ms = NowMs() - t0;
        control->Stop();
        events->Release();
        control->Release();
        filter->Release();
    } else {
        printf("decode only: the graph could not be built\n");
    }
    for (IUnknown* u :
         {(IUnknown*)in, (IUnknown*)pins, (IUnknown*)decoded, (IUnknown*)null, (IUnknown*)video})
        if (u != nullptr)
            u->Release();
    graph->Release();
    return ms;
}

struct LayerRun {
    double ms = -1;
    bool counted = false;  // the renderer reports its frames
    int drawn = 0, dropped = 0;
};

// Through the layer into the window; the clock off, or real time.
LayerRun ThroughLayer(k4xMediaEngine* e, const char* path, HWND window, bool realTime)
{
    LayerRun r;
    k4xMediaMovie* movie = e->OpenMovie(path, window, nullptr);
    if (movie == nullptr)
        return r;
    IGraphBuilder* graph = k4xMediaDShowGraph(movie);
    IMediaFilter* filter = nullptr;
    IBaseFilter* renderer = nullptr;
    IQualProp* quality = nullptr;
    graph->QueryInterface(IID_IMediaFilter, (void**)&filter);
    if (!realTime)
        filter->SetSyncSource(NULL);
    if (SUCCEEDED(graph->FindFilterByName(L"Video Renderer", &renderer)))
        renderer->QueryInterface(IID_IQualProp, (void**)&quality);
    double t0 = NowMs();
    e->Start(movie);
    DWORD start = GetTickCount();
    while (!e->IsDone(movie) && GetTickCount() - start < 60000) {
        Pump();
        Sleep(1);
    }
    if (e->IsDone(movie))
        r.ms = NowMs() - t0;
    // Without the renderer's own count every frame counts as drawn: the
    // renderer drops nothing while there is no clock.
    r.drawn = CLIP_FRAMES;
    if (quality != nullptr) {
        r.counted = SUCCEEDED(quality->get_FramesDrawn(&r.drawn)) &&
                    SUCCEEDED(quality->get_FramesDroppedInRenderer(&r.dropped));
        quality->Release();
    }
    if (renderer != nullptr)
        renderer->Release();
    filter->Release();
    e->DisposeMovie(movie);
    return r;
}

}  // namespace

int main()
{
    setvbuf(stdout, NULL, _IONBF, 0);
    k4xMediaEngine* e = k4xMediaPlatformEngine_platform();
    if (!e->StartCom() || !e->Initialise()) {
        printf("no DirectShow\n");
        return 1;
    }
    HWND top = CreateWindowExA(0, "STATIC", "bench_video", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 560,
                               NULL, NULL, NULL, NULL);
    HWND child =
        CreateWindowExA(0, "STATIC", "QTVideo", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, top, NULL, NULL, NULL);
    e->AssociatePort(child);
    const std::string media = k4xtest::JoinPath(k4xtest::BinDir(), "media");
    for (const char* clip : {"bench_176.mp4", "bench_640.mp4"}) {
        const std::string path = k4xtest::JoinPath(media, clip);
        const std::wstring wide(path.begin(), path.end());
        double best = 1e30, bestDecode = 1e30;
        LayerRun kept;
        for (int round = 0; round < 3; ++round) {
            LayerRun l = ThroughLayer(e, path.c_str(), child, false);
            double d = DecodeOnly(wide);
            printf("round %d %s: layer %.1f ms (%d frames%s), decode only %.1f ms\n", round, clip, l.ms,
                   l.drawn, l.counted ? " drawn" : "", d);
            if (l.ms > 0 && l.ms < best)
                best = l.ms, kept = l;
            if (d > 0 && d < bestDecode)
                bestDecode = d;
        }
        const double layerRate = kept.drawn * 1000.0 / best, decodeRate = CLIP_FRAMES * 1000.0 / bestDecode;
        printf("%s: layer %.0f frames/s, decode only %.0f frames/s, ratio %.2f (goal >= 0.5)\n", clip,
               layerRate, decodeRate, layerRate / decodeRate);
        LayerRun live = ThroughLayer(e, path.c_str(), child, true);
        if (live.counted)
            printf("%s real time at 30 frames/s: %d drawn, %d dropped in %.0f ms\n", clip, live.drawn,
                   live.dropped, live.ms);
        else
            printf("%s real time at 30 frames/s: the renderer counts no frames; %d frames took %.0f ms\n",
                   clip, CLIP_FRAMES, live.ms);
    }
    e->DissociatePort(child);
    DestroyWindow(top);
    e->StopCom();
    return 0;
}
