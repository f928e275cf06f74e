// The COMPRESSION service on data made by the real tools: every algorithm,
// input and way of reading gives the exact original; the detection's
// limits; the gzip header and trailer; truncated and damaged input; the
// pool, the handles and the arguments; where the memory comes from.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "compression_tools.h"
#include "k4xcompression.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "native_services.h"

using namespace ctools;

namespace {

// Runs each test against a freshly started compression service. The leak check has to follow Stop,
// because Stop finalises the streams a test leaves open, and their blocks would otherwise be
// counted.
class Compression : public ::testing::Test {
protected:
    void SetUp() override { nsvc::Start(K4X_DEVICE_INIT_COMPRESSION, false); }
    void TearDown() override
    {
        nsvc::Stop();
        EXPECT_EQ(0, nsvc::HostBlocksLive());
    }
    static nsvc::Error Last() { return nsvc::LastError(K4X_DEVICE_COMPRESSION); }
};

// One-shot into the caller's buffer (room bytes) or, with room 0, the
// service's own buffer.
struct OneShot {
    k4xResult result;
    std::string out;
};
// A null out pointer asks the service to allocate the result, which the caller then owns and gives
// back with k4xFree; otherwise the data lands in buffer and len goes in as its size. On failure
// r.out stays empty.
OneShot Decomp(const std::string& in, k4xCompressionAlg alg, u32 room)
{
    std::string buffer(room, '\0');
    void* out = room ? &buffer[0] : nullptr;
    u32 len = room;
    OneShot r;
    r.result = k4xCompressionDecomp(in.data(), (u32)in.size(), &out, &len, alg);
    if (r.result == 0 && out != nullptr) {
        r.out.assign((const char*)out, len);
        if (room == 0)
            k4xFree(out);
    }
    return r;
}

// One call gives the data, into the service's buffer and into the caller's.
void ExpectOneShotGives(const std::string& packed, k4xCompressionAlg alg, const std::string& data)
{
    OneShot own = Decomp(packed, alg, 0);
    EXPECT_EQ(0, own.result) << nsvc::LastError(K4X_DEVICE_COMPRESSION).text;
    EXPECT_TRUE(own.out == data) << own.out.size();
    // The 16 spare bytes rule out a cut result, and they keep room above 0 for empty data, where
    // Decomp would otherwise use the service's buffer a second time.
    OneShot caller = Decomp(packed, alg, (u32)data.size() + 16);
    EXPECT_EQ(0, caller.result) << nsvc::LastError(K4X_DEVICE_COMPRESSION).text;
    EXPECT_TRUE(caller.out == data) << caller.out.size();
}

struct Input {
    const char* name;
    std::string data;
};

// The sizes run from nothing to 1 MiB. Random data hardly shrinks when packed, while the zero runs
// turn a little input into a lot of output.
std::vector<Input> Inputs()
{
    return {{"empty", ""},
            {"one byte", "Q"},
            {"text", Text(60000)},
            {"1 MiB random", Random(1 << 20, 11)},
            {"zero runs", ZeroRuns(300000)}};
}

// Each input is packed in each form, then decoded twice over: once with the algorithm named and
// once with it left to the detection.
TEST_F(Compression, EveryAlgorithmInputAndReadGivesTheOriginal)
{
    const k4xCompressionAlg algs[] = {K4X_COMPRESSION_ALG_NONE, K4X_COMPRESSION_ALG_ZLIB,
                                      K4X_COMPRESSION_ALG_GZIP, K4X_COMPRESSION_ALG_LZMA};
    for (const Input& input : Inputs()) {
        for (k4xCompressionAlg alg : algs) {
            const std::string packed = Compress(alg, input.data);
            for (k4xCompressionAlg asked : {alg, K4X_COMPRESSION_ALG_AUTO}) {
                SCOPED_TRACE(std::string(input.name) + " alg " + std::to_string(alg) + " asked " +
                             std::to_string(asked));
                // One byte more than the data, so that a single read can take it all and an empty
                // input still has a room of 1, since a read with room 0 is an error.
                const u32 whole = (u32)input.data.size() + 1;
                for (u32 room : {1u, 7u, 2048u, whole}) {
                    // Small reads once per format (the algorithm given) are enough.
                    if (room < 2048 && asked == K4X_COMPRESSION_ALG_AUTO)
                        continue;
                    SCOPED_TRACE("read " + std::to_string(room));
                    StreamRun r = ReadStream(packed, asked, room);
                    EXPECT_TRUE(r.ok) << r.error << " " << r.detail;
                    EXPECT_TRUE(r.out == input.data) << r.out.size() << " of " << input.data.size();
                }
                // Only the empty input under NONE gets here, as the other formats write a header
                // even for no data. A stream over it ends well, but the one-shot call refuses a
                // zero length.
                if (packed.empty()) {
                    // Nothing to decompress in one call.
                    EXPECT_EQ(1, Decomp(packed, asked, 0).result);
                    EXPECT_EQ("zero input length supplied", Last().detail);
                    continue;
                }
                ExpectOneShotGives(packed, asked, input.data);
                // Decomp has freed the service's buffer by now, so a block still live would be one
                // the service kept.
                EXPECT_EQ(0, nsvc::Heap().live);
            }
        }
    }
}

// A full buffer is not an error: 5000 bytes into room for 1000 gives result 0 and the first 1000
// bytes, so a caller cannot tell from the result that data is missing.
TEST_F(Compression, CallersBufferCutsTheOutputSilently)
{
    const std::string text = Text(5000);
    OneShot r = Decomp(Zlib(text), K4X_COMPRESSION_ALG_ZLIB, 1000);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(text.substr(0, 1000), r.out);
}

// The numbers in the messages are the enum's values: 1 is NONE, 2 ZLIB, 3 GZIP and 4 LZMA. Data
// that is none of the packed formats is detected as 1, so naming a format for plain text fails
// too.
TEST_F(Compression, ExplicitAlgorithmMustMatchWhatIsDetected)
{
    const std::string text = Text(3000);
    struct Case {
        std::string data;
        k4xCompressionAlg asked;
        const char* detail;
    } cases[] = {
        {Gzip(text), K4X_COMPRESSION_ALG_ZLIB,
         "Wrong algorithm 3 detected when decompression data (user specified 2)"},
        {Zlib(text), K4X_COMPRESSION_ALG_GZIP,
         "Wrong algorithm 2 detected when decompression data (user specified 3)"},
        {text, K4X_COMPRESSION_ALG_LZMA,
         "Wrong algorithm 1 detected when decompression data (user specified 4)"},
        // xz's own .lzma files give the size as all ones: not LZMA here.
        {Tool("xz --format=lzma -c", text), K4X_COMPRESSION_ALG_LZMA,
         "Wrong algorithm 1 detected when decompression data (user specified 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        // The refusal may come from opening the stream or from its first read; ReadStream fills in
        // no detail when the open fails, so code and detail are taken from Last() below.
        StreamRun r = ReadStream(c.data, c.asked, 4096);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(K4X_COMPRESSION_ERR_BAD_DATA, Last().code);
        EXPECT_EQ(c.detail, Last().detail);
    }
    // The refused streams left no slot in use.
    for (int i = 0; i < K4X_COMPRESSION_MAX_STREAMS; ++i)
        EXPECT_EQ(0, g_k4xCompressionGlobals.streams.inUse[i]);
}

// The same file that is refused when LZMA is named counts as plain data under AUTO and comes out
// unchanged, header included.
TEST_F(Compression, AutomaticAlgorithmCopiesXzLzmaFilesThrough)
{
    const std::string lzmaFile = Tool("xz --format=lzma -c", Text(3000));
    StreamRun r = ReadStream(lzmaFile, K4X_COMPRESSION_ALG_AUTO, 4096);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.out == lzmaFile);
}

TEST_F(Compression, DictionaryAbove0x900000IsNotLzma)
{
    const std::string text = Text(2000);
    std::string accepted = Lzma(text);
    // Bytes 1 to 4 hold the dictionary size, low byte first, so 00 00 90 00 reads as 0x00900000,
    // the largest size taken. The data was packed with a 1 MiB dictionary and decodes just as well
    // with a larger one declared.
    accepted[1] = 0x00, accepted[2] = 0x00, accepted[3] = (char)0x90, accepted[4] = 0x00;
    StreamRun ok = ReadStream(accepted, K4X_COMPRESSION_ALG_LZMA, 4096);
    EXPECT_TRUE(ok.ok) << ok.detail;
    EXPECT_TRUE(ok.out == text);

    // The service is started again with the second argument true, for HasLine to find the
    // rejection message below.
    nsvc::Stop();
    nsvc::Start(K4X_DEVICE_INIT_COMPRESSION, true);
    std::string refused = accepted;
    refused[1] = 0x01;  // 0x900001
    // One above the limit is no error under AUTO: the stream is treated as plain data and its
    // packed bytes come back as they are.
    StreamRun copied = ReadStream(refused, K4X_COMPRESSION_ALG_AUTO, 4096);
    EXPECT_TRUE(copied.ok);
    EXPECT_TRUE(copied.out == refused);
    EXPECT_TRUE(nsvc::HasLine("Rejecting stream as lzma because its dictionary size is too big"));
}

// Four streams can be open at once. The fifth open fails with a null handle, and finalising one of
// the four makes room for the next.
TEST_F(Compression, FifthStreamIsRefusedUntilOneIsFinalised)
{
    const std::string data = "plain";
    auto read = Source::Read;
    // Each open stream keeps a pointer to its own source, so the sources sit in a fixed array
    // whose elements do not move as handles are added.
    Source ctx[6];
    std::vector<k4xDecompressionHandle> h;
    for (int i = 0; i < 4; ++i) {
        ctx[i].data = data;
        h.push_back(k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, read, &ctx[i]));
        ASSERT_NE(nullptr, h.back());
    }
    ctx[4].data = data;
    EXPECT_EQ(nullptr, k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, read, &ctx[4]));
    EXPECT_EQ(K4X_COMPRESSION_ERR_TOO_MANY, Last().code);
    EXPECT_EQ(K4X_ERROR_PRIORITY_MAJOR, Last().priority);
    EXPECT_EQ("Out of k4xDecompressionHandle handles", Last().detail);

    // A handle from the middle is given back, so the freed place has to be found wherever it is
    // and not only at the end.
    EXPECT_EQ(0, k4xCompressionDecompFinal(h[2]));
    ctx[5].data = data;
    k4xDecompressionHandle again = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, read, &ctx[5]);
    ASSERT_NE(nullptr, again);
    // The new stream must deliver its own data from the start, with nothing left over from the one
    // that had the place before.
    char out[16];
    u32 len = sizeof out;
    EXPECT_EQ(0, k4xCompressionDecompRead(again, out, &len));
    EXPECT_EQ(data, std::string(out, len));
    // Streams still open when the service stops are finalised by it.
}

