// API entry thunks: argument and result passing of every kind, stack
// switching, nested calls and callbacks, exceptions, the thunk area, the
// current API function, the API trace and the off-thread warning.
#include "exec_fixture.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "k4xconfig.h"
#include "k4xstackswitch.h"
#include "k4xstackswitch_arch.h"
#include "k4xtimer.h"

using namespace exectest;

namespace {

// What the implementation saw.
struct Seen {
    void* function;    // current API function during the call
    bool onMainStack;  // ran on the runtime's (main fibre's) stack
    void* limit;       // thread stack bounds during the call
};
// Overwritten by each recorded call, so it describes the latest one; RunCases resets it before a
// case.
Seen g_seen;

// Called from inside an implementation, while the thunk's changes are in force. The function is
// read from the device globals and not from the argument, so the tests check what the thunk put
// there.
void Record(void* self)
{
    int local;
    g_seen.function = g_k4xDeviceGlobals.currentApiFunction;
    g_seen.onMainStack = OnStackOf(k4xFibreGetMain(), &local);
    void *base, *allocation;
    k4xFibreGetThreadStack_platform(&g_seen.limit, &base, &allocation);
    (void)self;
}

s32 A0()
{
    Record((void*)&A0);
    return 42;
}

// Mixes widths so that a lost upper half shows: the test passes -5, a value wider than 32 bits and
// a pointer, and expects their full 64-bit sum.
s64 A3(s32 a, s64 b, void* c)
{
    Record((void*)&A3);
    return a + b + (s64)(intptr_t)c;
}

// The weights give each argument its own decimal place: 1.0, 2.0, 3 and 4.5 make 1000 + 200 + 30 +
// 4.5 = 1234.5. Under the x64 Windows convention the position picks the register, so mixing
// doubles, a float and an int checks that both register sets survive.
double D4(double a, float b, s32 c, double d)
{
    Record((void*)&D4);
    return a * 1000 + b * 100 + c * 10 + d;
}

// Powers of two keep swapped arguments apart. Under the x64 Windows convention the fifth float no
// longer fits in a register and travels on the stack.
float F5(float a, float b, float c, float d, float e)
{
    Record((void*)&F5);
    return a + 2 * b + 4 * c + 8 * d + 16 * e;
}

// Builds a number in base 31, so that value and position both count. Floating-point arguments are
// multiplied by 4 to turn quarters into whole numbers, for example 2.25 into 9, and the unsigned
// arithmetic makes wrap-around well defined.
u64 M8(s32 a, double b, void* c, float d, s64 e, double f, s32 g, float h)
{
    Record((void*)&M8);
    u64 r = (u64)a;
    r = r * 31 + (u64)(s64)(b * 4);
    r = r * 31 + (u64)(uintptr_t)c;
    r = r * 31 + (u64)(s64)(d * 4);
    r = r * 31 + (u64)e;
    r = r * 31 + (u64)(s64)(f * 4);
    r = r * 31 + (u64)g;
    r = r * 31 + (u64)(s64)(h * 4);
    return r;
}

// Each argument is weighted by its position, 1 to 12. The values in the test are exact in binary,
// and their weighted sum, 665, can be compared without rounding.
double M12(s32 a, double b, s64 c, float d, void* e, double f, s32 g, float h, s64 i, double j, s32 k,
           void* l)
{
    Record((void*)&M12);
    return a + b * 2 + (double)c * 3 + d * 4 + (double)(intptr_t)e * 5 + f * 6 + g * 7 + h * 8 +
           (double)i * 9 + j * 10 + k * 11 + (double)(intptr_t)l * 12;
}

// Each argument is shifted four bits further than the one before. The values 1 to 12 fit in one
// hexadecimal digit each and give 0xCBA987654321, where a lost or swapped argument is visible at
// its digit.
s64 I12(s64 a, s64 b, s64 c, s64 d, s64 e, s64 f, s64 g, s64 h, s64 i, s64 j, s64 k, s64 l)
{
    Record((void*)&I12);
    return a + (b << 4) + (c << 8) + (d << 12) + (e << 16) + (f << 20) + (g << 24) + (h << 28) + (i << 32) +
           (j << 36) + (k << 40) + (l << 44);
}

// The result goes through a pointer into the caller's stack, which must stay writable while the
// function runs on another one.
void V2(s32* out, s32 v)
{
    Record((void*)&V2);
    *out = v * 3;
}

// Keeps the function's own type, so the compiler sets up arguments and result exactly as it would
// for a direct call.
template <typename F>
F Thunk(F f)
{
    return reinterpret_cast<F>(k4xStackSwitchMakeThunk(reinterpret_cast<void*>(f), 8, false, false));
}

// The function is kept beside the check because RunCases compares it with the current API
// function. The check has to cast the thunk to that function's real type, or the call would be
// undefined.
struct Case {
    const char* name;
    void* function;
    std::function<void(void* thunk)> callAndCheck;
};

std::vector<Case> Cases()
{
    return {
        {"0 args, 32-bit result", (void*)&A0,
         [](void* t) { EXPECT_EQ(reinterpret_cast<decltype(&A0)>(t)(), 42); }},
        {"int, 64-bit, pointer; 64-bit result", (void*)&A3,
         [](void* t) {
             EXPECT_EQ(reinterpret_cast<decltype(&A3)>(t)(-5, 0x123456789LL, (void*)0x1000),
                       0x123456789LL - 5 + 0x1000);
         }},
        {"double, float, int, double; double result", (void*)&D4,
         [](void* t) { EXPECT_EQ(reinterpret_cast<decltype(&D4)>(t)(1.0, 2.0f, 3, 4.5), 1234.5); }},
        {"five floats; float result", (void*)&F5,
         [](void* t) {
             EXPECT_EQ(reinterpret_cast<decltype(&F5)>(t)(1, 2, 3, 4, 5.5f), 1 + 4 + 12 + 32 + 88.0f);
         }},
        {"eight mixed", (void*)&M8,
         [](void* t) {
             // The expected value comes from a direct call with the same arguments, so the formula
             // is not repeated here.
             EXPECT_EQ(reinterpret_cast<decltype(&M8)>(t)(7, 1.5, (void*)0x20, 2.25f, -9, 3.75, 11, 0.5f),
                       M8(7, 1.5, (void*)0x20, 2.25f, -9, 3.75, 11, 0.5f));
         }},
        {"twelve mixed", (void*)&M12,
         [](void* t) {
             EXPECT_EQ(reinterpret_cast<decltype(&M12)>(t)(1, 2.5, 3, 4.5f, (void*)5, 6.5, 7, 8.5f, 9, 10.5,
                                                           11, (void*)12),
                       M12(1, 2.5, 3, 4.5f, (void*)5, 6.5, 7, 8.5f, 9, 10.5, 11, (void*)12));
         }},
        {"twelve 64-bit", (void*)&I12,
         [](void* t) {
             EXPECT_EQ(reinterpret_cast<decltype(&I12)>(t)(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12),
                       I12(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
         }},
        {"pointer out, no result", (void*)&V2,
         [](void* t) {
             s32 out = 0;
             reinterpret_cast<decltype(&V2)>(t)(&out, 14);
             EXPECT_EQ(out, 42);
         }},
    };
}

class ThunkTest : public ExecTest {};

// Must run on an application fibre. The flag says whether the implementation is expected on the
// main fibre's stack.
void RunCases(bool switched)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        void* t = k4xStackSwitchMakeThunk(c.function, 8, false, false);
        ASSERT_NE(t, nullptr);
        // If the function itself came back, the case would pass without testing a thunk.
        ASSERT_NE(t, c.function);
        // Clears what the previous case recorded, so that a thunk which never reached its function
        // cannot pass on old values.
        g_seen = Seen{};
        c.callAndCheck(t);
        EXPECT_EQ(g_seen.function, c.function);
        EXPECT_EQ(g_seen.onMainStack, switched);
        // The current function is set only for the duration of the outermost call, so it has to be
        // null again here.
        EXPECT_EQ(g_k4xDeviceGlobals.currentApiFunction, nullptr);
    }
}

// With metrics on every call takes the entry hook's whole path; off, the
// entry stub's own shorter one.
const bool kHookPaths[] = {false, true};
const char* HookPath(bool whole)
{
    return whole ? "the entry hook's whole path" : "the stub's short path";
}

TEST_F(ThunkTest, ArgumentsAndResultsPassIntactWithoutStackSwitching)
{
    SetStackSwitch(false);
    for (bool whole : kHookPaths) {
        SCOPED_TRACE(HookPath(whole));
        SetMetricsOn(whole);
        // The application fibre makes the expected false meaningful: called from the main fibre,
        // the functions would be on its stack even without switching.
        RunOnAppFibre([] { RunCases(false); });
    }
}

TEST_F(ThunkTest, ArgumentsAndResultsPassIntactOnTheRuntimeStack)
{
    SetStackSwitch(true);
    k4xFibre* main = k4xFibreGetMain();
    for (bool whole : kHookPaths) {
        SCOPED_TRACE(HookPath(whole));
        SetMetricsOn(whole);
        RunOnAppFibre([main] {
            // Leaves in g_seen what the last case recorded; the bounds check below reads it.
            RunCases(true);
            // During the call the bounds were the runtime's; after it the
            // application fibre's again.
            EXPECT_EQ(g_seen.limit, (void*)main->stackLow);
            void *limit, *base, *allocation;
            k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
            EXPECT_EQ(limit, (void*)k4xFibreGetCurrent()->stackLow);
            // The application's stack position is kept only while a switched call is under way, so
            // between calls it is null.
            EXPECT_EQ(k4xStackSwitchGetGameStack(), nullptr);
        });
    }
}

// Tracing is off when the thunk is entered and on when it is left. The argument 0x100000001 gives
// 0x300000003, which needs both halves of a 64-bit result to survive the trace output.
s64 TurnsTraceOn(s64 x)
{
    g_k4xDeviceGlobals.apiTrace = 1;
    return x * 3;
}

// The same for a result in a floating-point register, which the trace output on the way back could
// otherwise overwrite.
double TurnsTraceOnD(double x)
{
    g_k4xDeviceGlobals.apiTrace = 1;
    return x * 3;
}

// The leave steps are decided after the call, which may have turned them on.
TEST_F(ThunkTest, ACallThatTurnsTracingOnIsTracedOnItsWayBackWithItsResult)
{
    SetApiName((void*)&TurnsTraceOn, "k4xTurnsTraceOn");
    SetApiName((void*)&TurnsTraceOnD, "k4xTurnsTraceOnD");
    auto i = Thunk(&TurnsTraceOn);
    auto d = Thunk(&TurnsTraceOnD);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "StackSwitch 1" : "StackSwitch 0");
        SetStackSwitch(on);
        RunOnAppFibre([&] {
            for (int n = 0; n < 2; ++n) {
                g_k4xDeviceGlobals.apiTrace = 0;
                // Makes up for the entry step that is skipped while tracing is off. The leave step
                // takes one off and then prints, so 1 becomes the 0 in the expected line.
                g_k4xDeviceGlobals.callDepth = 1;
                Lines().clear();
                if (n == 0)
                    EXPECT_EQ(i(0x100000001LL), 0x300000003LL);
                else
                    EXPECT_EQ(d(1.25), 3.75);
                g_k4xDeviceGlobals.apiTrace = 0;
                // Exactly one line, the leaving one: the entry was passed before tracing was
                // turned on.
                EXPECT_EQ(Lines(), (std::vector<std::string>{n == 0 ? "[<-] 0   (k4xTurnsTraceOn)\n"
                                                                    : "[<-] 0   (k4xTurnsTraceOnD)\n"}));
                EXPECT_EQ(g_k4xDeviceGlobals.currentApiFunction, nullptr);
                // The switch back has to be complete whether or not the leave steps did extra
                // work.
                EXPECT_EQ(g_k4xFibreGlobals.ssGlobs.threadLocalGlobals.inLoaderStack, 0);
            }
        });
    }
    g_k4xDeviceGlobals.callDepth = 0;
}

