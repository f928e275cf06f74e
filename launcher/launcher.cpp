// The program the user starts. It has no user interface: it hands the
// command line to the runtime library beside it and returns 0 whatever
// happens.
#include <windows.h>

#include "launcher_path.h"

typedef int (*RuntimeMain)(HINSTANCE module, int reserved, char* arguments, int show);

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int show)
{
    // Wide calls: the ANSI ones refuse a path of MAX_PATH characters or
    // more, which a runtime in a deep folder has.
    wchar_t path[512];
    DWORD n = GetModuleFileNameW(NULL, path, sizeof path / sizeof path[0]);
    if (n == 0 || n >= sizeof path / sizeof path[0])
        return 0;
    if (!LauncherRuntimePath(path, sizeof path / sizeof path[0]))
        return 0;
    HMODULE runtime = LoadLibraryW(path);
    if (runtime == NULL)
        return 0;
    RuntimeMain entry = (RuntimeMain)(void*)GetProcAddress(runtime, "Main");
    if (entry != NULL)
        entry(runtime, 0, arguments, show);
    return 0;
}
