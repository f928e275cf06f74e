/*
 * Plays the handset over real loopback sockets, so that a client can be run against scripted
 * answers. Start opens the listener and a thread; Run accepts connections one after another and
 * hands each to Serve, which splits the bytes into requests, logs them and sends what Answer
 * builds. The test's thread sets the script and reads the log under the same mutex, so the script
 * may change while a client is connected.
 */
#include "remote_peer.h"

#include <ws2tcpip.h>
#include <wincodec.h>

#include "k4x_wait.h"

namespace remote {

namespace {

// send may take only part of the data, so the rest goes out in further calls; empty data succeeds
// without a call.
bool SendAll(SOCKET s, const std::string& data)
{
    size_t at = 0;
    while (at < data.size()) {
        int n = send(s, data.data() + at, (int)(data.size() - at), 0);
        if (n <= 0)
            return false;
        at += (size_t)n;
    }
    return true;
}

std::string Word(uint32_t w)
{
    std::string s;
    PutWord(&s, w);
    return s;
}

}  // namespace

// Bytes lie as blue, green, red, alpha, and alpha is dropped: 10 20 30 FF (hex) gives 0x302010. x
// and y must lie inside the picture, as nothing checks them.
uint32_t Picture::At(int x, int y) const
{
    const uint8_t* p = &bgra[((size_t)y * width + x) * 4];
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

Peer::~Peer()
{
    Stop();
}

bool Peer::Start(int port)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET)
        return false;
    BOOL on = TRUE;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, (const char*)&on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((u_short)port);
    if (bind(listener_, (sockaddr*)&a, sizeof a) != 0 || listen(listener_, 4) != 0)
        return false;
    int len = sizeof a;
    // With port 0 the system picks the port at bind, so the real number has to be read back for
    // Port().
    getsockname(listener_, (sockaddr*)&a, &len);
    port_ = ntohs(a.sin_port);
    start_ = GetTickCount();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Peer::Stop()
{
    // Run loops until this is set, so it has to come before the join. A second Stop, such as the
    // destructor's, finds no listener and no thread to join.
    stop_ = true;
    if (listener_ != INVALID_SOCKET) {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }
    if (thread_.joinable())
        thread_.join();
}

void Peer::SetValue(const std::string& name, uint64_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    values_[name] = value;
}

void Peer::SetSurfaceInt(uint32_t property, uint32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    surfaceInts_[property] = value;
}

void Peer::SetFault(Fault f)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = f;
    // Arms the fault again, even when the same one has already been played.
    faultDone_ = false;
}

void Peer::SendAfterFlush(const std::string& packet)
{
    std::lock_guard<std::mutex> lock(mutex_);
    afterFlush_.push_back(packet);
}

// Returns a copy, so the caller can walk it while Serve goes on appending.
std::vector<Logged> Peer::Log()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<std::string> Peer::Jpegs()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return jpegs_;
}

int Peer::Connections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

bool Peer::WaitFor(const std::function<bool(Peer&)>& pred, DWORD timeoutMs)
{
    // pred runs without the mutex held, because it may call Log, Jpegs or Connections, which lock
    // it themselves; one thread must not lock a std::mutex twice.
    return k4xtest::WaitUntil([&] { return pred(*this); }, "the handset's condition", timeoutMs);
}

void Peer::Run()
{
    while (!stop_) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(listener_, &r);
        timeval t = {0, 50000};
        if (select(0, &r, NULL, NULL, &t) <= 0)
            continue;
        SOCKET s = accept(listener_, NULL, NULL);
        if (s == INVALID_SOCKET)
            continue;
        BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&on, sizeof on);
        int connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connection = ++connections_;
        }
        Serve(s, connection);
        closesocket(s);
    }
}

// Serves one connection until the client closes it (or a new one waits).
void Peer::Serve(SOCKET s, int connection)
{
    std::string stream;
    char buf[65536];
    while (!stop_) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(s, &r);
        FD_SET(listener_, &r);
        timeval t = {0, 50000};
        if (select(0, &r, NULL, NULL, &t) <= 0)
            continue;
        if (FD_ISSET(listener_, &r))
            return;  // the client connects anew: this one is over
        int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        stream.append(buf, (size_t)n);
        for (const Request& req : Split(&stream)) {
            bool close = false;
            std::string out;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Logged before the reply leaves, so a client that has its reply can count on the
                // request being in Log().
                log_.push_back({connection, GetTickCount() - start_, req});
                if (req.name == "write_jpeg")
                    jpegs_.push_back(req.extra);
                out = Answer(req, connection, &close);
                if (req.name == "flush") {
                    for (const std::string& p : afterFlush_)
                        out += p;
                    afterFlush_.clear();
                }
            }
            // Sent with the mutex released, so a slow reader does not block the test's own calls.
            if (!out.empty() && !SendAll(s, out))
                return;
            // Looked at only after the send, so the cut reply of CloseMidPacket goes out before
            // the socket closes.
            if (close)
                return;
        }
    }
}