TEST_F(Compression, TruncatedZlibFailsAsAStream)
{
    const std::string text = Text(40000);
    const std::string packed = Zlib(text);
    // Half the file keeps a good zlib header, so the stream opens and the failure comes only when
    // the input runs out.
    const std::string cut = packed.substr(0, packed.size() / 2);

    StreamRun r = ReadStream(cut, K4X_COMPRESSION_ALG_ZLIB, 4096);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(K4X_COMPRESSION_ERR_INSUFF, r.error);
    EXPECT_EQ("Input stream ended before all output data could be produced", r.detail);
}

// The first size is the input's length and a half, and each step adds half again, rounded down:
// 100 gives 150, then 225, 337, 505, 757 and 1135, which holds the 1000 bytes. The last call trims
// the block to the real length. For one byte the first size is 2, as 1 + 1 / 2 would stay at 1.
TEST_F(Compression, OwnBufferGrowsByHalvesAndIsTrimmed)
{
    struct Case {
        std::string in;
        std::string out;
        std::vector<s32> sizes;  // asked of the heap, the trim last
    } cases[] = {
        // 100 bytes of zlib that give 1000.
        {"", std::string(1000, 'a'), {150, 225, 337, 505, 757, 1135, 1000}},
        {"Q", "Q", {2, 1}},
    };
    std::string packed = Zlib(cases[0].out);
    // Padding to exactly 100 bytes fixes the first size at 150 however well zlib packs the data.
    // The packed form must be no longer than 100 bytes, or the subtraction would wrap.
    packed += std::string(100 - packed.size(), '\0');  // bytes after the stream end are not read
    cases[0].in = packed;
    cases[1].in = "Q";
    for (const Case& c : cases) {
        // The list gathers sizes across calls, so it is emptied for each case to hold only that
        // call's.
        nsvc::Heap().reallocSizes.clear();
        OneShot r = Decomp(c.in, K4X_COMPRESSION_ALG_AUTO, 0);
        EXPECT_EQ(0, r.result) << Last().text;
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(c.sizes, nsvc::Heap().reallocSizes);
    }
}

