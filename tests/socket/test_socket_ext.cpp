// The extensions' shared front-end body (through the "k4xExtSocketOpt"
// front end and the registry) and the socket-option calls.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xext_frontend.h"
#include "socket_fakes.h"

namespace {

using FrontEndTest = SocketWorldTest;

// The size is checked before it is rounded down to whole slots. With 8-byte pointers 12 bytes fill
// one slot, whereas 17 bytes are refused outright, although rounding down would give the two slots
// that exist.
TEST_F(FrontEndTest, CopiesWholeSlotsUpToTheTableSizeAndHandsThemToTheWrapping)
{
    struct Case {
        unsigned size;
        int result;
        int filled;  // slots written
    };
    const unsigned slot = sizeof(void*);
    const Case cases[] = {{0, 0, 0},        {slot, 0, 1},         {slot + slot / 2, 0, 1},
                          {2 * slot, 0, 2}, {2 * slot + 1, 1, 0}, {3 * slot, 1, 0}};
    // The slot order callers rely on: set first, then get.
    void* const expected[2] = {(void*)&k4xSocketOptSet, (void*)&k4xSocketOptGet};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        world().asserts.clear();
        world().wraps.clear();
        // Each slot starts with the table's own address, a value the front end would not write, so
        // an untouched slot can be told from one that was set to NULL.
        void* table[4] = {&table, &table, &table, &table};
        EXPECT_EQ(c.result, k4xExtGet_SocketOpt(table, c.size));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i < c.filled ? expected[i] : (void*)&table, table[i]) << i;
        EXPECT_EQ(c.result == 1, !world().asserts.empty());
        if (c.result == 0) {
            ASSERT_EQ(1u, world().wraps.size());
            EXPECT_EQ(table, world().wraps[0].first);
            // The wrapping gets the rounded size, 8 for a request of 12, and is called even when
            // no slot was filled.
            EXPECT_EQ(c.filled * slot, world().wraps[0].second);
        } else {
            EXPECT_TRUE(world().wraps.empty());
        }
    }
    // No table: nothing written, nothing recorded.
    world().asserts.clear();
    // Cleared first, so that the check below shows what this call alone recorded.
    g_k4xDeviceGlobals.errors[K4X_DEVICE_EXT].code = 0;
    EXPECT_EQ(0, k4xExtGet_SocketOpt(NULL, 64));
    EXPECT_TRUE(world().asserts.empty());
    EXPECT_EQ(0, g_k4xDeviceGlobals.errors[K4X_DEVICE_EXT].code);
}

// The refusal is reported twice, as an assert and in the extension device's error record, both
// naming the requested size and the maximum.
TEST_F(FrontEndTest, ATooLargeTableAssertsAndRecordsExtParam)
{
    void* table[3];
    EXPECT_EQ(1, k4xExtGet_SocketOpt(table, 3 * sizeof(void*)));
    ASSERT_EQ(1u, world().asserts.size());
    // Both numbers are worked out from the pointer size: 16 and 24 with 8-byte pointers.
    const std::string most = std::to_string(2 * sizeof(void*));
    const std::string size = std::to_string(3 * sizeof(void*));
    EXPECT_NE(std::string::npos, world().asserts[0].find("requested extension size (" + size +
                                                         ") is too large, maximum is " + most));
    EXPECT_NE(std::string::npos, world().asserts[0].find("48"));
    const k4xErrorInfo& e = g_k4xDeviceGlobals.errors[K4X_DEVICE_EXT];
    EXPECT_EQ(K4X_EXT_ERR_PARAM, e.code);
    EXPECT_EQ(K4X_ERROR_PRIORITY_NORMAL, e.priority);
    EXPECT_NE(std::string::npos,
              std::string(e.text).find(" - size " + size + " is too large, maximum is " + most))
        << e.text;
}

// Supplies the Probe functions used below. The 2 is the number of notifications, which makes 0 and
// 1 the valid ones.
K4X_EXT_COMMON_SLOTS(Probe, "k4xExtTest", 2)

s32 Nothing(void*, void*)
{
    return 0;
}

// The common slots work on the extension's own error record, and its name hash serves as the
// device number for callbacks.
TEST_F(FrontEndTest, CommonSlotsUseTheExtensionsOwnRecordAndDevice)
{
    const u32 id = k4xExtHashName("k4xExtTest");
    ASSERT_EQ(id, ProbeId());
    g_fakeExtension.error.code = 1000;
    strcpy(g_fakeExtension.error.text, "probe 7");
    EXPECT_STREQ("probe 7", ProbeErrorText());
    EXPECT_EQ(1000, ProbeErrorCode());
    // Reading the code resets it, so the second read gives 0, but the text stays readable.
    EXPECT_EQ(0, ProbeErrorCode());
    EXPECT_STREQ("probe 7", ProbeErrorText());

    EXPECT_EQ(0, ProbeRegister(1, (void*)Nothing, NULL));
    EXPECT_TRUE(k4xCallbacksIsRegistered((s32)id, 1, NULL));
    EXPECT_EQ(1, ProbeRegister(2, (void*)Nothing, NULL));  // two notifications: 0 and 1
    EXPECT_EQ(0, ProbeUnRegister(1, (void*)Nothing));
    EXPECT_FALSE(k4xCallbacksIsRegistered((s32)id, 1, NULL));
    // The callback is already gone, so removing it again is refused.
    EXPECT_EQ(1, ProbeUnRegister(1, (void*)Nothing));
}

