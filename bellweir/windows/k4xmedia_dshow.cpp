// The media engine on DirectShow. A movie is a filter graph built by
// RenderFile: the GDI Video Renderer (added before RenderFile) draws into
// its own window, owned by the player's "QTVideo" window, and the chosen
// DirectSound device's renderer plays the sound. The roles:
//   start-up: CoInitialize, a filter graph made as a check; version: a constant;
//   audio device: DirectSoundEnumerate (the last device with a GUID),
//     DirectSoundCreate as the test, the device's renderer by its DSGuid
//     (its moniker kept until the terminate);
//   open: the importer check of the extension, RenderFile on a worker
//     thread with a time limit (a file that does not render cannot hang
//     the device thread), IVideoWindow put_Owner / WS_CHILD /
//     put_MessageDrain / SetWindowPosition;
//   start, stop: IMediaControl Run, Pause (the picture stays);
//   rewind: Stop, IMediaSeeking SetPositions, Run again when it ran (a
//     graph with sound and picture breaks when seeked running or paused);
//   done: IMediaEventEx EC_COMPLETE, then the output's latency played
//     out (the renderer reports the end when it has handed its last
//     sample on, not when it was heard); time: IMediaSeeking GetCurrentPosition
//     in 100 ns; volume: IBasicAudio put_Volume (0..256 on its dB scale);
//   box: IBasicVideo GetVideoSize.
#include <windows.h>

#include <dshow.h>
#include <dsound.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "k4xmedia_dshow.h"
#include "k4xmedia_engine.h"
#include "k4xmedia_sniff.h"
#include "qztrace.h"

struct k4xMediaMovie {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaEventEx* events = nullptr;
    IBasicAudio* audio = nullptr;
    IBasicVideo* video = nullptr;
    IVideoWindow* window = nullptr;
    HWND owner = NULL;
    bool running = false;
    bool done = false;
    // EC_COMPLETE came: the end is out of the graph, and the output still
    // plays what it holds; how long it has run since (paused time does not
    // count, as the output pauses with the graph).
    bool complete = false;
    DWORD tailSince = 0;
    DWORD tailRan = 0;
};

struct k4xMediaController {
    k4xMediaMovie* movie;
    u32 flags;
};