TEST_F(ThunkTest, WithoutAnApplicationStackSwitchedCallsRunWhereTheyAre)
{
    SetStackSwitch(true);
    // No loader stack yet (the application's first entry call).
    auto t = Thunk(&A0);
    g_seen = Seen{};
    // Called straight from the test, not through RunOnAppFibre, so no loader stack has been set
    // and there is nothing to switch to. The function runs in place, which here is the main
    // fibre's stack; that is why onMainStack is true without a switch.
    EXPECT_EQ(t(), 42);
    EXPECT_TRUE(g_seen.onMainStack);
    EXPECT_EQ(g_seen.function, (void*)&A0);
    EXPECT_TRUE(AssertBoxes().empty());
}

// Nesting: an API call that calls back into the application, whose
// callback makes an API call again.
struct Nest {
    bool callbackOnAppStack = false;
    bool innerOnMainStack = false;
    // Read by the outer function after the callback has made an API call of its own, which sets
    // and leaves the same global.
    void* functionAfterCallback = nullptr;
};
Nest g_nest;

s32 Inner(s32 x)
{
    int local;
    g_nest.innerOnMainStack = OnStackOf(k4xFibreGetMain(), &local);
    return x + 1;
}

// Global because the callback's arguments are taken by the numbers that the test follows through.
s32 (*g_innerThunk)(s32);

