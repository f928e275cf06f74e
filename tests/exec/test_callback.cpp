// Callbacks: registration rules, dispatch, one-shot, the queue.
#include "exec_fixture.h"

#include <thread>

#include "k4xcallback.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "qzmemmanager.h"

using namespace exectest;

namespace {

// Registers callbacks for pairs of device and notification, fires them directly or through the
// queue, and checks return codes, recorded errors and the order of calls. The recording functions
// append to one shared list and return different values, so a test can tell from the list who ran
// and from the dispatch result who ran last. The fixture empties that list before a test, and
// tests empty it again between dispatches. Two tests need an application fibre: one checks which
// stack a callback gets, the other leaves the application in the middle of a dispatch and then
// checks what terminate frees.
struct Call {
    int id;
    void* systemData;
    void* userData;
};
std::vector<Call> g_calls;
// Overwritten by each call of Record, so it holds the answer for the latest call; a test must
// reset it before relying on it.
bool g_onAppStack;

s32 Record(void* systemData, void* userData)
{
    // The address of a local lies in whatever stack the function is running on, which is how the
    // callback finds out where the dispatch put it.
    int local;
    g_onAppStack = OnStackOf(k4xFibreGetCurrent(), &local);
    g_calls.push_back({1, systemData, userData});
    return 11;
}

s32 Record2(void* systemData, void* userData)
{
    g_calls.push_back({2, systemData, userData});
    return 22;
}

// The instance arrives as an extra first argument and is recorded as the id, cut down to int. A
// test must cut its expected pointer down the same way before comparing.
s32 WithInstance(void* instance, void* systemData, void* userData)
{
    g_calls.push_back({(int)(intptr_t)instance, systemData, userData});
    return 33;
}

s32 ReRegisters(void* systemData, void* userData)
{
    g_calls.push_back({3, systemData, userData});
    // Registers itself while its own dispatch is still running. The return value is ignored,
    // because in a dispatch that keeps registrations the function is still registered and a second
    // registration is refused.
    k4xDeviceRegister(1, (void*)&ReRegisters, userData);
    return 0;
}

class CallbackTest : public ExecTest {
protected:
    void SetUp() override
    {
        // The base fixture starts the services, so it has to run before a test registers anything.
        ExecTest::SetUp();
        g_calls.clear();
    }
};

TEST_F(CallbackTest, RegistrationRulesAndTheirErrors)
{
    EXPECT_EQ(k4xKeyboardRegister(0, (void*)&Record, nullptr), 0);
    // The same function for the same notification is refused with 1, and the error is recorded
    // under the keyboard device with minor priority.
    EXPECT_EQ(k4xKeyboardRegister(0, (void*)&Record, nullptr), 1);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_KEYBOARD), K4X_ERR_ALREADY_REG);
    EXPECT_EQ(g_k4xDeviceGlobals.errors[K4X_DEVICE_KEYBOARD].priority, K4X_ERROR_PRIORITY_MINOR);

    // With the last argument true the notification takes a single callback: Record2 is refused
    // although it is a different function. With false, as in the dispatch test, both would be
    // accepted. This refusal is recorded with normal priority, not minor.
    EXPECT_EQ(k4xCallbacksRegister(12, 5, 0, (void*)&Record, nullptr, true), 0);
    EXPECT_EQ(k4xCallbacksRegister(12, 5, 0, (void*)&Record2, nullptr, true), 1);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_SOCKET), K4X_ERR_ALREADY_REG);
    EXPECT_EQ(g_k4xDeviceGlobals.errors[K4X_DEVICE_SOCKET].priority, K4X_ERROR_PRIORITY_NORMAL);

    // Notifications 0 and 1 are accepted for the keyboard and 2 is just past them; the error text
    // names the rejected number.
    EXPECT_EQ(k4xKeyboardRegister(2, (void*)&Record, nullptr), 1);
    EXPECT_NE(std::string(k4xErrorGetString(K4X_DEVICE_KEYBOARD)).find("Invalid callback ID: 2"),
              std::string::npos);
    // The notification is valid here, so the refusal comes from the null function, recorded with
    // major priority.
    EXPECT_EQ(k4xKeyboardRegister(1, nullptr, nullptr), 1);
    EXPECT_EQ(g_k4xDeviceGlobals.errors[K4X_DEVICE_KEYBOARD].priority, K4X_ERROR_PRIORITY_MAJOR);

    // Record is registered for notification 0 only. Function and notification must both match, so
    // removing it from 1 reports not found and leaves the registration at 0 for the next removal.
    EXPECT_EQ(k4xKeyboardUnRegister(1, (void*)&Record), 1);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_KEYBOARD), K4X_ERR_NOT_FOUND);
    EXPECT_EQ(k4xKeyboardUnRegister(0, (void*)&Record), 0);
    EXPECT_FALSE(k4xCallbacksIsRegistered(K4X_DEVICE_KEYBOARD, 0, nullptr));
}

