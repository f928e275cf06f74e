// The soak application: the runtime's services in a loop, run after run in
// one process. What each run saw goes to ram://soak/runs.txt, one line at
// its start and one at its end; the test reads it after the process ended.
//
// Settings ([commandline], from the command line):
//   soakRuns      runs, each queued by the one before (default 1)
//   soakSeconds   the loop's length in each run (default 0: one pass)
//   soakFaultEvery  every n-th run ends with a fault (default 0: none)
// A run leaves memory, a file, a socket, a decompression stream, callbacks
// and timers behind on purpose, as applications do: the runtime takes them
// back when the run ends.
#include <windows.h>

#include "k4x.h"
#include "soak_handles.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

int Setting(const char* name, int fallback)
{
    int v;
    return k4xConfigGetInt("commandline", name, &v) == 0 ? v : fallback;
}

void Append(const char* name, const char* text)
{
    k4xFile* f = k4xFileOpen(name, "ab");
    if (f != NULL) {
        k4xFileWrite(text, 1, (u32)strlen(text), f);
        k4xFileClose(f);
    }
}

// The run's number: counted in a file, since every run starts afresh.
int NextRun()
{
    int run = 0;
    char text[32] = "";
    k4xFile* f = k4xFileOpen("ram://soak/run.txt", "rb");
    if (f != NULL) {
        u32 n = k4xFileRead(text, 1, sizeof text - 1, f);
        text[n] = 0;
        k4xFileClose(f);
        run = atoi(text) + 1;
    }
    f = k4xFileOpen("ram://soak/run.txt", "wb");
    if (f != NULL) {
        snprintf(text, sizeof text, "%d", run);
        k4xFileWrite(text, 1, (u32)strlen(text), f);
        k4xFileClose(f);
    }
    return run;
}

// How many files a run can have open at once: all of them unless an
// earlier run's are still open.
int OpenableFiles()
{
    k4xFile* files[64];
    int n = 0;
    while (n < 64 && (files[n] = k4xFileOpen("ram://soak/run.txt", "rb")) != NULL)
        ++n;
    for (int i = 0; i < n; ++i)
        k4xFileClose(files[i]);
    return n;
}

// How many sockets and decompression streams a run can have open at once:
// all of them unless an earlier run's are still open.
int OpenableSockets()
{
    k4xSocket* sockets[K4X_SOCKET_MAX + 8];
    int n = 0;
    while (n < K4X_SOCKET_MAX + 8 && (sockets[n] = k4xSocketCreate(K4X_SOCKET_UDP, 0)) != NULL)
        ++n;
    for (int i = 0; i < n; ++i)
        k4xSocketClose(sockets[i]);
    return n;
}

// "soak " 40 times, zlib-packed.
const u8 kPacked[] = {0x78, 0xda, 0x2b, 0xce, 0x4f, 0xcc, 0x56, 0x28,
                      0x1e, 0xfa, 0x04, 0x00, 0x73, 0xd4, 0x48, 0x31};
const u32 kUnpackedSize = 200;

struct Packed {
    u32 at = 0;
};

s32 ReadPacked(k4xCompressionReadInfo* info, void* user)
{
    Packed* p = (Packed*)user;
    u32 n = sizeof kPacked - p->at;
    if ((u32)info->size < n)
        n = (u32)info->size;
    memcpy(info->buffer, kPacked + p->at, n);
    p->at += n;
    return (s32)n;
}

int OpenableStreams()
{
    k4xDecompressionHandle streams[K4X_COMPRESSION_MAX_STREAMS + 4];
    Packed sources[K4X_COMPRESSION_MAX_STREAMS + 4];
    int n = 0;
    while (n < K4X_COMPRESSION_MAX_STREAMS + 4 &&
           (streams[n] = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, ReadPacked, &sources[n])) != NULL)
        ++n;
    for (int i = 0; i < n; ++i)
        k4xCompressionDecompFinal(streams[i]);
    return n;
}

struct Counts {
    u32 iterations = 0;
    u32 timers = 0;
    u32 callbacks = 0;
    u32 errors = 0;
    char firstError[128] = "";
};
Counts g_counts;

void Fail(const char* what)
{
    if (g_counts.errors++ == 0)
        snprintf(g_counts.firstError, sizeof g_counts.firstError, "%s (%s)", what, k4xDeviceGetErrorString());
}

u32 g_seed = 12345;
u32 Random(u32 below)
{
    g_seed = g_seed * 1103515245u + 12345u;
    return (g_seed >> 8) % below;
}