// A gzip member made by hand: header fields as flags ask, raw deflate data,
// the trailer (CRC-32, length).
std::string GzipMember(u8 flags, const std::string& data, size_t extraLen = 6, size_t nameLen = 8)
{
    // Deflating starts a python3 process, so the result is kept between calls and made again only
    // when data changes. The header test asks for the same text 32 times.
    static std::string lastData, deflated;
    if (data != lastData) {
        lastData = data;
        deflated = RawDeflate(data);
    }
    // The fixed 10-byte header: two magic bytes, method 8 for deflate, the flags, four bytes of
    // time, the extra flags and the system. The optional fields follow in the order the format
    // sets, which is not the order of their flag bits.
    std::string h = {(char)0x1F, (char)0x8B, 8, (char)flags, 1, 2, 3, 4, 0, 3};
    if (flags & 0x04) {
        // The length goes low byte first: 3000 is 0x0BB8 and is written as B8 0B.
        h += (char)(extraLen & 0xFF);
        h += (char)(extraLen >> 8);
        h += std::string(extraLen, 'x');
    }
    if (flags & 0x08)
        h += std::string(nameLen, 'n') + '\0';
    if (flags & 0x10)
        h += std::string("a comment") + '\0';
    // Two fixed bytes stand where the header's CRC-16 goes. They are not computed, so a reader
    // that checked them would refuse the member.
    if (flags & 0x02)
        h += "\x12\x34";
    // The CRC and the length are those of the plain data, not of its deflated form.
    u32 crc = (u32)crc32(0, (const Bytef*)data.data(), (uInt)data.size());
    std::string t;
    for (u32 v : {crc, (u32)data.size()})
        for (int i = 0; i < 4; ++i)
            t += (char)(v >> (8 * i));
    return h + deflated + t;
}

TEST_F(Compression, GzipHeaderFieldsAreSkipped)
{
    const std::string text = Text(10000);
    // Steps of 2 from 0 to 0x1E give all 16 combinations of the four optional fields.
    for (int flags = 0; flags < 0x20; flags += 2) {  // FTEXT (1) says nothing
        SCOPED_TRACE(flags);
        for (k4xCompressionAlg alg : {K4X_COMPRESSION_ALG_GZIP, K4X_COMPRESSION_ALG_AUTO}) {
            StreamRun r = ReadStream(GzipMember((u8)flags, text), alg, 4096);
            EXPECT_TRUE(r.ok) << r.detail;
            EXPECT_TRUE(r.out == text);
        }
    }
}