TEST_F(CallbackTest, UnRegisterMinusOneRemovesEveryDeviceRegistration)
{
    for (int n = 0; n < 24; ++n)
        ASSERT_EQ(k4xDeviceRegister(n, (void*)&Record, nullptr), 0);
    // A control: the removal below must stay within the device's own registrations and leave the
    // video one in place.
    ASSERT_EQ(k4xVideoRegister(0, (void*)&Record, nullptr), 0);
    // With -1 no function has to be named; the null pointer is accepted.
    EXPECT_EQ(k4xDeviceUnRegister(-1, nullptr), 0);
    for (int n = 0; n < 24; ++n)
        EXPECT_FALSE(k4xCallbacksIsRegistered(K4X_DEVICE_DEVICE, n, nullptr));
    EXPECT_TRUE(k4xCallbacksIsRegistered(K4X_DEVICE_VIDEO, 0, nullptr));
}

TEST_F(CallbackTest, DispatchCallsEveryMatchInOrderAndKeepsTheLastResult)
{
    // More than the ten the dispatch keeps on its stack.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(k4xCallbacksRegister(30, 1, 0, i % 2 ? (void*)&Record2 : (void*)&Record, (void*)(intptr_t)i,
                                       false) == 0,
                  i < 2);
    // Same function twice is refused: use instances to get twelve.
    k4xCallbacksRemoveAll();
    // Only the addresses are used. Each element stands for one instance, which lets the same
    // function be registered twelve times, with user data 0 to 11.
    int sock[12];
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(
            k4xCallbacksRegisterInstance(30, 1, 0, (void*)&WithInstance, (void*)(intptr_t)i, false, &sock[i]),
            0);
    // Registered after the instances, so it has to come last when a dispatch matches both kinds.
    ASSERT_EQ(k4xCallbacksRegister(30, 1, 0, (void*)&Record2, nullptr, false), 0);
    s32 result = 0;
    int data = 5;
    // No instance given: only instance-less registrations match.
    EXPECT_EQ(k4xCallbacksDispatch(30, 0, &data, sizeof data, &result, nullptr, false), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(result, 22);
    g_calls.clear();
    // Two registrations match: the one for sock[7] and the instance-less Record2. WithInstance
    // returns 33 first and Record2 returns 22 after it, so the result is 22.
    EXPECT_EQ(k4xCallbacksDispatch(30, 0, &data, sizeof data, &result, &sock[7], false), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].id, (int)(intptr_t)&sock[7]);
    EXPECT_EQ(g_calls[0].userData, (void*)7);
    EXPECT_EQ(g_calls[1].id, 2);
    EXPECT_EQ(result, 22);

    // Twelve instance-less matches are all called.
    k4xCallbacksRemoveAll();
    g_calls.clear();
    // Each lambda is a function of its own, so twelve registrations are accepted where one
    // repeated function would be refused. Each records and returns its own index: the list proves
    // the order, and the result 11 proves who came last.
    static s32 (*const twelve[12])(void*, void*) = {
        [](void*, void*) -> s32 {
            g_calls.push_back({0, 0, 0});
            return 0;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({1, 0, 0});
            return 1;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({2, 0, 0});
            return 2;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({3, 0, 0});
            return 3;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({4, 0, 0});
            return 4;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({5, 0, 0});
            return 5;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({6, 0, 0});
            return 6;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({7, 0, 0});
            return 7;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({8, 0, 0});
            return 8;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({9, 0, 0});
            return 9;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({10, 0, 0});
            return 10;
        },
        [](void*, void*) -> s32 {
            g_calls.push_back({11, 0, 0});
            return 11;
        },
    };
    for (auto f : twelve)
        ASSERT_EQ(k4xCallbacksRegister(30, 1, 0, (void*)f, nullptr, false), 0);
    EXPECT_EQ(k4xCallbacksDispatch(30, 0, nullptr, 0, &result, nullptr, false), 0);
    // The size is asserted before the loop because indexing past the end of a vector is undefined.
    ASSERT_EQ(g_calls.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(g_calls[i].id, i);
    EXPECT_EQ(result, 11);

    // The count keeps running, so only the difference means anything. A dispatch that finds no
    // registration returns 1 and still wakes a waiting yield.
    int before = NotifyEvents();
    EXPECT_EQ(k4xCallbacksDispatch(31, 0, nullptr, 0, nullptr, nullptr, false), 1);
    EXPECT_EQ(NotifyEvents(), before + 1);
}

