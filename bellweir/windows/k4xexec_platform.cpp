// The Windows half of the exec loader: the application's fibre (a Windows
// fiber, or the runtime's own fibre with stack switching), its fault
// handling and the crash dump; message boxes and the debugger output.
#include <windows.h>
#include <dbghelp.h>

#include <string.h>

#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xexec.h"
#include "k4xexec_platform.h"
#include "k4xfibre.h"
#include "k4xloader_platform.h"
#include "k4xmain_platform.h"
#include "k4xstackswitch.h"
#include "k4xstackswitch_arch.h"
#include "k4xsurface_window.h"
#include "qztrace.h"

// GCC 12 misreads the TEB access inside GetCurrentFiber as an
// out-of-bounds read.
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace {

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
};

FibreRun g_run;

// Faults are handled on a fiber of their own with a large stack: the
// application's stack may be all but used up (a fault on its guard page),
// and writing the dump and the crash log needs room.
struct FaultHandling {
    void* fiber;
    void* returnFiber;
    EXCEPTION_POINTERS* info;
    bool leave;  // the fault ends the application: leave from its fibre
};
FaultHandling g_fault;
const SIZE_T kFaultStackSize = 1024 * 1024;

LONG k4xExecExceptionFilter(EXCEPTION_POINTERS* info);

LONG CALLBACK ExceptionHandler(EXCEPTION_POINTERS* info);

// Faults of the application (or of the runtime below it) on the device
// thread while the application's fibre runs. Only errors (severity
// 0xC...): the debugger-output and C++ exceptions are not faults.
bool IsFault(const EXCEPTION_RECORD* r)
{
    return g_run.running && GetCurrentThreadId() == g_run.thread &&
           (r->ExceptionCode & 0xF0000000u) == 0xC0000000u;
}

int Kind(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return 1;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return 2;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return 3;
    default:
        return 0;
    }
}

LONG k4xExecExceptionFilter(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    int kind = Kind(r->ExceptionCode);
    void* data = NULL;
    if (kind == 1 && r->NumberParameters >= 2)
        data = (void*)r->ExceptionInformation[1];
    if (!IsDebuggerPresent() && g_k4xDeviceGlobals.handleCPUExceptions)
        k4xExecWriteMiniDump(info);
    k4xDeviceHandleException(kind, r->ExceptionAddress, data, NULL);
    return EXCEPTION_CONTINUE_SEARCH;
}

void CALLBACK FaultFiberStart(void* param)
{
    (void)param;
    for (;;) {
        // Normally this ends the application and never comes back here.
        k4xExecExceptionFilter(g_fault.info);
        SwitchToFiber(g_fault.returnFiber);
    }
}

LONG CALLBACK ExceptionHandler(EXCEPTION_POINTERS* info)
{
    if (!IsFault(info->ExceptionRecord))
        return EXCEPTION_CONTINUE_SEARCH;
    if (g_fault.fiber == NULL)
        return k4xExecExceptionFilter(info);
    g_fault.info = info;
    g_fault.returnFiber = GetCurrentFiber();
    // Coming back, the Windows fiber switch puts in the stack the device
    // thread's fiber was made with; on the runtime's own fibre (stack
    // switching) that is not the stack this runs on, and no exception
    // could be dispatched on it.
    void *limit, *base, *allocation;
    k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
    SwitchToFiber(g_fault.fiber);
    k4xFibreSetThreadStack_platform(limit, base, allocation);
    if (g_fault.leave) {
        // Back on the application's fibre, which the runtime's fibres
        // know, to leave it as an exit does.
        g_fault.leave = false;
        k4xFibreExit(g_run.mainFibre);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The handler is registered around the whole run (see k4xExecRunOnFibre),
// since an exit leaves this frame without returning.
void GuardedEntry(void)
{
    g_run.entry(NULL);
}

void CALLBACK WindowsFiberStart(void* param)
{
    (void)param;
    int size = g_run.stackSize;
    volatile char frame = 0;
    char* top = (char*)&frame;
    // A deeper stack faults on this page instead of running into memory
    // below the stack.
    uintptr_t guard = ((uintptr_t)top - (uintptr_t)size) & ~(uintptr_t)4095;
    DWORD old;
    VirtualProtect((void*)guard, 4096, PAGE_NOACCESS, &old);
    if (size > 256) {
        // Zeroed downwards from the frame, so the committed pages are
        // touched in order.
        volatile char* p = top - 256;
        for (int i = 0; i < size - 256 && (uintptr_t)p > guard + 4096; ++i)
            *p-- = 0;
    }
    GuardedEntry();
    g_run.running = false;
    SwitchToFiber(g_run.mainFiber);
}

void* FibreStart(void* param)
{
    (void)param;
    k4xStackSwitchSetLoaderStack(k4xFibreGetStackPtr(g_run.mainFibre));
    GuardedEntry();
    g_run.running = false;
    k4xFibreExit(g_run.mainFibre);
    return NULL;
}

}  // namespace

static void RunFibre(void);

// The device thread's Windows fiber, converting the thread when it is not
// one yet.
static void* CurrentOrNewFiber(void)
{
    if (IsThreadAFiber())
        return GetCurrentFiber();
    return ConvertThreadToFiber(NULL);
}

extern "C" {

void k4xExecRunOnFibre(k4xEntryPoint entry, int stackSize)
{
    g_run = FibreRun();
    g_run.entry = entry;
    g_run.stackSize = stackSize;
    g_run.thread = GetCurrentThreadId();
    g_run.mainFiber = CurrentOrNewFiber();
    g_fault = FaultHandling();
    g_fault.fiber = CreateFiber(kFaultStackSize, FaultFiberStart, NULL);
    void* handler = AddVectoredExceptionHandler(1, ExceptionHandler);
    RunFibre();
    if (handler != NULL)
        RemoveVectoredExceptionHandler(handler);
    if (g_fault.fiber != NULL)
        DeleteFiber(g_fault.fiber);
    g_fault = FaultHandling();
}

}  // extern "C"

static void RunFibre(void)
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
    // its guard page at its low end.
    g_run.appFiber = CreateFiberEx((SIZE_T)stackSize + 0x10000, (SIZE_T)stackSize + 0x10000, 0,
                                   WindowsFiberStart, NULL);
    if (g_run.appFiber == NULL)
        return;
    g_run.running = true;
    SwitchToFiber(g_run.appFiber);
    g_run.running = false;
    DeleteFiber(g_run.appFiber);
    g_run.appFiber = NULL;
}