s32 OnTimer(void*, void* user)
{
    ++*(u32*)user;
    return 0;
}

s32 OnNotification(void*, void* user)
{
    ++*(u32*)user;
    return 0;
}

void Memory()
{
    void* blocks[16];
    for (int i = 0; i < 16; ++i) {
        u32 size = 1 + Random(32768);
        blocks[i] = k4xMalloc((s32)size);
        if (blocks[i] == NULL) {
            Fail("k4xMalloc");
            continue;
        }
        memset(blocks[i], i, size < 64 ? size : 64);
    }
    for (int i = 0; i < 16; ++i) {
        int k = (i * 7) % 16;  // freed out of order
        if (blocks[k] != NULL)
            blocks[k] = k4xRealloc(blocks[k], 32);
        k4xFree(blocks[k]);
    }
}

void Files(u32 iteration)
{
    char name[64];
    snprintf(name, sizeof name, "ram://soak/f%u.dat", iteration % 8);
    u8 data[2048], back[2048];
    u32 n = 1 + Random(sizeof data);
    for (u32 i = 0; i < n; ++i)
        data[i] = (u8)(iteration + i);
    k4xFile* f = k4xFileOpen(name, "wb");
    if (f == NULL || k4xFileWrite(data, 1, n, f) != n) {
        Fail("write");
        if (f != NULL)
            k4xFileClose(f);
        return;
    }
    k4xFileClose(f);
    f = k4xFileOpen(name, "rb");
    if (f == NULL || k4xFileRead(back, 1, n, f) != n || memcmp(data, back, n) != 0 ||
        k4xFileSeek(f, 0, 0) != 0)
        Fail("read back");
    if (f != NULL)
        k4xFileClose(f);
    if (iteration % 8 == 7) {
        k4xFileList* list = k4xFileListDirectory("ram://soak");
        char entry[128];
        if (list == NULL)
            Fail("list");
        while (list != NULL && k4xFileListNext(list, entry, sizeof entry) == 0) {
        }
        if (list != NULL)
            k4xFileListClose(list);
        k4xFileDelete(name);
    }
}

void Settings()
{
    char value[256];
    int n;
    if (k4xConfigGetString("commandline", "soakRuns", value) != 0 ||
        k4xConfigGetInt("commandline", "soakRuns", &n) != 0)
        Fail("settings");
    (void)k4xDeviceGetInt(K4X_DEVICE_FREE_RAM);
    (void)k4xDeviceGetString(K4X_DEVICE_ID);
}

void Callbacks(u32 iteration)
{
    if (k4xTimerSetTimer(1 + Random(4), OnTimer, &g_counts.timers) != 0)
        Fail("timer");
    if (iteration % 3 == 0)
        k4xTimerCancelTimer(OnTimer, &g_counts.timers);
    if (k4xDeviceRegister(K4X_DEVICE_NOTIFY_PAUSE, (void*)OnNotification, &g_counts.callbacks) != 0 ||
        k4xSurfaceRegister(K4X_SURFACE_NOTIFY_CHANGE, (void*)OnNotification, &g_counts.callbacks) != 0)
        Fail("register");
    k4xDeviceUnRegister(K4X_DEVICE_NOTIFY_PAUSE, (void*)OnNotification);
    k4xSurfaceUnRegister(K4X_SURFACE_NOTIFY_CHANGE, (void*)OnNotification);
}

bool Unpacked(const u8* data, u32 from, u32 n)
{
    for (u32 i = 0; i < n; ++i)
        if (data[i] != (u8) "soak "[(from + i) % 5])
            return false;
    return true;
}

// The packed block in one call, then as a stream read in random sizes.
void Decompression()
{
    void* out = NULL;
    u32 len = 0;
    if (k4xCompressionDecomp(kPacked, sizeof kPacked, &out, &len, K4X_COMPRESSION_ALG_AUTO) != 0 ||
        len != kUnpackedSize || !Unpacked((const u8*)out, 0, len))
        Fail("decompress");
    k4xFree(out);
    Packed source;
    k4xDecompressionHandle h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, ReadPacked, &source);
    if (h == NULL) {
        Fail("decompression stream");
        return;
    }
    u8 chunk[64];
    u32 total = 0;
    for (;;) {
        u32 n = 1 + Random(sizeof chunk);
        if (k4xCompressionDecompRead(h, chunk, &n) != 0 || !Unpacked(chunk, total, n)) {
            Fail("decompression stream read");
            break;
        }
        total += n;
        if (n == 0)
            break;
    }
    if (total != kUnpackedSize)
        Fail("decompression stream length");
    k4xCompressionDecompFinal(h);
}