u64 AppCallback(void* a, void* b)
{
    int local;
    g_nest.callbackOnAppStack = OnStackOf(k4xFibreGetCurrent(), &local);
    // With 4 and 7 the inner call gives 5, and 5 * 100 + 7 = 507, so both callback arguments and
    // both results show in the final value.
    return (u64)g_innerThunk((s32)(intptr_t)a) * 100 + (u64)(intptr_t)b;
}

s32 Outer(s32 x)
{
    // The runtime's side of a callback: it goes back to the application's stack for the call and
    // passes the 64-bit result on. Arguments that the callback does not take are null.
    u64 r = k4xStackSwitchCallOnGameStack((void*)&AppCallback, (void*)(intptr_t)x, (void*)7, nullptr, nullptr,
                                          nullptr, nullptr);
    g_nest.functionAfterCallback = g_k4xDeviceGlobals.currentApiFunction;
    return (s32)r;
}

TEST_F(ThunkTest, CallbacksRunOnTheApplicationStackAndCallBackIn)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "StackSwitch 1" : "StackSwitch 0");
        SetStackSwitch(on);
        g_nest = Nest{};
        g_innerThunk = Thunk(&Inner);
        auto outer = Thunk(&Outer);
        RunOnAppFibre([&] { EXPECT_EQ(outer(4), 507); });
        // Holds in both modes: without switching everything stays on the application fibre's
        // stack, and with it the callback has to be moved back there.
        EXPECT_TRUE(g_nest.callbackOnAppStack);
        EXPECT_EQ(g_nest.innerOnMainStack, on);
        // The callback's own call does not lose the outer call's name.
        EXPECT_EQ(g_nest.functionAfterCallback, (void*)&Outer);
    }
}

