// The device services lifecycle: orders, core and optional failures,
// Disable<Name>, the gate and the globals records.
#include <string.h>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "k4xdevice_lifecycle.h"
#include "qztrace.h"

using namespace coretest;

namespace {

// Stand-in services: each records its start and stop; a service named in
// g_failing fails to start.
std::vector<std::string> g_events;
std::vector<std::string> g_failing;
// Holds a service's real functions while the fakes are in place. TearDown writes them back, since
// the service table outlives the test.
struct Saved {
    k4xDeviceInitFlags bit;
    k4xDeviceServiceInitFn init;
    k4xDeviceServiceTerminateFn terminate;
};
std::vector<Saved> g_saved;

// The start functions take no arguments, so the service is a template argument: each instantiation
// is a plain function that knows its own bit. The event is recorded before the failure check, so a
// failed start also appears in g_events.
template <k4xDeviceInitFlags Bit>
k4xResult FakeInit()
{
    std::string name = k4xDeviceFindService(Bit)->name;
    g_events.push_back("init " + name);
    for (const std::string& f : g_failing)
        if (f == name)
            return 1;
    return 0;
}

template <k4xDeviceInitFlags Bit>
void FakeTerminate()
{
    g_events.push_back(std::string("terminate ") + k4xDeviceFindService(Bit)->name);
}

// Use this once per service in a test. A second call would save the fakes as the functions to
// restore, and TearDown would leave them in the table.
template <k4xDeviceInitFlags Bit>
void Fake()
{
    k4xDeviceService* s = k4xDeviceFindService(Bit);
    ASSERT_NE(nullptr, s);
    g_saved.push_back({Bit, s->init, s->terminate});
    s->init = FakeInit<Bit>;
    s->terminate = FakeTerminate<Bit>;
}

// The bits are listed in no special order, since init follows its own. CONFIG has services before
// it (FILE, DEBUG, SURFACE, EXT) and after it (TIMER, COMPRESSION), which is what a test of a
// failed start needs.
const k4xDeviceInitFlags kFirstSet = K4X_DEVICE_INIT_SURFACE | K4X_DEVICE_INIT_TIMER | K4X_DEVICE_INIT_DEBUG |
                                     K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_CONFIG |
                                     K4X_DEVICE_INIT_COMPRESSION | K4X_DEVICE_INIT_EXT;

// The time FakeClock reports. SetUp does not reset it, so a test that checks a time sets it first.
u64 g_now = 0;
u64 FakeClock()
{
    return g_now;
}

class LifecycleTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // Services left up by an earlier test are stopped by their real functions, before the
        // fakes replace them below.
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        k4xTerminateAllGlobals();
        g_events.clear();
        g_failing.clear();
        // ERROR is not among the fakes: it runs for real and leaves no entry in g_events.
        Fake<K4X_DEVICE_INIT_CALLBACKS>();
        Fake<K4X_DEVICE_INIT_FILE>();
        Fake<K4X_DEVICE_INIT_DEBUG>();
        Fake<K4X_DEVICE_INIT_SURFACE>();
        Fake<K4X_DEVICE_INIT_EXT>();
        Fake<K4X_DEVICE_INIT_CONFIG>();
        Fake<K4X_DEVICE_INIT_CRYPTO>();
        Fake<K4X_DEVICE_INIT_MEMORY>();
        Fake<K4X_DEVICE_INIT_TIMER>();
        Fake<K4X_DEVICE_INIT_SOCKET>();
        Fake<K4X_DEVICE_INIT_STORAGE>();
        Fake<K4X_DEVICE_INIT_VIBRA>();
        Fake<K4X_DEVICE_INIT_KEYBOARD>();
        Fake<K4X_DEVICE_INIT_POINTER>();
        Fake<K4X_DEVICE_INIT_ACCELEROMETER>();
        Fake<K4X_DEVICE_INIT_SOUND>();
        Fake<K4X_DEVICE_INIT_AUDIO>();
        Fake<K4X_DEVICE_INIT_VIDEO>();
        Fake<K4X_DEVICE_INIT_CAMERA>();
        Fake<K4X_DEVICE_INIT_GL>();
        Fake<K4X_DEVICE_INIT_FIBRE>();
        Fake<K4X_DEVICE_INIT_COMPRESSION>();
        k4xDeviceSetClock(FakeClock);
        // Drops what the terminate above traced, so that a test counts only its own lines.
        Lines().clear();
    }
    void TearDown() override
    {
        // Services that a fake started must be stopped by a fake as well, so this comes before the
        // real functions are put back.
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        for (const Saved& s : g_saved) {
            k4xDeviceService* service = k4xDeviceFindService(s.bit);
            service->init = s.init;
            service->terminate = s.terminate;
        }
        g_saved.clear();
        k4xDeviceSetClock(nullptr);
        CoreTest::TearDown();
    }
    // The DEVICE lines, without their stamps.
    std::vector<std::string> DeviceLines(const char* prefix)
    {
        std::vector<std::string> out;
        std::string head = std::string("DEVICE: ") + prefix;
        // A line is a 22 character stamp, then "DEVICE: " with 8, then the text. The prefix has to
        // follow directly, and 30 characters are cut: a camera line comes back as "not built:
        // CAMERA". The size check goes first because compare throws when its start lies past the
        // end.
        for (const std::string& l : Lines())
            if (l.size() > 22 && l.compare(22, head.size(), head) == 0)
                out.push_back(l.substr(22 + 8));
        return out;
    }
};

