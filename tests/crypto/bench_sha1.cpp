// SHA-1 throughput of the CRYPTO service against OpenSSL's SHA1 in the same
// process, over 1 KiB and 1 MiB messages. A program to run by hand from a
// native build without sanitizers, e.g.
//   cmake -G Ninja -S . -B build/native-release -DK4X_NATIVE=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/native-release --target bench_sha1 && build/native-release/tests/crypto/bench_sha1
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "k4xcrypto.h"
#include "k4xdevice_lifecycle.h"
#include "native_services.h"

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// MB/s of digesting a message of size bytes again and again for about
// half a second; the best of three.
template <typename F>
double Rate(size_t size, F digest)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        size_t bytes = 0;
        double t0 = Now(), t;
        do {
            for (int i = 0; i < 64; ++i)
                digest();
            bytes += 64 * size;
            t = Now() - t0;
        } while (t < 0.5);
        double rate = (double)bytes / (1024.0 * 1024.0) / t;
        best = rate > best ? rate : best;
    }
    return best;
}

}  // namespace

int main()
{
    nsvc::Start(K4X_DEVICE_INIT_CRYPTO, false);
    printf("SHA instructions: %s\n", k4xSha1UsesShaInstructions() ? "used" : "not available");
    int status = 0;
    for (size_t size : {(size_t)1024, (size_t)1 << 20}) {
        std::vector<u8> data(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = (u8)(i * 31 + 7);
        u8 ours[20], theirs[20];
        k4xCryptoSha1(data.data(), (s32)size, ours);
        SHA1(data.data(), size, theirs);
        if (memcmp(ours, theirs, 20) != 0) {
            printf("%zu bytes: digests differ\n", size);
            status = 1;
        }
        double openssl = Rate(size, [&] { SHA1(data.data(), size, theirs); });
        double service = Rate(size, [&] { k4xCryptoSha1(data.data(), (s32)size, ours); });
        k4xSha1AllowShaInstructions(false);
        double portable = Rate(size, [&] { k4xCryptoSha1(data.data(), (s32)size, ours); });
        k4xSha1AllowShaInstructions(true);
        printf(
            "%7zu bytes: OpenSSL %.0f MB/s, k4xCryptoSha1 %.0f MB/s (%.2fx), portable C %.0f MB/s (%.2fx)\n",
            size, openssl, service, openssl / service, portable, openssl / portable);
    }
    nsvc::Stop();
    return status;
}
