// The body every extension's front end shares: copying the extension's
// slots into the caller's table and wrapping them, and the slots several
// extensions have in common (their error text and code, registering and
// unregistering callbacks on their own device id).
//
// A front end is one file here listing its slots in their fixed order:
//
//     namespace {
//     K4X_EXT_COMMON_SLOTS(Clipboard, "Clipboard", 1)
//     void* const kSlots[] = {
//         K4X_EXT_SLOT(ClipboardErrorText), K4X_EXT_SLOT(ClipboardErrorCode),
//         K4X_EXT_SLOT(k4xClipboardSetText), K4X_EXT_SLOT(k4xClipboardGetText)};
//     }
//     extern "C" int k4xExtGet_Clipboard(void** table, unsigned size)
//     {
//         return k4xExtFillTable(table, size, kSlots);
//     }
//
// declared in k4xext.h and entered, with the extension's init and
// terminate, in the loader's list of front ends (k4xloader_services.cpp).
#ifndef K4XEXT_FRONTEND_H
#define K4XEXT_FRONTEND_H

#include "k4xext.h"

// A function as a table slot.
#define K4X_EXT_SLOT(function) reinterpret_cast<void*>(&(function))

extern "C" {

// table NULL: 0, nothing written. size up to count slots: the first
// size / sizeof(void*) slots are copied (whole slots only) and wrapped in
// entry thunks while the application runs (k4xExtWrapFunctions); 0. A
// larger size asserts and records EXT PARAM "size %u is too large, maximum
// is %d"; 1.
int k4xExtFillTableN(void** table, unsigned size, void* const* slots, unsigned count);

// The common slots' bodies, for the extension with name hash id.
const char* k4xExtSlotErrorText(u32 id);  // the extension's error text
s32 k4xExtSlotErrorCode(u32 id);          // its error code, then cleared
k4xResult k4xExtSlotRegister(u32 id, s32 notifications, s32 notification, void* function, void* userData);
k4xResult k4xExtSlotUnRegister(u32 id, s32 notifications, s32 notification, void* function);

}  // extern "C"

template <unsigned N>
int k4xExtFillTable(void** table, unsigned size, void* const (&slots)[N])
{
    return k4xExtFillTableN(table, size, slots, N);
}

// Defines <Prefix>ErrorText(), <Prefix>ErrorCode(), <Prefix>Register(
// notification, function, userData) and <Prefix>UnRegister(notification,
// function) for the extension registered as name, whose callbacks have
// notifications ids (0..notifications-1). Use it inside an unnamed
// namespace; a front end lists only the ones it has.
#define K4X_EXT_COMMON_SLOTS(Prefix, name, notifications)                                           \
    [[maybe_unused]] u32 Prefix##Id()                                                               \
    {                                                                                               \
        return k4xExtHashName(name);                                                                \
    }                                                                                               \
    [[maybe_unused]] const char* Prefix##ErrorText()                                                \
    {                                                                                               \
        return k4xExtSlotErrorText(Prefix##Id());                                                   \
    }                                                                                               \
    [[maybe_unused]] s32 Prefix##ErrorCode()                                                        \
    {                                                                                               \
        return k4xExtSlotErrorCode(Prefix##Id());                                                   \
    }                                                                                               \
    [[maybe_unused]] k4xResult Prefix##Register(s32 notification, void* function, void* userData)   \
    {                                                                                               \
        return k4xExtSlotRegister(Prefix##Id(), (notifications), notification, function, userData); \
    }                                                                                               \
    [[maybe_unused]] k4xResult Prefix##UnRegister(s32 notification, void* function)                 \
    {                                                                                               \
        return k4xExtSlotUnRegister(Prefix##Id(), (notifications), notification, function);         \
    }

#endif