// A nonzero argument throws. Zero returns normally and is used after a catch to show that the
// thunk still works.
s32 Throws(s32 x)
{
    if (x)
        throw std::runtime_error("from the runtime");
    return 0;
}

u64 ThrowingCallback(void*, void*)
{
    throw std::runtime_error("from the application");
}

// The runtime catches what the application's callback threw. 1 means the right exception arrived,
// 2 one with another text, and 3 that none was thrown.
s32 CatchesCallback(s32)
{
    try {
        k4xStackSwitchCallOnGameStack((void*)&ThrowingCallback, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
    } catch (const std::runtime_error& e) {
        return std::string(e.what()) == "from the application" ? 1 : 2;
    }
    return 3;
}

// Has no handler on purpose, so the exception travels from the callback through this function and
// its thunk to the application code that made the API call.
s32 PassesCallback(s32)
{
    k4xStackSwitchCallOnGameStack((void*)&ThrowingCallback, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
    return 0;
}

TEST_F(ThunkTest, ExceptionsUnwindThroughTheThunkAcrossTheStacks)
{
    // The two low bits make four combinations: bit 0 turns stack switching on and bit 1 selects
    // the whole hook path. Mode 2, for example, is no switching with the whole path.
    for (int mode = 0; mode < 4; ++mode) {
        bool on = mode & 1;
        SCOPED_TRACE(on ? "StackSwitch 1" : "StackSwitch 0");
        SCOPED_TRACE(HookPath(mode & 2));
        SetStackSwitch(on);
        SetMetricsOn(mode & 2);
        auto throws = Thunk(&Throws);
        auto catches = Thunk(&CatchesCallback);
        auto passes = Thunk(&PassesCallback);
        RunOnAppFibre([&] {
            std::string what;
            // Caught inside the fibre's body, because the exception must not leave the fibre's
            // entry function.
            try {
                throws(1);
            } catch (const std::runtime_error& e) {
                what = e.what();
            }
            EXPECT_EQ(what, "from the runtime");
            // An exception skips the normal return through the thunk, so the current function, the
            // application's stack position, the loader-stack flag and the thread's bounds have to
            // be restored by the unwinding instead.
            EXPECT_EQ(g_k4xDeviceGlobals.currentApiFunction, nullptr);
            EXPECT_EQ(k4xStackSwitchGetGameStack(), nullptr);
            EXPECT_EQ(g_k4xFibreGlobals.ssGlobs.threadLocalGlobals.inLoaderStack, 0);
            void *limit, *base, *allocation;
            k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
            EXPECT_EQ(limit, (void*)k4xFibreGetCurrent()->stackLow);
            // And the other way: a callback's exception caught by the runtime.
            EXPECT_EQ(catches(0), 1);
            // An ordinary call after two exceptions shows that nothing they left behind upsets the
            // next switch.
            EXPECT_EQ(throws(0), 0);
            // A callback's exception caught by the application around the
            // API call that ran it.
            std::string fromCallback;
            try {
                passes(0);
            } catch (const std::runtime_error& e) {
                fromCallback = e.what();
            }
            EXPECT_EQ(fromCallback, "from the application");
            EXPECT_EQ(g_k4xFibreGlobals.ssGlobs.threadLocalGlobals.inLoaderStack, 0);
            EXPECT_EQ(g_k4xDeviceGlobals.currentApiFunction, nullptr);
            EXPECT_EQ(throws(0), 0);
        });
        EXPECT_TRUE(AssertBoxes().empty());
    }
}

TEST_F(ThunkTest, ExceptionsCrossWhereverTheApplicationStackLies)
{
    // An application stack below the runtime's (the unwinder walks only
    // up): a device thread of its own, whose stack comes after this one.
    const SIZE_T size = 0x10000;
    // Allocated before the thread is started so that the thread's stack may be placed above it.
    // The system does not promise this, so the order is checked later and the test is skipped if
    // it came out otherwise.
    void* low = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(low, nullptr);
    SetStackSwitch(true);
    auto throws = Thunk(&Throws);
    auto catches = Thunk(&CatchesCallback);
    auto passes = Thunk(&PassesCallback);
    std::string what, fromCallback;
    int caught = 0;
    bool below = false;
    // Wraps the function object so that one plain pointer can carry it through the fibre's void*
    // parameter.
    struct Body {
        std::function<void()> run;
    } body{[&] {
        try {
            throws(1);
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        caught = catches(0);
        try {
            passes(0);
        } catch (const std::runtime_error& e) {
            fromCallback = e.what();
        }
    }};
    // The fibre service takes the stack of the thread that starts it as the main fibre's, so it is
    // stopped here and started again on the new thread.
    k4xFibreTerminate();
    u32 deviceThread = g_k4xDeviceGlobals.mainThreadId;
    std::thread([&] {
        // Has to name the new thread before any API call there; otherwise the calls would be
        // treated as coming from outside the main thread.
        g_k4xDeviceGlobals.mainThreadId = k4xOSCurrentThreadId_platform();
        k4xFibreInit();
        below = (u8*)low < k4xFibreGetMain()->stackLow;
        if (below) {
            k4xFibre* f = k4xFibreCreate(
                [](void* p) -> void* {
                    // RunOnAppFibre is not used here, so the runtime's stack is set by hand.
                    // Without it the calls would run in place and no exception would cross between
                    // stacks.
                    k4xStackSwitchSetLoaderStack(k4xFibreGetStackPtr(k4xFibreGetMain()));
                    static_cast<Body*>(p)->run();
                    // Cleared before the fibre ends, since its value points into the stack of a
                    // thread that is about to finish.
                    k4xStackSwitchSetLoaderStack(NULL);
                    return nullptr;
                },
                (int)size, &body, low);
            if (f)
                k4xFibreSwitch(f);
        }
        // Done on the thread that started the service, while its stack still exists.
        k4xFibreTerminate();
    }).join();
    g_k4xDeviceGlobals.mainThreadId = deviceThread;
    k4xFibreInit();
    // Freed only now that no fibre uses the block as its stack.
    VirtualFree(low, 0, MEM_RELEASE);
    // Comes after the clean-up because skipping returns from the test at once; the fixture's
    // teardown still finds the service running on its own thread.
    if (!below)
        GTEST_SKIP() << "the new thread's stack lies below the block";
    EXPECT_EQ(what, "from the runtime");
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(fromCallback, "from the application");
    EXPECT_EQ(g_k4xDeviceGlobals.currentApiFunction, nullptr);
    EXPECT_EQ(g_k4xFibreGlobals.ssGlobs.threadLocalGlobals.inLoaderStack, 0);
}

TEST_F(ThunkTest, OneThunkPerFunctionAndTheAreaHolds1024)
{
    void* a = k4xStackSwitchMakeThunk((void*)&A0, 8, false, false);
    // The flags of a repeated request are ignored: the thunk already made is returned, and the
    // next line shows that it still locks as first requested.
    EXPECT_EQ(k4xStackSwitchMakeThunk((void*)&A0, 8, true, true), a);
    EXPECT_TRUE(k4xStackSwitchThunkLock_platform(a));
    void* noLock = k4xStackSwitchMakeThunk((void*)&A3, 8, false, true);
    EXPECT_FALSE(k4xStackSwitchThunkLock_platform(noLock));
    // Thunks are handed out one after another, so two consecutive new ones lie exactly one thunk
    // size apart.
    EXPECT_EQ(static_cast<u8*>(noLock) - static_cast<u8*>(a), K4X_THUNK_SIZE);
    EXPECT_EQ(k4xStackSwitchMakeThunk(nullptr, 8, false, false), nullptr);

    // Two places are taken, so this fills the rest. The addresses are invented, spaced 16 bytes
    // apart to be distinct, and are never called.
    for (uintptr_t i = 2; i < K4X_THUNK_COUNT; ++i)
        ASSERT_NE(k4xStackSwitchMakeThunk((void*)(0x10000 + i * 16), 8, false, false), nullptr);
    EXPECT_TRUE(ErrorBoxes().empty());
    // The first request beyond the area gets null and a single error box, so a caller has to be
    // ready for a null thunk.
    EXPECT_EQ(k4xStackSwitchMakeThunk((void*)0x7777770, 8, false, false), nullptr);
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_EQ(ErrorBoxes()[0], "Out of dynamic callback space!");
    // Known functions still find theirs.
    EXPECT_EQ(k4xStackSwitchMakeThunk((void*)&A0, 8, false, false), a);
}

TEST_F(ThunkTest, WithoutThunksTheFunctionItselfIsUsed)
{
    // Either error strings or stack switching is enough to need thunks. Both have to be off for
    // the function itself to be handed back.
    g_k4xFibreGlobals.ssGlobs.errorStrings = 0;
    SetStackSwitch(false);
    EXPECT_FALSE(k4xStackSwitchThunksEnabled());
    EXPECT_EQ(k4xStackSwitchMakeThunk((void*)&A0, 8, false, false), (void*)&A0);
    // Error strings are still off, so switching alone brings the thunks back.
    SetStackSwitch(true);
    EXPECT_TRUE(k4xStackSwitchThunksEnabled());
}

s32 Traced(s32 depth)
{
    static s32 (*self)(s32) = nullptr;
    if (!self)
        self = Thunk(&Traced);
    // Recurses through its own thunk, so each level is a traced API call. Depth 1 makes one nested
    // call and returns 0 + 1.
    return depth ? self(depth - 1) + 1 : 0;
}

TEST_F(ThunkTest, ApiTraceLinesShowDepthAndName)
{
    SetApiName((void*)&Traced, "k4xTraced");
    g_k4xDeviceGlobals.apiTrace = 1;
    auto t = Thunk(&Traced);
    Lines().clear();
    EXPECT_EQ(t(1), 1);
    auto unnamed = Thunk(&A0);
    unnamed();
    g_k4xDeviceGlobals.apiTrace = 0;
    char address[32];
    // A function without a registered name is traced by its address, in hexadecimal padded to at
    // least eight digits; this has to match the trace's format exactly.
    snprintf(address, sizeof address, "(%08llx)\n", (unsigned long long)(uintptr_t)&A0);
    // Two spaces of indent per level and the depth as a number. The leaving lines mirror the
    // entering ones, so the depth falls back to 0.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "[->] 0   (k4xTraced)\n",
                           "  [->] 1   (k4xTraced)\n",
                           "  [<-] 1   (k4xTraced)\n",
                           "[<-] 0   (k4xTraced)\n",
                           std::string("[->] 0   ") + address,
                           std::string("[<-] 0   ") + address,
                       }));
    EXPECT_EQ(g_k4xDeviceGlobals.callDepth, 0);
}

