// A test handset on 127.0.0.1: it listens, accepts one connection at a
// time, splits the requests by the procedure-name table, answers each that
// expects a reply with {16, 0, sequence, 8 bytes} from its script, hands
// out callback tokens, sends callbacks when told, logs every request with
// its time and keeps every JPEG. Fault modes make it misbehave once.
#ifndef REMOTE_PEER_H
#define REMOTE_PEER_H

#include <winsock2.h>
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote_wire.h"

namespace remote {

enum class Fault {
    None,
    WrongSequence,  // the first k4xSurfaceSetup is answered with sequence + 1
    ReplySize4,     // the first k4xSurfacePtr is answered with 4 bytes
    Type7,          // a packet of type 7 before the first k4xSurfacePtr reply
    CallbackId10,   // a callback for id 10 before the first k4xSurfacePtr reply
    CallbackIdMinus1,
    Length0,  // a packet length 0, 7, 11 (callback), -1 or 2^31 instead of
    Length7,  //   the first k4xSurfacePtr reply
    Length11,
    LengthMinus1,
    Length2G,
    Silence,         // the first k4xSurfacePtr gets no reply
    CloseMidPacket,  // half a reply to the first k4xSurfacePtr, then the close
};

struct Logged {
    int connection;  // 1 for the first accepted
    DWORD ms;        // since Start
    Request request;
};

// A picture the peer decoded (WIC, 32-bit BGRA rows top first).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    uint32_t At(int x, int y) const;  // 0xRRGGBB
};

class Peer {
public:
    ~Peer();
    // port 0: any free port.
    bool Start(int port);
    void Stop();
    int Port() const { return port_; }

    // Script: the result of a procedure, of k4xSurfaceGetInt per property.
    void SetValue(const std::string& name, uint64_t value);
    void SetSurfaceInt(uint32_t property, uint32_t value);
    void SetFault(Fault f);
    // Sent once the next "flush" has been read.
    void SendAfterFlush(const std::string& packet);

    std::vector<Logged> Log();
    std::vector<std::string> Jpegs();
    int Connections();
    // Polls the log until pred holds or the time is up.
    bool WaitFor(const std::function<bool(Peer&)>& pred, DWORD timeoutMs);

    static bool Decode(const std::string& jpeg, Picture* out);

private:
    void Run();
    void Serve(SOCKET s, int connection);
    std::string Answer(const Request& r, int connection, bool* close);

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    volatile bool stop_ = false;
    DWORD start_ = 0;
    std::mutex mutex_;
    std::map<std::string, uint64_t> values_;
    std::map<uint32_t, uint32_t> surfaceInts_;
    Fault fault_ = Fault::None;
    bool faultDone_ = false;
    std::vector<std::string> afterFlush_;
    std::vector<Logged> log_;
    std::vector<std::string> jpegs_;
    int connections_ = 0;
};

}  // namespace remote

#endif