TEST_F(CallbackTest, OneShotRemovesWhatFiredAndKeepsWhatTheCallbackRegistered)
{
    ASSERT_EQ(k4xDeviceRegister(1, (void*)&ReRegisters, (void*)4), 0);
    ASSERT_EQ(k4xDeviceRegister(1, (void*)&Record, nullptr), 0);
    // The last argument true makes the dispatch one-shot: both functions run, and the
    // registrations that fired are removed.
    EXPECT_EQ(k4xCallbacksDispatch(0, 1, nullptr, 0, nullptr, nullptr, true), 0);
    EXPECT_EQ(g_calls.size(), 2u);
    // ReRegisters put itself back; Record is gone.
    g_calls.clear();
    EXPECT_EQ(k4xCallbacksDispatch(0, 1, nullptr, 0, nullptr, nullptr, false), 0);
    // The count would be 2 if Record had been kept, and 0 if the removal had also taken the
    // registration ReRegisters made during its call.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].id, 3);

    // An instance-less registration fired for an instance is removed too.
    k4xCallbacksRemoveAll();
    ASSERT_EQ(k4xCallbacksRegister(12, 5, 2, (void*)&Record, nullptr, false), 0);
    // Only its address is used, as an instance that the registration above does not name. The
    // removal must therefore go by what fired, not by an equal instance.
    int socket;
    EXPECT_EQ(k4xCallbacksDispatch(12, 2, nullptr, 0, nullptr, &socket, true), 0);
    EXPECT_FALSE(k4xCallbacksIsRegistered(12, 2, nullptr));
}

TEST_F(CallbackTest, QueuedEventsCarryACopyOrTheSendersPointer)
{
    // An event is queued only if something is registered for it, so a callback must exist before
    // the first enqueue.
    ASSERT_EQ(k4xAudioRegister(0, (void*)&Record, (void*)9), 0);
    int payload[4] = {1, 2, 3, 4};
    // With a size given, the bytes are copied at this moment and later changes by the sender do
    // not show.
    ASSERT_EQ(k4xCallbacksEnqueue(3, 0, payload, sizeof payload, nullptr, false, nullptr, nullptr), 0);
    // With size 0 the sender's pointer itself is queued, so payload has to stay alive until the
    // queue is processed.
    ASSERT_EQ(k4xCallbacksEnqueue(3, 0, payload, 0, nullptr, false, nullptr, nullptr), 0);
    // Changed after both events were queued, so the copy still reads 1 while the pointer reads
    // 100.
    payload[0] = 100;
    // Static because a lambda that becomes a plain function pointer cannot capture; cleared
    // because it would outlive one run of the test.
    static std::vector<int> s_seen;
    s_seen.clear();
    // The callback is replaced while the events wait. The new one receives them, so callbacks are
    // looked up when the queue is processed, not when an event is queued.
    ASSERT_EQ(k4xAudioUnRegister(0, (void*)&Record), 0);
    ASSERT_EQ(k4xAudioRegister(
                  0,
                  (void*)+[](void* sys, void*) -> s32 {
                      s_seen.push_back(static_cast<int*>(sys)[0]);
                      return 5;
                  },
                  nullptr),
              0);
    k4xCallbacksProcessQueue();
    EXPECT_EQ(s_seen, (std::vector<int>{1, 100}));

    // Nothing registered: not queued, but a waiting yield still wakes.
    int before = NotifyEvents();
    // Returns 0 although nothing is queued: having no listener is not an error for the sender.
    EXPECT_EQ(k4xCallbacksEnqueue(3, 2, nullptr, 0, nullptr, false, nullptr, nullptr), 0);
    EXPECT_EQ(NotifyEvents(), before + 1);
    EXPECT_EQ(g_k4xCallbacksGlobals.queue, nullptr);

    // No application running: refused.
    g_k4xDeviceGlobals.appRunning = 0;
    // The audio callback is still registered, so the 1 returned here comes from appRunning being
    // 0.
    EXPECT_EQ(k4xCallbacksEnqueue(3, 0, payload, 4, nullptr, false, nullptr, nullptr), 1);
}

struct Completion {
    int calls = 0;
    s32 result = 0;
};

// Runs once for each dispatched event. The last argument is the pointer given to the enqueue, and
// result is what the dispatch ended with, 11 when Record is the only callback.
void Complete(u32 deviceID, s32 notification, void*, void*, s32 result, void* data)
{
    Completion* c = static_cast<Completion*>(data);
    ++c->calls;
    c->result = result;
    EXPECT_EQ(deviceID, 13u);
    EXPECT_EQ(notification, 1);
}

