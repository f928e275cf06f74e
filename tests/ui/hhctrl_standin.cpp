// A stand-in for HTML Help, put beside the launcher for one run (with a
// native override): it records each call in the file named by
// K4X_TEST_HELP_LOG and opens no window.
#include <windows.h>

#include <stdio.h>

extern "C" HWND WINAPI HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data)
{
    char log[MAX_PATH];
    if (GetEnvironmentVariableA("K4X_TEST_HELP_LOG", log, sizeof log) == 0)
        return NULL;
    FILE* f = fopen(log, "ab");
    if (f != NULL) {
        fprintf(f, "%s %u %lu %s\n", caller != NULL ? "owner" : "no-owner", command, (unsigned long)data,
                file != NULL ? file : "(null)");
        fclose(f);
    }
    return NULL;
}
