// The remote-control client against a scripted handset: request framing
// and sequences, batching, replies and callbacks, and every kind of bad
// input a handset can send.
#include <gtest/gtest.h>

#include <string.h>

#include <jpeglib.h>

#include "k4xremote_client.h"
#include "k4xremote_client_platform.h"
#include "remote_fakes.h"

using remote::Request;

namespace {

// Resets the fakes around each test: g_handset plays the other end of the connection, g_world
// holds the clock, the traces and the asserts.
class RemoteClient : public ::testing::Test {
protected:
    void SetUp() override { FakeReset(); }
    void TearDown() override { FakeEnd(); }

    void Connect() { ASSERT_EQ(0, k4xRemoteConnect("handset", 1099, false)); }
    // Takes arguments as a count of words, unlike k4xRemoteCall, whose size is in bytes. failed
    // starts at -1, so a call that never sets it shows up against both 0 and 1.
    uint64_t Sync(const char* name, std::vector<uint32_t> words = {}, int* failedOut = nullptr)
    {
        int failed = -1;
        uint64_t v = k4xRemoteCallSync(name, words.data(), (int)words.size(), &failed);
        if (failedOut)
            *failedOut = failed;
        return v;
    }
};

// Record and RecordCallback both append here, so the order of the entries is the order of
// dispatch. Tests that look at it clear it first.
std::vector<std::string> g_seen;
// arg is the last parameter given to k4xRemoteCall and tells the replies apart. Of an 8-byte
// result only the low 32 bits are noted; a payload under 4 bytes is noted as 0.
void Record(const void* payload, int bytes, int arg)
{
    uint32_t w = 0;
    if (bytes >= 4)
        memcpy(&w, payload, 4);
    g_seen.push_back("reply " + std::to_string(arg) + " " + std::to_string(bytes) + " " + std::to_string(w));
}
// Gets no size, so it needs a registration of at least 4 data bytes.
void RecordCallback(const void* data, uint32_t word)
{
    uint32_t w;
    memcpy(&w, data, 4);
    g_seen.push_back("callback " + std::to_string(word) + " " + std::to_string(w));
}

// The length counts the sequence, the name with its terminator, the words and the extra bytes:
// k4xPointerGetInt with one word makes 4 + 16 + 1 + 4 = 25.
TEST_F(RemoteClient, RequestLengthCountsNameArgumentsAndExtraBytes)
{
    Connect();
    const uint32_t property = 11;
    ASSERT_EQ(0, k4xRemoteCall("k4xKeyboardUpdate", nullptr, 0, nullptr, 0));
    ASSERT_EQ(0, k4xRemoteCall("k4xPointerGetInt", &property, 4, nullptr, 0));
    uint8_t pixels[2 * 2 * 4] = {};
    k4xRemoteSendFrame(0x12345678, pixels, 2, 2, 8, 40);
    ASSERT_GT(k4xRemoteFlush(), 0);
    Sync("k4xSurfaceSetup", {0x445, 0, 0, 0});
    struct Case {
        const char* name;
        size_t words;
    } cases[] = {{"k4xKeyboardUpdate", 0},
                 {"k4xPointerGetInt", 1},
                 {"write_jpeg", 2},
                 {"flush", 0},
                 {"k4xSurfaceSetup", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Request> r = g_handset.Named(c.name);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(c.words, r[0].words.size());
        EXPECT_EQ(4 + strlen(c.name) + 1 + 4 * c.words + r[0].extra.size(), r[0].length);
    }
    Request frame = g_handset.Named("write_jpeg")[0];
    EXPECT_EQ(0x12345678u, frame.words[0]);
    // The second word of write_jpeg is the size of the JPEG behind it.
    EXPECT_EQ(frame.extra.size(), frame.words[1]);
    EXPECT_EQ(11u, g_handset.Named("k4xPointerGetInt")[0].words[0]);
    EXPECT_EQ((std::vector<uint32_t>{0x445, 0, 0, 0}), g_handset.Named("k4xSurfaceSetup")[0].words);
}

// A request carries the current number, which then moves on if a reply is due. So k4xSurfaceSetup
// takes 10, flush and write_jpeg show 11 without using it up, k4xSurfacePtr takes 11 and the last
// flush shows 12.
TEST_F(RemoteClient, SequencesStartAtTenAndMoveOnlyForRequestsThatExpectAReply)
{
    // The second round connects over the first one's leftovers and has to see 10 again.
    for (int connect = 0; connect < 2; ++connect) {
        SCOPED_TRACE(connect);
        // A wait left for good (a restart from the pump inside it) leaves
        // the re-entry flag set: a connect clears it.
        g_k4xRemoteClient.processing = (u8)connect;
        Connect();
        g_handset.requests.clear();
        Sync("k4xSurfaceSetup", {0x445, 0, 0, 0});
        uint8_t pixels[4] = {};
        k4xRemoteSendFrame(1, pixels, 1, 1, 4, 40);
        Sync("k4xSurfacePtr");
        std::vector<std::pair<std::string, uint32_t>> seen;
        for (const Request& r : g_handset.requests)
            seen.push_back({r.name, r.sequence});
        EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"k4xSurfaceSetup", 10},
                                                                 {"flush", 11},
                                                                 {"write_jpeg", 11},
                                                                 {"k4xSurfacePtr", 11},
                                                                 {"flush", 12}}),
                  seen);
    }
}

