// The handset's side of the remote-control wire, for the tests: requests
// split from the byte stream by the procedure-name table, and reply and
// callback packets built, well-formed or not.
#ifndef REMOTE_WIRE_H
#define REMOTE_WIRE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace remote {

struct Request {
    uint32_t length = 0;  // the length field
    uint32_t sequence = 0;
    std::string name;
    std::vector<uint32_t> words;
    std::string extra;  // write_jpeg: the JPEG
    bool known = true;  // the name is in the table
};

// Argument words of a procedure; -1 for a name the table does not know.
int Words(const std::string& name);
// Whether a request of this name waits for a reply.
bool ExpectsReply(const std::string& name);

// Takes every whole request off the front of *stream. A request whose
// name the table does not know takes the rest of its length as words.
std::vector<Request> Split(std::string* stream);

void PutWord(std::string* out, uint32_t w);
uint32_t GetWord(const std::string& s, size_t at);

// {16, 0, sequence, 8 bytes value}.
std::string Reply(uint32_t sequence, uint64_t value);
// A reply with the given payload, and its length field as given.
std::string RawReply(uint32_t length, uint32_t type, uint32_t sequence, const std::string& payload);
// {12 + data, 1, id, word, data words}.
std::string Callback(uint32_t id, uint32_t word, const std::vector<uint32_t>& data);

// The first entry of the first luminance quantisation table (DQT) and the
// size from the baseline frame header (SOF0); false when a marker is missing.
bool JpegInfo(const std::string& jpeg, int* dqt0, int* width, int* height);

}  // namespace remote

#endif