// What goes back for one request (called with the lock held).
std::string Peer::Answer(const Request& r, int, bool* close)
{
    if (!ExpectsReply(r.name))
        return "";
    uint64_t value = 0;
    auto v = values_.find(r.name);
    // A property set by SetSurfaceInt wins over a value set for the whole procedure; a result
    // nobody scripted is 0. A callback id becomes a token: id 3 gives 0x7E570003.
    if (r.name == "k4xSurfaceGetInt" && !r.words.empty() && surfaceInts_.count(r.words[0]))
        value = surfaceInts_[r.words[0]];
    else if (r.name == "k4xRemoteGetCallbackFn" && !r.words.empty())
        value = 0x7E570000u + r.words[0];
    else if (v != values_.end())
        value = v->second;
    const std::string reply = Reply(r.sequence, value);
    const bool setup = r.name == "k4xSurfaceSetup", ptr = r.name == "k4xSurfacePtr";
    // From here on the reply may be spoiled. A request the fault does not apply to gets the normal
    // reply below without setting faultDone_, so the fault stays armed for the right one.
    if (faultDone_ || fault_ == Fault::None || !(setup || ptr))
        return reply;
    const std::string eight(8, 0);
    std::string out;
    switch (fault_) {
    case Fault::WrongSequence:
        if (!setup)
            return reply;
        out = Reply(r.sequence + 1, value);
        break;
    case Fault::ReplySize4:
        if (!ptr)
            return reply;
        out = RawReply(12, 0, r.sequence, std::string(4, 0));
        break;
    case Fault::Type7:
        if (!ptr)
            return reply;
        out = RawReply(16, 7, r.sequence, eight) + reply;
        break;
    case Fault::CallbackId10:
    case Fault::CallbackIdMinus1:
        if (!ptr)
            return reply;
        out = Callback(fault_ == Fault::CallbackId10 ? 10 : 0xFFFFFFFFu, 0, {1, 2, 3, 4}) + reply;
        break;
    case Fault::Length0:
    case Fault::Length7:
    case Fault::Length11:
    case Fault::LengthMinus1:
    case Fault::Length2G:
        if (!ptr)
            return reply;
        // Length11 holds type 1, id 0 and 3 bytes, one short of the callback's word. Length0,
        // LengthMinus1 and Length2G send the length field alone.
        out = fault_ == Fault::Length0        ? Word(0)
              : fault_ == Fault::Length7      ? Word(7) + std::string(7, 0)
              : fault_ == Fault::Length11     ? Word(11) + Word(1) + Word(0) + std::string(3, 0)
              : fault_ == Fault::LengthMinus1 ? Word(0xFFFFFFFFu)
                                              : Word(0x80000000u);
        break;
    case Fault::Silence:
        if (!ptr)
            return reply;
        out = "";
        break;
    case Fault::CloseMidPacket:
        if (!ptr)
            return reply;
        // Six bytes: the length field and half of the type.
        out = reply.substr(0, 6);
        *close = true;
        break;
    default: return reply;
    }
    faultDone_ = true;
    return out;
}

// Each WIC step needs the objects made before it, so the && chain stops at the first failure;
// pointers still NULL then are skipped on release. The stream reads jpeg's own memory, which must
// outlive it. A failure in CopyPixels still leaves the picture resized.
bool Peer::Decode(const std::string& jpeg, Picture* out)
{
    CoInitializeEx(NULL, COINIT_MULTITHREADED);
    IWICImagingFactory* factory = NULL;
    IWICStream* stream = NULL;
    IWICBitmapDecoder* decoder = NULL;
    IWICBitmapFrameDecode* frame = NULL;
    IWICFormatConverter* converter = NULL;
    bool ok = false;
    UINT w = 0, h = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, (void**)&factory)) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory((BYTE*)jpeg.data(), (DWORD)jpeg.size())) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, NULL, WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, NULL,
                                        0.0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&w, &h))) {
        out->width = (int)w;
        out->height = (int)h;
        out->bgra.resize((size_t)w * h * 4);
        ok = SUCCEEDED(converter->CopyPixels(NULL, w * 4, (UINT)out->bgra.size(), out->bgra.data()));
    }
    if (converter)
        converter->Release();
    if (frame)
        frame->Release();
    if (decoder)
        decoder->Release();
    if (stream)
        stream->Release();
    if (factory)
        factory->Release();
    return ok;
}

}  // namespace remote
