// Cost of a GL call: the recording double's glFlush (logging off) through
// its API slot (an entry thunk of the kind every API slot has, wrapping the
// GL entry thunk, the dispatcher and the trampoline) with StackSwitch 0
// and 1, through an entry thunk of that kind alone, and through a plain
// pointer. Prints ns per call for each; the GL slot is meant to stay
// within 2x of the thunk alone with StackSwitch 0 and 1.5x with 1.
#include <windows.h>

#include <stdio.h>

#include "gl_fixture.h"
#include "k4xgl_thunks.h"
#include "k4xstackswitch.h"

namespace {

const int kCalls = 2000000;

typedef void (*Fn)(void);

double NsPerCall(Fn fn)
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    for (int i = 0; i < kCalls / 10; ++i)
        fn();
    QueryPerformanceCounter(&a);
    for (int i = 0; i < kCalls; ++i)
        fn();
    QueryPerformanceCounter(&b);
    return (double)(b.QuadPart - a.QuadPart) * 1e9 / (double)f.QuadPart / kCalls;
}

class Bench : public gltest::GLTest {
public:
    void TestBody() override {}
    int Run()
    {
        SetUp();
        // The double logs nothing: it is loaded for the first time below.
        SetEnvironmentVariableA("K4X_GL_DOUBLE_LOG", NULL);
        UseDouble("base");
        SetMode(4);
        StartGL();
        HMODULE gl = GetModuleHandleA("libgles_cm.dll");
        Fn plain = gl ? (Fn)GetProcAddress(gl, "glFlush") : nullptr;
        if (plain == nullptr || g_k4xGLEntryCells[K4X_GL_INDEX_glFlush] != (void*)plain) {
            fprintf(stderr, "the double's glFlush is not loaded\n");
            return 1;
        }
        Fn thunk = (Fn)k4xStackSwitchMakeThunk((void*)plain, 8, true, false);
        Fn slot = (Fn)k4xStackSwitchMakeThunk(g_k4xGLEntryThunks[K4X_GL_INDEX_glFlush], 8, true, false);
        double nsPlain = NsPerCall(plain);
        double ns[2][2];
        for (int stackSwitch = 0; stackSwitch < 2; ++stackSwitch) {
            SetStackSwitch(stackSwitch != 0);
            RunOnAppFibre([&] {
                ns[stackSwitch][0] = NsPerCall(thunk);
                ns[stackSwitch][1] = NsPerCall(slot);
            });
        }
        printf("glFlush of the double (logging off), ns per call:\n");
        printf("  plain pointer:                 %7.2f\n", nsPlain);
        for (int s = 0; s < 2; ++s) {
            printf("  entry thunk only, StackSwitch %d: %7.2f\n", s, ns[s][0]);
            printf("  GL API slot, StackSwitch %d:      %7.2f  (%.2fx the thunk; goal %.1fx)\n", s, ns[s][1],
                   ns[s][1] / ns[s][0], s == 0 ? 2.0 : 1.5);
        }
        StopGL();
        TearDown();
        return 0;
    }
};

}  // namespace

int main()
{
    Bench b;
    return b.Run();
}
