// The handler the OS exec test registers for its made-up URL scheme and
// file extension: started as
//     ext_shell_helper.exe "<output file>" <what the shell put for %1>
// it writes that rest of its command line, exactly as it came, to the
// output file. Nothing is run or opened.
#include <windows.h>

#include <string.h>

int main()
{
    const char* line = GetCommandLineA();
    // The program itself, quoted or not.
    const char* p = line;
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p != NULL ? p + 1 : line + strlen(line);
    } else {
        while (*p != 0 && *p != ' ')
            ++p;
    }
    while (*p == ' ')
        ++p;
    // The output file, always quoted by the test.
    if (*p != '"')
        return 2;
    const char* end = strchr(p + 1, '"');
    if (end == NULL)
        return 2;
    char out[MAX_PATH];
    size_t n = (size_t)(end - p - 1);
    if (n >= sizeof out)
        return 2;
    memcpy(out, p + 1, n);
    out[n] = 0;
    const char* rest = end + 1;
    if (*rest == ' ')
        ++rest;
    HANDLE f = CreateFileA(out, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    WriteFile(f, rest, (DWORD)strlen(rest), &written, NULL);
    CloseHandle(f);
    return 0;
}
