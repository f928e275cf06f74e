// The latency of a play: ms from the start of the play to its return and
// to the first sample the headless sink played, through the audio service's
// player (the sniff of the file's head and the player the service makes
// and starts, as k4xAudioPlay does once it has resolved the path; the
// device's file system and codec settings stay out: no device runs here) against DirectShow playing the same file directly
// (RenderFile, Run), in the same run; 1 s and 60 s WAV and MP3 files. And
// the conversion of a 60 s QCP file through qscl.dll into the service's
// output stream (grows geometrically) against a stream that copies its
// whole content at each write. Run under wine64 in a headless display
// (scripts/bench audio).
#include <windows.h>

#include <dshow.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "k4x_sound_capture.h"
#include "k4x_systest.h"
#include "k4xaudio.h"
#include "k4xaudio_qcp.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xfile.h"
#include "k4xmedia.h"
#include "k4xmedia_engine.h"
#include "k4xmemory.h"
#include "k4xqscl.h"
#include "k4xsurface.h"

using namespace k4xtest;

namespace {

const int ROUNDS = 5;
const DWORD PLAY_MS = 700;  // how long each play sounds before it is stopped

double NowMs()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return c.QuadPart * 1000.0 / f.QuadPart;
}

void PumpFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(1);
    }
}

struct Latency {
    double returned = -1, sounded = -1;
};

// One play recorded by the sink. The sink is paced by its clock: the
// first sounding frame is (frames recorded after it) / 44100 s before the
// moment the recording was stopped.
template <class Play, class Stop>
Latency Measure(SoundCapture& capture, Play play, Stop stop)
{
    Latency l;
    if (!capture.Start())
        return l;
    PumpFor(300);  // the tap records
    const double t0 = NowMs();
    if (!play())
        return capture.Stop(), l;
    l.returned = NowMs() - t0;
    PumpFor(PLAY_MS);
    const double t1 = NowMs();
    const std::vector<int16_t> got = capture.Stop();
    stop();
    const long first = FirstSoundFrame(got), frames = (long)(got.size() / 2);
    if (first >= 0)
        l.sounded = t1 - (frames - first) * 1000.0 / 44100.0 - t0;
    PumpFor(200);
    return l;
}

IGraphBuilder* g_graph = nullptr;

bool DirectPlay(const std::wstring& path)
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                (void**)&g_graph)))
        return false;
    IMediaControl* control = nullptr;
    bool ok = SUCCEEDED(g_graph->RenderFile(path.c_str(), NULL)) &&
              SUCCEEDED(g_graph->QueryInterface(IID_IMediaControl, (void**)&control)) &&
              SUCCEEDED(control->Run());
    if (control != nullptr)
        control->Release();
    return ok;
}

void DirectStop()
{
    IMediaControl* control = nullptr;
    if (g_graph != nullptr && SUCCEEDED(g_graph->QueryInterface(IID_IMediaControl, (void**)&control))) {
        control->Stop();
        control->Release();
    }
    if (g_graph != nullptr)
        g_graph->Release();
    g_graph = nullptr;
}

// The service's play from the file's head on: the format, the player.
bool ServicePlay(const std::string& path)
{
    // The service sniffs the file's first 32 bytes, never the whole file.
    u8 head[32];
    FILE* f = fopen(path.c_str(), "rb");
    if (f == NULL)
        return false;
    const size_t got = fread(head, 1, sizeof head, f);
    fclose(f);
    const s32 format = k4xAudioDetermineFileFormat(head, (u32)got);
    if (format == K4X_AUDIO_FORMAT_UNKNOWN)
        return false;
    s32 result = K4X_MEDIA_OK;
    CK4XWinMedia* media = k4xMediaCreateAudio(path.c_str(), 1, &result);
    g_k4xMediaGlobals.current = media;
    if (media != nullptr && result == K4X_MEDIA_OK)
        result = media->PlayFromFile();
    if (media == nullptr || result != K4X_MEDIA_OK) {
        printf("the service's player failed: %d\n", (int)result);
        return false;
    }
    media->SetPlaying();
    return true;
}