TEST_F(ThunkTest, NamedCallsAreCountedPerFrameAndInTotal)
{
    SetApiName((void*)&A0, "k4xA0");
    auto named = Thunk(&A0);
    auto unnamed = Thunk(&A3);
    // Made while metrics are off and therefore not counted: three named calls, but both counters
    // read 2.
    named();
    SetMetricsOn(true);
    named();
    named();
    unnamed(1, 2, nullptr);
    EXPECT_EQ(MetricValue("Quorvex System/API calls (last frame)/k4xA0"), 2);
    EXPECT_TRUE(MetricResetsPerFrame("Quorvex System/API calls (last frame)/k4xA0"));
    // Equal to the per-frame counter because no frame ends during the test; what tells the two
    // apart is whether they reset per frame.
    EXPECT_EQ(MetricValue("Quorvex System/API calls (totals)/k4xA0"), 2);
    EXPECT_FALSE(MetricResetsPerFrame("Quorvex System/API calls (totals)/k4xA0"));
}

TEST_F(ThunkTest, CallsFromOtherThreadsWarnOncePerRunExceptTheClock)
{
    SetApiName((void*)&k4xTimerGetMs, "k4xTimerGetMs");
    SetApiName((void*)&A0, "k4xA0");
    auto clock = Thunk(&k4xTimerGetMs);
    auto a0 = Thunk(&A0);
    std::thread([&] {
        clock();
        // Checked before the next call, which does raise a box, to show that the clock alone does
        // not.
        EXPECT_TRUE(AssertBoxes().empty());
        a0();
        // The repeat is what tests the limit: two calls from outside the main thread, one box.
        a0();
    }).join();
    ASSERT_EQ(AssertBoxes().size(), 1u);
    EXPECT_NE(AssertBoxes()[0].find("K4X API function (k4xA0) was called from outside the main thread."),
              std::string::npos);
    // Nothing was recorded for them.
    EXPECT_EQ(g_k4xDeviceGlobals.currentApiFunction, nullptr);
}

