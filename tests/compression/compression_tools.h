// Inputs the compression tests decode: made by the real tools (gzip, xz,
// python3's zlib) from data the tests write, and streamed back through the
// service as an application would.
#ifndef COMPRESSION_TOOLS_H
#define COMPRESSION_TOOLS_H

#include <string>
#include <vector>

#include "k4x/k4x_compression.h"

namespace ctools {

// Runs a shell command with input on its standard input; its standard
// output, or an empty text and a test failure when it does not succeed.
std::string Tool(const std::string& command, const std::string& input);

std::string Zlib(const std::string& data);        // python3 zlib.compress
std::string Gzip(const std::string& data);        // gzip -c -n
std::string RawDeflate(const std::string& data);  // python3, wbits -15
// xz's raw LZMA1 behind the 13-byte header with the true size.
std::string Lzma(const std::string& data);
// The LZMA SDK encoder's default form: the header with the true size and
// no end marker.
std::string LzmaNoMarker(const std::string& data);
// gzip -c -n of each part, the files joined (a multi-member gzip file).
std::string GzipMembers(const std::vector<std::string>& parts);
// The input as the given algorithm (NONE: the data itself).
std::string Compress(k4xCompressionAlg alg, const std::string& data);

// Deterministic test data.
std::string Text(size_t bytes);
std::string Random(size_t bytes, unsigned seed);
std::string ZeroRuns(size_t bytes);

// A read callback's source: the data, handed out as asked.
struct Source {
    std::string data;
    size_t pos = 0;
    static s32 Read(k4xCompressionReadInfo* info, void* source);
};

struct StreamRun {
    bool ok = false;  // ended as the data ends (no other error)
    std::string out;
    s32 error = 0;  // the failing read's code
    std::string detail;
};
// Opens a stream over data and reads it to its end, room bytes a read.
StreamRun ReadStream(const std::string& data, k4xCompressionAlg alg, u32 room);

}  // namespace ctools

#endif