// Queued calls wait for the synchronous one, whose flush sends them all. Their replies are handed
// to Record before Sync returns, and the call without a handler is cleared from the pending list
// as well.
TEST_F(RemoteClient, AsyncCallsAndASyncCallGoInOneFlushAndLeaveNothingPending)
{
    g_seen.clear();
    Connect();
    g_handset.values = {{"k4xAccelerometerGetX", 100},
                        {"k4xAccelerometerGetY", (uint32_t)-200},
                        {"k4xSurfacePtr", 0x1122334455667788ull}};
    k4xRemoteCall("k4xKeyboardUpdate", nullptr, 0, nullptr, 0);
    k4xRemoteCall("k4xAccelerometerGetX", nullptr, 0, Record, 1);
    k4xRemoteCall("k4xAccelerometerGetY", nullptr, 0, Record, 2);
    int failed = -1;
    EXPECT_EQ(0x1122334455667788ull, Sync("k4xSurfacePtr", {}, &failed));
    EXPECT_EQ(0, failed);
    EXPECT_EQ((std::vector<std::string>{"k4xKeyboardUpdate", "k4xAccelerometerGetX", "k4xAccelerometerGetY",
                                        "k4xSurfacePtr", "flush"}),
              g_handset.Names());
    EXPECT_EQ((std::vector<std::string>{"reply 1 8 100", "reply 2 8 4294967096"}), g_seen);
    EXPECT_EQ(0u, g_k4xRemoteClient.pending.num_p);
    EXPECT_EQ(0, k4xRemoteGetClientError());
}

// Registering takes sequence 10, so the synchronous call has 11. Callback and reply come in one
// piece; the "returned" entry added after the call shows that the callback ran inside it.
TEST_F(RemoteClient, ACallbackArrivingDuringASyncCallIsDispatchedFirst)
{
    g_seen.clear();
    Connect();
    EXPECT_EQ(0xC0DE0000u, k4xRemoteRegisterCallback(RecordCallback, 4));
    EXPECT_EQ((std::vector<uint32_t>{0, 4}), g_handset.Named("k4xRemoteGetCallbackFn")[0].words);
    g_handset.instead["k4xSurfacePtr"] = {remote::Callback(0, 77, {5}) + remote::Reply(11, 42)};
    EXPECT_EQ(42u, Sync("k4xSurfacePtr"));
    g_seen.push_back("returned");
    EXPECT_EQ((std::vector<std::string>{"callback 77 5", "returned"}), g_seen);
}

