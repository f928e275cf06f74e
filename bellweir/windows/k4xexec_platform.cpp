// The Windows half of the exec loader: the application's fibre (a Windows
// fiber, or the runtime's own fibre with stack switching), its fault
// handling and the crash dump; message boxes and the debugger output.
#include <windows.h>
#include <dbghelp.h>

#include <stdio.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdebug.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xexec.h"
#include "k4xexec_platform.h"
#include "k4xext.h"
#include "k4xfibre.h"
#include "k4xloader_platform.h"
#include "k4xmain_windows.h"
#include "k4xmemory.h"
#include "k4xstackswitch.h"
#include "k4xstackswitch_arch.h"
#include "k4xsurface_window.h"
#include "k4xwin32_ui.h"
#include "qztrace.h"

// GCC 12 misreads the TEB access inside GetCurrentFiber as an
// out-of-bounds read.
#pragma GCC diagnostic ignored "-Warray-bounds"

extern "C" {
// Calls entry(NULL) inside a frame whose handler is
// k4xExecFrameHandler_platform (assembly, at the end of this file).
void k4xExecCallGuarded_platform(k4xEntryPoint entry);
EXCEPTION_DISPOSITION k4xExecFrameHandler_platform(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                   void* dispatch);
}

namespace {

// Below the application's stack lies a guard page and, under it, room in
// which the host dispatches the overflow that trips it.
const uintptr_t kPage = 4096;
const uintptr_t kGuardRoom = K4X_FIBRE_STACK_ROOM;

struct FibreRun {
    k4xEntryPoint entry;
    int stackSize;
    void* mainFiber;      // Windows fiber of the device thread
    void* appFiber;       // Windows fiber of the application
    k4xFibre* mainFibre;  // the runtime's own, with stack switching
    k4xFibre* appFibre;
    bool running;
    bool switched;
    DWORD thread;
    // The Windows fiber's stack guard: the thread's stack record as it was
    // before it was armed, and the region registered for crash reports.
    bool armed;
    void* savedAllocation;
    u32 savedGuarantee;
    void* guardRegion;
};

FibreRun g_run;

// Without stack switching the host's window work runs on a fiber of its
// own (a default thread stack), made at its first use in a run and given
// back with the run: a run that ends while the fiber is in the middle of
// its work abandons that work as it abandons the application's stack. The
// work runs inside the application's fault frame, and an exit asked for
// there leaves from the application's fiber, whose stack record the guard
// holds.
struct HostWork {
    void* fiber;
    void (*fn)(void*);
    void* arg;
    bool exitPending;
};
HostWork g_hostWork;

const char* HostWorkEntry(const k4xApiTable* table)
{
    (void)table;
    g_hostWork.fn(g_hostWork.arg);
    return NULL;
}

void CALLBACK HostWorkFiberStart(void* param)
{
    (void)param;
    for (;;) {
        k4xExecCallGuarded_platform(HostWorkEntry);
        SwitchToFiber(g_run.appFiber);
    }
}

// Faults are handled on a fiber of their own with a large stack: the
// application's stack may be all but used up (an overflow), and writing
// the dump and the crash log needs room. Leaving the application is done
// back on the faulting fiber, so that the thread's current Windows fiber is
// never the fault fiber once the device stack resumes.
struct FaultHandling {
    void* fiber;
    void* returnFiber;
    EXCEPTION_POINTERS pointers;
    bool active;       // a fault is being handled
    bool exitPending;  // the application is left once back on its fiber
};
FaultHandling g_fault;
const SIZE_T kFaultStackSize = 1024 * 1024;

// Faults of the application (or of the runtime below it) on the device
// thread while the application's fibre runs. Only errors (severity
// 0xC...): the debugger-output and C++ exceptions are not faults.
bool IsFault(const EXCEPTION_RECORD* r)
{
    return g_run.running && GetCurrentThreadId() == g_run.thread &&
           (r->ExceptionCode & 0xF0000000u) == 0xC0000000u;
}

// The crash report's kind: a stack overflow is a memory fault like any
// other access beyond the stack, and every arithmetic trap (integer ones
// included) is the floating-point kind, so each ends with its signal.
int Kind(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR: return K4X_DEVICE_EXCEPTION_MEMORY;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case 0xC00002B4u:  // STATUS_FLOAT_MULTIPLE_FAULTS
    case 0xC00002B5u:  // STATUS_FLOAT_MULTIPLE_TRAPS
        return K4X_DEVICE_EXCEPTION_FLOAT;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return K4X_DEVICE_EXCEPTION_INSTRUCTION;
    default: return K4X_DEVICE_EXCEPTION_OTHER;
    }
}

