// libFuzzer target: the UTF-16 <-> UTF-8 conversions. The first byte picks
// the direction and an output size; the rest is the text (UTF-16 as
// little-endian pairs). Properties: counting gives what converting writes,
// a too small output fails without a write past its end and holds a prefix
// of the whole result, UTF-16 goes to UTF-8 and back unchanged, and valid
// UTF-8 comes back byte for byte.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_check.h"
#include "qzutf.h"

namespace {

unsigned Utf8Length(unsigned u)
{
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

// Well-formed UTF-8 of code points below 0x10000 (surrogate code points
// included: the encoder writes each unit on its own).
bool ValidBmpUtf8(const unsigned char* s, size_t n)
{
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        if (b < 0x80) {
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (n - i < 2 || (s[i + 1] & 0xC0) != 0x80)
                return false;
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (n - i < 3 || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 ||
                (b == 0xE0 && s[i + 1] < 0xA0))
                return false;
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

void FromUtf16(const uint8_t* data, size_t size, unsigned sizeByte)
{
    std::vector<u16> units(size / 2);
    units.reserve(units.size() + 1);  // a text, never a null pointer, also when empty
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = (u16)(data[2 * i] | (data[2 * i + 1] << 8));
    const int count = (int)units.size();
    unsigned expected = 0;
    for (u16 u : units)
        expected += Utf8Length(u);

    int need = QzUTF16ToUTF8(units.data(), count, nullptr, 0);
    FUZZ_CHECK(need == (int)expected, "counted %d bytes, expected %u", need, expected);

    char* out = (char*)malloc((size_t)need);
    FUZZ_CHECK(QzUTF16ToUTF8(units.data(), count, out, (unsigned)need) == need, "exact output");
    std::vector<u16> back(units.size());
    int got = QzUTF8ToUTF16(out, need, back.data(), (unsigned)back.size());
    FUZZ_CHECK(got == count && back == units, "UTF-16 -> UTF-8 -> UTF-16 gave %d of %d units", got, count);

    // A smaller output: -1, no write past it, what it holds is the start.
    unsigned small = need > 0 ? sizeByte % (unsigned)need : 0;
    char* cut = (char*)malloc(small);
    if (QzUTF16ToUTF8(units.data(), count, cut, small) != -1)
        FUZZ_CHECK(need == 0, "an output of %u bytes for %d took the whole text", small, need);
    unsigned fits = 0;
    for (u16 u : units) {
        if (fits + Utf8Length(u) > small)
            break;
        fits += Utf8Length(u);
    }
    FUZZ_CHECK(fits == 0 || memcmp(cut, out, fits) == 0, "the cut output is not the start");
    free(cut);
    free(out);

    // count -1: up to and including the first 0 unit.
    units.push_back(0);
    size_t terminated = 0;
    while (units[terminated])
        ++terminated;
    unsigned withTerminator = 1;
    for (size_t i = 0; i < terminated; ++i)
        withTerminator += Utf8Length(units[i]);
    FUZZ_CHECK(QzUTF16ToUTF8(units.data(), -1, nullptr, 0) == (int)withTerminator, "count -1");
}

void FromUtf8(const uint8_t* data, size_t size, unsigned sizeByte)
{
    const char* text = (const char*)data;
    const int count = (int)size;
    int need = QzUTF8ToUTF16(text, count, nullptr, 0);
    FUZZ_CHECK(need <= count, "%d units from %d bytes", need, count);
    if (need < 0)
        return;  // ends inside a three-byte sequence

    // A text that ends in a cut-off lead leaves that byte over: an output
    // of exactly the count is then full with input left (-1), and one unit
    // more takes the replacement the conversion writes there.
    u16* out = (u16*)malloc(((size_t)need + 1) * sizeof(u16));
    if (QzUTF8ToUTF16(text, count, out, (unsigned)need) != need) {
        FUZZ_CHECK(QzUTF8ToUTF16(text, count, out, (unsigned)need + 1) == need && out[need] == 0xFFFD,
                   "an output of the counted %d units", need);
    }
    std::vector<u16> whole(out, out + need);

    unsigned small = need > 0 ? sizeByte % (unsigned)need : 0;
    u16* cut = (u16*)malloc(small * sizeof(u16));
    FUZZ_CHECK(QzUTF8ToUTF16(text, count, cut, small) == -1 || need == 0,
               "an output of %u units for %d took the whole text", small, need);
    FUZZ_CHECK(small == 0 || memcmp(cut, whole.data(), small * sizeof(u16)) == 0,
               "the cut output is not the start");
    free(cut);

    if (ValidBmpUtf8(data, size)) {
        std::vector<char> again((size_t)size);
        int bytes = QzUTF16ToUTF8(out, need, again.data(), (unsigned)again.size());
        FUZZ_CHECK(bytes == count && (size == 0 || memcmp(again.data(), data, size) == 0),
                   "valid UTF-8 came back as %d of %d bytes", bytes, count);
    } else {
        for (int i = 0; i < need; ++i)
            FUZZ_CHECK(out[i] != 0 || memchr(data, 0, size), "a 0 unit from text without a 0 byte");
    }
    free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        FromUtf16(data + 1, size - 1, data[0] >> 1);
    else
        FromUtf8(data + 1, size - 1, data[0] >> 1);
    return 0;
}