TEST_F(CallbackTest, EventsQueuedFromAnotherThreadRunAtTheNextYieldOnTheApplicationStack)
{
    SetStackSwitch(true);
    ASSERT_EQ(k4xKeyboardRegister(1, (void*)&Record, (void*)6), 0);
    Completion done;
    // Joined at once, so the three events are queued before anything is checked. The loop variable
    // lives on a stack that is gone by then, so its value has to be copied, which the nonzero size
    // ensures.
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(k4xCallbacksEnqueue(13, 1, &i, sizeof i, nullptr, false, &Complete, &done), 0);
    }).join();
    // Queuing alone must not run a callback on the sender's thread.
    EXPECT_TRUE(g_calls.empty());
    // A thunk stands in for an API call that yields: it moves the queue processing to the
    // runtime's stack, and the dispatch must bring the callback back to the application's.
    auto yield =
        reinterpret_cast<s32 (*)(void)>(k4xStackSwitchMakeThunk(reinterpret_cast<void*>(+[]() -> s32 {
                                                                    k4xCallbacksProcessQueue();
                                                                    return 0;
                                                                }),
                                                                8, false, false));
    g_onAppStack = false;
    RunOnAppFibre([&] { yield(); });
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_TRUE(g_onAppStack);
    EXPECT_EQ(g_calls[2].userData, (void*)6);
    EXPECT_EQ(done.calls, 3);
    EXPECT_EQ(done.result, 11);
    EXPECT_EQ(g_k4xCallbacksGlobals.queue, nullptr);
}

// Each N gives a separate function, which gets past the rule against registering one function
// twice.
template <int N>
s32 Counted(void*, void*)
{
    g_calls.push_back({N, nullptr, nullptr});
    return N;
}

// What k4xDeviceExit does to a callback: the application's fibre is left
// and the call never returns.
s32 EndsTheApplication(void*, void*)
{
    g_calls.push_back({99, nullptr, nullptr});
    // Leaves for the main fibre in the middle of the dispatch, so none of the dispatch's own
    // clean-up after the call is reached.
    k4xFibreExit(k4xFibreGetMain());
    return 0;
}

u32 LoaderHeapUsed()
{
    QzMemManagerDLStats stats{};
    QzMemManagerDLInfo(g_k4xMemoryGlobals.loaderHeap, &stats);
    return stats.usedBytes;
}

TEST_F(CallbackTest, WhatADispatchThatEndsTheApplicationLeavesIsFreedAtTerminate)
{
    // Taken before anything is registered or queued, so that the final comparison covers whatever
    // the test takes from this heap.
    u32 before = LoaderHeapUsed();
    // Eleven functions for one notification: the dispatch's copies go to
    // the loader heap; the last one ends the application.
    void* const funcs[] = {(void*)&Counted<1>,  (void*)&Counted<2>,        (void*)&Counted<3>,
                           (void*)&Counted<4>,  (void*)&Counted<5>,        (void*)&Counted<6>,
                           (void*)&Counted<7>,  (void*)&Counted<8>,        (void*)&Counted<9>,
                           (void*)&Counted<10>, (void*)&EndsTheApplication};
    for (void* f : funcs)
        ASSERT_EQ(k4xKeyboardRegister(1, f, nullptr), 0);
    char payload[64] = {};
    // The first event is being dispatched when the application ends; the other two are still
    // queued.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(k4xCallbacksEnqueue(13, 1, payload, sizeof payload, nullptr, false, nullptr, nullptr), 0);
    // Control comes back here through the switch to the main fibre, not by the body finishing; the
    // failure line is reached only if the queue processing returns.
    RunOnAppFibre([] {
        k4xCallbacksProcessQueue();
        ADD_FAILURE() << "the application was not left";
    });
    // Ten counted calls and the one that exits. More would mean that a second event was
    // dispatched.
    ASSERT_EQ(g_calls.size(), 11u);
    EXPECT_EQ(g_calls.back().id, 99);
    // The record being dispatched, its copies and two queued records.
    EXPECT_NE(g_k4xCallbacksGlobals.inFlight, nullptr);
    EXPECT_NE(g_k4xCallbacksGlobals.workBlocks, nullptr);
    EXPECT_NE(g_k4xCallbacksGlobals.queue, nullptr);
    EXPECT_GT(LoaderHeapUsed(), before);

    // Must return everything listed above. The service is started again afterwards so that it is
    // running when the fixture tears down.
    k4xCallbacksTerminate();
    EXPECT_EQ(LoaderHeapUsed(), before);
    ASSERT_EQ(k4xCallbacksInit(), 0);
}

}  // namespace