TEST_F(LifecycleTest, InitOrderIsFixed)
{
    EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ALL));
    const std::vector<std::string> order = {
        "Initialising CALLBACKS",     "Initialising FILE",       "Initialising DEBUG",
        "Initialising SURFACE",       "Initialising EXT",        "Initialising CONFIG",
        "Initialising CRYPTO",        "Initialising ERROR",      "Initialising MEMORY",
        "Initialising TIMER",         "Initialising SOCKET",     "Initialising STORAGE",
        "Initialising VIBRA",         "Initialising KEYBOARD",   "Initialising POINTER",
        "Initialising ACCELEROMETER", "Initialising SOUND",      "Initialising AUDIO",
        "Initialising VIDEO",         "Initialising CAMERA",     "Initialising GL",
        "Initialising FIBRE",         "Initialising COMPRESSION"};
    // Trace lines are compared rather than g_events because ERROR writes no event and would be
    // missing from the list.
    EXPECT_EQ(order, DeviceLines("Initialising"));
    EXPECT_EQ(std::vector<std::string>({"DeviceInit: services=0xffffffff [0xefffffff]"}),
              DeviceLines("DeviceInit:"));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_COMPRESSION));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_ERROR)) << "the error core is built";
    // The platform bit is up although no Initialising line names it.
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_PLATFORM));
}

TEST_F(LifecycleTest, TerminateOrderIsFixed)
{
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ALL));
    Lines().clear();
    g_events.clear();
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    // This is not the init order reversed: VIDEO starts before CAMERA and also stops before it,
    // and COMPRESSION, the last to start, stops only after FILE. The order has to be kept as a
    // list of its own.
    const std::vector<std::string> order = {
        "Terminating FIBRE",    "Terminating VIDEO",   "Terminating CAMERA",        "Terminating AUDIO",
        "Terminating SOUND",    "Terminating POINTER", "Terminating ACCELEROMETER", "Terminating KEYBOARD",
        "Terminating GL",       "Terminating VIBRA",   "Terminating TIMER",         "Terminating STORAGE",
        "Terminating SOCKET",   "Terminating CONFIG",  "Terminating ERROR",         "Terminating MEMORY",
        "Terminating Platform", "Terminating CRYPTO",  "Terminating EXT",           "Terminating SURFACE",
        "Terminating DEBUG",    "Terminating FILE",    "Terminating COMPRESSION",   "Terminating CALLBACKS"};
    EXPECT_EQ(order, DeviceLines("Terminating"));
    EXPECT_EQ(22u, g_events.size()) << "ERROR and Platform have nothing to stop";
    EXPECT_EQ(std::vector<std::string>({"done k4xDeviceTerminate (remaining = 0x0)"}),
              DeviceLines("done k4xDeviceTerminate"));
    // The gate is true when any given bit is up, so false for ALL means that nothing is left.
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_ALL));
}

