// The GL call path on fake targets, through each of its three ways in (an
// entry thunk and the dispatcher, k4xGLStackCall, a heap thunk) with
// StackSwitch 0 and 1: arguments and results of every kind, the stack the
// target runs on and its bounds, the caller's registers and stack pointer
// (also when the target pops its arguments), nested calls, and faults
// inside a call.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "gl_fixture.h"
#include "k4xgl_device.h"
#include "k4xgl_thunks.h"
#include "k4xstackswitch_arch.h"

// GCC 12 misreads the TEB access inside GetCurrentFiber as an
// out-of-bounds read.
#pragma GCC diagnostic ignored "-Warray-bounds"

extern "C" {
// Calls fn(arg) with every callee-saved register set to a pattern; returns
// a bit per register (bit 0 the stack pointer) the call did not keep.
u32 GLTestCallCheckingRegisters(const void* fn, intptr_t arg);
// Returns arg + 1 and pops 64 bytes more than it was given.
intptr_t GLTestPoppingTarget(intptr_t arg);
}

#if defined(__x86_64__)
asm(R"(
    .data
    .p2align 4
gl_test_patterns:
    .quad 0x1111111111111111, 0x2222222222222222, 0x3333333333333333, 0x4444444444444444
    .quad 0x5555555555555555, 0x6666666666666666, 0x7777777777777777, 0x0123456789abcdef
    .quad 0x1010101010101010, 0x2020202020202020, 0x3030303030303030, 0x4040404040404040
    .quad 0x5050505050505050, 0x6060606060606060, 0x7070707070707070, 0x0a0a0a0a0a0a0a0a
    .quad 0x1212121212121212, 0x2323232323232323, 0x3434343434343434, 0x4545454545454545
    .quad 0x5656565656565656, 0x6767676767676767, 0x7878787878787878, 0x0b0b0b0b0b0b0b0b
    .quad 0x1313131313131313, 0x2424242424242424
gl_test_rsp:
    .quad 0

    .text
    .macro GL_TEST_CHECK reg, offset, bit
    movq gl_test_patterns+\offset(%rip), %rdx
    cmpq %rdx, \reg
    je 1f
    orl $(1 << \bit), %r11d
1:
    .endm
    .macro GL_TEST_CHECK_XMM reg, offset, bit
    pcmpeqd gl_test_patterns+\offset(%rip), \reg
    pmovmskb \reg, %edx
    cmpl $0xFFFF, %edx
    je 1f
    orl $(1 << \bit), %r11d
1:
    .endm

    .globl GLTestCallCheckingRegisters
    .def GLTestCallCheckingRegisters; .scl 2; .type 32; .endef
    .p2align 4
GLTestCallCheckingRegisters:
    pushq %rbx
    pushq %rbp
    pushq %rsi
    pushq %rdi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $200, %rsp
    movdqu %xmm6, 32(%rsp)
    movdqu %xmm7, 48(%rsp)
    movdqu %xmm8, 64(%rsp)
    movdqu %xmm9, 80(%rsp)
    movdqu %xmm10, 96(%rsp)
    movdqu %xmm11, 112(%rsp)
    movdqu %xmm12, 128(%rsp)
    movdqu %xmm13, 144(%rsp)
    movdqu %xmm14, 160(%rsp)
    movdqu %xmm15, 176(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    movq gl_test_patterns+0(%rip), %rbx
    movq gl_test_patterns+8(%rip), %rbp
    movq gl_test_patterns+16(%rip), %rsi
    movq gl_test_patterns+24(%rip), %rdi
    movq gl_test_patterns+32(%rip), %r12
    movq gl_test_patterns+40(%rip), %r13
    movq gl_test_patterns+48(%rip), %r14
    movq gl_test_patterns+56(%rip), %r15
    movdqa gl_test_patterns+64(%rip), %xmm6
    movdqa gl_test_patterns+80(%rip), %xmm7
    movdqa gl_test_patterns+96(%rip), %xmm8
    movdqa gl_test_patterns+112(%rip), %xmm9
    movdqa gl_test_patterns+128(%rip), %xmm10
    movdqa gl_test_patterns+144(%rip), %xmm11
    movdqa gl_test_patterns+160(%rip), %xmm12
    movdqa gl_test_patterns+176(%rip), %xmm13
    movdqa gl_test_patterns+192(%rip), %xmm14
    movdqa gl_test_patterns+192(%rip), %xmm15
    movq %rsp, gl_test_rsp(%rip)
    call *%rax
    xorl %r11d, %r11d
    cmpq gl_test_rsp(%rip), %rsp
    je 2f
    orl $1, %r11d
    movq gl_test_rsp(%rip), %rsp
2:
    GL_TEST_CHECK %rbx, 0, 1
    GL_TEST_CHECK %rbp, 8, 2
    GL_TEST_CHECK %rsi, 16, 3
    GL_TEST_CHECK %rdi, 24, 4
    GL_TEST_CHECK %r12, 32, 5
    GL_TEST_CHECK %r13, 40, 6
    GL_TEST_CHECK %r14, 48, 7
    GL_TEST_CHECK %r15, 56, 8
    GL_TEST_CHECK_XMM %xmm6, 64, 9
    GL_TEST_CHECK_XMM %xmm7, 80, 10
    GL_TEST_CHECK_XMM %xmm8, 96, 11
    GL_TEST_CHECK_XMM %xmm9, 112, 12
    GL_TEST_CHECK_XMM %xmm10, 128, 13
    GL_TEST_CHECK_XMM %xmm11, 144, 14
    GL_TEST_CHECK_XMM %xmm12, 160, 15
    GL_TEST_CHECK_XMM %xmm13, 176, 16
    GL_TEST_CHECK_XMM %xmm14, 192, 17
    GL_TEST_CHECK_XMM %xmm15, 192, 18
    movl %r11d, %eax
    movdqu 32(%rsp), %xmm6
    movdqu 48(%rsp), %xmm7
    movdqu 64(%rsp), %xmm8
    movdqu 80(%rsp), %xmm9
    movdqu 96(%rsp), %xmm10
    movdqu 112(%rsp), %xmm11
    movdqu 128(%rsp), %xmm12
    movdqu 144(%rsp), %xmm13
    movdqu 160(%rsp), %xmm14
    movdqu 176(%rsp), %xmm15
    addq $200, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbp
    popq %rbx
    ret

    .globl GLTestPoppingTarget
    .def GLTestPoppingTarget; .scl 2; .type 32; .endef
    .p2align 4
GLTestPoppingTarget:
    leaq 1(%rcx), %rax
    ret $64

    .globl GLTestCallGuarded
    .def GLTestCallGuarded; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc GLTestCallGuarded
GLTestCallGuarded:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_handler GLTestGuardHandler, @except
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    nop
    addq $40, %rsp
    ret
    .seh_endproc
)");

extern "C" {
// Calls fn(arg) inside a frame whose handler is GLTestGuardHandler, as the
// runtime calls an application's entry.
intptr_t GLTestCallGuarded(intptr_t (*fn)(intptr_t), intptr_t arg);
EXCEPTION_DISPOSITION GLTestGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                         void* dispatch);
}
#endif