void ServiceStop()
{
    CK4XWinMedia* m = g_k4xMediaGlobals.current;
    if (m == nullptr)
        return;
    k4xMediaStopCurrent(m);
    m->Close();
    CK4XSingletonDevice::DestroyInstance(&g_k4xMediaGlobals.current);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The stream that copies its content into a new block at every write.
struct CopyStream {
    u8* data;
    u32 size, position;
};

u32 K4X_QSCL_CALL CopyEach(u32 operation, void* buffer, u32 offset, u32 length, CopyStream* s)
{
    switch (operation) {
    case K4X_QSCL_READ: {
        u32 n = s->position < s->size ? s->size - s->position : 0;
        n = length < n ? length : n;
        memcpy(buffer, s->data + s->position, n);
        s->position += n;
        return n;
    }
    case K4X_QSCL_WRITE: {
        const u32 end = s->position + length, size = end > s->size ? end : s->size;
        u8* grown = (u8*)malloc(size);
        if (s->data != nullptr)
            memcpy(grown, s->data, s->size);
        free(s->data);
        s->data = grown;
        memcpy(s->data + s->position, buffer, length);
        s->size = size;
        s->position = end;
        return length;
    }
    case K4X_QSCL_SEEK: s->position = offset < s->size ? offset : s->size; return s->position;
    case K4X_QSCL_SIZE: return s->size;
    case K4X_QSCL_TELL: return s->position;
    default: return 0;
    }
}

double CopyEachConvert(k4xQsclCreateInstanceFn create, const std::string& qcp, u32* bytes)
{
    const k4xQsclGuid clsid = K4X_QSCL_CLSID, iid = K4X_QSCL_IID_CONVERT;
    k4xQsclConverter* converter = (k4xQsclConverter*)create(&clsid, &iid);
    if (converter == nullptr)
        return -1;
    CopyStream in = {(u8*)qcp.data(), (u32)qcp.size(), 0}, out = {nullptr, 0, 0};
    const k4xQsclStream input = {2, (k4xQsclStreamFn)CopyEach, reinterpret_cast<k4xQsclMemoryStream*>(&in)},
                        output = {2, (k4xQsclStreamFn)CopyEach, reinterpret_cast<k4xQsclMemoryStream*>(&out)};
    const k4xQsclGuid inputFormat[3] = {K4X_QSCL_INPUT_0, K4X_QSCL_INPUT_1, K4X_QSCL_INPUT_2};
    k4xQsclOutputFormat outputFormat;
    memset(&outputFormat, 0, sizeof outputFormat);
    outputFormat.guids[0] = K4X_QSCL_OUTPUT_0;
    outputFormat.guids[1] = K4X_QSCL_OUTPUT_1;
    outputFormat.rate = 8000;
    outputFormat.bits = 16;
    const double t0 = NowMs();
    const bool ok = converter->vtbl->Convert(converter, &input, inputFormat, &output, &outputFormat, 0, 0);
    const double ms = NowMs() - t0;
    converter->vtbl->Release(converter);
    *bytes = out.size;
    free(out.data);
    return ok ? ms : -1;
}

void Qcp(const std::string& media)
{
    std::string qcp;
    if (!ReadFile(JoinPath(media, "tone60.qcp"), &qcp)) {
        printf("qcp: no tone60.qcp\n");
        return;
    }
    // The stand-in built beside the runtime.
    SetDllDirectoryA(JoinPath(BinDir(), "..\\..\\qscl").c_str());
    k4xQcpLoad();
    HMODULE library = GetModuleHandleA("qscl.dll");
    k4xQsclCreateInstanceFn create =
        library != NULL ? (k4xQsclCreateInstanceFn)(void*)GetProcAddress(library, "QsclCreateInstance")
                        : nullptr;
    if (create == nullptr) {
        printf("qcp: qscl.dll not loaded\n");
        return;
    }
    std::vector<double> service, copying;
    u32 bytes = 0, copied = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        u8* samples = nullptr;
        const double t0 = NowMs();
        const s32 r = k4xQcpConvert(qcp.data(), (u32)qcp.size(), &samples, &bytes);
        const double ms = NowMs() - t0;
        k4xFreeOS(samples);
        const double c = CopyEachConvert(create, qcp, &copied);
        printf("round %d qcp 60 s: service %.2f ms (%u bytes, r=%d), copy per write %.2f ms (%u bytes)\n",
               round, ms, bytes, (int)r, c, copied);
        if (r == 0)
            service.push_back(ms);
        if (c >= 0)
            copying.push_back(c);
    }
    printf("qcp conversion 60 s: service %.2f ms, copy per write %.2f ms (medians)\n", Median(service),
           Median(copying));
    k4xQcpUnload();
}

}  // namespace