s32 OnReadable(k4xSocket*, void*, void* user)
{
    ++*(u32*)user;
    return 0;
}

// A datagram to itself over the loopback, heard at a yield.
void Sockets(u32 iteration)
{
    k4xSocket* u = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    if (u == NULL) {
        Fail("socket");
        return;
    }
    k4xInetAddress self;
    memset(&self, 0, sizeof self);
    k4xInetAton(&self.address, "127.0.0.1");
    u32 seen = 0;
    char out[32], back[32];
    int n = snprintf(out, sizeof out, "soak %u", iteration);
    if (k4xSocketBind(u, &self, 0) != 0 || k4xSocketGetLocalName(u, &self) != 0 ||
        k4xSocketReadable(u, OnReadable, &seen) != 0 || k4xSocketSendTo(u, out, n, 0, &self) != n) {
        Fail("socket send");
    } else {
        u64 until = k4xTimerGetMs() + 5000;
        while (seen == 0 && k4xTimerGetMs() < until)
            k4xDeviceYield(1);
        k4xInetAddress from;
        if (seen == 0 || k4xSocketRecvFrom(u, back, sizeof back, 0, &from) != n ||
            memcmp(out, back, (size_t)n) != 0)
            Fail("socket receive");
    }
    k4xSocketClose(u);
}

void Surface(u32 iteration)
{
    u8* pixels = (u8*)k4xSurfacePtr();
    int w = k4xSurfaceGetInt(0), h = k4xSurfaceGetInt(1), pitch = k4xSurfaceGetInt(2);
    if (pixels == NULL || w <= 0 || h <= 0) {
        Fail("surface");
        return;
    }
    // A row holds width pixels; the last one ends there, not at the pitch.
    int bytes = (k4xSurfaceGetInt(3) >> 4) & 0xF;
    int y = (int)(iteration % (u32)h);
    memset(pixels + y * pitch, (int)iteration, (size_t)(w * bytes));
    k4xSurfaceInvalidate(0, y, w, 1);
    k4xSurfaceShow();
}

void Pass()
{
    u32 i = g_counts.iterations++;
    Memory();
    Files(i);
    Settings();
    Callbacks(i);
    Surface(i);
    Decompression();
    Sockets(i);
    k4xDeviceYield((s32)Random(3));
}

}  // namespace

void k4xAppMain(void)
{
    k4xFileMakeDirectory("ram://soak");
    int run = NextRun();
    int runs = Setting("soakRuns", 1);
    int seconds = Setting("soakSeconds", 0);
    int faultEvery = Setting("soakFaultEvery", 0);
    char line[256];
    snprintf(line, sizeof line, "start %d free=%d handles=%ld files=%d sockets=%d streams=%d\n", run,
             (int)k4xMemoryGetInt(K4X_MEMORY_FREE), SoakHandleCount(GetCurrentProcessId()), OpenableFiles(),
             OpenableSockets(), OpenableStreams());
    Append("ram://soak/runs.txt", line);

    u64 end = k4xTimerGetMs() + (u64)seconds * 1000;
    do
        Pass();
    while (k4xTimerGetMs() < end);
    k4xDeviceYield(10);  // the last timers fire

    // What a run leaves behind for the runtime to take back.
    (void)k4xMalloc(1000);
    (void)k4xFileOpen("ram://soak/run.txt", "rb");
    static Packed leftSource;
    leftSource.at = 0;
    (void)k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, ReadPacked, &leftSource);
    k4xSocket* left = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    if (left != NULL)
        k4xSocketReadable(left, OnReadable, &g_counts.callbacks);
    k4xTimerSetTimer(60000, OnTimer, &g_counts.timers);
    k4xDeviceRegister(K4X_DEVICE_NOTIFY_QUIT, (void*)OnNotification, &g_counts.callbacks);

    if (run + 1 < runs && k4xDeviceExecPushNext(NULL, NULL, NULL) != 0)
        Fail("queue the next run");
    snprintf(line, sizeof line, "end %d iterations=%u timers=%u errors=%u %s\n", run, g_counts.iterations,
             g_counts.timers, g_counts.errors, g_counts.firstError);
    Append("ram://soak/runs.txt", line);
    if (faultEvery > 0 && run % faultEvery == faultEvery - 1) {
        static volatile int* volatile bad = (volatile int*)(uintptr_t)16;
        *bad = 1;
    }
}