TEST_F(Compression, MalformedGzipIsBadData)
{
    const std::string text = Text(10000);
    std::string method = GzipMember(0, text);
    // Byte 2 is the method, and 8 is the only one the member's data can be read with.
    method[2] = 7;
    std::string reserved = GzipMember(0, text);
    // Byte 3 is the flags; 0x20 is the lowest of the reserved bits.
    reserved[3] = 0x20;
    // The cut leaves the 10-byte header, the 2-byte length and 2 bytes of the field. The length's
    // low byte then becomes 0xFF, so the field claims 255 bytes where 2 are left.
    std::string extraPastInput = GzipMember(0x04, text).substr(0, 14);
    extraPastInput[10] = (char)0xFF;
    std::string crc = GzipMember(0, text);
    // The trailer is the last 8 bytes, the CRC in the first four and the length in the other four.
    // Counting from the end, byte 6 is in the CRC and byte 2 in the length, which turns 10000 into
    // 75536.
    crc[crc.size() - 6] ^= 1;
    std::string length = GzipMember(0, text);
    length[length.size() - 2] ^= 1;
    std::string cutTrailer = GzipMember(0, text);
    // This leaves 5 of the trailer's 8 bytes.
    cutTrailer.resize(cutTrailer.size() - 3);
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"method", method},
        {"reserved flags", reserved},
        {"FEXTRA past the input", extraPastInput},
        {"FEXTRA making the header 3000 bytes", GzipMember(0x04, text, 3000)},
        {"FNAME making the header 2100 bytes", GzipMember(0x08, text, 6, 2100)},
        {"trailer CRC", crc},
        {"trailer length", length},
        {"trailer cut short", cutTrailer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (k4xCompressionAlg alg : {K4X_COMPRESSION_ALG_GZIP, K4X_COMPRESSION_ALG_AUTO}) {
            // The room of 65536 is more than the 10000 bytes, so even a reader that gets all the
            // text in one go must still see the trailer's error before the stream ends.
            StreamRun r = ReadStream(c.data, alg, 1 << 16);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(K4X_COMPRESSION_ERR_BAD_DATA, r.error);
            EXPECT_EQ("incorrect data format or corrupt data", r.detail);
            EXPECT_EQ(1, Decomp(c.data, alg, 0).result);
        }
    }
    // A member that ends right after its deflate data is taken.
    std::string noTrailer = GzipMember(0, text);
    // All 8 trailer bytes go, unlike the 5 left over in the case above: no trailer at all is
    // accepted, a partial one is not.
    noTrailer.resize(noTrailer.size() - 8);
    StreamRun r = ReadStream(noTrailer, K4X_COMPRESSION_ALG_GZIP, 4096);
    EXPECT_TRUE(r.ok) << r.detail;
    EXPECT_TRUE(r.out == text);
}

TEST_F(Compression, EveryByteFlipIsAnErrorOrTheOriginal)
{
    const std::string text = Text(300);
    // The algorithm is named because under AUTO a flip in the magic bytes could make the input
    // plain data, which is copied through without an error.
    for (k4xCompressionAlg alg : {K4X_COMPRESSION_ALG_ZLIB, K4X_COMPRESSION_ALG_GZIP}) {
        const std::string packed = Compress(alg, text);
        int errors = 0;
        for (size_t i = 0; i < packed.size(); ++i) {
            for (u8 mask : {(u8)0x01, (u8)0x10, (u8)0x80, (u8)0xFF}) {
                std::string bad = packed;
                bad[i] = (char)(bad[i] ^ mask);
                StreamRun r = ReadStream(bad, alg, 64);
                // A flip may go unnoticed only where it changes nothing in the output, as in
                // gzip's time or system bytes. Wrong output with a good ending is what must not
                // happen.
                if (!r.ok) {
                    ++errors;
                    continue;
                }
                EXPECT_TRUE(r.out == text) << "alg " << alg << " byte " << i << " mask " << (int)mask;
            }
        }
        // Four masks are tried on each byte, so more than a quarter of the flips have to be
        // errors. This keeps the test from passing with a decoder that ignores damage.
        EXPECT_GT(errors, (int)packed.size());
    }
}

TEST_F(Compression, FailedStreamKeepsFailingWithItsOwnCode)
{
    std::string bad = Zlib(Text(5000));
    // Byte 10 lies past the 2-byte zlib header, inside the deflate data, so the stream still opens
    // and fails on its first read.
    bad[10] ^= 0x55;
    Source ctx{bad};
    k4xDecompressionHandle h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_ZLIB, Source::Read, &ctx);
    ASSERT_NE(nullptr, h);
    std::string out(1 << 16, '\0');
    u32 len = (u32)out.size();
    EXPECT_EQ(1, k4xCompressionDecompRead(h, &out[0], &len));
    EXPECT_EQ(0u, len);
    // The application reads (and so clears) the error; the stream still
    // fails with it.
    EXPECT_EQ(K4X_COMPRESSION_ERR_BAD_DATA, k4xCompressionGetError());
    // The first call returned the code and cleared it, so the second finds none.
    EXPECT_EQ(K4X_COMPRESSION_ERR_NONE, k4xCompressionGetError());
    // The failed read set len to 0, and a zero length would be refused as a bad argument, so the
    // room is set again.
    len = (u32)out.size();
    EXPECT_EQ(1, k4xCompressionDecompRead(h, &out[0], &len));
    EXPECT_EQ(0u, len);
    EXPECT_EQ(K4X_COMPRESSION_ERR_BAD_DATA, k4xCompressionGetError());
    // Its text is the stored one's (cut at the record's 127 characters).
    EXPECT_EQ(0u, Last().detail.find("K4X_COMPRESSION_ERR_BAD_DATA in "));
    EXPECT_EQ(0, k4xCompressionDecompFinal(h));
}