std::string Word(uint32_t w)
{
    std::string s;
    remote::PutWord(&s, w);
    return s;
}

// What the handset sends instead of the reply to a synchronous call
// (sequence 11, after the registration of callback 0 with 8 data bytes),
// and what the client makes of it.
struct BadInput {
    const char* name;
    std::string packet;
    bool answerAfterwards;  // the right reply follows
    int error;              // client error afterwards
    bool failed;
    const char* expectedText;  // in the traces, boxes or asserts
    uint64_t minElapsedMs;
};

// Three outcomes are told apart. A broken length, a wrong sequence or silence fails the call and
// leaves client error -1. A callback with a bad id or too little data, or an unknown packet type,
// is dropped, and the right reply behind it still gives 42. A 4-byte reply fails its call but
// leaves the error at 0.
TEST_F(RemoteClient, BadInputFromTheHandsetIsRefusedWithoutACrash)
{
    const std::string eight(8, '\x01');
    const BadInput cases[] = {
        {"length 0", Word(0), false, -1, true, "bad packet length 0", 0},
        {"length 7", Word(7) + std::string(7, 0), false, -1, true, "bad packet length 7", 0},
        {"length -1", Word(0xFFFFFFFFu), false, -1, true, "bad packet length 4294967295", 0},
        {"length 2^31", Word(0x80000000u), false, -1, true, "bad packet length 2147483648", 0},
        {"callback length 11", Word(11) + Word(1) + Word(0) + std::string(3, 0), false, -1, true,
         "bad callback packet length 11", 0},
        {"callback id -1", remote::Callback(0xFFFFFFFFu, 0, {1, 2}), true, 0, false,
         "Invalid callback id -1 recieved", 0},
        {"callback id 10", remote::Callback(10, 0, {1, 2}), true, 0, false, "Invalid callback id 10 recieved",
         0},
        {"callback shorter than registered", remote::Callback(0, 0, {1}), true, 0, false,
         "callback id 0: 4 data bytes, 8 expected: dropped", 0},
        {"type 7", remote::RawReply(16, 7, 11, eight), true, 0, false, "Invalid reply packet type", 0},
        {"wrong sequence", remote::Reply(12, 42), false, -1, true, "got wrong seqence number in reply: 12",
         2000},
        {"reply of 4 bytes", remote::RawReply(12, 0, 11, std::string(4, 0)), false, 0, true,
         "got wrong reply size: 4", 0},
        {"silence", "", false, -1, true, "Timeout waiting for response from target", 2000},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReset();
        g_seen.clear();
        Connect();
        // Takes sequence 10 and slot 0, which the packets above rely on: the awaited reply carries
        // 11, and one data word is 4 bytes against the 8 registered here.
        k4xRemoteRegisterCallback(RecordCallback, 8);
        std::string packet = c.packet;
        if (c.answerAfterwards)
            packet += remote::Reply(11, 42);
        g_handset.instead["k4xSurfacePtr"] = {packet};
        const uint64_t start = g_world.now;
        int failed = -1;
        uint64_t v = Sync("k4xSurfacePtr", {}, &failed);
        EXPECT_EQ(c.failed ? 1 : 0, failed);
        EXPECT_EQ(c.failed ? 0u : 42u, v);
        EXPECT_EQ(c.error, k4xRemoteGetClientError());
        EXPECT_TRUE(g_world.Traced(c.expectedText) || g_world.Boxed(c.expectedText) ||
                    g_world.Asserted(c.expectedText))
            << c.expectedText;
        EXPECT_GE(g_world.now - start, c.minElapsedMs);
        EXPECT_LT(g_world.now - start, 2100u);
        // The registered handler must not run, not even for the short callback with its own id 0.
        EXPECT_TRUE(g_seen.empty());
        // Nothing is read from the handset once the client has an error.
        if (c.error != 0) {
            EXPECT_EQ(0, k4xRemoteProcessIncoming(false));
        }
    }
}

