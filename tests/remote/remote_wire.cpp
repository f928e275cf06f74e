/*
 * Reads the client's requests and builds the handset's packets. Split cuts whole requests off the
 * byte stream and uses the procedure table to tell argument words from trailing bytes;
 * ExpectsReply asks the same table which ones need an answer. The builders put packets together
 * with PutWord, so packet words are little-endian, and a well-formed length field counts the bytes
 * after itself. JpegInfo stands apart and reads header fields of a JPEG.
 */
#include "remote_wire.h"

#include <string.h>

namespace remote {

namespace {

struct Procedure {
    const char* name;
    int words;
    bool reply;
};

const Procedure kProcedures[] = {
    {"k4xAccelerometerStart", 0, true},
    {"k4xKeyboardRegister", 3, true},
    {"k4xPointerGetInt", 1, true},
    {"k4xPointerRegister", 3, true},
    {"k4xSurfaceGetInt", 1, true},
    {"k4xSurfacePtr", 0, true},
    {"k4xSurfaceSetup", 4, true},
    {"k4xRemoteGetCallbackFn", 2, true},
    {"k4xKeyboardUpdate", 0, true},
    {"k4xPointerUpdate", 0, true},
    {"k4xSurfaceShow", 0, true},
    {"k4xAccelerometerGetX", 0, true},
    {"k4xAccelerometerGetY", 0, true},
    {"k4xAccelerometerGetZ", 0, true},
    {"k4xRemoteGetProcessingTime", 0, true},
    {"write_jpeg", 2, false},
    {"flush", 0, false},
};

const Procedure* Find(const std::string& name)
{
    for (const Procedure& p : kProcedures)
        if (name == p.name)
            return &p;
    return nullptr;
}

}  // namespace

int Words(const std::string& name)
{
    const Procedure* p = Find(name);
    return p ? p->words : -1;
}

bool ExpectsReply(const std::string& name)
{
    const Procedure* p = Find(name);
    // A name outside the table counts as expecting a reply.
    return p == nullptr || p->reply;
}

void PutWord(std::string* out, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out->push_back((char)(w >> (8 * i)));
}

// at + 4 must not pass the end. The cast to uint8_t keeps a byte such as 0xFF from spreading its
// sign over the higher bytes.
uint32_t GetWord(const std::string& s, size_t at)
{
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i)
        w = w << 8 | (uint8_t)s[at + i];
    return w;
}

std::vector<Request> Split(std::string* stream)
{
    std::vector<Request> out;
    for (;;) {
        if (stream->size() < 4)
            break;
        const uint32_t length = GetWord(*stream, 0);
        // An incomplete request stays in the stream for the next call. Five is the least a request
        // can hold: the sequence and the name's terminator.
        if (stream->size() < 4 + (size_t)length || length < 5)
            break;
        const std::string body = stream->substr(4, length);
        stream->erase(0, 4 + (size_t)length);
        Request r;
        r.length = length;
        r.sequence = GetWord(body, 0);
        size_t end = body.find('\0', 4);
        // Without a terminator the rest is all name, and at then points past the end: no words, no
        // extra.
        if (end == std::string::npos)
            end = body.size();
        r.name = body.substr(4, end - 4);
        size_t at = end + 1;
        int words = Words(r.name);
        r.known = words >= 0;
        // The size test keeps the unsigned subtraction from wrapping when at is past the end.
        if (words < 0)
            words = (int)((body.size() > at ? body.size() - at : 0) / 4);
        for (int i = 0; i < words && at + 4 <= body.size(); ++i, at += 4)
            r.words.push_back(GetWord(body, at));
        if (at < body.size())
            r.extra = body.substr(at);
        out.push_back(r);
    }
    return out;
}

std::string Reply(uint32_t sequence, uint64_t value)
{
    std::string payload;
    // Low word first: 0x1122334455667788 goes out as 0x55667788, then 0x11223344.
    PutWord(&payload, (uint32_t)value);
    PutWord(&payload, (uint32_t)(value >> 32));
    return RawReply(16, 0, sequence, payload);
}

std::string RawReply(uint32_t length, uint32_t type, uint32_t sequence, const std::string& payload)
{
    std::string s;
    PutWord(&s, length);
    PutWord(&s, type);
    PutWord(&s, sequence);
    return s + payload;
}

std::string Callback(uint32_t id, uint32_t word, const std::vector<uint32_t>& data)
{
    std::string s;
    // 12 covers type, id and word; one data word makes 16.
    PutWord(&s, 12 + 4 * (uint32_t)data.size());
    PutWord(&s, 1);
    PutWord(&s, id);
    PutWord(&s, word);
    for (uint32_t w : data)
        PutWord(&s, w);
    return s;
}

bool JpegInfo(const std::string& jpeg, int* dqt0, int* width, int* height)
{
    bool dqt = false, sof = false;
    size_t at = 2;
    if (jpeg.size() < 4 || (uint8_t)jpeg[0] != 0xFF || (uint8_t)jpeg[1] != 0xD8)
        return false;
    while (at + 4 <= jpeg.size() && (uint8_t)jpeg[at] == 0xFF) {
        const uint8_t marker = (uint8_t)jpeg[at + 1];
        // The length counts its own two bytes but not the marker, hence the step of 2 + len below.
        const size_t len = (uint8_t)jpeg[at + 2] << 8 | (uint8_t)jpeg[at + 3];
        if (at + 2 + len > jpeg.size())
            return false;
        if (marker == 0xDB && !dqt && len >= 4) {
            // Pq/Tq, then 64 entries in zig-zag order; entry 0 is the DC one.
            *dqt0 = (uint8_t)jpeg[at + 5];
            dqt = true;
        } else if (marker == 0xC0 && len >= 7) {
            *height = (uint8_t)jpeg[at + 5] << 8 | (uint8_t)jpeg[at + 6];
            *width = (uint8_t)jpeg[at + 7] << 8 | (uint8_t)jpeg[at + 8];
            sof = true;
        } else if (marker == 0xDA) {
            // Compressed data follows the scan header, with no segment lengths to step by.
            break;
        }
        at += 2 + len;
    }
    return dqt && sof;
}

}  // namespace remote