void* StackPointer(const CONTEXT* c)
{
#if defined(__x86_64__)
    return (void*)(uintptr_t)c->Rsp;
#else
    return (void*)(uintptr_t)c->Esp;
#endif
}

LONG k4xExecExceptionFilter(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    int kind = Kind(r->ExceptionCode);
    void* data = NULL;
    if (r->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
        data =
            r->NumberParameters >= 2 ? (void*)r->ExceptionInformation[1] : StackPointer(info->ContextRecord);
    else if (kind == K4X_DEVICE_EXCEPTION_MEMORY && r->NumberParameters >= 2)
        data = (void*)r->ExceptionInformation[1];
    if (!IsDebuggerPresent() && g_k4xDeviceGlobals.handleCPUExceptions)
        k4xExecWriteMiniDump_platform(info);
    k4xDeviceHandleException(kind, r->ExceptionAddress, data, NULL);
    return EXCEPTION_CONTINUE_SEARCH;
}

void CALLBACK FaultFiberStart(void* param)
{
    (void)param;
    for (;;) {
        // Normally this ends the application (k4xExecExit_platform goes
        // back to the faulting fiber) and never comes back here.
        k4xExecExceptionFilter(&g_fault.pointers);
        SwitchToFiber(g_fault.returnFiber);
    }
}

// The Windows fiber's guard: the page below the application's stack is a
// guard page, and the thread's record says the stack ends kGuardRoom below
// it with that much guaranteed, so that touching the guard page raises a
// stack overflow at once with the room left for its dispatch.
void ArmWindowsFiberGuard(uintptr_t guard)
{
    void *limit, *base, *allocation;
    k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
    uintptr_t low = guard + kPage - kGuardRoom;
    // The host's own guard pages at the foot of the fiber stay below.
    if (low < (uintptr_t)allocation + 2 * kPage)
        return;
    DWORD old;
    if (!VirtualProtect((void*)guard, kPage, PAGE_READWRITE | PAGE_GUARD, &old))
        return;
    g_run.savedAllocation = allocation;
    g_run.savedGuarantee = k4xFibreGetStackGuarantee_platform();
    k4xFibreSetThreadStack_platform((void*)(guard + kPage), base, (void*)low);
    k4xFibreSetStackGuarantee_platform((u32)kGuardRoom);
    g_run.guardRegion = (void*)low;
    k4xMemoryAddGuarded(g_run.guardRegion, (u32)((uintptr_t)base - low), "Stack");
    g_run.armed = true;
}

// Puts the thread's stack record back as the fiber had it.
void DisarmWindowsFiberGuard(void)
{
    if (!g_run.armed)
        return;
    g_run.armed = false;
    void *limit, *base, *allocation;
    k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
    k4xFibreSetThreadStack_platform(limit, base, g_run.savedAllocation);
    k4xFibreSetStackGuarantee_platform(g_run.savedGuarantee);
    k4xMemoryRemoveGuarded(g_run.guardRegion);
    g_run.guardRegion = NULL;
}

void CALLBACK WindowsFiberStart(void* param)
{
    (void)param;
    int size = g_run.stackSize;
    volatile char frame = 0;
    char* top = (char*)&frame;
    // A deeper stack trips this page instead of running into memory below
    // the stack.
    uintptr_t guard = ((uintptr_t)top - (uintptr_t)size) & ~(kPage - 1);
    ArmWindowsFiberGuard(guard);
    if (size > 256) {
        // Zeroed downwards from the frame, so the committed pages are
        // touched in order.
        volatile char* p = top - 256;
        for (int i = 0; i < size - 256 && (uintptr_t)p >= guard + kPage; ++i)
            *p-- = 0;
    }
    k4xExecCallGuarded_platform(g_run.entry);
    g_run.running = false;
    DisarmWindowsFiberGuard();
    SwitchToFiber(g_run.mainFiber);
}

void* FibreStart(void* param)
{
    (void)param;
    k4xStackSwitchSetLoaderStack(k4xFibreGetStackPtr(g_run.mainFibre));
    k4xExecCallGuarded_platform(g_run.entry);
    g_run.running = false;
    k4xFibreExit(g_run.mainFibre);
    return NULL;
}

// The device thread's Windows fiber, converting the thread when it is not
// one yet.
void* CurrentOrNewFiber(void)
{
    if (IsThreadAFiber())
        return GetCurrentFiber();
    return ConvertThreadToFiber(NULL);
}

void RunFibre(void)
{
    const int stackSize = g_run.stackSize;
    if (k4xStackSwitchIsEnabled()) {
        g_run.switched = true;
        g_run.mainFibre = k4xFibreGetCurrent();
        g_run.appFibre = k4xFibreCreate(FibreStart, stackSize, NULL, NULL);
        if (g_run.appFibre == NULL)
            return;
        g_run.running = true;
        k4xFibreSwitch(g_run.appFibre);
        g_run.running = false;
        return;
    }
    // Commit the whole stack up front: the start routine zeroes it and puts
    // its guard page and the overflow room at its low end.
    SIZE_T reserve = (SIZE_T)stackSize + kGuardRoom + 0x10000;
    g_run.appFiber = CreateFiberEx(reserve, reserve, 0, WindowsFiberStart, NULL);
    if (g_run.appFiber == NULL)
        return;
    g_run.running = true;
    SwitchToFiber(g_run.appFiber);
    g_run.running = false;
    DeleteFiber(g_run.appFiber);
    g_run.appFiber = NULL;
    if (g_hostWork.fiber != NULL)
        DeleteFiber(g_hostWork.fiber);
    g_hostWork = HostWork();
}

}  // namespace