namespace {

const u32 ENGINE_VERSION = 0x07600000;
// How long RenderFile may take before the file counts as not rendering.
const DWORD RENDER_LIMIT_MS = 15000;
const DWORD ABORT_WAIT_MS = 2000;
// How long a rewound movie may take to cue up before it runs again.
const LONG PREROLL_WAIT_MS = 1000;
// How long the output behind the audio renderer (the device's mixer and
// the sound server) may hold sound after EC_COMPLETE: 200 to 400 ms under
// Wine on PulseAudio. Closing or rewinding earlier cuts that much off the
// end, and a sound shorter than it is never heard.
const DWORD PLAYED_OUT_MS = 500;

template <typename T>
void Release(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

// One RenderFile on a worker thread. The job is shared: whoever finishes
// last (the worker or the waiting device thread) frees it.
struct RenderJob {
    IGraphBuilder* graph;
    WCHAR path[MAX_PATH];
    // Not GUID_NULL: the file's stream subtype, known from its content.
    GUID subtype;
    HRESULT result;
    LONG refs;
};

// The file through a file source that gives its stream the subtype, and
// the source's output rendered: the graph builder would take the subtype
// from the file's name, which the player's candidates choose (a WAV file
// is played as .mp3), and try the filters of that subtype first.
HRESULT RenderTyped(IGraphBuilder* graph, const WCHAR* path, const GUID& subtype)
{
    IBaseFilter* source = nullptr;
    IFileSourceFilter* file = nullptr;
    IEnumPins* pins = nullptr;
    IPin* pin = nullptr;
    HRESULT hr =
        CoCreateInstance(CLSID_AsyncReader, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void**)&source);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(source, L"File Source");
    if (SUCCEEDED(hr))
        hr = source->QueryInterface(IID_IFileSourceFilter, (void**)&file);
    if (SUCCEEDED(hr)) {
        AM_MEDIA_TYPE type = {};
        type.majortype = MEDIATYPE_Stream;
        type.subtype = subtype;
        hr = file->Load(path, &type);
    }
    if (SUCCEEDED(hr))
        hr = source->EnumPins(&pins);
    if (SUCCEEDED(hr))
        hr = pins->Next(1, &pin, NULL) == S_OK ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        hr = graph->Render(pin);
    if (FAILED(hr) && source != nullptr)
        graph->RemoveFilter(source);
    Release(pin);
    Release(pins);
    Release(file);
    Release(source);
    return hr;
}

void DropJob(RenderJob* job)
{
    if (InterlockedDecrement(&job->refs) == 0) {
        job->graph->Release();
        delete job;
    }
}

DWORD WINAPI RenderWorker(void* arg)
{
    RenderJob* job = static_cast<RenderJob*>(arg);
    HRESULT com = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    job->result = IsEqualGUID(job->subtype, GUID_NULL) ? job->graph->RenderFile(job->path, NULL)
                                                       : RenderTyped(job->graph, job->path, job->subtype);
    if (SUCCEEDED(com))
        CoUninitialize();
    DropJob(job);
    return 0;
}

// Waits for the thread while answering the messages other threads send to
// this thread's windows (the renderers' windows belong to the device
// thread, and RenderFile sends to them); posted messages stay queued.
DWORD WaitServing(HANDLE thread, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= ms)
            return WAIT_TIMEOUT;
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, ms - spent, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1)
            return r;
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// RenderFile within the time limit; a graph that did not finish is
// abandoned (never released while its thread may still use it).
HRESULT RenderWithLimit(IGraphBuilder* graph, const WCHAR* path, const GUID& subtype)
{
    RenderJob* job = new RenderJob;
    job->graph = graph;
    job->subtype = subtype;
    graph->AddRef();
    wcsncpy(job->path, path, MAX_PATH - 1);
    job->path[MAX_PATH - 1] = 0;
    job->result = E_FAIL;
    job->refs = 2;
    HANDLE thread = CreateThread(NULL, 0, RenderWorker, job, 0, NULL);
    if (thread == NULL) {
        job->refs = 1;
        DropJob(job);
        return E_FAIL;
    }
    DWORD waited = WaitServing(thread, RENDER_LIMIT_MS);
    if (waited != WAIT_OBJECT_0) {
        QZ_TRACE(VIDEO, ("media: RenderFile did not return within %u ms", (unsigned)RENDER_LIMIT_MS));
        graph->Abort();
        waited = WaitServing(thread, ABORT_WAIT_MS);
    }
    CloseHandle(thread);
    HRESULT hr = waited == WAIT_OBJECT_0 ? job->result : E_ABORT;
    if (waited != WAIT_OBJECT_0)
        graph->AddRef();  // the stuck worker keeps the graph
    DropJob(job);
    return hr;
}

bool ReadHead(const char* path, u8* head, u32* length)
{
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD got = 0;
    BOOL ok = ::ReadFile(f, head, 16, &got, NULL);
    CloseHandle(f);
    *length = got;
    return ok != FALSE;
}

const char* Extension(const char* path)
{
    const char* dot = strrchr(path, '.');
    return dot != nullptr ? dot + 1 : "";
}

bool IsVideoExtension(const char* ext)
{
    return strcmp(ext, "3gp") == 0 || strcmp(ext, "mp4") == 0 || strcmp(ext, "jpg") == 0;
}

IBaseFilter* AddFilter(IGraphBuilder* graph, const CLSID& clsid, const WCHAR* name)
{
    IBaseFilter* filter = nullptr;
    if (FAILED(CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void**)&filter)))
        return nullptr;
    if (FAILED(graph->AddFilter(filter, name))) {
        filter->Release();
        return nullptr;
    }
    return filter;
}

// The moniker of the DirectSound device guid's audio renderer, from the
// audio renderer category; NULL when none matches.
IMoniker* DeviceRendererMoniker(const GUID& guid)
{
    ICreateDevEnum* devices = nullptr;
    IEnumMoniker* list = nullptr;
    IMoniker* found = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, NULL, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                (void**)&devices)))
        return nullptr;
    if (devices->CreateClassEnumerator(CLSID_AudioRendererCategory, &list, 0) == S_OK) {
        IMoniker* moniker = nullptr;
        while (found == nullptr && list->Next(1, &moniker, NULL) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(NULL, NULL, IID_IPropertyBag, (void**)&bag))) {
                VARIANT v;
                VariantInit(&v);
                GUID g;
                if (SUCCEEDED(bag->Read(L"DSGuid", &v, NULL)) && v.vt == VT_BSTR &&
                    SUCCEEDED(CLSIDFromString(v.bstrVal, &g)) && IsEqualGUID(g, guid)) {
                    found = moniker;
                    found->AddRef();
                }
                VariantClear(&v);
                bag->Release();
            }
            moniker->Release();
        }
        list->Release();
    }
    devices->Release();
    return found;
}