// Reports the end of the input at once, for calls that should fail before they need data.
s32 GiveNothing(k4xCompressionReadInfo*, void*)
{
    return 0;
}

TEST_F(Compression, InvalidHandlesAndArguments)
{
    char out[8];
    u32 len = sizeof out;
    k4xDecompressionHandle open = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_NONE, GiveNothing, nullptr);
    ASSERT_NE(nullptr, open);
    k4xDecompressionHandle finalised =
        k4xCompressionDecompInit(K4X_COMPRESSION_ALG_NONE, GiveNothing, nullptr);
    ASSERT_EQ(0, k4xCompressionDecompFinal(finalised));
    // One byte into an open handle: close to a real one, but the start of none, so a mere range
    // check would let it pass.
    k4xDecompressionHandle stray = (k4xDecompressionHandle)((char*)open + 1);
    for (k4xDecompressionHandle bad : {(k4xDecompressionHandle) nullptr, finalised, stray}) {
        SCOPED_TRACE((void*)bad);
        char expected[64];
        // The message prints the handle's address, so the expected text is built for each one with
        // the same %p.
        snprintf(expected, sizeof expected, "Invalid k4xDecompressionStruct handle %p", (void*)bad);
        EXPECT_EQ(1, k4xCompressionDecompRead(bad, out, &len));
        EXPECT_EQ(K4X_COMPRESSION_ERR_PARAM, Last().code);
        EXPECT_EQ(K4X_ERROR_PRIORITY_MAJOR, Last().priority);
        EXPECT_EQ(expected, Last().detail);
        // Without this the check after Final could pass on the error that Read left behind.
        nsvc::ClearErrors();
        EXPECT_EQ(1, k4xCompressionDecompFinal(bad));
        EXPECT_EQ(expected, Last().detail);
    }

    // The handle is good in these rows and one other argument is wrong. The priority is NORMAL
    // here, where a bad handle gives MAJOR.
    struct ReadCase {
        void* out;
        u32* len;
        u32 room;
        const char* detail;
    } reads[] = {{nullptr, &len, 8, ""}, {out, nullptr, 8, ""}, {out, &len, 0, "*lenOut is zero"}};
    for (const ReadCase& c : reads) {
        // len is both input and output, and two of the rows point at it, so it is set afresh for
        // each.
        len = c.room;
        nsvc::ClearErrors();
        EXPECT_EQ(1, k4xCompressionDecompRead(open, c.out, c.len));
        EXPECT_EQ(K4X_COMPRESSION_ERR_PARAM, Last().code);
        EXPECT_EQ(K4X_ERROR_PRIORITY_NORMAL, Last().priority);
        EXPECT_EQ(c.detail, Last().detail);
    }

    // The values just below and just above the valid range of 0 to 4.
    for (k4xCompressionAlg alg : {-1, 5}) {
        nsvc::ClearErrors();
        EXPECT_EQ(nullptr, k4xCompressionDecompInit(alg, GiveNothing, nullptr));
        EXPECT_EQ(K4X_COMPRESSION_ERR_PARAM, Last().code);
    }
    EXPECT_EQ(nullptr, k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, nullptr, nullptr));
    EXPECT_EQ(K4X_COMPRESSION_ERR_PARAM, Last().code);

    const char in[] = "abc";
    void* mine = out;
    void* none = nullptr;
    u32 zero = 0, room = 8;
    // Each row breaks one rule. A non-null *out, as in mine, is the caller's buffer, so its size
    // must come in through len; with none the service allocates the result itself.
    struct DecompCase {
        const void* in;
        u32 lenIn;
        void** out;
        u32* len;
        k4xCompressionAlg alg;
        const char* detail;
    } calls[] = {
        {nullptr, 3, &none, &room, 0, "Null ptr bufferIn or bufferOut"},
        {in, 3, nullptr, &room, 0, "Null ptr bufferIn or bufferOut"},
        {in, 3, &none, &room, 5, "Invalid compresion algorithm"},
        {in, 3, &mine, nullptr, 0, "valid lenOut required"},
        {in, 3, &mine, &zero, 0, "valid lenOut required"},
        {in, 0, &none, &room, 0, "zero input length supplied"},
    };
    for (const DecompCase& c : calls) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(1, k4xCompressionDecomp(c.in, c.lenIn, c.out, c.len, c.alg));
        EXPECT_EQ(K4X_COMPRESSION_ERR_PARAM, Last().code);
        EXPECT_EQ(c.detail, Last().detail);
    }
    // The failed calls above must have left this stream open, so finalising it still succeeds.
    EXPECT_EQ(0, k4xCompressionDecompFinal(open));
}