// 10 is the number the first request would carry, but none is waiting, so even a well-formed reply
// is refused.
TEST_F(RemoteClient, AReplyWithNoRequestWaitingIsAnError)
{
    Connect();
    g_handset.incoming = remote::Reply(10, 1);
    k4xRemoteProcessIncoming(false);
    EXPECT_EQ(-1, k4xRemoteGetClientError());
    EXPECT_TRUE(g_world.Traced("reply seq = 10 with no request waiting for it"));
}

// Six bytes arrive: the length field, announcing 16, and two more. failed starts at 0 so that the
// 1 has to come from the call.
TEST_F(RemoteClient, ConnectionClosedMidPacketIsAnError)
{
    Connect();
    g_handset.instead["k4xSurfacePtr"] = {remote::Reply(10, 1).substr(0, 6)};
    g_handset.closed = true;
    int failed = 0;
    Sync("k4xSurfacePtr", {}, &failed);
    EXPECT_EQ(1, failed);
    EXPECT_EQ(-1, k4xRemoteGetClientError());
}

// The callback takes 4 + 12 + 2000 = 2016 bytes behind the 20-byte reply. All eight bytes of the
// value differ, so a result read from moved or overwritten memory would show.
TEST_F(RemoteClient, TheSyncReplySurvivesALargerPacketRightBehindIt)
{
    Connect();
    // The 2000-byte callback behind the reply makes the receive buffer grow.
    g_handset.instead["k4xSurfacePtr"] = {remote::Reply(10, 0x8877665544332211ull) +
                                          remote::Callback(3, 0, std::vector<uint32_t>(500, 9))};
    EXPECT_EQ(0x8877665544332211ull, Sync("k4xSurfacePtr"));
    // Id 3 was never registered; the assert proves the large packet was handled too.
    EXPECT_TRUE(g_world.Asserted("Invalid callback id 3 recieved"));
}

// Ids run from 0 to 9. The eleventh call returns 0 and sends no request, which the count of ten
// shows.
TEST_F(RemoteClient, AnEleventhCallbackIsRefused)
{
    Connect();
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(0xC0DE0000u + i, k4xRemoteRegisterCallback(RecordCallback, 4));
    EXPECT_EQ(0u, k4xRemoteRegisterCallback(RecordCallback, 4));
    EXPECT_TRUE(g_world.Asserted("Out of callback id's (max is 10)"));
    EXPECT_EQ(10u, g_handset.Named("k4xRemoteGetCallbackFn").size());
    // A disconnect frees the slots.
    k4xRemoteDisconnect();
    Connect();
    EXPECT_EQ(0xC0DE0000u, k4xRemoteRegisterCallback(RecordCallback, 4));
}

// The over-long name raises an assert, yet the call succeeds and the wire carries all 40
// characters. The pending record keeps 31.
TEST_F(RemoteClient, ALongProcedureNameIsSentWholeAndCutInItsPendingRecord)
{
    Connect();
    const std::string name(40, 'n');
    ASSERT_EQ(0, k4xRemoteCall(name.c_str(), nullptr, 0, nullptr, 0));
    EXPECT_TRUE(g_world.Asserted("remote procedure name too long"));
    ASSERT_EQ(1u, g_k4xRemoteClient.pending.num_p);
    EXPECT_EQ(std::string(31, 'n'), g_k4xRemoteClient.pending.p[0].name);
    k4xRemoteFlush();
    EXPECT_EQ(name, g_handset.requests[0].name);
    EXPECT_EQ(4u + 40 + 1, g_handset.requests[0].length);
}

