// Frames per second of a 320 x 480 RGB565 surface through the remote-control
// link's send path (copy-up to RGB888 of 4 bytes, k4xRemoteSendFrame,
// k4xRemoteFlush, a loopback reader taking every byte) against libjpeg-turbo
// alone compressing the same frames into memory, in the same run, at
// quality 40 and 75. Run by hand:
//   scripts/wine-run build/x86_64/tests/remote/bench_remote.exe [frames]
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "k4xcopyup.h"
#include "k4xremote_client.h"

namespace {

const int kWidth = 320, kHeight = 480, kFrames = 8;

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / (double)f.QuadPart;
}

// A picture that changes every frame, as a game's would.
void Draw(std::vector<uint16_t>* pixels, int frame)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            (*pixels)[(size_t)y * kWidth + x] =
                (uint16_t)(((x + frame) & 31) << 11 | ((y + x / 8) & 63) << 5 | ((frame + y / 16) & 31));
}

// Reads and drops everything the client sends; counts the bytes.
struct Reader {
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    std::atomic<long long> bytes{0};
    std::thread thread;

    bool Start()
    {
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, (sockaddr*)&a, sizeof a) != 0 || listen(listener, 1) != 0)
            return false;
        int len = sizeof a;
        getsockname(listener, (sockaddr*)&a, &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            SOCKET s = accept(listener, NULL, NULL);
            static char buf[1 << 16];
            int n;
            while ((n = recv(s, buf, sizeof buf, 0)) > 0)
                bytes += n;
            closesocket(s);
        });
        return true;
    }
};

// libjpeg-turbo on its own: one frame into memory; its size.
unsigned long EncodeAlone(const uint8_t* pixels, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = NULL;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = (JSAMPROW)(pixels + (size_t)c.next_scanline * kWidth * 4);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(out);
    return size;
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 100;
    if (frames <= 0)
        frames = 100;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    Reader reader;
    if (!reader.Start() || k4xRemoteConnect("127.0.0.1", reader.port, false) != 0) {
        fprintf(stderr, "no loopback connection\n");
        return 1;
    }
    std::vector<std::vector<uint16_t>> sources(kFrames, std::vector<uint16_t>((size_t)kWidth * kHeight));
    std::vector<std::vector<uint8_t>> converted(kFrames, std::vector<uint8_t>((size_t)kWidth * kHeight * 4));
    for (int i = 0; i < kFrames; ++i) {
        Draw(&sources[i], i);
        k4xSurfaceBuffer s = {kWidth, kHeight, kWidth * 2, K4X_PIXELTYPE_RGB565, sources[i].data()};
        k4xSurfaceBuffer d = {kWidth, kHeight, kWidth * 4, K4X_PIXELTYPE_RGB888, converted[i].data()};
        k4xCopyup(&s, &d, K4X_BLITDIR_NORMAL);
    }
    std::vector<uint8_t> frame((size_t)kWidth * kHeight * 4);
    // The link's copy-up of source frame i into frame.
    auto CopyUp = [&](int i) {
        k4xSurfaceBuffer s = {kWidth, kHeight, kWidth * 2, K4X_PIXELTYPE_RGB565, sources[i % kFrames].data()};
        k4xSurfaceBuffer d = {kWidth, kHeight, kWidth * 4, K4X_PIXELTYPE_RGB888, frame.data()};
        k4xCopyup(&s, &d, K4X_BLITDIR_NORMAL);
    };
    u8* scratch = NULL;
    u32 scratchSize = 0;
    printf("%d frames of %dx%d RGB565 per round, best of 7 rounds\n", frames, kWidth, kHeight);
    // The machine may be shared: both paths run in alternating rounds and
    // each keeps its best round.
    const int rounds = 7;
    for (int quality : {40, 75}) {
        double bestEncoder = 0, bestLink = 0, bestCopyup = 0, bestClient = 0;
        unsigned long jpegBytes = 0;
        for (int round = 0; round < rounds; ++round) {
            // The encoder alone, on the converted frames, into memory.
            double t0 = Now();
            jpegBytes = 0;
            for (int i = 0; i < frames; ++i)
                jpegBytes += EncodeAlone(converted[i % kFrames].data(), quality);
            const double encoder = frames / (Now() - t0);
            // The link's send path, on the RGB565 frames.
            long long before = reader.bytes, flushed = 0;
            t0 = Now();
            for (int i = 0; i < frames; ++i) {
                CopyUp(i);
                k4xRemoteSendFrame(0x1000, frame.data(), kWidth, kHeight, kWidth * 4, quality);
                const int n = k4xRemoteFlush();
                if (n < 0) {
                    fprintf(stderr, "flush failed\n");
                    return 1;
                }
                flushed += n;
            }
            // Every byte read by the peer before the clock stops.
            while (reader.bytes - before < flushed)
                Sleep(0);
            const double link = frames / (Now() - t0);
            // The link's steps on their own: the copy-up, the client's encoder.
            t0 = Now();
            for (int i = 0; i < frames; ++i)
                CopyUp(i);
            const double copyup = frames / (Now() - t0);
            t0 = Now();
            for (int i = 0; i < frames; ++i)
                k4xRemoteCompressJpeg(converted[i % kFrames].data(), kWidth, kHeight, kWidth * 4, quality,
                                      &scratch, &scratchSize);
            const double client = frames / (Now() - t0);
            bestCopyup = copyup > bestCopyup ? copyup : bestCopyup;
            bestClient = client > bestClient ? client : bestClient;
            bestEncoder = encoder > bestEncoder ? encoder : bestEncoder;
            bestLink = link > bestLink ? link : bestLink;
        }
        printf("quality %d: encoder alone %.1f frames/s, link %.1f frames/s (%.2fx), %.1f KiB per frame\n",
               quality, bestEncoder, bestLink, bestLink / bestEncoder, jpegBytes / 1024.0 / frames);
        printf("  its steps alone: copy-up %.1f frames/s, the client's encoder %.1f frames/s\n", bestCopyup,
               bestClient);
    }
    free(scratch);
    k4xRemoteDisconnect();
    reader.thread.join();
    return 0;
}