namespace gltest {
namespace {

// What the last target saw.
struct Seen {
    intptr_t ints[13];
    double reals[4];
    const void* sp;
    void* limit;
    void* base;
    void* savedSp;
    void* savedReturn;
};
Seen g_seen;

void RecordStack()
{
    volatile char here = 0;
    g_seen.sp = (const void*)&here;
    void* allocation;
    k4xFibreGetThreadStack_platform(&g_seen.limit, &g_seen.base, &allocation);
    g_seen.savedSp = g_k4xGLSavedSp;
    g_seen.savedReturn = g_k4xGLSavedReturn;
}

intptr_t Ints13(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f, intptr_t g,
                intptr_t h, intptr_t i, intptr_t j, intptr_t k, intptr_t l, intptr_t m)
{
    const intptr_t v[13] = {a, b, c, d, e, f, g, h, i, j, k, l, m};
    memcpy(g_seen.ints, v, sizeof v);
    RecordStack();
    intptr_t r = 0;
    for (intptr_t x : v)
        r = r * 31 + x;
    return r;
}

double Mixed(int a, double b, void* c, float d, intptr_t e, double f, int g, float h, void* i)
{
    g_seen.ints[0] = a;
    g_seen.ints[1] = (intptr_t)c;
    g_seen.ints[2] = e;
    g_seen.ints[3] = g;
    g_seen.ints[4] = (intptr_t)i;
    g_seen.reals[0] = b;
    g_seen.reals[1] = d;
    g_seen.reals[2] = f;
    g_seen.reals[3] = h;
    RecordStack();
    return b * 2 + d * 4 + f * 8 + h * 16 + a + g;
}

float FloatResult(float a, float b)
{
    RecordStack();
    return a * b;
}

void* PointerResult(void* p)
{
    RecordStack();
    return (char*)p + 1;
}

intptr_t Identity(intptr_t a)
{
    RecordStack();
    return a;
}

enum class Route { EntryThunk, StackCall, HeapThunk };
const Route kRoutes[] = {Route::EntryThunk, Route::StackCall, Route::HeapThunk};
const char* RouteName(Route r)
{
    return r == Route::EntryThunk ? "entry thunk" : r == Route::StackCall ? "k4xGLStackCall" : "heap thunk";
}

// Code of one heap thunk (executable).
void* HeapThunk(const void* target)
{
    static unsigned char* s_code =
        (unsigned char*)VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    static int s_next = 0;
    unsigned char* code = s_code + (s_next++ % (4096 / 32)) * 32;
    k4xGLWriteHeapThunk_platform(code, target);
    FlushInstructionCache(GetCurrentProcess(), code, K4X_GL_HEAP_THUNK_SIZE);
    return code;
}

// A pointer to call target(args...) by, through the route. An entry thunk
// reaches target through a cell (glTexImage2D's, whose real entry point
// goes back when the test ends).
template <typename R, typename... A>
R Call(Route route, R (*target)(A...), A... args)
{
    switch (route) {
    case Route::EntryThunk:
        g_k4xGLEntryCells[K4X_GL_INDEX_glTexImage2D] = (void*)target;
        return ((R(*)(A...))g_k4xGLEntryThunks[K4X_GL_INDEX_glTexImage2D])(args...);
    case Route::StackCall:
        return ((R(*)(const void*, A...))(void*)&k4xGLStackCall)((const void*)target, args...);
    default: return ((R(*)(A...))HeapThunk((const void*)target))(args...);
    }
}

bool OnPrivateStack(const void* p)
{
    return p >= (const void*)g_k4xGLStack && p < (const void*)(g_k4xGLStack + K4X_GL_STACK_SIZE);
}

class GLTrampoline : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        saved_ = g_k4xGLEntryCells[K4X_GL_INDEX_glTexImage2D];
        memset(&g_seen, 0, sizeof g_seen);
        void* allocation;
        k4xFibreGetThreadStack_platform(&limit_, &base_, &allocation);
    }
    void TearDown() override
    {
        g_k4xGLEntryCells[K4X_GL_INDEX_glTexImage2D] = saved_;
        GLTest::TearDown();
    }
    // The stack the target ran on: the private one when the call goes
    // there (no stack switching, not a heap thunk), with the thread's
    // bounds set to it; else the caller's, bounds unchanged. Afterwards the
    // caller's bounds are back and no call is in progress.
    void ExpectStack(Route route, bool stackSwitch)
    {
        const bool privateStack = !stackSwitch && route != Route::HeapThunk;
        EXPECT_EQ(privateStack, OnPrivateStack(g_seen.sp));
        if (privateStack) {
            EXPECT_EQ((void*)g_k4xGLStack, g_seen.limit);
            EXPECT_EQ((void*)(g_k4xGLStack + K4X_GL_STACK_SIZE), g_seen.base);
        } else {
            EXPECT_EQ(limit_, g_seen.limit);
            EXPECT_EQ(base_, g_seen.base);
        }
        EXPECT_NE(nullptr, g_seen.savedSp);
        void *limit, *base, *allocation;
        k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
        EXPECT_EQ(limit_, limit);
        EXPECT_EQ(base_, base);
        EXPECT_EQ(nullptr, g_k4xGLSavedSp);
    }
    void* saved_ = nullptr;
    void* limit_ = nullptr;
    void* base_ = nullptr;
};

