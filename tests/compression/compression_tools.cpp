/*
 * Packs byte strings with command-line tools and the LZMA SDK, makes repeatable plain data, and
 * drives a decompression stream to its end. The shell pipelines go through Tool, and Compress
 * picks the packer for an algorithm. The two LZMA forms put the same 13-byte header layout in
 * front of different encoder output. ReadStream works the other end: a Source feeds the service's
 * read callback while the loop gathers the output, and the service's global error record gives the
 * code and detail when a call fails.
 */
#include "compression_tools.h"

#include <LzmaEnc.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "k4x/k4x_errors.h"
#include "k4xcompression.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "native_services.h"

namespace ctools {
// Gives the smaller of what is left and what is asked, then moves pos on: 10 bytes asked for 7 at
// a time come as 7, 3 and then 0, and the 0 marks the end of the input.
s32 Source::Read(k4xCompressionReadInfo* info, void* user)
{
    Source* s = (Source*)user;
    size_t n = s->data.size() - s->pos;
    if (n > (size_t)info->size)
        n = (size_t)info->size;
    memcpy(info->buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return (s32)n;
}

std::string Tool(const std::string& command, const std::string& input)
{
    return nsvc::RunTool(command, input);
}

std::string Zlib(const std::string& data)
{
    return Tool(
        "python3 -c 'import sys, zlib; "
        "sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))'",
        data);
}

std::string Gzip(const std::string& data)
{
    return Tool("gzip -c -n -9", data);
}

std::string RawDeflate(const std::string& data)
{
    return Tool(
        "python3 -c 'import sys, zlib; c = zlib.compressobj(9, zlib.DEFLATED, -15); "
        "sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush())'",
        data);
}

std::string Lzma(const std::string& data)
{
    std::string raw = Tool("xz --format=raw --lzma1=preset=6,dict=1MiB -c", data);
    // Properties lc 3, lp 0, pb 2; the dictionary; the true size.
    std::string header(13, '\0');
    // The raw stream has no header, so the decoder's settings go in front. Byte 0 packs them as
    // (pb * 5 + lp) * 9 + lc = (2 * 5 + 0) * 9 + 3 = 93 = 0x5D, and bytes 1 to 4 are the
    // dictionary size, low byte first.
    header[0] = (char)0x5D;
    header[3] = (char)0x10;  // 1 MiB
    u64 size = data.size();
    for (int i = 0; i < 8; ++i)
        header[5 + i] = (char)(size >> (8 * i));
    return header + raw;
}

namespace {
void* EncAlloc(void*, size_t size)
{
    return malloc(size);
}
void EncFree(void*, void* p)
{
    free(p);
}
}  // namespace

std::string LzmaNoMarker(const std::string& data)
{
    ISzAlloc alloc = {EncAlloc, EncFree};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = 1 << 20;
    // Half as much again plus 4096 leaves room for data that does not shrink, and for the header
    // even when data is empty.
    std::string out(data.size() + data.size() / 2 + 4096, '\0');
    SizeT outLen = out.size() - 13;
    u8 header[LZMA_PROPS_SIZE];
    SizeT propsSize = LZMA_PROPS_SIZE;
    SRes r = LzmaEncode((Byte*)&out[13], &outLen, (const Byte*)data.data(), data.size(), &props, header,
                        &propsSize, 0 /* no end marker */, NULL, &alloc, &alloc);
    EXPECT_EQ(SZ_OK, r);
    memcpy(&out[0], header, LZMA_PROPS_SIZE);
    u64 size = data.size();
    for (int i = 0; i < 8; ++i)
        out[5 + i] = (char)(size >> (8 * i));
    // LzmaEncode has set outLen to the bytes it wrote, so the unused tail is cut off here.
    out.resize(13 + outLen);
    return out;
}

std::string GzipMembers(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += Gzip(part);
    return joined;
}

std::string Compress(k4xCompressionAlg alg, const std::string& data)
{
    switch (alg) {
    case K4X_COMPRESSION_ALG_ZLIB: return Zlib(data);
    case K4X_COMPRESSION_ALG_GZIP: return Gzip(data);
    case K4X_COMPRESSION_ALG_LZMA: return Lzma(data);
    default: return data;
    }
}

std::string Text(size_t bytes)
{
    static const char* words[] = {"handset", "simulator", "decompression", "stream", "the",      "quick",
                                  "brown",   "fox",       "jumps",         "over",   "lazy",     "dog",
                                  "zlib",    "gzip",      "lzma",          "record", "checksum", "yield"};
    // A fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::ostringstream s;
    int line = 0;
    while (s.tellp() < (std::streamoff)bytes) {
        s << "line " << line++ << ":";
        for (int w = 0; w < 9; ++w)
            s << ' ' << words[rng() % (sizeof words / sizeof *words)];
        s << '\n';
    }
    return s.str().substr(0, bytes);
}

std::string Random(size_t bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(bytes, '\0');
    for (char& c : s)
        c = (char)(rng() & 0xFF);
    return s;
}

std::string ZeroRuns(size_t bytes)
{
    // A text head first, so that the data is not mistaken for an LZMA
    // header (whose size field's upper half is zero).
    std::string s = "runs of zeros follow.";
    std::mt19937 rng(3);
    while (s.size() < bytes) {
        s.append(1 + rng() % 5000, '\0');
        s.push_back((char)(1 + rng() % 255));
    }
    // The last run may pass the wanted size; the cut makes it exact.
    s.resize(bytes);
    return s;
}

StreamRun ReadStream(const std::string& data, k4xCompressionAlg alg, u32 room)
{
    StreamRun r;
    Source src{data};
    k4xDecompressionHandle h = k4xCompressionDecompInit(alg, Source::Read, &src);
    if (h == nullptr) {
        r.error = g_k4xDeviceGlobals.errors[K4X_DEVICE_COMPRESSION].code;
        return r;
    }
    std::string buffer(room, '\0');
    for (;;) {
        u32 len = room;
        if (k4xCompressionDecompRead(h, &buffer[0], &len) != 0) {
            const k4xErrorInfo& e = g_k4xDeviceGlobals.errors[K4X_DEVICE_COMPRESSION];
            r.error = e.code;
            // The detail is what follows the first " - " of the record's text, or empty when there
            // is none.
            std::string text = e.text;
            size_t dash = text.find(" - ");
            r.detail = dash == std::string::npos ? "" : text.substr(dash + 3);
            // Stored data ends with INSUFF: nothing more to copy.
            r.ok = h->algorithm == K4X_COMPRESSION_ALG_NONE && r.error == K4X_COMPRESSION_ERR_INSUFF;
            break;
        }
        EXPECT_LE(len, room);
        if (len == 0) {
            r.ok = true;
            break;
        }
        r.out.append(buffer, 0, len);
    }
    // Both ways out of the loop come here; h->algorithm had to be read before this, while the
    // handle was still open.
    EXPECT_EQ(0, k4xCompressionDecompFinal(h));
    return r;
}

}  // namespace ctools
