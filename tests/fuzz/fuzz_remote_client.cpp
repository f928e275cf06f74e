// libFuzzer target: the remote-control client's packet reader, fed a
// handset's byte stream behind the scripted socket of tests/remote. The
// input registers a few callbacks (slot data sizes from the input), then
// is a run of steps {op, 2-byte length, bytes}: the bytes arrive from the
// handset and the op queues an asynchronous call, makes a synchronous one,
// reads, or reads while the pump makes the link again (the second half of
// the bytes arriving then). Properties: every
// callback's data holds the bytes its slot registered and every reply's
// payload fits its packet (the sanitizers see the reads); while the
// client has no error, each request awaiting a reply has its pending
// record; no step waits longer than a flush and a read; the pending queue
// stays within its limit.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../remote/remote_fakes.h"
#include "fuzz_check.h"
#include "k4xremote_client.h"

namespace {

volatile u8 g_sink;

void Touch(const void* data, int bytes)
{
    const u8* p = (const u8*)data;
    for (int i = 0; i < bytes; ++i)
        g_sink = g_sink + p[i];
}

template <int Slot>
void OnCallback(const void* data, u32)
{
    Touch(data, g_k4xRemoteClient.callbackSizes[Slot]);
}

const k4xRemoteCallback kCallbacks[K4X_REMOTE_CALLBACKS] = {
    OnCallback<0>, OnCallback<1>, OnCallback<2>, OnCallback<3>, OnCallback<4>,
    OnCallback<5>, OnCallback<6>, OnCallback<7>, OnCallback<8>, OnCallback<9>,
};

void OnReply(const void* payload, int bytes, int)
{
    FUZZ_CHECK(bytes >= 0 && bytes <= K4X_REMOTE_MAX_PACKET - 8, "reply payload of %d bytes", bytes);
    Touch(payload, bytes);
}

struct Reader {
    const uint8_t* p;
    size_t left;
    bool Done() const { return left == 0; }
    u8 Byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    std::string Bytes()
    {
        size_t n = Byte();
        n |= (size_t)Byte() << 8;
        if (n > left)
            n = left;
        std::string s((const char*)p, n);
        p += n;
        left -= n;
        return s;
    }
};

void Connect()
{
    FUZZ_CHECK(k4xRemoteConnect("handset", 1099, false) == 0, "the scripted handset refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FakeReset();
    Connect();
    Reader r = {data, size};
    // Registered while the handset still answers as the agent does.
    const int callbacks = r.Byte() % (K4X_REMOTE_CALLBACKS + 1);
    for (int i = 0; i < callbacks; ++i)
        k4xRemoteRegisterCallback(kCallbacks[i], r.Byte() % 40);
    g_handset.answer = false;
    for (int steps = 0; !r.Done() && steps < 64; ++steps) {
        const u8 op = r.Byte() % 4;
        std::string bytes = r.Bytes();
        // The reconnecting step has the second half arrive in the pump.
        const size_t now = op == 3 ? bytes.size() / 2 : bytes.size();
        g_handset.incoming += bytes.substr(0, now);
        static std::string later;
        later = bytes.substr(now);
        const u64 start = g_world.now;
        int failed = 0;
        switch (op) {
        case 0: k4xRemoteCall("k4xAccelerometerGetX", nullptr, 0, OnReply, 0); break;
        case 1: k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed); break;
        case 2: k4xRemoteProcessIncoming(false); break;
        default:
            // The pump's first round inside the wait makes the link again.
            g_world.onPump = [] {
                g_world.onPump = nullptr;
                Connect();
                g_handset.incoming += later;
            };
            k4xRemoteCall("k4xAccelerometerGetY", nullptr, 0, OnReply, 0);
            k4xRemoteProcessIncoming(true);
            g_world.onPump = nullptr;
            break;
        }
        const k4xRemoteClient& c = g_k4xRemoteClient;
        FUZZ_CHECK(g_world.now - start <= 2 * K4X_REMOTE_TIMEOUT_MS + 10, "a step took %llu ms",
                   (unsigned long long)(g_world.now - start));
        FUZZ_CHECK(c.pending.num_p <= K4X_REMOTE_MAX_PENDING, "%u pending", (unsigned)c.pending.num_p);
        if (c.error == 0 && c.socket != K4X_REMOTE_NO_SOCKET)
            FUZZ_CHECK(c.requestSequence - c.expectedSequence == c.pending.num_p,
                       "sequences %u and %u with %u pending", (unsigned)c.requestSequence,
                       (unsigned)c.expectedSequence, (unsigned)c.pending.num_p);
        // A link with an error is made again, as the link's next step does.
        if (c.error != 0 || c.socket == K4X_REMOTE_NO_SOCKET) {
            g_handset.incoming.clear();
            Connect();
        }
    }
    FakeEnd();
    return 0;
}