TEST_F(GLTrampoline, ArgumentsAndResultsPassIntactOnTheRightStack)
{
    for (bool stackSwitch : {false, true}) {
        SetStackSwitch(stackSwitch);
        for (Route route : kRoutes) {
            SCOPED_TRACE(testing::Message() << RouteName(route) << ", StackSwitch " << stackSwitch);
            // Thirteen words: four in registers, nine on the stack.
            intptr_t r = Call(route, &Ints13, (intptr_t)1, (intptr_t)-2, (intptr_t)3, (intptr_t)4,
                              (intptr_t)5, (intptr_t)6, (intptr_t)7, (intptr_t)8, (intptr_t)9, (intptr_t)10,
                              (intptr_t)11, (intptr_t)12, (intptr_t)0x7654321);
            const intptr_t want[13] = {1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x7654321};
            for (int i = 0; i < 13; ++i)
                EXPECT_EQ(want[i], g_seen.ints[i]) << i;
            intptr_t hash = 0;
            for (intptr_t x : want)
                hash = hash * 31 + x;
            EXPECT_EQ(hash, r);
            ExpectStack(route, stackSwitch);

            double d = Call(route, &Mixed, -7, 1.5, (void*)0x1234, 0.25f, (intptr_t)-99, -3.75, 11, 1e-3f,
                            (void*)0xABCD);
            EXPECT_EQ(-7, g_seen.ints[0]);
            EXPECT_EQ(0x1234, g_seen.ints[1]);
            EXPECT_EQ(-99, g_seen.ints[2]);
            EXPECT_EQ(11, g_seen.ints[3]);
            EXPECT_EQ(0xABCD, g_seen.ints[4]);
            EXPECT_EQ(1.5, g_seen.reals[0]);
            EXPECT_EQ(0.25, g_seen.reals[1]);
            EXPECT_EQ(-3.75, g_seen.reals[2]);
            EXPECT_EQ((double)1e-3f, g_seen.reals[3]);
            EXPECT_EQ(1.5 * 2 + 0.25 * 4 - 3.75 * 8 + (double)1e-3f * 16 - 7 + 11, d);

            EXPECT_EQ(-1.25f * 3.0f, Call(route, &FloatResult, -1.25f, 3.0f));
            EXPECT_EQ((void*)0x1001, Call(route, &PointerResult, (void*)0x1000));
            ExpectStack(route, stackSwitch);
        }
    }
}