// No Connect here. Each entry point has its own failure value: 1 from k4xRemoteCall, 0 with failed
// set from the synchronous call, -1 from the flush.
TEST_F(RemoteClient, CallsWithoutAConnectionFail)
{
    EXPECT_EQ(1, k4xRemoteCall("k4xKeyboardUpdate", nullptr, 0, nullptr, 0));
    int failed = 0;
    EXPECT_EQ(0u, Sync("k4xSurfacePtr", {}, &failed));
    EXPECT_EQ(1, failed);
    EXPECT_EQ(-1, k4xRemoteFlush());
    EXPECT_TRUE(g_handset.requests.empty());
}

TEST_F(RemoteClient, AFlushThatCannotSendGivesUpAfterTwoSeconds)
{
    Connect();
    g_handset.sendBlocks = true;
    const uint64_t start = g_world.now;
    EXPECT_EQ(-1, k4xRemoteFlush());
    EXPECT_GE(g_world.now - start, 2000u);
    EXPECT_EQ(-1, k4xRemoteGetClientError());
    // The unsent bytes are thrown away with the error.
    EXPECT_EQ(0u, g_k4xRemoteClient.sendBuffer.num_p);
}

// The pump runs while Sync waits. On its fifth turn the hook puts the reply in and calls the
// client again from inside; that call must return 0 and leave the reply for the outer one, which
// then gets 99.
TEST_F(RemoteClient, ProcessingReachedAgainThroughThePumpReturnsAtOnce)
{
    Connect();
    g_handset.answer = false;
    int nested = -1;
    size_t waitingWhenNested = 0;
    g_world.onPump = [&] {
        if (g_world.pumps == 5) {
            g_handset.incoming = remote::Reply(10, 99);
            nested = k4xRemoteProcessIncoming(true);
            waitingWhenNested = g_handset.incoming.size();
        }
    };
    EXPECT_EQ(99u, Sync("k4xSurfacePtr"));
    EXPECT_EQ(0, nested);
    EXPECT_EQ(remote::Reply(10, 99).size(), waitingWhenNested);  // the nested call read nothing
    EXPECT_EQ(1u, g_handset.Named("flush").size());
}