// Takes the filter out of the graph when none of its pins is connected.
void RemoveIfUnconnected(IGraphBuilder* graph, IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    if (filter == nullptr || FAILED(filter->EnumPins(&pins)))
        return;
    bool connected = false;
    IPin* pin = nullptr;
    while (!connected && pins->Next(1, &pin, NULL) == S_OK) {
        IPin* other = nullptr;
        if (SUCCEEDED(pin->ConnectedTo(&other)) && other != nullptr) {
            connected = true;
            other->Release();
        }
        pin->Release();
    }
    pins->Release();
    if (!connected)
        graph->RemoveFilter(filter);
}

struct AudioContext {
    GUID device;
};

struct FoundDevice {
    GUID guid;
    bool found;
};

// The primary device comes with no GUID; every other with its own.
BOOL CALLBACK LastDevice(LPGUID guid, LPCSTR, LPCSTR, LPVOID user)
{
    FoundDevice* d = static_cast<FoundDevice*>(user);
    if (guid != NULL) {
        d->guid = *guid;
        d->found = true;
    }
    return TRUE;
}

class DirectShowEngine : public k4xMediaEngine {
    // The renderer's moniker of the device last played on: walking the
    // category costs about as much as the rest of an open; a moniker that
    // no longer binds (the device went) is looked up again.
    GUID rendererDevice_ = {};
    IMoniker* renderer_ = nullptr;

    // A DirectSound object on the device last tested, held until the engine
    // terminates: a device with an object in the process is shared, so each
    // open's test creates its own object in well under a millisecond
    // instead of opening the device anew (about 15 ms under Wine).
    GUID testedDevice_ = {};
    IDirectSound* tested_ = nullptr;