#if defined(__x86_64__)
// The caller's callable for a one-argument target through the route.
const void* Callable(Route route, const void* target)
{
    switch (route) {
    case Route::EntryThunk:
        g_k4xGLEntryCells[K4X_GL_INDEX_glTexImage2D] = (void*)target;
        return g_k4xGLEntryThunks[K4X_GL_INDEX_glTexImage2D];
    case Route::StackCall: return nullptr;
    default: return HeapThunk(target);
    }
}

TEST_F(GLTrampoline, CallerKeepsItsRegistersAndStackPointerWhateverTheTargetPops)
{
    // The harness notices a target that pops: called directly it fails.
    EXPECT_EQ(1u, GLTestCallCheckingRegisters((const void*)&GLTestPoppingTarget, 5));
    for (bool stackSwitch : {false, true}) {
        SetStackSwitch(stackSwitch);
        for (Route route : {Route::EntryThunk, Route::HeapThunk}) {
            SCOPED_TRACE(testing::Message() << RouteName(route) << ", StackSwitch " << stackSwitch);
            EXPECT_EQ(0u, GLTestCallCheckingRegisters(Callable(route, (const void*)&Identity), 42));
            EXPECT_EQ(0u,
                      GLTestCallCheckingRegisters(Callable(route, (const void*)&GLTestPoppingTarget), 42));
            EXPECT_EQ(nullptr, g_k4xGLSavedSp);
        }
        // k4xGLStackCall's function is its first argument.
        static const void* s_target;
        s_target = (const void*)&GLTestPoppingTarget;
        struct ViaStackCall {
            static intptr_t Call(intptr_t a) { return k4xGLStackCall(s_target, a); }
        };
        EXPECT_EQ(0u, GLTestCallCheckingRegisters((const void*)&ViaStackCall::Call, 42));
        EXPECT_EQ(43, ViaStackCall::Call(42));
    }
}
#endif

// A target that makes a second GL call while the first is in progress.
intptr_t g_inner;
void* g_outerSavedSp;
void* g_outerSavedReturn;

intptr_t Inner(intptr_t a)
{
    RecordStack();
    return a * 10;
}

intptr_t Outer(intptr_t a)
{
    g_outerSavedSp = g_k4xGLSavedSp;
    g_outerSavedReturn = g_k4xGLSavedReturn;
    g_inner = ((intptr_t(*)(intptr_t))g_k4xGLEntryThunks[K4X_GL_INDEX_glClear])(a + 1);
    // The inner call left the outer one's state as it was.
    EXPECT_EQ(g_outerSavedSp, g_k4xGLSavedSp);
    EXPECT_EQ(g_outerSavedReturn, g_k4xGLSavedReturn);
    return a + 100;
}

