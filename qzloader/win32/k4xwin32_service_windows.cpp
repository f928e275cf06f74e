// What the windows that drive running services share.
#include "k4xwin32_service_windows.h"

extern "C" HINSTANCE k4xWin32ServiceWindowsModule(void)
{
    HMODULE module = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&k4xWin32ServiceWindowsModule, &module);
    return module;
}