int main()
{
    setvbuf(stdout, NULL, _IONBF, 0);
    SoundCapture capture;
    if (!capture.Available()) {
        printf("no sound sink: run in scripts/headless\n");
        return 1;
    }
    TempDir tmp;
    SetEnvironmentVariableA("TMP", tmp.Path().c_str());
    SetEnvironmentVariableA("TEMP", tmp.Path().c_str());
    k4xEmulatorConfigInit();
    k4xEmulatorConfigDisableSave(true);
    if (k4xEmulatorConfigLoadSchema(JoinPath(KitDir(), "emulator\\profiles").c_str()) != 0) {
        printf("no device settings\n");
        return 1;
    }
    for (const char* name : {"AudioMP3", "AudioAAC", "AudioPCM"})
        k4xEmulatorConfigSet(name, "true", true);
    HWND main = CreateWindowExA(0, "STATIC", "bench_audio", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, NULL, NULL,
                                NULL, NULL);
    g_k4xSurfaceGlobals.mainWindow = main;
    // The player reads its file through the file service.
    if (k4xFileInit() != 0) {
        printf("no file service\n");
        return 1;
    }
    g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_FILE;
    g_k4xAudioGlobals.effectiveVolume = 256;  // what the service starts with
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    const std::string media = JoinPath(BinDir(), "media");
    for (const char* file : {"tone1.wav", "tone1.mp3", "tone60.wav", "tone60.mp3"}) {
        const std::string path = JoinPath(media, file);
        const std::wstring wide(path.begin(), path.end());
        std::vector<double> sr, ss, dr, ds;
        for (int round = 0; round < ROUNDS; ++round) {
            Latency s = Measure(
                capture, [&] { return ServicePlay(path); }, ServiceStop);
            Latency d = Measure(
                capture, [&] { return DirectPlay(wide); }, DirectStop);
            printf(
                "round %d %s: service returned %.1f ms, sounded %.1f ms; direct returned %.1f ms, sounded "
                "%.1f ms\n",
                round, file, s.returned, s.sounded, d.returned, d.sounded);
            if (s.returned >= 0 && s.sounded >= 0)
                sr.push_back(s.returned), ss.push_back(s.sounded);
            if (d.returned >= 0 && d.sounded >= 0)
                dr.push_back(d.returned), ds.push_back(d.sounded);
        }
        printf(
            "%s: returned service %.1f direct %.1f ms; first sample service %.1f direct %.1f ms (medians)\n",
            file, Median(sr), Median(dr), Median(ss), Median(ds));
    }
    k4xMediaShutdown();
    CoUninitialize();
    Qcp(media);
    k4xFileTerminate();
    g_k4xDeviceGlobals.initialised &= ~K4X_DEVICE_INIT_FILE;
    g_k4xSurfaceGlobals.mainWindow = NULL;
    DestroyWindow(main);
    k4xEmulatorConfigTerminate();
    return 0;
}