extern "C" {

// The handler of the frame around the application's entry: the dispatcher
// calls it for what the application's own frames left unhandled.
EXCEPTION_DISPOSITION k4xExecFrameHandler_platform(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                   void* dispatch)
{
    (void)frame;
    (void)dispatch;
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 || !IsFault(record) ||
        g_fault.active)
        return ExceptionContinueSearch;
    g_fault.pointers.ExceptionRecord = record;
    g_fault.pointers.ContextRecord = context;
    g_fault.active = true;
    g_fault.exitPending = false;
    if (g_fault.fiber != NULL) {
        g_fault.returnFiber = GetCurrentFiber();
        k4xKeepThreadStack kept;
        SwitchToFiber(g_fault.fiber);
    } else {
        k4xExecExceptionFilter(&g_fault.pointers);
    }
    bool leave = g_fault.exitPending;
    g_fault.active = false;
    g_fault.exitPending = false;
    if (leave)
        k4xExecExit_platform();
    return ExceptionContinueSearch;
}

void k4xExecRunOnHostStack_platform(void (*fn)(void*), void* arg)
{
    // Only the application's own Windows fiber needs the move; on any other
    // stack (the device thread's, the host work's, the runtime's with stack
    // switching) the work runs where it is.
    if (g_run.switched || g_run.appFiber == NULL || g_run.thread != GetCurrentThreadId() ||
        !IsThreadAFiber() || GetCurrentFiber() != g_run.appFiber) {
        fn(arg);
        return;
    }
    if (g_hostWork.fiber == NULL)
        g_hostWork.fiber = CreateFiber(0, HostWorkFiberStart, NULL);
    if (g_hostWork.fiber == NULL) {
        fn(arg);
        return;
    }
    g_hostWork.fn = fn;
    g_hostWork.arg = arg;
    SwitchToFiber(g_hostWork.fiber);
    if (g_hostWork.exitPending) {
        g_hostWork.exitPending = false;
        k4xExecExit_platform();
    }
}