    void ForgetRenderer()
    {
        if (renderer_ != nullptr)
            renderer_->Release();
        renderer_ = nullptr;
    }
    void ForgetTestedDevice()
    {
        if (tested_ != nullptr)
            tested_->Release();
        tested_ = nullptr;
    }
    // The audio renderer of the DirectSound device guid; NULL when none.
    IBaseFilter* DeviceRenderer(const GUID& guid)
    {
        IBaseFilter* filter = nullptr;
        if (renderer_ != nullptr && IsEqualGUID(guid, rendererDevice_) &&
            SUCCEEDED(renderer_->BindToObject(NULL, NULL, IID_IBaseFilter, (void**)&filter)))
            return filter;
        ForgetRenderer();
        if ((renderer_ = DeviceRendererMoniker(guid)) == nullptr)
            return nullptr;
        rendererDevice_ = guid;
        if (FAILED(renderer_->BindToObject(NULL, NULL, IID_IBaseFilter, (void**)&filter))) {
            ForgetRenderer();
            return nullptr;
        }
        return filter;
    }

public:
    bool StartCom() override
    {
        HRESULT hr = CoInitialize(NULL);
        return hr == S_OK || hr == S_FALSE;
    }
    void StopCom() override { CoUninitialize(); }
    bool Initialise() override
    {
        IGraphBuilder* graph = nullptr;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    (void**)&graph)))
            return false;
        graph->Release();
        return true;
    }
    void Terminate() override
    {
        ForgetRenderer();
        ForgetTestedDevice();
    }
    bool EnterMovies() override { return true; }
    void ExitMovies() override {}
    bool Version(u32* version) override
    {
        *version = ENGINE_VERSION;
        return true;
    }

    bool FindAudioDevice(char text[40]) override
    {
        FoundDevice d = {};
        if (FAILED(DirectSoundEnumerateA(LastDevice, &d)) || !d.found)
            return false;
        WCHAR wide[40];
        if (StringFromGUID2(d.guid, wide, 40) == 0)
            return false;
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, 40, NULL, NULL);
        return true;
    }
    void* NewAudioContext(const char* device) override
    {
        GUID guid;
        if (!ParseGuid(device, &guid))
            return nullptr;
        AudioContext* c = new AudioContext;
        c->device = guid;
        return c;
    }
    void ReleaseAudioContext(void* context) override { delete static_cast<AudioContext*>(context); }
    bool TestAudioDevice(const char* device) override
    {
        GUID guid;
        IDirectSound* ds = nullptr;
        if (!ParseGuid(device, &guid) || FAILED(DirectSoundCreate(&guid, &ds, NULL)))
            return false;
        if (tested_ != nullptr && IsEqualGUID(guid, testedDevice_)) {
            ds->Release();
        } else {
            ForgetTestedDevice();
            tested_ = ds;
            testedDevice_ = guid;
        }
        return true;
    }

    bool AssociatePort(void* window) override
    {
        if (window == nullptr)
            return false;
        if (!HasPort(window))
            ports_.push_back(window);
        return true;
    }
    void DissociatePort(void* window) override
    {
        ports_.erase(std::remove(ports_.begin(), ports_.end(), window), ports_.end());
    }
    bool HasPort(void* window) override
    {
        return std::find(ports_.begin(), ports_.end(), window) != ports_.end();
    }
    void SetCurrentPort(void*) override {}

    k4xMediaMovie* OpenMovie(const char* path, void* window, void* audioContext) override
    {
        u8 head[16];
        u32 length = 0;
        const char* ext = Extension(path);
        if (!ReadHead(path, head, &length) || !k4xMediaExtensionTakes(ext, head, length))
            return nullptr;
        WCHAR wide[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0)
            return nullptr;
        k4xMediaMovie* m = new k4xMediaMovie;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    (void**)&m->graph))) {
            delete m;
            return nullptr;
        }
        bool video = window != nullptr || IsVideoExtension(ext);
        IBaseFilter* renderer = video ? AddFilter(m->graph, CLSID_VideoRenderer, L"Video Renderer") : nullptr;
        IBaseFilter* sound = nullptr;
        if (audioContext != nullptr) {
            sound = DeviceRenderer(static_cast<AudioContext*>(audioContext)->device);
            if (sound != nullptr && FAILED(m->graph->AddFilter(sound, L"Audio Renderer")))
                Release(sound);
        }
        // A WAV file under another name is given its own subtype.
        const bool wave = length >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
        HRESULT hr = RenderWithLimit(m->graph, wide, wave ? MEDIASUBTYPE_WAVE : GUID_NULL);
        // A renderer left without a stream would never report the end.
        if (SUCCEEDED(hr)) {
            RemoveIfUnconnected(m->graph, renderer);
            RemoveIfUnconnected(m->graph, sound);
        }
        Release(renderer);
        Release(sound);
        if (FAILED(hr)) {
            QZ_TRACE(VIDEO_VERBOSE, ("media: RenderFile %s failed: %#lx", path, (unsigned long)hr));
            if (hr == E_ABORT)
                m->graph = nullptr;  // kept by its worker
            Dispose(m);
            return nullptr;
        }
        m->graph->QueryInterface(IID_IMediaControl, (void**)&m->control);
        m->graph->QueryInterface(IID_IMediaSeeking, (void**)&m->seeking);
        m->graph->QueryInterface(IID_IMediaEventEx, (void**)&m->events);
        m->graph->QueryInterface(IID_IBasicAudio, (void**)&m->audio);
        if (video) {
            m->graph->QueryInterface(IID_IBasicVideo, (void**)&m->video);
            m->graph->QueryInterface(IID_IVideoWindow, (void**)&m->window);
        }
        if (m->control == nullptr || m->seeking == nullptr || m->events == nullptr) {
            Dispose(m);
            return nullptr;
        }
        if (m->window != nullptr) {
            if (window != nullptr) {
                HWND owner = (HWND)window;
                RECT r;
                GetClientRect(owner, &r);
                m->window->put_Owner((OAHWND)owner);
                m->window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
                m->window->put_MessageDrain((OAHWND)owner);
                m->window->SetWindowPosition(0, 0, r.right, r.bottom);
                m->owner = owner;
            } else {
                m->window->put_AutoShow(OAFALSE);
            }
        }
        return m;
    }
    s32 MovieStatus(k4xMediaMovie*) override { return 0; }
    void DisposeMovie(k4xMediaMovie* movie) override { Dispose(movie); }

    void Start(k4xMediaMovie* m) override
    {
        m->control->Run();
        if (m->complete && !m->running)
            m->tailSince = GetTickCount();
        m->running = true;
    }
    void Stop(k4xMediaMovie* m) override
    {
        m->control->Pause();
        if (m->complete && m->running)
            m->tailRan += GetTickCount() - m->tailSince;
        m->running = false;
    }
    void Rewind(k4xMediaMovie* m) override
    {
        m->control->Stop();
        LONGLONG start = 0;
        m->seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
        m->done = m->complete = false;
        m->tailRan = 0;
        if (m->running) {
            // Cued from stopped before it runs, so that the sound's first
            // samples are not late for the clock and dropped.
            OAFilterState state;
            m->control->Pause();
            m->control->GetState(PREROLL_WAIT_MS, &state);
            m->control->Run();
        }
    }
    bool IsDone(k4xMediaMovie* m) override
    {
        Poll(m);
        return m->done;
    }
    bool IsEnded(k4xMediaMovie* m) override
    {
        Poll(m);
        return m->complete;
    }
    void SetVolume(k4xMediaMovie* m, s32 volume) override
    {
        if (m->audio == nullptr)
            return;
        long db = volume <= 0 ? -10000 : (long)lround(2000.0 * log10(volume / 256.0));
        m->audio->put_Volume(db < -10000 ? -10000 : db > 0 ? 0 : db);
    }
    void Time(k4xMediaMovie* m, u64* value, u32* scale) override
    {
        LONGLONG now = 0;
        if (FAILED(m->seeking->GetCurrentPosition(&now)) || now < 0)
            now = 0;
        *value = (u64)now;
        *scale = 10000000;
    }
    void Box(k4xMediaMovie* m, s32* width, s32* height) override
    {
        long w = 0, h = 0;
        if (m->video == nullptr || FAILED(m->video->GetVideoSize(&w, &h)))
            w = h = 0;
        *width = (s32)w;
        *height = (s32)h;
    }
    void SetBox(k4xMediaMovie* m, s32 width, s32 height) override
    {
        if (m->window != nullptr && m->owner != NULL)
            m->window->SetWindowPosition(0, 0, width, height);
    }
    void ClearGraphicsWorld(k4xMediaMovie*) override {}
    void Task(k4xMediaMovie* m, s32) override { Poll(m); }

    k4xMediaController* NewController(k4xMediaMovie* movie, u32 flags) override
    {
        return new k4xMediaController{movie, flags};
    }
    void DisposeController(k4xMediaController* c) override { delete c; }
    u32 ControllerAction(k4xMediaController* c, s32 action, u32 value) override
    {
        if (action == K4X_MEDIA_ACTION_SET_FLAGS)
            c->flags = value;
        return c->flags;
    }
    void SetControllerClip(k4xMediaController*, s32, s32) override {}
    void SetControllerBounds(k4xMediaController* c, s32 width, s32 height) override
    {
        SetBox(c->movie, width, height);
    }
    void ControllerEvent(k4xMediaController* c, const k4xMediaEvent& e) override
    {
        IVideoWindow* w = c->movie->window;
        if (w != nullptr && c->movie->owner != NULL &&
            (e.message == WM_DISPLAYCHANGE || e.message == WM_SYSCOLORCHANGE ||
             e.message == WM_PALETTECHANGED))
            w->NotifyOwnerMessage((OAHWND)e.window, (long)e.message, (LONG_PTR)e.wParam, (LONG_PTR)e.lParam);
    }

