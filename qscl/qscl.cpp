// The project's stand-in for qscl.dll: QsclCreateInstance hands out a
// converter and its error report (bellweir/h_internal/k4xqscl.h). The
// converter reads a RIFF "QLCM" file (chunks fmt, vrat, data; 20 ms
// packets) and writes 8000 Hz 16-bit PCM through the output stream, one
// packet at a time. It decodes its own PCM codec; QCELP-13K and EVRC files
// are recognised and refused, as this library cannot decode them.
#include <string.h>

#include <string>
#include <vector>

#include "k4xqscl.h"

namespace {

// Also fixes the accepted packet size: 160 samples of 2 bytes are 320 bytes.
const uint32_t PACKET_SAMPLES = 160;  // 20 ms at 8000 Hz

bool Same(const k4xQsclGuid& a, const k4xQsclGuid& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// Set by each failing conversion and left alone by a successful one, so it is meaningful only
// after a conversion returned 0. ReportFetch copies it to g_fetched, which keeps the text handed
// out by ReportText unchanged when a later conversion fails.
std::string g_lastError = "no error";
std::string g_fetched;

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters: 40 01
// 00 00 gives 320.
uint32_t Le32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Returns the converter's failure value, so that a check can record its reason and leave in one
// statement.
uint8_t Failed(const char* text)
{
    g_lastError = text;
    return 0;
}

// The whole input through its stream.
bool ReadAll(const k4xQsclStream* in, std::vector<uint8_t>* out)
{
    if (in == nullptr || in->kind != 2 || in->callback == nullptr)
        return false;
    uint32_t size = in->callback(K4X_QSCL_SIZE, nullptr, 0, 0, in->stream);
    in->callback(K4X_QSCL_SEEK, nullptr, 0, 0, in->stream);
    out->resize(size);
    // An empty input succeeds without a read; Convert then turns it down for lacking the 12-byte
    // header. A short read is a failure.
    return size == 0 || in->callback(K4X_QSCL_READ, out->data(), 0, size, in->stream) == size;
}

// Checks everything about the format, the file and the output stream before the first write, so a
// refused file leaves the output untouched. codec and data point into the local file buffer, which
// must not be resized once the chunk walk has begun.
uint8_t Convert(const k4xQsclStream* input, const k4xQsclStream* output, const k4xQsclOutputFormat* format)
{
    const k4xQsclGuid outGuids[2] = {K4X_QSCL_OUTPUT_0, K4X_QSCL_OUTPUT_1};
    if (format == nullptr || !Same(format->guids[0], outGuids[0]) || !Same(format->guids[1], outGuids[1]) ||
        format->rate != 8000 || format->bits != 16)
        return Failed("unsupported output format");
    std::vector<uint8_t> file;
    if (!ReadAll(input, &file))
        return Failed("cannot read the input");
    if (file.size() < 12 || memcmp(file.data(), "RIFF", 4) != 0 || memcmp(file.data() + 8, "QLCM", 4) != 0)
        return Failed("not a QCP file");
    const uint8_t* codec = nullptr;
    const uint8_t* data = nullptr;
    uint32_t dataBytes = 0, packetBytes = 0;
    bool rates = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = Le32(&file[at + 4]);
        // The loop condition guarantees at + 8 <= file.size(), so the subtraction cannot wrap,
        // whereas at + 8 + size might where size_t has 32 bits. In a 100-byte file a chunk at 60
        // has 32 bytes left for its body, and a size of 33 is refused.
        if (size > file.size() - at - 8)
            return Failed("truncated chunk");
        const uint8_t* body = &file[at + 8];
        if (memcmp(&file[at], "fmt ", 4) == 0) {
            // major, minor, the codec's GUID, version, name, bit rate,
            // packet size, ...
            if (size < 2 + 16 + 2 + 80 + 2 + 2)
                return Failed("truncated fmt chunk");
            codec = body + 2;
            // The packet size is the little-endian 16-bit value at offset 102 of the body; the
            // minimum of 104 bytes tested above covers it.
            packetBytes = (uint32_t)body[2 + 16 + 2 + 80 + 2] | (uint32_t)body[2 + 16 + 2 + 80 + 3] << 8;
        } else if (memcmp(&file[at], "vrat", 4) == 0) {
            // Only the chunk's presence is required; its contents are not read.
            rates = true;
        } else if (memcmp(&file[at], "data", 4) == 0) {
            data = body;
            dataBytes = size;
        }
        // Chunk bodies are padded to an even length: a size of 5 advances by 14. If the last pad
        // byte is absent, at ends one past the file size and the loop simply stops.
        at += 8 + size + (size & 1);
    }
    if (codec == nullptr || !rates || data == nullptr)
        return Failed("missing fmt, vrat or data chunk");
    // Copied out because the chunk body may lie at an address not aligned for the struct.
    k4xQsclGuid g;
    memcpy(&g, codec, sizeof g);
    const k4xQsclGuid qcelp = K4X_QCP_CODEC_QCELP13K, evrc = K4X_QCP_CODEC_EVRC, pcm = K4X_QCP_CODEC_PCM16;
    if (Same(g, qcelp))
        return Failed("QCELP-13K cannot be decoded by this library");
    if (Same(g, evrc))
        return Failed("EVRC cannot be decoded by this library");
    if (!Same(g, pcm))
        return Failed("unknown codec");
    // The first test forces packetBytes to 320, so the remainder never divides by zero. 960 data
    // bytes make three packets, while 1000 are refused; an empty data chunk passes and writes
    // nothing.
    if (packetBytes != PACKET_SAMPLES * 2 || dataBytes % packetBytes != 0)
        return Failed("truncated data");
    if (output == nullptr || output->kind != 2 || output->callback == nullptr)
        return Failed("no output stream");
    // The samples are passed on unchanged, and the cast only drops const for the callback's
    // signature. When a packet is refused, those before it have already been delivered.
    for (uint32_t at = 0; at < dataBytes; at += packetBytes)
        if (output->callback(K4X_QSCL_WRITE, (void*)(data + at), 0, packetBytes, output->stream) !=
            packetBytes)
            return Failed("output stream refused a packet");
    return 1;
}

// The converter and the error report, one of each for the process; each
// Release of an instance handed out is counted.
long K4X_QSCL_CALL ConverterQuery(k4xQsclConverter*, const k4xQsclGuid*, void** out)
{
    *out = nullptr;
    // The standard COM code E_NOINTERFACE: other interfaces are obtained through
    // QsclCreateInstance, not from this object.
    return (long)0x80004002;
}
uint32_t K4X_QSCL_CALL ConverterAddRef(k4xQsclConverter*)
{
    return 1;
}
uint32_t K4X_QSCL_CALL ConverterRelease(k4xQsclConverter*)
{
    // Nothing is freed, because the converter is a static object; its pointer stays usable after
    // this call.
    return 0;
}
uint8_t K4X_QSCL_CALL ConverterConvert(k4xQsclConverter*, const k4xQsclStream* input, const k4xQsclGuid*,
                                       const k4xQsclStream* output, const k4xQsclOutputFormat* format,
                                       uint32_t, uint32_t)
{
    return Convert(input, output, format);
}
const k4xQsclConverterVtbl kConverterVtbl = {ConverterQuery, ConverterAddRef, ConverterRelease,
                                             ConverterConvert};
k4xQsclConverter g_converter = {&kConverterVtbl};

long K4X_QSCL_CALL ReportQuery(k4xQsclErrorReport*, const k4xQsclGuid*, void** out)
{
    *out = nullptr;
    return (long)0x80004002;
}
uint32_t K4X_QSCL_CALL ReportAddRef(k4xQsclErrorReport*)
{
    return 1;
}
uint32_t K4X_QSCL_CALL ReportRelease(k4xQsclErrorReport*)
{
    return 0;
}
uint32_t K4X_QSCL_CALL ReportFetch(k4xQsclErrorReport*)
{
    // Must run before ReportText to make the latest failure visible there. It also replaces the
    // string behind any pointer ReportText returned earlier.
    g_fetched = g_lastError;
    return 1;
}
const char* K4X_QSCL_CALL ReportText(k4xQsclErrorReport*)
{
    return g_fetched.c_str();
}
const k4xQsclErrorReportVtbl kReportVtbl = {ReportQuery, ReportAddRef, ReportRelease, ReportFetch,
                                            ReportText};
k4xQsclErrorReport g_report = {&kReportVtbl};

}  // namespace

// Every successful call for an interface returns the same static object, so callers share it and
// must not free it. A null or unknown class or interface id yields null and leaves the error text
// as it was.
extern "C" void* K4X_QSCL_CALL QsclCreateInstance(const k4xQsclGuid* clsid, const k4xQsclGuid* iid)
{
    const k4xQsclGuid c = K4X_QSCL_CLSID, convert = K4X_QSCL_IID_CONVERT, error = K4X_QSCL_IID_ERROR;
    if (clsid == nullptr || iid == nullptr || !Same(*clsid, c))
        return nullptr;
    if (Same(*iid, convert))
        return &g_converter;
    if (Same(*iid, error))
        return &g_report;
    return nullptr;
}