TEST_F(LifecycleTest, TerminateOnlyStopsWhatIsUp)
{
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_TIMER));
    g_events.clear();
    k4xDeviceTerminate(K4X_DEVICE_INIT_TIMER | K4X_DEVICE_INIT_SOUND);
    // SOUND was asked for but had not been started, so its stop function is not called.
    EXPECT_EQ(std::vector<std::string>({"terminate TIMER"}), g_events);
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_FILE));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_PLATFORM)) << "device globals kept";
}

TEST_F(LifecycleTest, FailingCoreServiceStopsInit)
{
    g_failing = {"CONFIG"};
    // CONFIG is a core service, so its failure ends init with 1. It still appears in the events
    // because the fake records the attempt before it fails, and nothing after it does.
    EXPECT_EQ(1, k4xDeviceInit(kFirstSet));
    EXPECT_EQ(
        std::vector<std::string>({"init FILE", "init DEBUG", "init SURFACE", "init EXT", "init CONFIG"}),
        g_events);
    EXPECT_EQ(1u, DeviceLines("error initialising CONFIG").size());
    // A failed init rolls nothing back: what started before CONFIG stays up until someone
    // terminates it.
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_EXT));
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_CONFIG));
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_TIMER)) << "left as it was";
}

TEST_F(LifecycleTest, FailingOptionalServiceDoesNotStopInit)
{
    g_failing = {"SOCKET", "GL"};
    // MEMORY is left out so that the second init has a service that was not asked for as well as
    // two that failed.
    EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ALL & ~K4X_DEVICE_INIT_MEMORY));
    // With two bits given, false means that neither of them is up.
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOCKET | K4X_DEVICE_INIT_GL));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_STORAGE));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_FIBRE));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_COMPRESSION));
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_MEMORY));
    // A later call starts only what is missing and retries the optional ones.
    g_events.clear();
    g_failing.clear();
    EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ALL));
    // The retry follows the init order, and services already up are not started again.
    EXPECT_EQ(std::vector<std::string>({"init MEMORY", "init SOCKET", "init GL"}), g_events);
}

TEST_F(LifecycleTest, DisableSettingKeepsAServiceOff)
{
    SetSetting("k4x", "DisableTimer", 1);
    // The setting's name need not match the service's: DisableSecureStorage switches off the
    // service called STORAGE.
    SetSetting("k4x", "DisableSecureStorage", 1);
    SetSetting("k4x", "DisableSound", 0);
    // A disabled service is no failure, so init still returns 0. DisableSound is present but 0,
    // which leaves SOUND on.
    EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ALL));
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_TIMER));
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_STORAGE));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND));
    EXPECT_EQ(std::vector<std::string>({"disabled: TIMER", "disabled: STORAGE"}), DeviceLines("disabled"));
    for (const std::string& e : g_events)
        EXPECT_NE("init TIMER", e);
}

TEST_F(LifecycleTest, ServiceNotBuiltIsSkippedNotUp)
{
    k4xDeviceService* camera = k4xDeviceFindService(K4X_DEVICE_INIT_CAMERA);
    // A null start function marks a service as not built. Writing over the fakes is harmless here,
    // because TearDown restores from g_saved and not from the table.
    camera->init = nullptr;
    camera->terminate = nullptr;
    // Asking for a service that is not built does not fail init; its bit simply stays clear while
    // GL starts.
    EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_CAMERA | K4X_DEVICE_INIT_GL));
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_CAMERA));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_GL));
    EXPECT_EQ(1u, DeviceLines("not built: CAMERA").size());
}

