// The keyboard's Windows half: DirectInput 7 keyboard in buffered mode,
// read one scan code at a time by the per-yield poll.
#include <winsock2.h>
#include <windows.h>

// dinput.h reads this macro to choose which interface versions it declares, so it has to stand
// before that include.
#define DIRECTINPUT_VERSION 0x0700
#include <dinput.h>

#include "k4xemulator_prefs.h"
#include "k4xkeyboard.h"
#include "k4xkeymap.h"
#include "k4xsurface.h"
#include "qztrace.h"

namespace {

IDirectInputA* g_DirectInput;
// Non-null only after a create that got through every required step, so the other functions test
// it to learn whether there is a device.
IDirectInputDeviceA* g_Keyboard;

void ReleaseDirectInput()
{
    if (g_DirectInput) {
        g_DirectInput->Release();
        g_DirectInput = NULL;
    }
}

// SetCooperativeLevel wants a top-level window, so the fallback climbs from the main window to its
// root ancestor.
HWND CooperativeWindow(HWND window)
{
    if (window)
        return window;
    HWND main = (HWND)g_k4xSurfaceGlobals.mainWindow;
    return main ? GetAncestor(main, GA_ROOT) : NULL;
}

}  // namespace

extern "C" {

k4xResult k4xKeyboardDirectInputCreate_platform(void* window)
{
    HINSTANCE module = GetModuleHandleA(NULL);
    QZ_ASSERT_AS("K4X", 0, module != NULL, "dllHandle", NULL, "dllHandle");
    if (DirectInputCreateA(module, 0x0700, &g_DirectInput, NULL) != DI_OK) {
        g_DirectInput = NULL;
        QZ_TRACE(KEYBOARD, ("DirectInputCreate() failed in init()"));
        return 1;
    }
    if (g_DirectInput->CreateDevice(GUID_SysKeyboard, &g_Keyboard, NULL) != DI_OK) {
        g_Keyboard = NULL;
        ReleaseDirectInput();
        QZ_TRACE(KEYBOARD, ("di->CreateDevice() failed in init()"));
        return 1;
    }
    if (g_Keyboard->SetDataFormat(&c_dfDIKeyboard) != DI_OK) {
        g_Keyboard->Release();
        g_Keyboard = NULL;
        ReleaseDirectInput();
        QZ_TRACE(KEYBOARD, ("keyboard->SetDataFormat() failed in init()"));
        return 1;
    }
    QZ_TRACE(KEYBOARD, ("keyboard->SetDataFormat() succeeded in init()."));
    // dwObj 0 with DIPH_DEVICE addresses the device as a whole. Without a buffer size
    // GetDeviceData has no events to give, and the size can only be set while the device is not
    // acquired.
    DIPROPDWORD size;
    size.diph.dwSize = sizeof size;
    size.diph.dwHeaderSize = sizeof size.diph;
    size.diph.dwObj = 0;
    size.diph.dwHow = DIPH_DEVICE;
    size.dwData = 512;
    g_Keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
    const DWORD level = k4xEmulatorPrefGetInt("KeyboardDirectInputExclusive")
                            ? DISCL_EXCLUSIVE | DISCL_FOREGROUND
                            : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
    g_Keyboard->SetCooperativeLevel(CooperativeWindow((HWND)window), level);
    // A foreground device cannot be acquired while its window is in the background. That is no
    // failure here, because the poll acquires again.
    g_Keyboard->Acquire();
    return 0;
}

void k4xKeyboardDirectInputRelease_platform(void)
{
    if (g_Keyboard) {
        g_Keyboard->Unacquire();
        g_Keyboard->Release();
        g_Keyboard = NULL;
    }
    ReleaseDirectInput();
}

void k4xKeyboardDirectInputUnacquire_platform(void)
{
    if (g_Keyboard)
        g_Keyboard->Unacquire();
}

bool k4xKeyboardDirectInputPresent_platform(void)
{
    return g_Keyboard != NULL;
}

k4xResult k4xKeyboardSetInputWindow(void* window)
{
    // Without a device there is nothing to move, which counts as success. Otherwise the device is
    // rebuilt, and events still in its buffer are lost.
    if (g_Keyboard == NULL)
        return 0;
    k4xKeyboardDirectInputRelease_platform();
    return k4xKeyboardDirectInputCreate_platform(window);
}

k4xResult k4xKeyboardReadScanCode_platform(u32* scanCode, u8* pressed)
{
    if (g_Keyboard == NULL || !k4xKeyboardInputEnabled())
        return 1;
    // Windows takes a foreground device away when focus leaves. Acquiring again on each poll
    // recovers it, and does nothing when it is still held.
    g_Keyboard->Acquire();
    DIDEVICEOBJECTDATA event;
    // In: room for one event. Out: the number read, 0 when the buffer is empty. Flags 0 removes
    // the event from the buffer.
    DWORD count = 1;
    if (FAILED(g_Keyboard->GetDeviceData(sizeof event, &event, &count, 0)) || count == 0)
        return 1;
    u32 code = event.dwOfs;
    *pressed = (event.dwData & 0x80) ? 1 : 0;
    // The low word of the layout handle is the language identifier.
    if (LOWORD((DWORD_PTR)GetKeyboardLayout(0)) == 0x0809)
        code = k4xKeyboardRemapUK(code);
    *scanCode = code;
    return 0;
}

}  // extern "C"