TEST_F(GLTrampoline, NestedCallIsReportedAndRunsWhereItIsLeavingTheOuterCallAlone)
{
    void* savedClear = g_k4xGLEntryCells[K4X_GL_INDEX_glClear];
    g_k4xGLEntryCells[K4X_GL_INDEX_glClear] = (void*)&Inner;
    for (bool stackSwitch : {false, true}) {
        SCOPED_TRACE(stackSwitch);
        SetStackSwitch(stackSwitch);
        const size_t boxes = ErrorBoxes().size();
        EXPECT_EQ(105, Call(Route::EntryThunk, &Outer, (intptr_t)5));
        EXPECT_EQ(60, g_inner);
        ASSERT_EQ(boxes + 1, ErrorBoxes().size());
        EXPECT_EQ("egl cdecl->stdcall wrapping has gone wrong - multithreaded calls to egl?",
                  ErrorBoxes().back());
        EXPECT_NE(nullptr, g_outerSavedSp);
        EXPECT_EQ(g_outerSavedSp, g_seen.savedSp);
        // Without stack switching the inner call stays on the private stack.
        EXPECT_EQ(!stackSwitch, OnPrivateStack(g_seen.sp));
        EXPECT_EQ(nullptr, g_k4xGLSavedSp);
        // A heap thunk inside a trampoline call runs without a report.
        EXPECT_EQ(7, Call(Route::HeapThunk, &Identity, (intptr_t)7));
        EXPECT_EQ(boxes + 1, ErrorBoxes().size());
    }
    g_k4xGLEntryCells[K4X_GL_INDEX_glClear] = savedClear;
}

TEST_F(GLTrampoline, ResetAfterACallThatNeverReturnedLetsTheNextOneThrough)
{
    // As a fault inside a GL call leaves it: the next application's GL
    // service starts afresh.
    g_k4xGLSavedSp = (void*)&g_seen;
    StartGL();
    StopGL();
    EXPECT_EQ(nullptr, g_k4xGLSavedSp);
    EXPECT_EQ(3, Call(Route::EntryThunk, &Identity, (intptr_t)3));
    EXPECT_TRUE(ErrorBoxes().empty());
}

#if defined(__x86_64__)
// A fault inside a GL call and the frame around the call that takes it,
// which leaves the faulting fiber for the main one as the runtime ends a
// faulting application: what the handler saw.
struct Fault {
    void* mainFiber;
    DWORD code;
    ULONG_PTR address;
    bool boundsCoverFrame;
};
Fault g_fault;
Route g_faultRoute;
intptr_t g_guardedResult;

intptr_t ReadWord(intptr_t address)
{
    return *(volatile intptr_t*)address;
}

intptr_t FaultThroughRoute(intptr_t address)
{
    return Call(g_faultRoute, &ReadWord, address);
}

void CALLBACK GuardedFiber(void*)
{
    g_guardedResult = GLTestCallGuarded(&FaultThroughRoute, 16);
    SwitchToFiber(g_fault.mainFiber);
}

}  // namespace
}  // namespace gltest

extern "C" EXCEPTION_DISPOSITION GLTestGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*)
{
    using gltest::g_fault;
    // The debugger output of traces passes by as an exception too.
    if ((record->ExceptionFlags & EXCEPTION_UNWINDING) || record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return ExceptionContinueSearch;
    g_fault.code = record->ExceptionCode;
    g_fault.address = record->NumberParameters >= 2 ? record->ExceptionInformation[1] : 0;
    void *limit, *base, *allocation;
    k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
    g_fault.boundsCoverFrame = frame >= limit && frame < base;
    SwitchToFiber(g_fault.mainFiber);
    return ExceptionContinueSearch;
}

namespace gltest {
namespace {

TEST_F(GLTrampoline, FaultInsideACallReachesTheCallersFrameWhicheverWayTheCallWent)
{
    const bool wasFiber = IsThreadAFiber();
    void* mainFiber = wasFiber ? GetCurrentFiber() : ConvertThreadToFiber(NULL);
    ASSERT_NE(nullptr, mainFiber);
    for (bool stackSwitch : {false, true}) {
        SetStackSwitch(stackSwitch);
        for (Route route : kRoutes) {
            SCOPED_TRACE(testing::Message() << RouteName(route) << ", StackSwitch " << stackSwitch);
            g_fault = Fault{mainFiber, 0, 0, false};
            g_faultRoute = route;
            g_guardedResult = 0;
            void* fiber = CreateFiber(256 * 1024, &GuardedFiber, NULL);
            ASSERT_NE(nullptr, fiber);
            SwitchToFiber(fiber);
            DeleteFiber(fiber);
            EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, g_fault.code);
            EXPECT_EQ(16u, g_fault.address);
            EXPECT_TRUE(g_fault.boundsCoverFrame);
            EXPECT_EQ(0, g_guardedResult);
            // The GL service started afresh for the next application.
            StartGL();
            StopGL();
            EXPECT_EQ(3, Call(route, &Identity, (intptr_t)3));
            ExpectStack(route, stackSwitch);
            EXPECT_TRUE(ErrorBoxes().empty()) << testing::PrintToString(ErrorBoxes());
        }
    }
    if (!wasFiber)
        ConvertFiberToThread();
}
#endif

}  // namespace
}  // namespace gltest