// A source that claims more than it was asked for, once, then ends.
struct Greedy {
    std::string data;
    size_t pos = 0;
    int calls = 0;
    s32 claim;
};
// Copies no more than was asked, so only the count returned is untrue. The claim is given each
// time a request is filled completely; a shorter last piece returns its real size.
s32 GreedyRead(k4xCompressionReadInfo* info, void* user)
{
    Greedy* g = (Greedy*)user;
    ++g->calls;
    size_t n = std::min<size_t>((size_t)info->size, g->data.size() - g->pos);
    memcpy(info->buffer, g->data.data() + g->pos, n);
    g->pos += n;
    return n == (size_t)info->size ? g->claim : (s32)n;
}

TEST_F(Compression, CallbackClaimingMoreCountsAsAskedAndNegativeAsNothing)
{
    const std::string text = Text(5000);
    // A claim of 1 << 30 bytes, far beyond the request: if it were believed, the reader would run
    // past its input buffer.
    Greedy more{text, 0, 0, 1 << 30};
    std::string out(8192, '\0');
    k4xDecompressionHandle h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_NONE, GreedyRead, &more);
    ASSERT_NE(nullptr, h);
    std::string got;
    // Stored data ends with a failing read, which is what leaves the loop once the 5000 bytes are
    // out.
    for (;;) {
        u32 len = 100;
        if (k4xCompressionDecompRead(h, &out[0], &len) != 0)
            break;
        ASSERT_LE(len, 100u);
        got.append(out, 0, len);
    }
    EXPECT_TRUE(got == text);
    EXPECT_EQ(0, k4xCompressionDecompFinal(h));

    Greedy negative{text, 0, 0, -5};
    h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_NONE, GreedyRead, &negative);
    ASSERT_NE(nullptr, h);
    u32 len = 100;
    // The detection's first two bytes were "negative": the input ended.
    EXPECT_EQ(1, k4xCompressionDecompRead(h, &out[0], &len));
    EXPECT_EQ(K4X_COMPRESSION_ERR_INSUFF, Last().code);
    // The first request was filled but answered with -5. It counts as the end of the input, so the
    // callback is not asked again, by the open or by the read.
    EXPECT_EQ(1, negative.calls);
    EXPECT_EQ(0, k4xCompressionDecompFinal(h));
}

// The read callback is application code, so it moves to the application's stack only while the
// application runs and makes the call itself. The counter shows which way was taken.
TEST_F(Compression, CallbackRunsOnTheApplicationsStackWhileItRuns)
{
    const std::string packed = Zlib(Text(20000));
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        g_k4xDeviceGlobals.appRunning = running;
        nsvc::GameStackCalls() = 0;
        EXPECT_TRUE(ReadStream(packed, K4X_COMPRESSION_ALG_ZLIB, 4096).ok);
        EXPECT_EQ(running, nsvc::GameStackCalls() > 0);
        if (running) {
            // The runtime's own calls of the API read directly.
            k4xInternalCallBegin();
            // The run above has counted its calls, so the counter starts again from 0 before the
            // direct reads are checked.
            nsvc::GameStackCalls() = 0;
            EXPECT_TRUE(ReadStream(packed, K4X_COMPRESSION_ALG_ZLIB, 4096).ok);
            EXPECT_EQ(0, nsvc::GameStackCalls());
            k4xInternalCallEnd();
        }
    }
    // The flag is global to the service, so it is put back before the teardown.
    g_k4xDeviceGlobals.appRunning = 0;
}

// The counting heap holds the stream's blocks only while the application runs. Before that the
// same stream leaves it untouched, though it decodes the same text.
TEST_F(Compression, LzmaMemoryIsTheApplicationsHeapWhileItRuns)
{
    const std::string text = Text(20000);
    const std::string packed = Lzma(text);
    auto read = Source::Read;
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        g_k4xDeviceGlobals.appRunning = running;
        nsvc::Heap().calls = 0;
        Source ctx{packed};
        k4xDecompressionHandle h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_LZMA, read, &ctx);
        ASSERT_NE(nullptr, h);
        // State, probabilities, dictionary, input buffer.
        EXPECT_EQ(running ? 4 : 0, nsvc::Heap().live);
        // Larger than the 20000 bytes of text, so one read gives all of it.
        std::string out(30000, '\0');
        u32 len = (u32)out.size();
        EXPECT_EQ(0, k4xCompressionDecompRead(h, &out[0], &len));
        EXPECT_TRUE(out.substr(0, len) == text);
        EXPECT_EQ(0, k4xCompressionDecompFinal(h));
        EXPECT_EQ(0, nsvc::Heap().live);
    }
    // Once the application has ended its heap is gone: nothing is freed there.
    g_k4xDeviceGlobals.appRunning = 1;
    // This stream opens while the application runs and is finalised after it ended. Final still
    // succeeds, but the 4 blocks stay counted because it does not touch a heap that is gone.
    Source ctx{packed};
    k4xDecompressionHandle h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_LZMA, read, &ctx);
    ASSERT_NE(nullptr, h);
    g_k4xDeviceGlobals.appRunning = 0;
    EXPECT_EQ(0, k4xCompressionDecompFinal(h));
    EXPECT_EQ(4, nsvc::Heap().live);
    nsvc::DestroyAppHeap();
}

