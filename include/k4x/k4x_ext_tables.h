/* The extensions' function tables as k4xExtGet fills them: the names to ask
   for, the slots in their fixed order and the records they hand over.
   Ask with the size of the table (or of its first slots only):

       k4xExtClipboardTable clip;
       if (k4xExtGet(K4X_EXT_CLIPBOARD, &clip, sizeof clip) == 0)
           clip.setText("hello");

   Each extension records its errors under its own device id, the hash of
   its name (k4xExtGetHash); the error slots read them back. */
#ifndef K4X_EXT_TABLES_H
#define K4X_EXT_TABLES_H

#include "k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Register and unregister slots: callbacks of the extension's own device
   (func(systemData, userData)). */
typedef k4xResult (*k4xExtRegisterFn)(s32 notification, void* func, void* userData);
typedef k4xResult (*k4xExtUnRegisterFn)(s32 notification, void* func);

/* ---- "Clipboard": the host clipboard's text. */
#define K4X_EXT_CLIPBOARD "Clipboard"
typedef struct k4xExtClipboardTable {
    const char* (*errorText)(void);
    s32 (*errorCode)(void);                 /* then cleared */
    k4xResult (*setText)(const char* text); /* "" empties the clipboard */
    /* Copies at most size - 1 bytes and a terminator; the bytes stored
       plus 1. 0 when the clipboard is empty (or nothing could be stored),
       -1 when it holds no text but other data. */
    s32 (*getText)(char* buffer, s32 size);
} k4xExtClipboardTable;

/* ---- "Location": a fixed position from the device configuration. */
#define K4X_EXT_LOCATION "Location"
typedef struct k4xLocation {
    u8 reserved[8];  /* not written */
    double latitude; /* degrees */
    double longitude;
    double altitude; /* metres */
    double horizontalAccuracy;
    double verticalAccuracy;
} k4xLocation;
typedef struct k4xExtLocationTable {
    k4xExtRegisterFn registerCallback;
    k4xExtUnRegisterFn unRegister;
    k4xResult (*start)(void);                /* 1 when started already */
    k4xResult (*stop)(void);                 /* 1 when not started */
    k4xResult (*get)(k4xLocation* location); /* 1 when not started */
} k4xExtLocationTable;

/* ---- "k4xSMS": messages sent by the application, messages received. */
#define K4X_EXT_SMS "k4xSMS"
/* The notification of a received message; its data is a k4xSMSReceived
   that stays valid until the callback returns. */
#define K4X_SMS_NOTIFY_RECEIVED 1
#define K4X_SMS_BODY_SIZE       256
#define K4X_SMS_NUMBER_SIZE     64
typedef struct k4xSMSReceived {
    u32 id;
    u32 reserved;
    u64 timestamp;      /* UTC milliseconds */
    const char* sender; /* senderText */
    const char* body;   /* bodyText */
    char bodyText[K4X_SMS_BODY_SIZE];
    char senderText[K4X_SMS_NUMBER_SIZE];
} k4xSMSReceived;
typedef struct k4xExtSMSTable {
    k4xExtRegisterFn registerCallback;
    k4xExtUnRegisterFn unRegister;
    /* The body is kept to 255 characters, the destination to 63. */
    k4xResult (*sendMessage)(const char* body, const char* destination);
    k4xResult (*receiveStart)(void);
    void (*receiveStop)(void);
} k4xExtSMSTable;

/* ---- "k4xExtOSExec": opens a document or URL with the host's shell. */
#define K4X_EXT_OS_EXEC "k4xExtOSExec"
typedef struct k4xExtOSExecTable {
    /* exitAfter ends the application afterwards, whatever the result. */
    k4xResult (*execute)(const char* target, bool exitAfter);
} k4xExtOSExecTable;

/* ---- "k4xOSReadString": asks the user for a line of text. */
#define K4X_EXT_OS_READ_STRING "k4xOSReadString"
#define K4X_READ_STRING_MASKED 1 /* a password-style field */
#define K4X_READ_STRING_EMAIL  2 /* hints at an e-mail address */
#define K4X_READ_STRING_URL    4 /* hints at a URL */
typedef struct k4xExtOSReadStringTable {
    /* prompt and answer in UTF-8; NULL when the user cancelled. The answer
       is overwritten by the next call. */
    char* (*readString)(const char* prompt, int flags);
} k4xExtOSReadStringTable;

