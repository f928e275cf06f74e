// Test applications for the end-to-end runs. Each leaves what it saw in
// files on the writable drive; the test reads them after the run.
#include "k4x.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

void Append(const char* name, const char* text)
{
    k4xFile* f = k4xFileOpen(name, "ab");
    if (f != NULL) {
        k4xFileWrite(text, 1, (u32)strlen(text), f);
        k4xFileClose(f);
    }
}

void Record(const char* who)
{
    char line[96];
    snprintf(line, sizeof line, "%s prev=%d\n", who, (int)k4xDeviceGetInt(15));
    Append("ram://order.txt", line);
}

}  // namespace

void k4xAppMain(void)
{
#if defined(SYS_APP_WRITE)
    Record("write");
    k4xDeviceYield(1);
    k4xDeviceExit(42);
    Append("ram://order.txt", "not reached\n");
#elif defined(SYS_APP_CHAIN)
    Record("chain");
    k4xDeviceExecPushNext("sys_second", NULL, NULL);
    k4xDeviceExecPushNext("sys_third", NULL, NULL);
    // A fourth entry does not fit behind the two (and this one is popped):
    // the stack holds three.
    k4xDeviceExecPushNext("sys_second", NULL, NULL);
    s32 full = k4xDeviceExecPushNext("sys_second", NULL, NULL);
    char line[160];
    snprintf(line, sizeof line, "push4=%d err=%d %s\n", (int)full, (int)k4xDeviceGetError(),
             k4xDeviceGetErrorString());
    Append("ram://order.txt", line);
    k4xDeviceSetInt(15, 300);
#elif defined(SYS_APP_SECOND)
    Record("second");
    k4xDeviceExit(7);
#elif defined(SYS_APP_THIRD)
    Record("third");
    k4xDeviceExit(9);
#elif defined(SYS_APP_FAULT)
    Record("fault");
    k4xDeviceExecPushNext("sys_second", NULL, NULL);
    // An address the compiler cannot see through: no page is mapped there.
    static volatile int* volatile bad = (volatile int*)(uintptr_t)16;
    *bad = 1;
    Append("ram://order.txt", "not reached\n");
#endif
}