TEST_F(Compression, OutOfMemoryIsReportedAndLeavesNothing)
{
    const std::string text = Text(20000);
    // The zlib input buffer.
    nsvc::FailHostAllocationsFrom(1);
    EXPECT_FALSE(ReadStream(Zlib(text), K4X_COMPRESSION_ALG_ZLIB, 4096).ok);
    EXPECT_EQ(K4X_COMPRESSION_ERR_MEM, Last().code);
    EXPECT_EQ(K4X_ERROR_PRIORITY_MAJOR, Last().priority);
    EXPECT_EQ("Out of memory during decompression", Last().detail);
    // Ends the host failures before the next part, which fails allocations of the application's
    // heap instead.
    nsvc::FailHostAllocationsFrom(0);

    // The LZMA dictionary, from the application's heap.
    g_k4xDeviceGlobals.appRunning = 1;
    // The call count goes back to 0 before failFrom is set, so that the failure falls within this
    // stream's own allocations.
    nsvc::Heap().calls = 0;
    nsvc::Heap().failFrom = 2;
    EXPECT_FALSE(ReadStream(Lzma(text), K4X_COMPRESSION_ALG_LZMA, 4096).ok);
    EXPECT_EQ(K4X_COMPRESSION_ERR_MEM, Last().code);
    // The size in the message is the 1 MiB dictionary that Lzma writes into its header.
    EXPECT_EQ("Out of memory during lzma init, dictionary buf size = 1048576 bytes", Last().detail);
    // The blocks taken before the one that failed have been given back.
    EXPECT_EQ(0, nsvc::Heap().live);

    // The one-shot call's own buffer.
    nsvc::Heap().calls = 0;
    nsvc::Heap().failFrom = 3;
    // Room 0 makes the service allocate the output, and the failure there must free the decoder's
    // memory as well.
    EXPECT_EQ(1, Decomp(Zlib(text), K4X_COMPRESSION_ALG_ZLIB, 0).result);
    EXPECT_EQ(K4X_COMPRESSION_ERR_MEM, Last().code);
    EXPECT_EQ(0, nsvc::Heap().live);
    // Both settings are global, so they are cleared for the teardown and the tests after it.
    nsvc::Heap().failFrom = 0;
    g_k4xDeviceGlobals.appRunning = 0;
}

TEST_F(Compression, CallsFailWhileTheServiceIsDown)
{
    // SetUp has already started the service, so it is stopped and started again without the
    // compression flag. The calls then fail by their results alone: the error record stays at
    // NONE.
    nsvc::Stop();
    nsvc::Start(0, false);
    void* out = nullptr;
    u32 len = 0;
    EXPECT_EQ(nullptr, k4xCompressionDecompInit(K4X_COMPRESSION_ALG_AUTO, GiveNothing, nullptr));
    EXPECT_EQ(1, k4xCompressionDecomp("abc", 3, &out, &len, K4X_COMPRESSION_ALG_AUTO));
    EXPECT_EQ(K4X_COMPRESSION_ERR_NONE, Last().code);
}


// The LZMA SDK encoder's default stream carries its size and no end marker:
// it ends when that many bytes came out, however it is read.
TEST_F(Compression, LzmaWithoutEndMarkerGivesEveryByteAtEveryReadSize)
{
    std::vector<Input> inputs = {
        {"empty", ""},        {"one byte", "Q"},     {"90", Random(90, 1)},        {"122", Random(122, 2)},
        {"1715", Text(1715)}, {"text", Text(60000)}, {"random", Random(300000, 5)}};
    // Adds twenty lengths spread between 1 and 5000: seed 0 gives 1, seed 1 gives 1 + 7919 % 5000
    // = 2920, and seed 2 gives 839. Each has its own random bytes.
    for (unsigned seed = 0; seed < 20; ++seed)
        inputs.push_back({"random length", Random(1 + (seed * 7919) % 5000, 100 + seed)});
    for (const Input& input : inputs) {
        SCOPED_TRACE(std::string(input.name) + " " + std::to_string(input.data.size()));
        const std::string packed = LzmaNoMarker(input.data);
        // The reference decoder takes it as it is.
        ASSERT_TRUE(Tool("python3 -c 'import sys, lzma; sys.stdout.buffer.write("
                         "lzma.decompress(sys.stdin.buffer.read(), format=lzma.FORMAT_ALONE))'",
                         packed) == input.data);
        for (u32 room : {1u, 2u, 3u, 13u, 100u, 1024u, 4096u, 65536u, 1u << 20}) {
            // Only the 300000-byte input is left out, and only for reads of 1, 2, 3 and 13 bytes.
            if (room < 100 && input.data.size() > 100000)
                continue;  // a million one-byte reads add nothing
            SCOPED_TRACE("read " + std::to_string(room));
            StreamRun r = ReadStream(packed, K4X_COMPRESSION_ALG_LZMA, room);
            EXPECT_TRUE(r.ok) << r.error << " " << r.detail;
            EXPECT_TRUE(r.out == input.data) << r.out.size() << " of " << input.data.size();
        }
        // A read with room to spare gets the whole data at once.
        Source src{packed};
        k4xDecompressionHandle h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_LZMA, Source::Read, &src);
        ASSERT_NE(nullptr, h);
        // With 32000 bytes to spare, the reader has to stop at the size in the header and not at
        // the end of the buffer, so len must come back as exactly the data's length.
        std::string big(input.data.size() + 32000, '\0');
        u32 len = (u32)big.size();
        EXPECT_EQ(0, k4xCompressionDecompRead(h, &big[0], &len));
        EXPECT_EQ(input.data.size(), len);
        EXPECT_EQ(0, k4xCompressionDecompFinal(h));

        ExpectOneShotGives(packed, K4X_COMPRESSION_ALG_LZMA, input.data);
    }
}