// Gives each option test the table, fetched through the front end as a caller would do it, and one
// TCP socket. The base SetUp has to run first, since both need the service to be up.
class OptionTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        ASSERT_EQ(0, k4xExtGet_SocketOpt((void**)&table, sizeof table));
        s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    }
    k4xExtSocketOptTable table;
    k4xSocket* s;
};

// Each option must reach the host under its own host option and read back with the same value and
// length.
TEST_F(OptionTest, OptionsRoundTripThroughTheHost)
{
    struct Case {
        s32 option;
        k4xHostSocketOption host;
    };
    const Case cases[] = {{1, K4X_HOST_OPT_TCP_NODELAY},
                          {2, K4X_HOST_OPT_KEEPALIVE},
                          {3, K4X_HOST_OPT_BROADCAST},
                          {4, K4X_HOST_OPT_ADD_MEMBERSHIP},
                          {5, K4X_HOST_OPT_DROP_MEMBERSHIP}};
    const FakeHostSocket& h = world().host.sockets.rbegin()->second;
    for (const Case& c : cases) {
        // The values run from 10 to 50 and differ per option, so one left over from the previous
        // round cannot pass.
        int on = c.option * 10;
        ASSERT_EQ(0, table.setOption(s, c.option, &on, sizeof on)) << c.option;
        EXPECT_EQ(c.host, h.options.back().first);
        int back = 0;
        s32 length = sizeof back;
        ASSERT_EQ(0, table.getOption(s, c.option, &back, &length));
        EXPECT_EQ(on, back);
        EXPECT_EQ((s32)sizeof back, length);
    }
    EXPECT_EQ(0, TakeError().code);
}

// Refused calls must record PARAM and leave the host's option list as it was. Option 0 is the one
// with a detail after " - "; the other cases, option 6 among them, must carry none.
TEST_F(OptionTest, BadOptionsValuesAndLengthsAreRefused)
{
    int v = 1;
    s32 zero = 0, four = 4;
    struct Case {
        const char* name;
        std::function<k4xResult()> call;
        const char* detail;
    };
    const Case cases[] = {
        {"option 0", [&] { return table.setOption(s, 0, &v, 4); }, " - Unhandled socket option: 0"},
        {"get option 0", [&] { return table.getOption(s, 0, &v, &four); }, " - Unhandled socket option: 0"},
        {"option 6", [&] { return table.setOption(s, 6, &v, 4); }, nullptr},
        {"get option 6", [&] { return table.getOption(s, 6, &v, &four); }, nullptr},
        {"NULL value", [&] { return table.setOption(s, 1, NULL, 4); }, nullptr},
        {"length 0", [&] { return table.setOption(s, 1, &v, 0); }, nullptr},
        {"negative length", [&] { return table.setOption(s, 1, &v, -4); }, nullptr},
        {"get NULL value", [&] { return table.getOption(s, 1, NULL, &four); }, nullptr},
        {"get NULL length", [&] { return table.getOption(s, 1, &v, NULL); }, nullptr},
        {"get length 0", [&] { return table.getOption(s, 1, &v, &zero); }, nullptr},
    };
    // Taken before the refused calls, so any option that slipped through to the host would change
    // the count.
    const size_t options = world().host.sockets.rbegin()->second.options.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1, c.call());
        SocketError e = TakeError();
        EXPECT_EQ(K4X_SOCKET_ERR_PARAM, e.code);
        EXPECT_EQ(K4X_ERROR_PRIORITY_NORMAL, e.priority);
        if (c.detail != nullptr)
            EXPECT_NE(std::string::npos, e.text.find(c.detail)) << e.text;
        else
            EXPECT_EQ(std::string::npos, e.text.find(" - ")) << e.text;
    }
    EXPECT_EQ(options, world().host.sockets.rbegin()->second.options.size());
    // The host refusing is answered without an error.
    world().host.optionResult = 10042;  // WSAENOPROTOOPT
    // Both calls return 1 but record nothing, so the return value is the one sign of a host
    // refusal.
    EXPECT_EQ(1, table.setOption(s, 1, &v, 4));
    EXPECT_EQ(1, table.getOption(s, 1, &v, &four));
    EXPECT_EQ(0, TakeError().code);
}

}  // namespace