TEST_F(ThunkTest, AMarkedThreadNeverSwitchesAtAnyDepth)
{
    SetStackSwitch(true);
    auto a0 = Thunk(&A0);
    std::thread([&] {
        char here;
        // Any address within the thread's stack will do as the mark. The thread then reports mode
        // 2, while the test's own thread keeps 0, so the mode belongs to the thread.
        k4xStackSwitchMarkThreadStack(&here);
        EXPECT_EQ(k4xStackSwitchGetMode(), 2);
        std::function<void(int)> deep = [&](int n) {
            // Volatile, and touched again after the nested call, so that the array keeps its place
            // on the stack. From 8 down to 0 there are nine levels, which puts the API call more
            // than 9 KB below the marked address.
            volatile char pad[1024];
            pad[0] = 0;
            if (n)
                deep(n - 1);
            else
                EXPECT_EQ(a0(), 42);
            (void)pad[0];
        };
        deep(8);
    }).join();
    EXPECT_EQ(k4xStackSwitchGetMode(), 0);
}

}  // namespace

namespace {

TEST_F(ThunkTest, SettingsChooseStackSwitchingAndThunks)
{
    // The fixture has already started the service, and settings are read when it starts, so it has
    // to be stopped before they are changed.
    k4xStackSwitchTerminate();
    // Puts the configuration service's own start and stop functions into the device's table, so
    // that the settings written below reach the store that the start reads.
    k4xDeviceFindService(K4X_DEVICE_INIT_CONFIG)->init = k4xConfigInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CONFIG)->terminate = k4xConfigTerminate;
    ASSERT_EQ(k4xDeviceInit(K4X_DEVICE_INIT_CONFIG), 0);
    k4xConfigSetString("k4x", "StackSwitch", "1", 1);
    // Off, so that the thunks found below are there because of stack switching alone.
    k4xConfigSetString("k4x", "ErrorStrings", "0", 1);
    Lines().clear();
    k4xStackSwitchInit();
    EXPECT_TRUE(k4xStackSwitchIsEnabled());
    EXPECT_TRUE(k4xStackSwitchThunksEnabled());
    EXPECT_EQ(LinesWith("FIBRE: Stack switching enabled").size(), 1u);
    EXPECT_EQ(LinesWith("FIBRE: Thunks enabled").size(), 1u);

    k4xStackSwitchTerminate();
    // With both settings at 0 nothing needs thunks any more. The change counts only after the
    // restart on the next line.
    k4xConfigSetString("k4x", "StackSwitch", "0", 1);
    k4xStackSwitchInit();
    EXPECT_FALSE(k4xStackSwitchThunksEnabled());
    EXPECT_EQ(LinesWith("FIBRE: Thunks disabled").size(), 1u);
    k4xDeviceTerminate(K4X_DEVICE_INIT_CONFIG);
}

}  // namespace