TEST_F(LifecycleTest, InitWithNothingNewStillRecordsTheTime)
{
    g_now = 1234;
    // With no bits given there is nothing to start or trace, yet the time is still taken.
    EXPECT_EQ(0, k4xDeviceInit(0));
    EXPECT_EQ(1234u, g_k4xDeviceGlobals.lastFullYieldMs);
    EXPECT_TRUE(DeviceLines("DeviceInit").empty());
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_FILE));
    g_events.clear();
    g_now = 5678;
    // The same holds for a service already up: no start function runs, but the time moves from
    // 1234 to 5678.
    EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_FILE));
    EXPECT_EQ(5678u, g_k4xDeviceGlobals.lastFullYieldMs);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(LifecycleTest, TerminateAllZeroesTheDeviceGlobalsForTheNextInit)
{
    ASSERT_EQ(0, k4xDeviceInit(kFirstSet));
    // These values are not zero, so init has to write them after clearing the record.
    EXPECT_EQ(K4X_DEVICE_STATE_RUNNING, g_k4xDeviceGlobals.deviceState);
    EXPECT_EQ(-1, g_k4xDeviceGlobals.overrideArch);
    EXPECT_EQ(1, g_k4xDeviceGlobals.handleCPUExceptions);
    // Both fields are changed by hand so that the checks after the next init cannot pass on values
    // left as they were.
    g_k4xDeviceGlobals.quitRequest = 1;
    g_k4xDeviceGlobals.deviceState = K4X_DEVICE_STATE_QUITTING;
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_FILE));
    EXPECT_EQ(0, g_k4xDeviceGlobals.quitRequest);
    EXPECT_EQ(K4X_DEVICE_STATE_RUNNING, g_k4xDeviceGlobals.deviceState);
    // An exact comparison, not the gate: it also shows that the bits of the first init are gone.
    EXPECT_EQ(K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_PLATFORM, g_k4xDeviceGlobals.initialised);
}

TEST_F(LifecycleTest, GateAnswersForAnyGivenBit)
{
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_FILE));
    // One bit that is up is enough, so FILE makes this true although SOUND is down. A caller that
    // needs several services has to ask for each separately, and an empty set is false.
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_SOUND));
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND));
    EXPECT_FALSE(k4xDeviceIsInitialised(0));
}

TEST_F(LifecycleTest, GlobalsZeroedOncePerClaim)
{
    struct Record {
        int a;
        char b[8];
    } record;
    // A non-zero fill, so that the zero below must have been written by k4xInitGlobals.
    memset(&record, 0x5A, sizeof record);
    k4xInitGlobals(K4X_GLOBALS_AUDIO, &record, sizeof record);
    EXPECT_EQ(0, record.a);
    record.a = 7;
    // The slot is still claimed, so this call leaves the record alone and the 7 survives. Start-up
    // code may therefore repeat the claim without losing state.
    k4xInitGlobals(K4X_GLOBALS_AUDIO, &record, sizeof record);
    EXPECT_EQ(7, record.a) << "already claimed";
    k4xTerminateGlobals(K4X_GLOBALS_AUDIO);
    k4xInitGlobals(K4X_GLOBALS_AUDIO, &record, sizeof record);
    EXPECT_EQ(0, record.a) << "claimed again after the release";

    record.a = 9;
    // Releasing all slots works like releasing this one: the 9 stays until the next claim clears
    // it.
    k4xTerminateAllGlobals();
    k4xInitGlobals(K4X_GLOBALS_AUDIO, &record, sizeof record);
    EXPECT_EQ(0, record.a);
}

}  // namespace