void k4xExecRunOnFibre_platform(k4xEntryPoint entry, int stackSize)
{
    g_run = FibreRun();
    g_run.entry = entry;
    g_run.stackSize = stackSize;
    g_run.thread = GetCurrentThreadId();
    g_run.mainFiber = CurrentOrNewFiber();
    g_fault = FaultHandling();
    g_fault.fiber = CreateFiber(kFaultStackSize, FaultFiberStart, NULL);
    RunFibre();
    if (g_fault.fiber != NULL)
        DeleteFiber(g_fault.fiber);
    g_fault = FaultHandling();
}

bool k4xExecFibreRunning_platform(void)
{
    return g_run.running;
}

void k4xExecExit_platform(void)
{
    if (g_fault.fiber != NULL && g_fault.active && GetCurrentFiber() == g_fault.fiber) {
        g_fault.exitPending = true;
        SwitchToFiber(g_fault.returnFiber);
        return;  // not reached: the faulting fiber leaves the application
    }
    if (g_hostWork.fiber != NULL && GetCurrentFiber() == g_hostWork.fiber) {
        g_hostWork.exitPending = true;
        SwitchToFiber(g_run.appFiber);
        return;  // not reached: the application's fiber leaves
    }
    if (!g_run.running)
        return;
    g_run.running = false;
    if (g_run.switched) {
        k4xFibreExit(g_run.mainFibre);
        return;
    }
    QZ_TRACE(DEVICE, ("k4xExecExit called"));
    DisarmWindowsFiberGuard();
    SwitchToFiber(g_run.mainFiber);
}

}  // extern "C"

// The frame around the application's entry whose handler is
// k4xExecFrameHandler_platform: k4xExecCallGuarded_platform(entry) calls
// entry(NULL).
#if defined(__x86_64__)
asm(R"(
    .text
    .globl k4xExecCallGuarded_platform
    .def k4xExecCallGuarded_platform; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xExecCallGuarded_platform
k4xExecCallGuarded_platform:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_handler k4xExecFrameHandler_platform, @except
    .seh_endprologue
    movq %rcx, %rax
    xorl %ecx, %ecx
    call *%rax
    nop
    addq $40, %rsp
    ret
    .seh_endproc
)");
#elif defined(__i386__)
// An exception registration record {next, handler} on the stack, linked at
// the head of the thread's list for the call.
asm(R"(
    .text
    .globl _k4xExecCallGuarded_platform
    .def _k4xExecCallGuarded_platform; .scl 2; .type 32; .endef
    .p2align 4
_k4xExecCallGuarded_platform:
    pushl %ebp
    movl %esp, %ebp
    pushl $_k4xExecFrameHandler_platform
    pushl %fs:0
    movl %esp, %fs:0
    andl $-16, %esp
    subl $16, %esp
    movl $0, (%esp)
    call *8(%ebp)
    movl -8(%ebp), %ecx
    movl %ecx, %fs:0
    leave
    ret
)");
#else
#error "unsupported architecture"
#endif