extern "C" {

bool k4xExecFibreRunning(void)
{
    return g_run.running;
}

void k4xExecExit_platform(void)
{
    if (!g_run.running)
        return;
    g_run.running = false;
    if (g_run.switched) {
        // On the fault's Windows fiber the runtime's fibres would switch
        // away from a stack they do not know, leaving the thread's current
        // fiber the fault's, which deleting it then ends the thread with.
        if (g_fault.fiber != NULL && GetCurrentFiber() == g_fault.fiber) {
            g_fault.leave = true;
            SwitchToFiber(g_fault.returnFiber);
            return;
        }
        k4xFibreExit(g_run.mainFibre);
        return;
    }
    QZ_TRACE("DEVICE", true, ("k4xExecExit called"));
    SwitchToFiber(g_run.mainFiber);
}

}  // extern "C"

namespace {

typedef BOOL(WINAPI* WriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                  PMINIDUMP_EXCEPTION_INFORMATION,
                                  PMINIDUMP_USER_STREAM_INFORMATION,
                                  PMINIDUMP_CALLBACK_INFORMATION);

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
    job->ok = job->write(GetCurrentProcess(), GetCurrentProcessId(), job->file,
                         MiniDumpWithFullMemory, &job->info, NULL, NULL);
    job->error = job->ok ? 0 : GetLastError();
    return 0;
}

}  // namespace

extern "C" {

void k4xExecWriteMiniDump(void* exceptionPointers)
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
        QzErrorShow("Unhandled exception occurred. Couldn't find MiniDumpWriteDump in dbghlp.dll for writing dump");
        return;
    }
    job.file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (job.file == INVALID_HANDLE_VALUE) {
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
        QZ_TRACE("LOADER", true, ("Minidump created.\n"));
    else
        QZ_TRACE("LOADER", true, ("MiniDumpWriteDump failed. Error: %u \n", (unsigned)job.error));
    CloseHandle(job.file);
    QZ_TRACE("DEVICE", true, ("Unhandled exception occurred. Dump written to %s", name));
}

void k4xExecSetErrorMode(void)
{
    SetErrorMode(SEM_FAILCRITICALERRORS);
}

bool k4xExecIsF5Down(void)
{
    return (GetAsyncKeyState(VK_F5) & 0x8000) != 0;
}

const char* k4xExecGetFullCommandLine(void)
{
    return k4xGetFullCommandLine();
}

int k4xExecMessageBox(void* owner, const char* text, const char* caption, unsigned style)
{
    int autostop = 0;
    if (k4xConfigGetK4XInt("autostop", &autostop) == 0 && autostop != 0) {
        QzErrorShow("%s", text);
        return 0;
    }
    return MessageBoxA((HWND)owner, text, caption, style);
}

void k4xExecOutputDebugString(const char* text)
{
    OutputDebugStringA(text);
}

void k4xLoaderInstallPlatform(void)
{
    k4xSurfaceWindowInstall();
}

}  // extern "C"
