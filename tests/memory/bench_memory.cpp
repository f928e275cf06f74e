// Benchmark: one million mixed allocations and frees of 8-512 bytes,
// through the application heap (k4xMallocBase / k4xFreeBase on a region
// heap) and through the C library's malloc / free, in the same run and
// with the same sequence. Prints nanoseconds per operation for both, and
// for the heap's region allocator called directly (what the heap costs
// without its tracking table and checks).
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "k4xmemory.h"
#include "memory_fakes.h"
#include "qzmemmanager.h"

namespace {

const int OPERATIONS = 1000000;
const int SLOTS = 256;  // live blocks at most; a random slot per step

struct Step {
    u16 slot;
    u16 size;
};

template <typename Alloc, typename Free>
double Run(const std::vector<Step>& steps, Alloc alloc, Free release)
{
    std::vector<void*> live(SLOTS, nullptr);
    auto start = std::chrono::steady_clock::now();
    for (const Step& s : steps) {
        void*& slot = live[s.slot];
        if (slot != nullptr) {
            release(slot);
            slot = nullptr;
        } else {
            slot = alloc(s.size);
            static_cast<volatile char*>(slot)[0] = 1;
        }
    }
    for (void*& p : live)
        if (p != nullptr)
            release(p);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / (double)steps.size();
}

}  // namespace

int main()
{
    fakes::Reset();
    fakes::traceAll = false;
    fakes::initialised = 0x20000;
    if (k4xMemoryBootstrap() != 0 || k4xMemoryInit() != 0) {
        fprintf(stderr, "memory init failed\n");
        return 1;
    }
    std::vector<Step> steps(OPERATIONS);
    unsigned x = 12345;
    for (Step& s : steps) {
        x = x * 1103515245u + 12345u;
        s.slot = (u16)((x >> 8) % SLOTS);
        x = x * 1103515245u + 12345u;
        s.size = (u16)(8 + (x >> 8) % 505);
    }
    // Interleaved rounds after a warm-up; the best round of each counts, so
    // that other load on the machine weighs as little as possible.
    static QzMemManagerDL* region;
    region = static_cast<QzMemManagerDL*>(k4xMemoryHeapAddress(0));
    double heap = 1e30, crt = 1e30, alone = 1e30;
    for (int round = 0; round < 6; ++round) {
        double h = Run(
            steps, [](u16 n) { return k4xMallocBase(n); }, [](void* p) { k4xFreeBase(p); });
        double c = Run(
            steps, [](u16 n) { return malloc(n); }, [](void* p) { free(p); });
        double a = Run(
            steps, [](u16 n) { return QzMemManagerDLMalloc(region, n); },
            [](void* p) { QzMemManagerDLFree(region, p); });
        if (round == 0)
            continue;
        heap = h < heap ? h : heap;
        crt = c < crt ? c : crt;
        alone = a < alone ? a : alone;
    }
    printf("application heap: %.1f ns per operation (best of 5)\n", heap);
    printf("C library malloc: %.1f ns per operation (best of 5)\n", crt);
    printf("region allocator alone: %.1f ns per operation (best of 5)\n", alone);
    k4xMemoryTerminate();
    k4xMemoryShutdown();
    return 0;
}
