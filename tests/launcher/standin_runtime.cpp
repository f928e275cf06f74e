// Stands in for the runtime library: writes what Main received to
// main-record.txt beside itself, then returns a non-zero result that the
// launcher must ignore.
#include <windows.h>

#include <stdio.h>
#include <string.h>

extern "C" int Main(HINSTANCE module, int reserved, char* arguments, int show)
{
    HMODULE self = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)(void*)&Main, &self);
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, path, sizeof path);
    char* slash = strrchr(path, '\\');
    if (n == 0 || slash == NULL)
        return 7;
    strcpy(slash + 1, "main-record.txt");
    FILE* f = fopen(path, "wb");
    if (f == NULL)
        return 7;
    fprintf(f, "handle=%s\nreserved=%d\nshow=%d\nargs=%s", module == self ? "self" : "other", reserved, show,
            arguments != NULL ? arguments : "<null>");
    fclose(f);
    return 1234;
}