TEST_F(RemoteClient, ConnectAndPollReportEachOutcome)
{
    struct Case {
        const char* name;
        // What the fake platform reports: the outcome and error code of the connect, then the
        // poll, where 0 is still connecting, 1 connected and -1 failed.
        int connectResult, connectError, pollResult;
        int connect;  // k4xRemoteConnect's result
        bool connected;
        int failed, error;
        const char* trace;
    } cases[] = {
        {"connected at once", K4X_REMOTE_CONNECTED, 0, 1, 0, true, 0, 0, "Connected to handset:1099"},
        {"connecting", K4X_REMOTE_CONNECT_PENDING, 0, 0, 0, false, 0, 0, nullptr},
        {"connect completes", K4X_REMOTE_CONNECT_PENDING, 0, 1, 0, true, 0, 0, "Connected"},
        {"refused", K4X_REMOTE_CONNECT_PENDING, 0, -1, 0, false, 1, -1, nullptr},
        {"no such host", K4X_REMOTE_UNRESOLVED, 0, 1, 1, false, 1, 0, nullptr},
        {"failed at once", K4X_REMOTE_CONNECT_FAILED, 10061, 1, 1, false, 1, 10061,
         "Failed to connect to handset:1099"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReset();
        g_handset.connectResult = c.connectResult;
        g_handset.connectError = c.connectError;
        g_handset.pollResult = c.pollResult;
        EXPECT_EQ(c.connect, k4xRemoteConnect("handset", 1099, true));
        if (c.connect == 0) {
            int failed = -1;
            EXPECT_EQ(c.connected, k4xRemotePollConnect(&failed));
            if (!c.connected) {
                EXPECT_EQ(c.failed, failed);
            }
        }
        EXPECT_EQ(c.error, k4xRemoteGetClientError());
        if (c.trace) {
            EXPECT_TRUE(g_world.Traced(c.trace));
        }
        // Holds for both ways to fail, at the connect and at the poll: no socket may stay behind.
        if (c.failed) {
            EXPECT_EQ(K4X_REMOTE_NO_SOCKET, g_k4xRemoteClient.socket);
        }
    }
}

// Decodes a JPEG into RGB.
bool Decode(const std::string& jpeg, int* w, int* h, std::vector<uint8_t>* rgb)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    // libjpeg needs the error handler in place before the decompressor is created.
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, (const unsigned char*)jpeg.data(), (unsigned long)jpeg.size());
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    // Reading the header sets the default output format, so RGB has to be asked for after it and
    // before the start.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *w = (int)d.output_width;
    *h = (int)d.output_height;
    rgb->resize((size_t)*w * *h * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb->data() + (size_t)d.output_scanline * *w * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// The compressor may replace the buffer, so it takes the address of both pointer and capacity; the
// test frees whatever comes back. A size over 100 shows that none of the three starting sizes was
// enough.
TEST_F(RemoteClient, TheEncoderStartsFromNoBufferAndGrowsOneThatIsTooSmall)
{
    std::vector<uint8_t> pixels(64 * 64 * 4, 0x80);
    for (uint32_t start : {0u, 1u, 16u}) {
        SCOPED_TRACE(start);
        u8* buffer = start ? (u8*)malloc(start) : nullptr;
        u32 capacity = start;
        u32 size = k4xRemoteCompressJpeg(pixels.data(), 64, 64, 256, 75, &buffer, &capacity);
        ASSERT_GT(size, 100u);
        EXPECT_LE(size, capacity);
        EXPECT_EQ(0xFF, buffer[0]);
        EXPECT_EQ(0xD9, buffer[size - 1]);
        free(buffer);
    }
}

TEST_F(RemoteClient, FramesAreBaselineJpegsOfBytesZeroToTwoAsRedGreenBlue)
{
    Connect();
    struct Case {
        // dqt0 follows libjpeg's scaling of the standard table's first entry, 16: quality 40
        // scales by 125 % to 20, 75 by 50 % to 8, and 100 by 0, raised to 1. The second case has
        // 12 bytes of padding per row, which the encoder has to skip.
        int width, height, pitch, quality, dqt0;
    } cases[] = {{1, 1, 4, 40, 20}, {64, 48, 64 * 4 + 12, 75, 8}, {320, 480, 1280, 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Top half byte 0 set, bottom half byte 2; byte 3 holds noise.
        std::vector<uint8_t> pixels((size_t)c.pitch * c.height, 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t* p = &pixels[(size_t)y * c.pitch + x * 4];
                // Rounding up puts the only row of the 1x1 picture in the top half.
                p[y < (c.height + 1) / 2 ? 0 : 2] = 255;
                p[3] = (uint8_t)(x * 7);
            }
        g_handset.requests.clear();
        k4xRemoteSendFrame(5, pixels.data(), c.width, c.height, c.pitch, c.quality);
        k4xRemoteFlush();
        std::vector<Request> r = g_handset.Named("write_jpeg");
        ASSERT_EQ(1u, r.size());
        const std::string& jpeg = r[0].extra;
        int dqt0 = 0, w = 0, h = 0;
        ASSERT_TRUE(remote::JpegInfo(jpeg, &dqt0, &w, &h));
        EXPECT_EQ(c.dqt0, dqt0);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(Decode(jpeg, &w, &h, &rgb));
        const uint8_t* top = &rgb[0];
        const uint8_t* bottom = &rgb[((size_t)(h - 1) * w + w - 1) * 3];
        // JPEG is lossy, so the colours are held to wide bounds and not to 255 and 0. Byte 0 has
        // to come out as red, byte 2 as blue.
        EXPECT_GT(top[0], 200);
        EXPECT_LT(top[2], 60);
        if (h > 1) {
            EXPECT_GT(bottom[2], 200);
            EXPECT_LT(bottom[0], 60);
        }
    }
}

}  // namespace