/* ---- "k4xExtEmulatorConfig": the simulated device's configuration. */
#define K4X_EXT_EMULATOR_CONFIG "k4xExtEmulatorConfig"
typedef struct k4xExtEmulatorConfigTable {
    int (*getInt)(const char* name);
    const char* (*getString)(const char* name);
    int (*set)(const char* name, const char* value, bool quiet);
    void (*listNames)(void* names);
    const char* (*getDefault)(const char* name);
    const char* (*getAllowed)(const char* name);
    bool (*exists)(const char* name);
    int (*getType)(const char* name);
    void (*resetToDefaults)(void);
    void (*requireRestart)(void);
    int (*load)(void);
    void (*disableSave)(bool disabled);
} k4xExtEmulatorConfigTable;

/* ---- "k4xExtLoadLibaray": host shared libraries. */
#define K4X_EXT_LIBRARY "k4xExtLoadLibaray"
typedef struct k4xExtLibraryTable {
    void* (*load)(const char* path);
    int (*unload)(void* module);
    const char* (*getError)(void);
    void* (*getSymbol)(void* module, const char* name);
} k4xExtLibraryTable;

/* ---- "Metrics": the simulator's metrics store. */
#define K4X_EXT_METRICS "Metrics"
typedef struct k4xExtMetricsTable {
    void (*addInt)(const char* name, s32 delta);
    void (*setInt)(const char* name, s64 value);
    void (*setString)(const char* name, const char* value);
    void (*registerCallback)(const char* name, void* func, void* userData);
    void (*setFrameReset)(const char* name, bool reset);
    s64 (*getInt)(const char* name);
    const char* (*getString)(const char* name);
    void (*remove)(const char* name);
    bool (*isEnabled)(void);
} k4xExtMetricsTable;

/* ---- "k4xNDSSimulator": the display of a dual-screen device drawn to. */
#define K4X_EXT_NDS_SIMULATOR "k4xNDSSimulator"
typedef struct k4xExtNDSSimulatorTable {
    s32 (*selectDisplay)(s32 display); /* 0 first, else second */
} k4xExtNDSSimulatorTable;

/* ---- "k4xExtDebugHeap": the system debug heap. */
#define K4X_EXT_DEBUG_HEAP "k4xExtDebugHeap"
typedef struct k4xExtDebugHeapTable {
    void* (*alloc)(void);
    unsigned (*getSize)(void);
} k4xExtDebugHeapTable;

/* ---- "k4xExtTest": the runtime's own calls, for its tests. */
#define K4X_EXT_TEST "k4xExtTest"
typedef struct k4xExtTestTable {
    k4xExtRegisterFn registerCallback;
    k4xExtUnRegisterFn unRegister;
    const char* (*errorText)(void);
    s32 (*errorCode)(void);
    void* configSetString;
    void* callbacksEnqueue;
    void* callbacksDispatch;
    void* memoryProtect;
    void* configReadFile;
    void (*callbacksProcessQueue)(void);
    void* callbacksRegister;
    void* callbacksUnRegister;
    void* callbacksRegisterInstance;
    /* cb(a1, a2, a3, a4, 0, 0) on the application's stack when a2..a7 are
       a1 + 1 .. a1 + 6; -2 without cb, -3 otherwise. */
    int (*stackSwitch)(int (*cb)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t), int a1, int a2,
                       int a3, int a4, int a5, int a6, int a7);
    int (*doCallback)(void); /* queues notification 0 */
} k4xExtTestTable;

/* ---- "Win32Surface": draws into a host's window instead of the
   simulator's own (window NULL: the own window again). */
#define K4X_EXT_WIN32_SURFACE "Win32Surface"
typedef struct k4xExtWin32SurfaceTable {
    int (*setWindow)(void* window, s32 width, s32 height);
} k4xExtWin32SurfaceTable;

#ifdef __cplusplus
}
#endif

#endif
