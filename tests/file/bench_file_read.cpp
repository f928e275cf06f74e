// Read throughput of k4xFileRead against ReadFile: a 64 MB file read in
// 64 KB chunks and in 100-byte chunks, each way, in one run. Prints MB/s.
// Usage: bench_file_read [folder]  (default: the current folder)
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "file_services.h"
#include "k4xfile.h"

static const u32 kFileSize = 64u << 20;

// The frequency is in ticks per second, so a difference of 5,000,000 ticks at 10,000,000 per
// second gives 0.5.
static double Seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)(b.QuadPart - a.QuadPart) / (double)f.QuadPart;
}

static double ViaFileService(u32 chunk)
{
    std::vector<char> buf(chunk);
    LARGE_INTEGER t0, t1;
    // The clock starts after the buffer is allocated and stops after the close, so opening and
    // closing are part of the measured time, here as in ViaReadFile.
    QueryPerformanceCounter(&t0);
    k4xFile* f = k4xFileOpen("rom://bench.dat", "rb");
    u64 total = 0;
    u32 n;
    // With an element size of 1 the return value is a byte count. Zero ends the loop whatever its
    // cause, which is why the total is compared with the file size afterwards.
    while ((n = k4xFileRead(buf.data(), 1, chunk, f)) > 0)
        total += n;
    k4xFileClose(f);
    QueryPerformanceCounter(&t1);
    if (total != kFileSize)
        fprintf(stderr, "k4xFileRead read %llu bytes\n", (unsigned long long)total);
    return kFileSize / 1048576.0 / Seconds(t0, t1);
}

static double ViaReadFile(const std::string& path, u32 chunk)
{
    std::vector<char> buf(chunk);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    // Flags of 0 leave the host cache in use, so after the warming read in main both ways are
    // served mostly from memory.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    u64 total = 0;
    DWORD n;
    // ReadFile reports the end of a file as success with zero bytes, so both conditions are needed
    // to stop.
    while (ReadFile(h, buf.data(), chunk, &n, nullptr) && n > 0)
        total += n;
    CloseHandle(h);
    QueryPerformanceCounter(&t1);
    if (total != kFileSize)
        fprintf(stderr, "ReadFile read %llu bytes\n", (unsigned long long)total);
    return kFileSize / 1048576.0 / Seconds(t0, t1);
}

int main(int argc, char** argv)
{
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::string folder = argc > 1 ? argv[1] : cwd;
    std::string path = folder + "\\bench.dat";
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (char)(i * 7);
        DWORD w;
        for (u32 i = 0; i < kFileSize / block.size(); ++i)
            WriteFile(h, block.data(), (DWORD)block.size(), &w, nullptr);
        // The handle was opened with share mode 0, so later opens of the file would fail while it
        // stays open.
        CloseHandle(h);
    }
    // The surrounding services come first, then the FILE service, then the drive that
    // ViaFileService's device path depends on.
    fileservices::Reset(folder + "\\profiles");
    k4xFileInit();
    k4xFileSetDrive("rom://", folder.c_str());
    // Warm the host cache once.
    ViaReadFile(path, 65536);
    for (int round = 0; round < 5; ++round) {
        // The language leaves open in which order the four measurements run, but each result still
        // lands at its own place in the text.
        printf(
            "round %d: 64 KB chunks: k4xFileRead %.0f MB/s, ReadFile %.0f MB/s; "
            "100-byte chunks: k4xFileRead %.1f MB/s, ReadFile %.1f MB/s\n",
            round, ViaFileService(65536), ViaReadFile(path, 65536), ViaFileService(100),
            ViaReadFile(path, 100));
    }
    k4xFileTerminate();
    DeleteFileA(path.c_str());
    return 0;
}
