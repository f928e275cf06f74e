// libFuzzer target: the runtime's formatter with random format strings over
// a fixed argument list, and the time formatter. The first byte picks the
// formatter and an output size; the rest is the format. Properties: the
// output never goes past its size and is terminated, the result is the
// stored length, and a smaller output holds the start of what a large one
// holds.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "qzstdlib.h"

namespace {

// Every integer-class argument is one of these buffers: a valid narrow and
// wide text for %s and %ls, a place %n may store into, a number for %d.
const int kSlots = 60;
struct Slot {
    alignas(8) char text[16];
};
Slot g_slots[kSlots];

void ResetSlots()
{
    for (int i = 0; i < kSlots; ++i) {
        memset(g_slots[i].text, 0, sizeof g_slots[i].text);
        g_slots[i].text[0] = (char)('a' + i % 26);
        g_slots[i].text[1] = (char)('A' + i % 26);
    }
}

#define S(i)   (void*)g_slots[i].text
#define S10(i) S(i), S(i + 1), S(i + 2), S(i + 3), S(i + 4), S(i + 5), S(i + 6), S(i + 7), S(i + 8), S(i + 9)

int Format(char* buf, int size, const char* fmt)
{
    ResetSlots();
    // Eight doubles fill the floating-point registers; every further
    // argument read comes from the stack, which holds only the buffers.
    return QzSnprintf(buf, size, fmt, 0.5, -1.25, 3.0e9, -0.0, 1e300, 12345.678, -2147483648.0, 0.0001,
                      S10(0), S10(10), S10(20), S10(30), S10(40), S10(50));
}

// A conversion reads at most three arguments (width, precision, value).
bool FitsArguments(const std::string& fmt)
{
    size_t percents = 0;
    for (char c : fmt)
        percents += c == '%';
    return percents * 3 + 3 <= kSlots;
}

void CheckFormatter(const std::string& fmt, unsigned sizeByte)
{
    if (!FitsArguments(fmt))
        return;
    const int big = 4096;
    char* whole = (char*)malloc(big);
    int total = Format(whole, big, fmt.c_str());
    FUZZ_CHECK(total >= 0 && total < big && whole[total] == 0, "result %d", total);

    int size = 1 + (int)(sizeByte % 64);
    char* out = (char*)malloc((size_t)size);
    int n = Format(out, size, fmt.c_str());
    int expected = total < size - 1 ? total : size - 1;
    FUZZ_CHECK(n == expected && out[n] == 0, "size %d gave %d, expected %d", size, n, expected);
    FUZZ_CHECK(memcmp(out, whole, (size_t)n) == 0, "size %d does not hold the start of the whole output",
               size);
    free(out);
    free(whole);
}

void CheckTime(const std::string& fmt, const uint8_t* data, size_t size, unsigned sizeByte)
{
    QzTm tm = {59, 59, 23, 31, 12, 2026};
    if (size >= 4) {
        tm.sec = data[0] % 60;
        tm.min = data[1] % 60;
        tm.hour = data[2] % 24;
        tm.mday = 1 + data[3] % 31;
    }
    const unsigned big = 4096;
    char* whole = (char*)malloc(big);
    int total = QzStrftime(whole, big, fmt.c_str(), &tm, 999);
    FUZZ_CHECK(total >= 0 && (unsigned)total < big, "result %d", total);
    if (total > 0)
        FUZZ_CHECK(whole[total] == 0, "not terminated at %d", total);

    unsigned small = 1 + sizeByte % 64;
    char* out = (char*)malloc(small);
    int n = QzStrftime(out, small, fmt.c_str(), &tm, 999);
    FUZZ_CHECK(n >= 0 && (unsigned)n < small, "size %u gave %d", small, n);
    if (n > 0)
        FUZZ_CHECK(n == total && memcmp(out, whole, (size_t)n + 1) == 0, "size %u gave %d of %d", small, n,
                   total);
    free(out);
    free(whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static bool quiet = (FuzzQuiet(), true);
    (void)quiet;
    std::string fmt((const char*)data + 1, size - 1);
    fmt = fmt.c_str();  // up to the first 0
    if (data[0] & 1)
        CheckTime(fmt, data + 1, size - 1, data[0] >> 1);
    else
        CheckFormatter(fmt, data[0] >> 1);
    return 0;
}
