// A program the OS exec test offers to the shell in every form that would
// start it: when it runs at all it leaves "ran.txt" beside itself.
#include <windows.h>

#include <string.h>

int main()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    char* slash = n > 0 && n < MAX_PATH ? strrchr(path, '\\') : NULL;
    if (slash == NULL || (size_t)(slash - path) + 9 > sizeof path)
        return 2;
    strcpy(slash + 1, "ran.txt");
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(f);
    return 0;
}