// Input that ends before the data does is never a success: not as a
// stream, and not in one call.
TEST_F(Compression, ShortOutputFailsForEveryCompressedFormat)
{
    // The text is long enough that half of each packed form still decodes to more than 1000 bytes.
    const std::string text = Text(40000);
    const std::string forms[] = {Zlib(text), Gzip(text), Lzma(text), LzmaNoMarker(text)};
    for (const std::string& packed : forms) {
        const std::string cut = packed.substr(0, packed.size() / 2);
        StreamRun r = ReadStream(cut, K4X_COMPRESSION_ALG_AUTO, 4096);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(K4X_COMPRESSION_ERR_INSUFF, r.error);
        EXPECT_GT(r.out.size(), 1000u);
        // What came out before the failure must be an exact start of the text: a cut input may
        // shorten the output but not spoil it.
        EXPECT_TRUE(r.out == text.substr(0, r.out.size()));
        // Room 0 uses the service's own buffer. The other room is more than twice the text's 40000
        // bytes, so a short result cannot be put down to a full buffer.
        for (u32 room : {0u, 100000u}) {
            SCOPED_TRACE(room);
            std::string buffer(room, '\0');
            void* out = room ? &buffer[0] : nullptr;
            u32 len = room;
            EXPECT_EQ(
                1, k4xCompressionDecomp(cut.data(), (u32)cut.size(), &out, &len, K4X_COMPRESSION_ALG_AUTO));
            // A failed call clears the pointer and the length even when the buffer was the
            // caller's, so the caller needs its own copy of the pointer. Here buffer still owns
            // the memory.
            EXPECT_EQ(nullptr, out);
            EXPECT_EQ(0u, len);
            EXPECT_EQ(K4X_COMPRESSION_ERR_INSUFF, Last().code);
            // The partly filled buffer of the room 0 call has been freed by the service, as the
            // caller gets no pointer to free.
            EXPECT_EQ(0, nsvc::Heap().live);
        }
    }
}

// A gzip file is a series of members (gzip a; gzip b; cat): all of them,
// as the reference tool gives them.
TEST_F(Compression, MultiMemberGzipGivesEveryMember)
{
    // The members give 1000 + 1500 + 0 + 2500 = 5000 bytes. The empty one sits in the middle,
    // where a decoder might take a member without output for the end of the file.
    const std::vector<std::string> parts = {Text(1000), Random(1500, 9), "", Text(2500)};
    const std::string packed = GzipMembers(parts);
    const std::string whole = Tool("gzip -d -c", packed);
    ASSERT_EQ(5000u, whole.size());
    for (k4xCompressionAlg alg : {K4X_COMPRESSION_ALG_GZIP, K4X_COMPRESSION_ALG_AUTO}) {
        // A read of 1000 ends exactly where the first member does, and 999 makes the second read
        // cross into the next one. No read before the end may give 0 bytes, since ReadStream takes
        // that as the end.
        for (u32 room : {1u, 999u, 1000u, 4096u, 100000u}) {
            SCOPED_TRACE(std::to_string(alg) + " read " + std::to_string(room));
            StreamRun r = ReadStream(packed, alg, room);
            EXPECT_TRUE(r.ok) << r.error << " " << r.detail;
            EXPECT_TRUE(r.out == whole) << r.out.size();
        }
        ExpectOneShotGives(packed, alg, whole);
    }
    // A second member that is damaged or cut fails as the first would.
    std::string damaged = packed;
    // Only the last member is touched, so the three before it decode well and the failure has to
    // come from a later trailer being checked too.
    damaged[damaged.size() - 6] ^= 1;  // the last member's CRC
    EXPECT_FALSE(ReadStream(damaged, K4X_COMPRESSION_ALG_GZIP, 4096).ok);
    // 30 bytes take away the last member's 8-byte trailer and the end of its deflate data, so it
    // cannot pass as a member that merely lacks a trailer.
    const std::string cut = packed.substr(0, packed.size() - 30);
    StreamRun r = ReadStream(cut, K4X_COMPRESSION_ALG_GZIP, 4096);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(1, Decomp(cut, K4X_COMPRESSION_ALG_GZIP, 0).result);
    // Zero bytes padding the file end it, as the tool takes them.
    const std::string padded = packed + std::string(700, '\0');
    // Checks first that gzip itself accepts the padding, so that the service is held to the same
    // result.
    ASSERT_TRUE(Tool("gzip -d -c", padded) == whole);
    for (u32 room : {1000u, 100000u}) {
        StreamRun p = ReadStream(padded, K4X_COMPRESSION_ALG_GZIP, room);
        EXPECT_TRUE(p.ok) << p.detail;
        EXPECT_TRUE(p.out == whole);
    }
    // Bytes after a member that are no member at all are bad data.
    EXPECT_FALSE(ReadStream(Gzip(parts[0]) + "trailing junk", K4X_COMPRESSION_ALG_GZIP, 4096).ok);
}

}  // namespace