private:
    static bool ParseGuid(const char* text, GUID* guid)
    {
        WCHAR wide[40];
        if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 40) == 0)
            return false;
        return SUCCEEDED(CLSIDFromString(wide, guid));
    }

    static void Poll(k4xMediaMovie* m)
    {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (m->events != nullptr && m->events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            if (code == EC_COMPLETE && !m->complete) {
                m->complete = true;
                m->tailSince = GetTickCount();
                m->tailRan = 0;
            }
            m->events->FreeEventParams(code, p1, p2);
        }
        if (m->complete && m->running && m->tailRan + (GetTickCount() - m->tailSince) >= PLAYED_OUT_MS)
            m->done = true;
    }

    static void Dispose(k4xMediaMovie* m)
    {
        if (m->control != nullptr)
            m->control->Stop();
        if (m->window != nullptr && m->owner != NULL) {
            m->window->put_Visible(OAFALSE);
            m->window->put_MessageDrain((OAHWND)NULL);
            m->window->put_Owner((OAHWND)NULL);
        }
        Release(m->window);
        Release(m->video);
        Release(m->audio);
        Release(m->events);
        Release(m->seeking);
        Release(m->control);
        Release(m->graph);
        delete m;
    }

    std::vector<void*> ports_;
};

}  // namespace

k4xMediaEngine* k4xMediaPlatformEngine_platform(void)
{
    static DirectShowEngine engine;
    return &engine;
}

IGraphBuilder* k4xMediaDShowGraph(k4xMediaMovie* movie)
{
    return movie != nullptr ? movie->graph : nullptr;
}