namespace {

typedef BOOL(WINAPI* WriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                  PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

struct DumpJob {
    WriteDumpFn write;
    HANDLE file;
    MINIDUMP_EXCEPTION_INFORMATION info;
    BOOL ok;
    DWORD error;
};

// The dump is written by a thread of its own: the faulting thread is then
// stopped in a known state while its memory and context are read.
DWORD WINAPI DumpThread(void* param)
{
    DumpJob* job = (DumpJob*)param;
    job->ok = job->write(GetCurrentProcess(), GetCurrentProcessId(), job->file, MiniDumpWithFullMemory,
                         &job->info, NULL, NULL);
    job->error = job->ok ? 0 : GetLastError();
    return 0;
}

}  // namespace

extern "C" {

void k4xExecWriteMiniDump_platform(void* exceptionPointers)
{
    const char* name = "..\\MiniDump.dmp";
    HMODULE dbghelp = LoadLibraryA("dbghelp.dll");
    if (dbghelp == NULL) {
        QzErrorShow("Unhandled exception occurred. Couldn't load dbghlp.dll for writing dump");
        return;
    }
    DumpJob job{};
    job.write = (WriteDumpFn)(void*)GetProcAddress(dbghelp, "MiniDumpWriteDump");
    if (job.write == NULL) {
        QzErrorShow(
            "Unhandled exception occurred. Couldn't find MiniDumpWriteDump in dbghlp.dll for writing dump");
        return;
    }
    // The dump's place relative to the working folder, said in full: the
    // run stands still while a full-memory dump is written (minutes under
    // Wine), and the user must know why and where to look.
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(name, sizeof full, full, NULL);
    if (n == 0 || n >= sizeof full)
        snprintf(full, sizeof full, "%s", name);
    QZ_TRACE(DEVICE, ("Writing the crash dump to %s: a full-memory dump can take minutes "
                      "(HandleCPUExceptions=0 runs without it)",
                      full));
    job.file =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (job.file == INVALID_HANDLE_VALUE) {
        QZ_TRACE(DEVICE, ("Couldn't create the crash dump %s: error %u", full, (unsigned)GetLastError()));
        QzErrorShow("Unhandled exception occurred. Couldn't open dump file %s", name);
        return;
    }
    job.info.ThreadId = GetCurrentThreadId();
    job.info.ExceptionPointers = (EXCEPTION_POINTERS*)exceptionPointers;
    job.info.ClientPointers = FALSE;
    HANDLE thread = CreateThread(NULL, 0, DumpThread, &job, 0, NULL);
    if (thread != NULL) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    } else {
        job.error = GetLastError();
    }
    if (job.ok)
        QZ_TRACE(LOADER, ("Minidump created.\n"));
    else
        QZ_TRACE(LOADER, ("MiniDumpWriteDump failed. Error: %u \n", (unsigned)job.error));
    CloseHandle(job.file);
    QZ_TRACE(DEVICE, ("Unhandled exception occurred. Dump written to %s", name));
}

void k4xExecSetErrorMode_platform(void)
{
    SetErrorMode(SEM_FAILCRITICALERRORS);
}

bool k4xExecIsF5Down_platform(void)
{
    return (GetAsyncKeyState(VK_F5) & 0x8000) != 0;
}

const char* k4xExecGetFullCommandLine_platform(void)
{
    return k4xGetFullCommandLine();
}

bool k4xExecFullCommandLineCut_platform(void)
{
    return k4xFullCommandLineCut() != 0;
}

int k4xExecMessageBox_platform(void* owner, const char* text, const char* caption, unsigned style)
{
    if (k4xDebugUnattended()) {
        QzErrorShow("%s", text);
        return 0;
    }
    k4xDebugTraceMessage("LOADER", "%s: %s", caption != NULL ? caption : "", text != NULL ? text : "");
    return MessageBoxA((HWND)owner, text, caption, style);
}

void k4xExecOutputDebugString_platform(const char* text)
{
    OutputDebugStringA(text);
}

void k4xLoaderInstall_platform(void)
{
    k4xSurfaceWindowInstall();
    k4xExtSetFrontEnd("Win32UIProcessMessage", k4xExtGet_Win32UIProcessMessage, NULL, NULL);
}

}  // extern "C"
